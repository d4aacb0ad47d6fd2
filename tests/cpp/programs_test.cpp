// SPDX-License-Identifier: MIT
// The calculator and the C++ example host, run as a user runs them: good and
// bad expressions as arguments and on standard input, with their output,
// error messages, positions and exit codes.  Expected values come from
// Python's integers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Spawns the command-line programs as child processes and compares exit code, standard output and
// standard error with fixed expectations. RunProgram redirects the three streams to files in a
// fresh temporary directory, waits for the child, then reads the results into an Outcome; Calc
// does the same for the calculator's path. Every run has its own process and directory, so the
// last result "_" lives only within one run. Without OSTREVAN_CALC_PATH a single skipped test
// takes the place of all the others.
extern char** environ;

namespace {

struct Outcome {
    // Stays -1 when the spawn fails, a value that neither an exited nor a killed child can
    // produce.
    int exit_code = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, because nothing is inserted into the
// stream.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with the given arguments and standard input, collecting its
// output streams through files.
Outcome RunProgram(const char* program, const std::vector<std::string>& args, const std::string& input = "") {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char directory[] = "/tmp/ostrevan_programs_XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    std::string in = std::string(directory) + "/in", out = std::string(directory) + "/out",
                err = std::string(directory) + "/err";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child opens it.
    std::ofstream(in, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // With files in place of pipes, a child can write any amount while the parent is still in
    // waitpid; a full pipe would block both.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program)};
    // The pointers borrow the strings of args, which must stay alive and unmodified until the
    // spawn returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Outcome outcome;
    pid_t pid;
    // posix_spawn returns an error number, not -1. On failure pid is not to be used, so the wait
    // belongs inside this branch.
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal becomes 128 plus its number, as in a shell: a segmentation fault (11)
        // gives 139, which no test here accepts.
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    // rmdir removes only an empty directory, so the three files have to go first.
    rmdir(directory);
    return outcome;
}

#if defined(OSTREVAN_CALC_PATH)

Outcome Calc(const std::vector<std::string>& args, const std::string& input = "") {
    return RunProgram(OSTREVAN_CALC_PATH, args, input);
}

const char kMersenne521[] =
    "686479766013060971498190079908139321726943530014330540939446345918554318339765605212255964066145455497729631139148"
    "0858037121987999716643812574028291115057151";

// Some cases pin precedence: "1 + 2 << 3" is 3 << 3 = 24, and "1 | 2 & 3" is 1 | 2 = 3. A right
// shift by 2^70 must answer 0, although that count does not fit a 64-bit word.
TEST(Calculator, AnswersGoodExpressions) {
    struct Case {
        const char* expression;
        std::string value;
    } cases[] = {
        {"2^521-1", kMersenne521},
        {"sqrt(10^100)", "1" + std::string(50, '0')},
        {"modpow(3, 10^20, 2^127-1)", "12025050231696925086731743046088503371"},
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"-2^2", "-4"},              // the power binds tighter than unary minus
        {"2^3^2", "512"},            // and to the right
        {"3 - - 2", "5"},
        {"-7 / 2", "-3"},            // truncating division
        {"-7 % 2", "-1"},
        {"1 << 100", "1267650600228229401496703205376"},
        {"-5 >> 1", "-3"},           // the shift floors
        {"1 + 2 << 3", "24"},
        {"1 | 2 & 3", "3"},
        {"~0", "-1"},
        {"6 & -3", "4"},             // two's complement
        {"0xff + 0X10", "271"},
        {"gcd(12, -18)", "6"},
        {"modinv(3, 7)", "5"},
        {"abs(-5) * ~-1", "0"},
        {"2^64 - 1", "18446744073709551615"},
        {"1 >> 2^70", "0"},
    };
    for (const Case& c : cases) {
        Outcome r = Calc({c.expression});
        EXPECT_EQ(r.exit_code, 0) << c.expression << "\n" << r.err;
        EXPECT_EQ(r.out, c.value + "\n") << c.expression;
        EXPECT_EQ(r.err, "") << c.expression;
    }
}

TEST(Calculator, HexOutputTimingAndTheLastResult) {
    Outcome hex = Calc({"--hex", "255", "-255", "2^64"});
    EXPECT_EQ(hex.exit_code, 0);
    EXPECT_EQ(hex.out, "0xFF\n-0xFF\n0x10000000000000000\n");

    // "_" is replaced after each argument: 42, then 42 + 1 = 43, then 43 * 43 = 1849.
    Outcome last = Calc({"6 * 7", "_ + 1", "_ * _"});
    EXPECT_EQ(last.out, "42\n43\n1849\n");

    Outcome timed = Calc({"--time", "3^1000 % 1000"});
    EXPECT_EQ(timed.exit_code, 0);
    // The time goes to standard error, so standard output still holds just the result.
    EXPECT_EQ(timed.out, "1\n");
    EXPECT_NE(timed.err.find("time: "), std::string::npos) << timed.err;
    EXPECT_NE(timed.err.find(" ms"), std::string::npos) << timed.err;

    // "--" ends the options, and a leading minus is an expression anyway.
    EXPECT_EQ(Calc({"--", "--5"}).out, "5\n");
    EXPECT_EQ(Calc({"-5+3"}).out, "-2\n");
}

// Positions count from 1. An operator's failure points at the operator, a function's at its name,
// and a missing token at the end points one past the text: "(1 + 2" has six characters, so 7.
TEST(Calculator, ReportsBadExpressionsWithTheirPosition) {
    struct Case {
        std::string expression;
        int position;
        const char* message;
    } cases[] = {
        {"2 + * 3", 5, "expected a number"},
        {"(1 + 2", 7, "expected ')'"},
        {"1 / 0", 3, "division by zero"},
        {"1 % (2 - 2)", 3, "division by zero"},
        {"sqrt(-4)", 1, "square root of a negative number"},
        {"modinv(4, 8)", 1, "no modular inverse"},
        {"modpow(2, 3, 0)", 1, "zero modulus"},
        {"2 ^ -1", 3, "negative exponent"},
        {"7 ^ (10^20)", 3, "too large"},
        {"1 << -1", 3, "negative shift count"},
        {"1 << 2^40", 3, "too large"},
        {"12a", 3, "expected an operator"},
        {"0x", 1, "'0x' needs hexadecimal digits"},
        {"3 $ 4", 3, "unexpected character '$'"},
        {"_ + 1", 1, "no previous result"},
        {"gcd(1)", 1, "takes 2 arguments, not 1"},
        {"foo(1)", 1, "unknown function 'foo'"},
        {"sqrt 4", 6, "expected '('"},
        {"", 1, "found the end of the expression"},
        {"1 2", 3, "found the number 2"},
    };
    for (const Case& c : cases) {
        Outcome r = Calc({c.expression});
        EXPECT_EQ(r.exit_code, 1) << c.expression;
        EXPECT_EQ(r.out, "") << c.expression;
        std::string expected = "error at position " + std::to_string(c.position) + ": ";
        // rfind with start 0 can match only at index 0, which makes this a prefix test.
        EXPECT_EQ(r.err.rfind(expected, 0), 0u) << c.expression << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.expression << "\n" << r.err;
    }
    // The line is echoed with a caret under the position.
    EXPECT_EQ(Calc({"2 + * 3"}).err, "error at position 5: expected a number, '_', '(' or a function, found '*'\n"
                                     "  2 + * 3\n"
                                     "      ^\n");
}

TEST(Calculator, KeepsReadingStandardInputAfterBadLines) {
    // Blank lines, comments and a trailing carriage return are accepted, and a failed line leaves
    // "_" alone: 2 survives bogus(2) to give 20, and 20 survives 1/0 to give 21.
    Outcome r = Calc({}, "1+1\n\n# a comment\nbogus(2)\n_ * 10\r\n1/0\n_ + 1\n");
    EXPECT_EQ(r.exit_code, 1);  // some line failed
    EXPECT_EQ(r.out, "2\n20\n21\n");
    EXPECT_NE(r.err.find("position 1: unknown function 'bogus'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("position 2: division by zero"), std::string::npos) << r.err;

    Outcome good = Calc({}, "2^10\n_ - 24\n");
    EXPECT_EQ(good.exit_code, 0);
    EXPECT_EQ(good.out, "1024\n1000\n");
}

TEST(Calculator, NeverCrashesOnHostileInput) {
    std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    // The line goes through standard input because its 200001 characters exceed the 128 KiB Linux
    // allows for one argument. The second line nests by unary minus instead of parentheses.
    Outcome nested = Calc({}, deep + "\n" + std::string(100000, '-') + "1\n");
    // Exit code 1 means an error was reported; a stack overflow would show up as 128 plus a
    // signal.
    EXPECT_EQ(nested.exit_code, 1);
    EXPECT_NE(nested.err.find("nests too deeply"), std::string::npos);

    std::string chain = "1";
    // A long flat sum must not count as nesting: 1 plus 20000 ones is 20001.
    for (int i = 0; i < 20000; ++i) chain += "+1";
    Outcome sum = Calc({}, chain + "\n\xff\x01\n");
    EXPECT_EQ(sum.out, "20001\n");
    EXPECT_NE(sum.err.find("unexpected character the byte 0xFF"), std::string::npos) << sum.err;

    Outcome usage = Calc({"--frobnicate"});
    // Wrong usage exits with 2, apart from the 1 of a failed expression.
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_NE(usage.err.find("unknown option --frobnicate"), std::string::npos);
    EXPECT_EQ(Calc({"--help"}).exit_code, 0);
}

TEST(CppHost, RunsAndPrintsItsResults) {
    Outcome r = RunProgram(OSTREVAN_CPP_HOST_PATH, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each text includes its newline, so a value with extra digits at the end does not match.
    // Other output and the order of lines are not checked.
    for (const char* line : {"30!        = 265252859812191058636308480000000\n", "2^127 - 1 is prime\n",
                             "3^(10^20) mod p = 12025050231696925086731743046088503371\n",
                             "a / 0 failed: ostrevan: division by zero (code 0x80070057)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
}

#else

TEST(Calculator, NotBuilt) { GTEST_SKIP() << "the examples are not part of this build"; }

#endif

}  // namespace
