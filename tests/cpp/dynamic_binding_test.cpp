// SPDX-License-Identifier: MIT
// A host that loads the library at run time: with OSTREVAN_HPP_DYNAMIC the
// header names no export, and bind_exports takes them from dlsym.
#define OSTREVAN_HPP_DYNAMIC 1

#include <dlfcn.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "ostrevan.hpp"

namespace {

using ostrevan::Integer;

TEST(DynamicBinding, IntegersNeedTheExportsBound) {
    EXPECT_THROW(Integer(), std::logic_error);

    void* library = dlopen(OSTREVAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_THROW(ostrevan::bind_exports([](const char*) -> void* { return nullptr; }), std::invalid_argument);
    ostrevan::bind_exports([library](const char* name) { return dlsym(library, name); });

    Integer x("-0x123456789ABCDEF0123456789");
    EXPECT_EQ((x * x).to_string(16), "14B66DC33F6ACDCA878D649590B8763F7BA22AA326FB98751");
    EXPECT_EQ(Integer(uint64_t(1) << 63) + Integer(int64_t(-1)), Integer("9223372036854775807"));
    EXPECT_EQ((~Integer()).to_string(), "-1");
    // the library stays loaded: Integers may outlive this test's scope
}

}  // namespace
