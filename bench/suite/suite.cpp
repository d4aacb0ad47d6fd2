// SPDX-License-Identifier: MIT
// The comparison suite: every operation at every size, for every library,
// on the same operands, each library's result checked against GMP's before
// its time counts.
//
//   ostrevan_suite [--quick] [--limit=SECONDS] [--out=FILE] [benchmark flags]
//       runs the benchmarks; --out writes one line per cell (tab-separated:
//       operation, size, library, status, nanoseconds per call, note)
//   ostrevan_suite [--quick] --dump=FILE
//       writes the cases (operands and a digest of GMP's result) for the
//       companion scripts that time Python's int and Java's BigInteger
//   ostrevan_suite --versions
//
// Sizes that would take more than --limit seconds a call are not run: the
// time of the next size is predicted from the two sizes below it (local
// growth exponent), and a cell predicted above the limit is marked skipped.
// A first call above the limit is kept as the measurement itself.
#include <gmp.h>
#include <openssl/evp.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "library.h"

namespace suite {

namespace {

const char* OpName(Op op) {
    switch (op) {
    case Op::Mul: return "mul";
    case Op::Sqr: return "sqr";
    case Op::Add: return "add";
    case Op::DivRem: return "divrem";
    case Op::ToDec: return "todec";
    case Op::FromDec: return "fromdec";
    case Op::Sqrt: return "sqrt";
    case Op::Gcd: return "gcd";
    case Op::EGcd: return "egcd";
    case Op::ModInverse: return "modinv";
    case Op::ModPow: return "modpow";
    case Op::ModPowEven: return "modpoweven";
    }
    return "?";
}

const Op kOps[] = {Op::Mul,  Op::Sqr, Op::Add,  Op::DivRem,     Op::ToDec, Op::FromDec,
                   Op::Sqrt, Op::Gcd, Op::EGcd, Op::ModInverse, Op::ModPow, Op::ModPowEven};

bool IsModPow(Op op) { return op == Op::ModPow || op == Op::ModPowEven; }

// Limbs for every operation but the modular powers, which are sized in bits
// of the modulus.
std::vector<uint32_t> Sizes(Op op, bool quick) {
    if (IsModPow(op)) {
        if (quick) return {1024, 2048, 4096};
        return {1024, 2048, 4096, 8192, 16384, 32768, 65536};
    }
    std::vector<uint32_t> sizes;
    for (uint32_t n = 1; n <= 1024; n *= 2) sizes.push_back(n);
    sizes.push_back(4096);
    if (quick) return sizes;
    for (uint32_t n : {16384u, 65536u}) sizes.push_back(n);
    // the gcd family's sub-quadratic curves a size further (about a second a
    // call for GMP; a million limbs would pass the full run's limit of 3 s)
    if (op == Op::Mul || op == Op::Gcd || op == Op::EGcd || op == Op::ModInverse) sizes.push_back(262144);
    return sizes;
}

// Operands from a fixed seed: splitmix64 keyed by the size and the operand's
// role, so that every library and every run sees the same numbers.
Magnitude RandomMagnitude(uint32_t limbs, uint64_t role) {
    uint64_t state = 0x6F7374726576E31ull ^ (uint64_t(limbs) << 24) ^ (role << 56);
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    Magnitude m(limbs);
    for (auto& limb : m) limb = uint32_t(next() >> 32);
    while (m.back() == 0) m.back() = uint32_t(next() >> 32);
    return m;
}

struct Mpz {
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const Magnitude& m) {
        mpz_init(z);
        mpz_import(z, m.size(), -1, sizeof(uint32_t), 0, 0, m.data());
    }
    ~Mpz() { mpz_clear(z); }
    Magnitude ToMagnitude() const {
        Magnitude m(mpz_sizeinbase(z, 2) / 32 + 1, 0);
        size_t count = 0;
        mpz_export(m.data(), &count, -1, sizeof(uint32_t), 0, 0, z);
        return Normalised(m);
    }
    std::string Text(int base) const {
        std::string s(mpz_sizeinbase(z, base) + 2, '\0');
        mpz_get_str(s.data(), base, z);
        s.resize(std::strlen(s.c_str()));
        return s;
    }
};

Operands MakeOperands(Op op, uint32_t size) {
    Operands o;
    switch (op) {
    case Op::Mul:
    case Op::Add:
    case Op::Gcd:
    case Op::EGcd: o.numbers = {RandomMagnitude(size, 1), RandomMagnitude(size, 2)}; break;
    case Op::ModInverse: {
        // an odd modulus and a number below it that has an inverse
        Magnitude m = RandomMagnitude(size, 2);
        m[0] |= 1;
        Mpz a(RandomMagnitude(size, 1)), modulus(m), g;
        mpz_mod(a.z, a.z, modulus.z);
        for (mpz_gcd(g.z, a.z, modulus.z); mpz_cmp_ui(g.z, 1) != 0; mpz_gcd(g.z, a.z, modulus.z)) mpz_add_ui(a.z, a.z, 1);
        o.numbers = {a.ToMagnitude(), m};
        break;
    }
    case Op::Sqr:
    case Op::ToDec: o.numbers = {RandomMagnitude(size, 1)}; break;
    case Op::DivRem: o.numbers = {RandomMagnitude(2 * size, 1), RandomMagnitude(size, 2)}; break;
    case Op::Sqrt: o.numbers = {RandomMagnitude(2 * size, 1)}; break;
    case Op::FromDec: o.text = Mpz(RandomMagnitude(size, 1)).Text(10); break;
    case Op::ModPow:
    case Op::ModPowEven: {
        // An odd modulus of exactly `size` bits, or an even one (twice an
        // odd number), a base below it, an exponent of the full size.
        uint32_t limbs = size / 32;
        Magnitude m = RandomMagnitude(limbs, 3), e = RandomMagnitude(limbs, 4);
        m[0] = op == Op::ModPow ? m[0] | 1 : (m[0] | 2) & ~1u;
        m.back() |= 0x80000000u;
        e.back() |= 0x80000000u;
        Mpz base(RandomMagnitude(limbs, 5)), modulus(m);
        mpz_mod(base.z, base.z, modulus.z);
        o.numbers = {base.ToMagnitude(), e, m};
        break;
    }
    }
    return o;
}

// The text that the companions hash: numbers in lower-case hexadecimal, a
// "-" before negative ones, joined by ","; text results as they are.
std::string Canonical(const Outcome& o) {
    if (o.numbers.empty()) return o.text;
    std::string s;
    for (size_t i = 0; i < o.numbers.size(); ++i) {
        if (i) s += ",";
        if (o.negative[i]) s += "-";
        s += Mpz(o.numbers[i]).Text(16);
    }
    return s;
}

std::string Sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds a call at `size`, from the measured smaller sizes: the local growth
// exponent of the last two, kept between 1 and 3.2 (cubic is the worst any
// algorithm here has); quadratic growth assumed from a single point.
double Predict(const std::map<uint32_t, double>& measured, uint32_t size) {
    if (measured.empty()) return 0;
    auto last = std::prev(measured.end());
    double exponent = 2;
    if (measured.size() >= 2) {
        auto before = std::prev(last);
        exponent = std::log(last->second / before->second) / std::log(double(last->first) / before->first);
        exponent = std::fmin(3.2, std::fmax(1.0, exponent));
    }
    return last->second * std::pow(double(size) / last->first, exponent);
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s >= 100 ? "%.0f s" : "%.2g s", s);
    return text;
}

enum class Status { Pending, Timed, OneCall, Skipped, NotOffered, Unavailable, Wrong };

const char* StatusName(Status s) {
    switch (s) {
    case Status::Timed:
    case Status::OneCall: return "ok";
    case Status::Skipped: return "skipped";
    case Status::NotOffered: return "n/a";
    case Status::Unavailable: return "unavailable";
    case Status::Wrong: return "wrong";
    case Status::Pending: break;
    }
    return "unavailable";
}

struct Cell {
    Op op = Op::Mul;
    uint32_t size = 0;
    Library* library = nullptr;
    Status status = Status::Pending;
    double seconds = 0;  // one call
    std::string note;
    std::unique_ptr<Case> work;
};

struct Reference {
    Op op = Op::Mul;
    uint32_t size = 0;
    Operands operands;
    Outcome expected;
    bool valid = false;
};

class Suite {
public:
    Suite(std::vector<std::unique_ptr<Library>> libraries, bool quick, double limit)
        : libraries_(std::move(libraries)), quick_(quick), limit_(limit) {}

    // Cells in run order: per operation and size, every library in turn, so
    // that the libraries of one row are timed under the same conditions.
    void Register() {
        for (Op op : kOps)
            for (uint32_t size : Sizes(op, quick_))
                for (auto& library : libraries_) {
                    Cell c;
                    c.op = op;
                    c.size = size;
                    c.library = library.get();
                    cells_.push_back(std::move(c));
                }
        for (size_t i = 0; i < cells_.size(); ++i) {
            Cell& c = cells_[i];
            std::string name = std::string(OpName(c.op)) + "/" + c.library->Key() + "/" + std::to_string(c.size);
            byName_[name] = i;
            benchmark::RegisterBenchmark(name.c_str(), [this, i](benchmark::State& s) { Run(i, s); })
                ->Unit(benchmark::kNanosecond);
        }
    }

    const Cell* Find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &cells_[it->second];
    }

    // The cases for the companions, one line each: operation, size, digest
    // of GMP's result, then the operands (hexadecimal, or the decimal text).
    void Dump(const char* path) {
        std::ofstream out(path);
        for (Op op : kOps)
            for (uint32_t size : Sizes(op, quick_)) {
                const Reference& r = ReferenceFor(op, size);
                out << OpName(op) << ' ' << size << ' ' << Sha256(Canonical(r.expected));
                if (op == Op::FromDec) out << ' ' << r.operands.text;
                for (const Magnitude& m : r.operands.numbers) out << ' ' << Mpz(m).Text(16);
                out << '\n';
            }
    }

    void Versions() const {
        for (auto& library : libraries_) std::printf("%s\t%s\n", library->Key().c_str(), library->Version().c_str());
    }

private:
    const Reference& ReferenceFor(Op op, uint32_t size) {
        if (!reference_.valid || reference_.op != op || reference_.size != size) {
            reference_.op = op;
            reference_.size = size;
            reference_.operands = MakeOperands(op, size);
            auto gmp = MakeGmp()->Prepare(op, reference_.operands);
            gmp->Run();
            reference_.expected = gmp->Result();
            reference_.valid = true;
        }
        return reference_;
    }

    void Run(size_t index, benchmark::State& state) {
        Cell& c = cells_[index];
        if (c.status == Status::Pending) Start(index);
        if (c.status != Status::Timed) {
            state.SkipWithError(c.note.c_str());
            return;
        }
        double start = CpuSeconds();
        c.work->Time(state);
        if (state.iterations() > 0 && !state.error_occurred()) {
            c.seconds = (CpuSeconds() - start) / double(state.iterations());
            history_[{c.op, c.library}][c.size] = c.seconds;
        } else {
            c.status = Status::Unavailable;
            c.note = "not available (the call fails)";
        }
    }

    // Prepares a cell once: predicts its cost, builds the operands, makes one
    // checked call.  Only a cell that passes all three is timed.
    void Start(size_t index) {
        Cell& c = cells_[index];
        if (previous_ != nullptr) previous_->work.reset();
        previous_ = &c;
        auto& measured = history_[{c.op, c.library}];
        double predicted = Predict(measured, c.size);
        // the modular powers' largest row takes GMP about 10 s a call
        const double limit = IsModPow(c.op) ? 5 * limit_ : limit_;
        if (!c.library->Offers(c.op)) {
            c.status = Status::NotOffered;
            c.note = "not offered by the library";
        } else if (skipped_.count({c.op, c.library}) || predicted > limit) {
            skipped_.insert({c.op, c.library});
            c.status = Status::Skipped;
            c.note = "skipped (too slow: about " + Seconds(predicted) + " a call predicted)";
        } else {
            const Reference& r = ReferenceFor(c.op, c.size);
            c.work = c.library->Prepare(c.op, r.operands);
            if (!c.work) {
                c.status = Status::Unavailable;
                c.note = "not available (the operands cannot be built)";
                return;
            }
            double start = CpuSeconds();
            bool ok = c.work->Run();
            c.seconds = CpuSeconds() - start;
            if (!ok) {
                c.status = Status::Unavailable;
                c.note = "not available (the call fails)";
            } else if (!(c.work->Result() == r.expected)) {
                c.status = Status::Wrong;
                c.note = "wrong result";
            } else if (c.seconds > limit) {
                measured[c.size] = c.seconds;
                c.status = Status::OneCall;
                c.note = "one call";
            } else {
                measured[c.size] = c.seconds;
                c.status = Status::Timed;
            }
        }
        if (c.status != Status::Timed) c.work.reset();
    }

    std::vector<std::unique_ptr<Library>> libraries_;
    bool quick_;
    double limit_;
    std::vector<Cell> cells_;
    std::map<std::string, size_t> byName_;
    std::map<std::pair<Op, Library*>, std::map<uint32_t, double>> history_;
    std::set<std::pair<Op, Library*>> skipped_;
    Cell* previous_ = nullptr;
    Reference reference_;
};

// The console table as usual, and one line per cell into the results file.
class CellReporter : public benchmark::ConsoleReporter {
public:
    CellReporter(const Suite& suite, const char* path)
        : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None), suite_(suite) {
        if (path) out_ = std::fopen(path, "w");
    }
    ~CellReporter() override {
        if (out_) std::fclose(out_);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        if (!out_) return;
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            const Cell* c = suite_.Find(name);
            if (c == nullptr) continue;
            double ns = 0;
            if (c->status == Status::Timed && !run.error_occurred)
                ns = run.GetAdjustedCPUTime();
            else if (c->status == Status::OneCall)
                ns = c->seconds * 1e9;
            std::fprintf(out_, "%s\t%u\t%s\t%s\t%.6g\t%s\n", OpName(c->op), c->size, c->library->Key().c_str(),
                         StatusName(c->status), ns, c->note.c_str());
            std::fflush(out_);
        }
    }

private:
    const Suite& suite_;
    FILE* out_ = nullptr;
};

}  // namespace

}  // namespace suite

int main(int argc, char** argv) {
    bool quick = false, versions = false;
    double limit = 3.0;
    const char* out = nullptr;
    const char* dump = nullptr;
    std::string only;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--versions")
            versions = true;
        else if (arg.rfind("--limit=", 0) == 0)
            limit = std::atof(argv[i] + 8);
        else if (arg.rfind("--out=", 0) == 0)
            out = argv[i] + 6;
        else if (arg.rfind("--dump=", 0) == 0)
            dump = argv[i] + 7;
        else if (arg.rfind("--libraries=", 0) == 0)
            only = "," + arg.substr(12) + ",";
        else
            rest.push_back(argv[i]);
    }
    std::vector<std::unique_ptr<suite::Library>> libraries;
    for (auto make : {suite::MakeGmp, suite::MakeOstrevan, suite::MakeTommath, suite::MakeBoost, suite::MakeOpenssl}) {
        auto library = make();
        if (only.empty() || only.find("," + library->Key() + ",") != std::string::npos)
            libraries.push_back(std::move(library));
    }
    suite::Suite s(std::move(libraries), quick, limit);
    if (versions) {
        s.Versions();
        return 0;
    }
    if (dump) {
        s.Dump(dump);
        return 0;
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    s.Register();
    suite::CellReporter reporter(s, out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
