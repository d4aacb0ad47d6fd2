// SPDX-License-Identifier: MIT
// A host linked against the import library calls the exports by the names
// the header declares; the loader binds them to ostrevan.dll.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "ostrevan.h"

namespace {

TEST(ImportLibrary, BindsTheHeaderDeclarationsToTheDll) {
    int32_t version = 0;
    ASSERT_EQ(GetOstrevanVersion(&version), S_OK);
    EXPECT_EQ(version, 58);

    HMODULE dll = GetModuleHandleA("ostrevan.dll");
    ASSERT_NE(dll, nullptr) << "the import did not load ostrevan.dll";

    // every 64-bit argument crosses whole, after the slot pointer
    BigNumber* n = nullptr;
    ASSERT_EQ(BigNumberFromDblLimb(&n, 0xFEDCBA9876543210ull), S_OK);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Used, 2);
    EXPECT_EQ(n->Limbs[0], 0x76543210u);
    EXPECT_EQ(n->Limbs[1], 0xFEDCBA98u);

    // a constructor releases what the slot held and leaves the new number
    ASSERT_EQ(BigNumberFromIntLimb(&n, -7), S_OK);
    EXPECT_EQ(n->Sign, -1);
    EXPECT_EQ(n->Limbs[0], 7u);
    EXPECT_EQ(n->RefCount, 1);
    EXPECT_EQ(n->Methods->Release(n), 0);
}

}  // namespace
