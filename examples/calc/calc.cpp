// SPDX-License-Identifier: MIT
// ostrevan-calc: an arbitrary-precision integer calculator on ostrevan.hpp.
//
//   ostrevan-calc [--hex] [--time] [expression ...]
//
// Each argument is one expression; without arguments the calculator reads one
// expression per line from standard input and keeps going after a bad line.
// Operators, loosest first:  |   &   << >>   + -   * / %   unary - + ~   ^
// (^ is the power and binds to the right, so -2^2 is -4 and 2^3^2 is 512).
// Division truncates toward zero, & and | work on two's complement, >> keeps
// the sign.  Functions: sqrt(x) gcd(a, b) modpow(b, e, m) modinv(a, m)
// abs(x).  Numbers are decimal or hexadecimal (0x...); _ is the last result.
#include <chrono>
#include <iomanip>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;

// A bad expression: what went wrong, and where (1-based column).
struct CalcError {
    std::size_t position;
    std::string message;
};

// The text is what later steps compare or convert: a Number keeps its digits with any 0x prefix, a
// Symbol its one or two operator characters.
struct Token {
    enum Kind { Number, Name, Last, Symbol, End } kind;
    std::string text;
    std::size_t position;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Shown(char c) {
    if (c > ' ' && c < 127) return std::string("'") + c + "'";
    char hex[8];
    // The cast through unsigned char keeps a byte such as 0xC3 at two digits where char is signed;
    // sign extension would make it 0xFFFFFFC3 and overrun the space in the buffer.
    std::snprintf(hex, sizeof hex, "0x%02X", unsigned(static_cast<unsigned char>(c)));
    return std::string("the byte ") + hex;
}

std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        std::size_t start = i;
        if (c == ' ' || c == '\t') {
            // Blanks give no token but still advance the index, so positions stay columns of the
            // line as typed.
            ++i;
        } else if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
            // This case must come before the decimal one, or 0x1F would split into the number 0
            // and the name x1F. An upper-case 0X is stored as 0x.
            i += 2;
            while (i < line.size() && IsHexDigit(line[i])) ++i;
            if (i == start + 2) throw CalcError{start + 1, "'0x' needs hexadecimal digits after it"};
            tokens.push_back({Token::Number, "0x" + std::string(line.substr(start + 2, i - start - 2)), start + 1});
        } else if (IsDigit(c)) {
            while (i < line.size() && IsDigit(line[i])) ++i;
            // A number ends at the first non-digit without complaint: 12ab becomes the number 12
            // and the name ab, and the parser then reports column 3.
            tokens.push_back({Token::Number, std::string(line.substr(start, i - start)), start + 1});
        } else if (IsLetter(c)) {
            while (i < line.size() && (IsLetter(line[i]) || IsDigit(line[i]))) ++i;
            tokens.push_back({Token::Name, std::string(line.substr(start, i - start)), start + 1});
        } else if (c == '_') {
            ++i;
            tokens.push_back({Token::Last, "_", start + 1});
        } else if ((c == '<' || c == '>') && i + 1 < line.size() && line[i + 1] == c) {
            // Only a doubled character counts as a shift. In 1<2 the lone < is not in the symbol
            // list below either, so it ends as an unexpected character.
            i += 2;
            tokens.push_back({Token::Symbol, std::string(2, c), start + 1});
        } else if (std::string_view("+-*/%^&|~(),").find(c) != std::string_view::npos) {
            ++i;
            tokens.push_back({Token::Symbol, std::string(1, c), start + 1});
        } else {
            throw CalcError{start + 1, "unexpected character " + Shown(c)};
        }
    }
    // The closing End token lets the parser peek without a bounds check. Its position is one past
    // the text, so the caret for an unfinished expression lands just after it.
    tokens.push_back({Token::End, "", line.size() + 1});
    return tokens;
}

// Recursive descent over the tokens, one function per precedence level.  It
// runs twice: first only checking the syntax, so that a typo at the end of a
// line is reported before any long computation, then evaluating.
class Parser {
public:
    // The tokens are held by reference and the last result by pointer, so both must outlive the
    // parser. A null pointer means that there is no previous result.
    Parser(const std::vector<Token>& tokens, const Integer* last, bool evaluate)
        : tokens_(tokens), last_(last), evaluate_(evaluate) {}

    // Or stops at the first token it cannot use, so anything left before End is an error: 2 3
    // fails at position 3. The token index is never reset, so a parser serves for one run.
    Integer Run() {
        Integer value = Or();
        if (Peek().kind != Token::End) throw CalcError{Peek().position, "expected an operator, found " + Describe(Peek())};
        return value;
    }

private:
    // Nesting (parentheses, unary operators, powers) is bounded so that no
    // input can exhaust the stack.
    static constexpr int kMaxDepth = 500;

    const Token& Peek() const { return tokens_[next_]; }
    const Token& Take() { return tokens_[next_++]; }
    bool At(const char* symbol) const { return Peek().kind == Token::Symbol && Peek().text == symbol; }

    static std::string Describe(const Token& t) {
        switch (t.kind) {
        case Token::End: return "the end of the expression";
        case Token::Number: return "the number " + t.text;
        case Token::Name: return "'" + t.text + "'";
        default: return "'" + t.text + "'";
        }
    }

    void Expect(const char* symbol, const std::string& context) {
        if (!At(symbol))
            throw CalcError{Peek().position, std::string("expected '") + symbol + "' " + context + ", found " + Describe(Peek())};
        Take();
    }

    // Runs one operation of the library, turning its exception into an error
    // at the operator's position.
    template <class Operation>
    Integer Apply(std::size_t position, Operation operation) {
        // The checking pass stops here and returns a placeholder. Division by zero and other
        // errors of value therefore appear only in the evaluating pass, while syntax errors must
        // be thrown outside Apply.
        if (!evaluate_) return Integer();
        try {
            return operation();
        } catch (const ostrevan::bad_alloc&) {
            throw CalcError{position, "out of memory"};
        } catch (const ostrevan::length_error&) {
            throw CalcError{position, "the result is too large"};
        } catch (const ostrevan::error& e) {
            std::string message = e.what();
            const std::string prefix = "ostrevan: ";
            // The error line needs no library name: "ostrevan: negative shift count" becomes
            // "negative shift count". A message shorter than the prefix does not match and stays
            // whole.
            if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
            throw CalcError{position, message};
        }
    }

    template <class Level, class Combine>
    Integer LeftAssociative(Level operand, std::initializer_list<const char*> symbols, Combine combine) {
        // The operand is the next tighter level, not this one, and the loop folds as it goes:
        // 10-3-2 holds 10, then 7, then 5. A long chain of operators thus adds no recursion depth.
        Integer value = (this->*operand)();
        for (;;) {
            const char* found = nullptr;
            for (const char* s : symbols)
                if (At(s)) found = s;
            if (found == nullptr) return value;
            // The position is saved before the right operand is parsed, so that a failed operation
            // points at its operator.
            std::size_t position = Take().position;
            Integer right = (this->*operand)();
            value = Apply(position, [&] { return combine(std::string_view(found), value, right); });
        }
    }

    Integer Or() {
        return LeftAssociative(&Parser::And, {"|"}, [](std::string_view, const Integer& a, const Integer& b) { return a | b; });
    }
    Integer And() {
        return LeftAssociative(&Parser::Shift, {"&"}, [](std::string_view, const Integer& a, const Integer& b) { return a & b; });
    }
    Integer Shift() {
        return LeftAssociative(&Parser::Sum, {"<<", ">>"}, [](std::string_view op, const Integer& a, const Integer& b) {
            // The check sits inside the lambda so that Apply catches the exception and adds the
            // position of the shift operator.
            if (b.sign() < 0) throw ostrevan::invalid_argument("ostrevan: negative shift count");
            uint64_t count = UINT64_MAX;  // a count beyond 64 bits clears every number, or is too large
            // With negative counts already refused, 64 bits or fewer convert exactly. A count of
            // 2^64 has 65 bits: << refuses it, while >> goes on with UINT64_MAX.
            if (b.bit_length() <= 64) count = b.to<uint64_t>();
            else if (op == "<<") throw ostrevan::length_error("ostrevan: shift");
            return op == "<<" ? a << count : a >> count;
        });
    }
    Integer Sum() {
        return LeftAssociative(&Parser::Product, {"+", "-"}, [](std::string_view op, const Integer& a, const Integer& b) {
            return op == "+" ? a + b : a - b;
        });
    }
    Integer Product() {
        return LeftAssociative(&Parser::Unary, {"*", "/", "%"}, [](std::string_view op, const Integer& a, const Integer& b) {
            return op == "*" ? a * b : op == "/" ? a / b : a % b;
        });
    }

    Integer Unary() {
        if (At("-") || At("+") || At("~")) {
            const Token& op = Take();
            Nest nest(*this, op.position);
            // Calling Unary again allows stacked signs, applied from the inside out: ~-1 first
            // makes -1, then 0. Powers are parsed below this level, so they bind before the sign.
            Integer operand = Unary();
            return Apply(op.position, [&] { return op.text == "-" ? -operand : op.text == "~" ? ~operand : operand; });
        }
        return Power();
    }

    Integer Power() {
        Integer base = Primary();
        if (!At("^")) return base;
        std::size_t position = Take().position;
        // Each ^ recurses through Unary back into Power, so a chain such as 2^2^2 adds one level
        // of depth for every operator.
        Nest nest(*this, position);
        Integer exponent = Unary();  // right-associative, and 2^-1 reaches pow's own error
        return Apply(position, [&] { return pow(base, exponent); });
    }

    Integer Primary() {
        // The token is taken before its kind is known. Taking End moves the index past the last
        // token, but the default case throws at once, so nothing reads beyond it.
        const Token& t = Take();
        switch (t.kind) {
        case Token::Number:
            // Converting the digits can be costly or fail, so it goes through Apply: the checking
            // pass skips it, and an error points at the number.
            return Apply(t.position, [&] { return Integer(t.text); });
        case Token::Last:
            // This test is outside Apply, so a missing previous result is reported before anything
            // is computed.
            if (last_ == nullptr) throw CalcError{t.position, "'_' has no value yet: there is no previous result"};
            return *last_;
        case Token::Name:
            return Call(t);
        case Token::Symbol:
            if (t.text == "(") {
                Nest nest(*this, t.position);
                Integer value = Or();
                Expect(")", "to close the '(' at position " + std::to_string(t.position));
                return value;
            }
            // A symbol other than an opening parenthesis is no operand and shares the error below.
            [[fallthrough]];
        default:
            throw CalcError{t.position, "expected a number, '_', '(' or a function, found " + Describe(t)};
        }
    }

    Integer Call(const Token& name) {
        struct Function {
            const char* name;
            std::size_t arity;
        };
        // A new function needs an entry here, its name in the error text below, and a branch in
        // the lambda before the final return, which takes whatever is left to be abs.
        static const Function functions[] = {{"sqrt", 1}, {"gcd", 2}, {"modpow", 3}, {"modinv", 2}, {"abs", 1}};
        const Function* f = nullptr;
        for (const Function& candidate : functions)
            if (name.text == candidate.name) f = &candidate;
        if (f == nullptr)
            throw CalcError{name.position, "unknown function '" + name.text + "' (there are sqrt, gcd, modpow, modinv, abs)"};
        Expect("(", "after '" + name.text + "'");
        Nest nest(*this, name.position);
        std::vector<Integer> args;
        // An empty list is let through so that sqrt() gets the message about the argument count.
        // After a comma an argument is required, so gcd(1,) fails at the closing parenthesis.
        if (!At(")")) {
            args.push_back(Or());
            while (At(",")) {
                Take();
                args.push_back(Or());
            }
        }
        Expect(")", "to close the arguments of '" + name.text + "'");
        // The count is checked in both passes and before the lambda runs, which is what makes its
        // fixed indexes into args valid.
        if (args.size() != f->arity)
            throw CalcError{name.position, "'" + name.text + "' takes " + std::to_string(f->arity) + " argument" +
                                               (f->arity == 1 ? "" : "s") + ", not " + std::to_string(args.size())};
        return Apply(name.position, [&] {
            std::string_view n = f->name;
            if (n == "sqrt") return sqrt(args[0]);
            // The C header notes that Gcd may be negative; abs gives the calculator a non-negative
            // answer.
            if (n == "gcd") return abs(gcd(args[0], args[1]));
            if (n == "modpow") return mod_pow(args[0], args[1], args[2]);
            if (n == "modinv") return mod_inverse(args[0], args[1]);
            return abs(args[0]);
        });
    }

    // A scope guard for the depth counter: the destructor lowers it on return and also when an
    // error unwinds. The 500th open level is accepted and the 501st is reported at its own token.
    struct Nest {
        Nest(Parser& p, std::size_t position) : parser(p) {
            if (++parser.depth_ > kMaxDepth) throw CalcError{position, "the expression nests too deeply"};
        }
        ~Nest() { --parser.depth_; }
        Parser& parser;
    };

    const std::vector<Token>& tokens_;
    // Null until an expression has succeeded.
    const Integer* last_;
    bool evaluate_;
    // Index of the next unread token.
    std::size_t next_ = 0;
    int depth_ = 0;
};

struct Options {
    bool hex = false;
    bool time = false;
};

std::string Format(const Integer& value, const Options& options) {
    if (!options.hex) return value.to_string();
    std::string digits = value.to_string(16);
    // For a negative value the digits start with a minus, which is cut off so that the prefix can
    // follow the sign: -16 gives -10 in base 16 and is shown as -0x10.
    return value.sign() < 0 ? "-0x" + digits.substr(1) : "0x" + digits;
}

// Evaluates one expression and prints its value, or the error with a caret
// under its position.  Returns whether it succeeded.
bool Evaluate(std::string_view line, Integer& last, bool& have_last, const Options& options) {
    auto start = std::chrono::steady_clock::now();
    try {
        std::vector<Token> tokens = Tokenize(line);
        const Integer* previous = have_last ? &last : nullptr;
        // Each pass needs its own parser because the first leaves its index at the end of the
        // tokens.
        Parser(tokens, previous, false).Run();
        Integer value = Parser(tokens, previous, true).Run();
        std::string text = Format(value, options);
        // The clock stops before any output, so the time covers tokenizing, both passes and
        // formatting, but not a slow terminal.
        auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::cout << text << '\n' << std::flush;
        if (options.time) std::cerr << "time: " << std::fixed << std::setprecision(3) << elapsed.count() << " ms\n";
        // The stored result changes only after everything above has succeeded, so after a bad line
        // _ still gives the last good value.
        last = value;
        have_last = true;
        return true;
    } catch (const CalcError& e) {
        // Positions count from 1, so position - 1 spaces after the same two-space indent put the
        // caret under the character; position 1 needs none.
        std::cerr << "error at position " << e.position << ": " << e.message << '\n'
                  << "  " << line << '\n'
                  << "  " << std::string(e.position - 1, ' ') << "^\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "error: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "error: unexpected failure\n";
    }
    return false;
}

const char kUsage[] =
    "usage: ostrevan-calc [--hex] [--time] [--] [expression ...]\n"
    "Evaluates each expression given as an argument, or else one expression per\n"
    "line of standard input.  Operators: + - * / % ^ (power) << >> & | ~, unary\n"
    "minus, parentheses; functions sqrt gcd modpow modinv abs; numbers in decimal\n"
    "or hexadecimal (0x...); _ is the last result.\n"
    "  --hex   print results in hexadecimal\n"
    "  --time  report the time each expression takes (on standard error)\n";

// Returns the exit status: 0 when every expression succeeded or help was asked for, 1 when one or
// more failed, 2 for an unknown option.
int Run(int argc, char** argv) {
    Options options;
    std::vector<std::string_view> expressions;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Only a double dash starts an option, so -5 is an expression. --5 needs a preceding --
        // argument. All arguments are read before any evaluation, so --hex also affects
        // expressions placed before it.
        if (!options_done && arg.substr(0, 2) == "--") {
            if (arg == "--") options_done = true;
            else if (arg == "--hex") options.hex = true;
            else if (arg == "--time") options.time = true;
            else if (arg == "--help") return std::cout << kUsage, 0;
            else return std::cerr << "ostrevan-calc: unknown option " << arg << "\n" << kUsage, 2;
        } else {
            expressions.push_back(arg);
        }
    }

    Integer last;
    bool have_last = false;
    bool all_good = true;
    if (!expressions.empty()) {
        // &= does not short-circuit, so later expressions still run after one fails.
        for (std::string_view e : expressions) all_good &= Evaluate(e, last, have_last, options);
        return all_good ? 0 : 1;
    }
    // The prompt appears only when input and output are both terminals, which keeps piped output
    // to the results alone.
    bool interactive = isatty(0) && isatty(1);
    std::string line;
    for (;;) {
        if (interactive) std::cout << "> " << std::flush;
        if (!std::getline(std::cin, line)) break;
        // getline removes only the newline; the carriage return of a CRLF line would otherwise be
        // an unexpected character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;  // blank lines and comments
        // The line is passed with its leading blanks, so reported positions match what was typed.
        all_good &= Evaluate(line, last, have_last, options);
    }
    if (interactive) std::cout << '\n';
    return all_good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (...) {
        // Evaluate handles the failures of single expressions; this catches what escapes
        // elsewhere, such as a failed allocation while reading a line, and gives it a status of
        // its own.
        std::cerr << "ostrevan-calc: unexpected failure\n";
        return 3;
    }
}
