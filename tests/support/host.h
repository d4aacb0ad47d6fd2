// SPDX-License-Identifier: MIT
// Test support for host-level tests: the shared library loaded as a host
// loads it, numbers built and read through its exports and its table, the
// invariants every handed-out number must keep, and the GMP oracle.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrevan.h"

namespace host {

// The eight exports, resolved by name from the shared library.
struct Exports {
    decltype(&::BigNumberAlloc) BigNumberAlloc;
    decltype(&::BigNumberFromPByte) BigNumberFromPByte;
    decltype(&::BigNumberFromPChar) BigNumberFromPChar;
    decltype(&::BigNumberFromDblIntLimb) BigNumberFromDblIntLimb;
    decltype(&::BigNumberFromDblLimb) BigNumberFromDblLimb;
    decltype(&::BigNumberFromIntLimb) BigNumberFromIntLimb;
    decltype(&::BigNumberFromLimb) BigNumberFromLimb;
    decltype(&::GetOstrevanVersion) GetOstrevanVersion;
};

// Loads the library once (path fixed at build time) and returns its exports.
const Exports& Lib();
// The address of the library's one method table.
const BigNumberMethods* Table();

// Releases through the table; null is ignored.
void Drop(BigNumber* number);

// Owns one reference for the length of a scope.
class Held {
public:
    Held() = default;
    explicit Held(BigNumber* number) : number_(number) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Drop(number_); }
    BigNumber* get() const { return number_; }
    BigNumber* operator->() const { return number_; }
    BigNumber** slot() { return &number_; }  // a result slot owned by this holder
    BigNumber* release() { BigNumber* n = number_; number_ = nullptr; return n; }
private:
    BigNumber* number_ = nullptr;
};

// A fresh number with the given magnitude (least significant limb first,
// normalised by the caller) and sign, built as a host can: a number from
// BigNumberAlloc with its fields filled in.
BigNumber* MakeNumber(const std::vector<Limb>& limbs, bool negative = false);
BigNumber* MakeNumber(int64_t value);
BigNumber* FromMpz(const mpz_t value);
BigNumber* FromDecimal(const char* text);  // via GMP, so it needs no reader of ours

void ToMpz(const BigNumber* number, mpz_t value);
std::vector<Limb> LimbsOf(const BigNumber* number);
// "-0x1_00000000" style: sign, then hexadecimal limbs most significant first.
std::string Describe(const BigNumber* number);
std::string Describe(const mpz_t value);

// Normalised, no negative zero, Used within the block, the one table, a
// count of at least 1 or the constants' -1.
::testing::AssertionResult IsValidNumber(const BigNumber* number);
// IsValidNumber, and equal in value to the expected number (decimal text
// may also be "0x..." hexadecimal, as GMP reads it).
::testing::AssertionResult HasMpz(const BigNumber* number, const mpz_t expected);
::testing::AssertionResult HasValue(const BigNumber* number, int64_t expected);
::testing::AssertionResult HasDecimal(const BigNumber* number, const char* expectedDecimal);

inline bool IsSharedConstant(const BigNumber* number) { return number->RefCount == -1; }
// A number built for this call: one reference, and the block its method sized.
::testing::AssertionResult IsNewNumberOf(const BigNumber* number, int32_t capacity);

// Bytes of the C library's heap in use: the library takes its blocks from the
// same heap, so a call that fails (or a block released on time) leaves this
// where it was.
size_t HeapInUse();

}  // namespace host
