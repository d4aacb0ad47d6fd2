// SPDX-License-Identifier: MIT
// ostrevan, loaded by path with dlopen and driven through the method table of
// its numbers, as a host program drives it.  Every call stores into a result
// slot that is reused from call to call, so each call also releases the
// previous call's number: the cost a host pays for numbers that never change.
#include <dlfcn.h>

#include <cstdio>

#include "library.h"
#include "ostrevan.h"

namespace suite {

namespace {

struct Exports {
    decltype(&::BigNumberFromPByte) FromPByte = nullptr;
    decltype(&::BigNumberFromPChar) FromPChar = nullptr;
    decltype(&::GetOstrevanVersion) Version = nullptr;
    bool loaded = false;
};

const Exports& Lib() {
    static const Exports exports = [] {
        Exports e;
        void* library = dlopen(OSTREVAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", OSTREVAN_LIBRARY_PATH, dlerror());
            return e;
        }
        e.FromPByte = reinterpret_cast<decltype(e.FromPByte)>(dlsym(library, "BigNumberFromPByte"));
        e.FromPChar = reinterpret_cast<decltype(e.FromPChar)>(dlsym(library, "BigNumberFromPChar"));
        e.Version = reinterpret_cast<decltype(e.Version)>(dlsym(library, "GetOstrevanVersion"));
        e.loaded = e.FromPByte && e.FromPChar && e.Version;
        return e;
    }();
    return exports;
}

// The numbers of one case: operands and result slots, all released at the end.
struct Held {
    BigNumber* in[3] = {};
    BigNumber* out[3] = {};
    std::string text;
    std::vector<char> buffer;
    int32_t length = 0;

    ~Held() {
        for (BigNumber* n : in)
            if (n) n->Methods->Release(n);
        for (BigNumber* n : out)
            if (n) n->Methods->Release(n);
    }
};

// A non-negative number from its limbs, through the byte-string constructor:
// the limbs' bytes plus a 0x00 top byte that keeps the value non-negative.
BigNumber* FromMagnitude(const Magnitude& limbs) {
    std::vector<uint8_t> bytes;
    for (uint32_t limb : limbs)
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(limb >> (8 * k)));
    bytes.push_back(0);
    BigNumber* n = nullptr;
    if (Lib().FromPByte(&n, bytes.data(), int32_t(bytes.size()), 0) != S_OK) return nullptr;
    return n;
}

Outcome Read(std::initializer_list<const BigNumber*> numbers) {
    Outcome o;
    for (const BigNumber* n : numbers) {
        if (n == nullptr) {
            o.Add({0xDEADu, 0xDEADu});  // never equal to a real result
            continue;
        }
        o.Add(Normalised(Magnitude(n->Limbs, n->Limbs + n->Used)), n->Sign < 0);
    }
    return o;
}

class Ostrevan final : public Library {
public:
    std::string Key() const override { return "ostrevan"; }
    std::string Version() const override {
        int32_t version = 0;
        if (!Lib().loaded || Lib().Version(&version) != S_OK) return "not loaded";
        return std::to_string(version) + " (this tree)";
    }

    std::unique_ptr<Case> Prepare(Op op, const Operands& operands) override {
        if (!Lib().loaded) return nullptr;
        auto h = std::make_shared<Held>();
        for (size_t i = 0; i < operands.numbers.size() && i < 3; ++i)
            if ((h->in[i] = FromMagnitude(operands.numbers[i])) == nullptr) return nullptr;
        h->text = operands.text;
        auto one = [h] { return Read({h->out[0]}); };
        BigNumber* a = h->in[0];
        switch (op) {
        case Op::Mul: return MakeCase([h, a] { return a->Methods->Mul(a, h->in[1], &h->out[0]) == S_OK; }, one);
        case Op::Sqr: return MakeCase([h, a] { return a->Methods->Mul(a, a, &h->out[0]) == S_OK; }, one);
        case Op::Add: return MakeCase([h, a] { return a->Methods->Add(a, h->in[1], &h->out[0]) == S_OK; }, one);
        case Op::DivRem:
            return MakeCase([h, a] { return a->Methods->DivMod(a, h->in[1], &h->out[0], &h->out[1]) == S_OK; },
                            [h] { return Read({h->out[0], h->out[1]}); });
        case Op::ToDec:
            // A buffer sized from the bound on the digit count (32 log10 2 < 9.633
            // digits a limb), so one call suffices, as with GMP's mpz_sizeinbase.
            h->buffer.resize(size_t(a->Used) * 9633 / 1000 + 2);
            return MakeCase(
                [h, a] {
                    h->length = int32_t(h->buffer.size());
                    return a->Methods->ToDec(a, h->buffer.data(), &h->length) == S_OK;
                },
                [h] {
                    Outcome o;
                    o.text.assign(h->buffer.data(), size_t(h->length));
                    return o;
                });
        case Op::FromDec:
            return MakeCase(
                [h] { return Lib().FromPChar(&h->out[0], h->text.data(), int32_t(h->text.size()), 1, 0, 0) == S_OK; },
                one);
        case Op::Sqrt: return MakeCase([h, a] { return a->Methods->Sqrt(a, &h->out[0]) == S_OK; }, one);
        case Op::Gcd: return MakeCase([h, a] { return a->Methods->Gcd(a, h->in[1], &h->out[0]) == S_OK; }, one);
        case Op::EGcd:
            return MakeCase(
                [h, a] { return a->Methods->EGcd(a, h->in[1], &h->out[0], &h->out[1], &h->out[2]) == S_OK; },
                [h] { return Read({h->out[0], h->out[1], h->out[2]}); });
        case Op::ModInverse:
            return MakeCase([h, a] { return a->Methods->ModInverse(a, h->in[1], &h->out[0]) == S_OK; }, one);
        case Op::ModPow:
        case Op::ModPowEven:
            return MakeCase([h, a] { return a->Methods->ModPow(a, h->in[1], h->in[2], &h->out[0]) == S_OK; }, one);
        }
        return nullptr;
    }
};

}  // namespace

std::unique_ptr<Library> MakeOstrevan() { return std::make_unique<Ostrevan>(); }

}  // namespace suite
