// SPDX-License-Identifier: MIT
// A Windows host finds each export by name or by its ordinal, and both roads
// lead to the same function.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "ostrevan.h"

namespace {

struct Export {
    WORD ordinal;
    const char* name;
};

constexpr Export kExports[] = {
    {1, "BigNumberAlloc"},       {2, "BigNumberFromPByte"},   {3, "BigNumberFromPChar"},
    {4, "BigNumberFromDblIntLimb"}, {5, "BigNumberFromDblLimb"}, {6, "BigNumberFromIntLimb"},
    {7, "BigNumberFromLimb"},    {8, "GetOstrevanVersion"},
};

HMODULE Library() {
    static HMODULE library = LoadLibraryA(OSTREVAN_LIBRARY_PATH);
    return library;
}

FARPROC ByOrdinal(WORD ordinal) { return GetProcAddress(Library(), MAKEINTRESOURCEA(ordinal)); }

TEST(Exports, EachNameAndItsOrdinalGiveTheSameFunction) {
    ASSERT_NE(Library(), nullptr) << "LoadLibrary(" << OSTREVAN_LIBRARY_PATH << ") failed, error " << GetLastError();
    std::set<FARPROC> distinct;
    for (const Export& e : kExports) {
        FARPROC byName = GetProcAddress(Library(), e.name);
        FARPROC byOrdinal = ByOrdinal(e.ordinal);
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " and ordinal " << e.ordinal;
        distinct.insert(byName);
    }
    EXPECT_EQ(distinct.size(), 8u) << "two exports share a function";
}

TEST(Exports, NoFurtherOrdinalsAndNoDecoratedNames) {
    ASSERT_NE(Library(), nullptr);
    EXPECT_EQ(ByOrdinal(9), nullptr);
    // what a stdcall export would be called without the module-definition file
    for (const char* decorated : {"BigNumberAlloc@8", "_BigNumberAlloc@8", "GetOstrevanVersion@4",
                                  "_GetOstrevanVersion@4", "_BigNumberFromLimb"})
        EXPECT_EQ(GetProcAddress(Library(), decorated), nullptr) << decorated;
}

// Called through what GetProcAddress gives for an ordinal, as a host that
// imports by ordinal does.
TEST(Exports, CallsThroughOrdinalsReachTheRightFunctions) {
    ASSERT_NE(Library(), nullptr);
    auto version = reinterpret_cast<decltype(&GetOstrevanVersion)>(reinterpret_cast<void*>(ByOrdinal(8)));
    int32_t v = 0;
    ASSERT_EQ(version(&v), S_OK);
    EXPECT_EQ(v, 58);

    auto fromDblIntLimb = reinterpret_cast<decltype(&BigNumberFromDblIntLimb)>(reinterpret_cast<void*>(ByOrdinal(4)));
    BigNumber* n = nullptr;
    ASSERT_EQ(fromDblIntLimb(&n, -0x123456789LL), S_OK);
    EXPECT_EQ(n->Sign, -1);
    EXPECT_EQ(n->Used, 2);
    EXPECT_EQ(n->Limbs[0], 0x23456789u);
    EXPECT_EQ(n->Limbs[1], 1u);
    EXPECT_EQ(n->Methods->Release(n), 0);
}

}  // namespace
