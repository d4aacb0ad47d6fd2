// SPDX-License-Identifier: MIT
// The std::format options of integers through to_string(x, pattern) (and
// std::format itself where the library has it), and reading Integers from
// streams in each base, against tables of cases.
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ostrevan.hpp"

#if defined(__cpp_lib_format)
#  include <format>
#endif

namespace {

using ostrevan::Integer;

// The less obvious rows are about padding. With "08" the zeros go between sign and digits; "<08"
// names an alignment, which cancels the zero fill. In "*^+#9x" the text +0x2a is 5 wide, leaving 4
// fill characters, two a side, and an odd remainder as in "^7" puts the extra one on the right.
TEST(IntegerFormat, OptionsOfTheStandardIntegers) {
    const Integer big("0x123456789ABCDEF0123456789ABCDEF");
    struct Case {
        Integer x;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {255, "", "255"},            {255, "d", "255"},           {-255, "x", "-ff"},          {255, "X", "FF"},
        {255, "#x", "0xff"},         {255, "#X", "0XFF"},         {-5, "#b", "-0b101"},        {5, "#B", "0B101"},
        {8, "o", "10"},              {8, "#o", "010"},            {0, "#o", "0"},              {0, "#x", "0x0"},
        {42, "+", "+42"},            {42, " ", " 42"},            {-42, " ", "-42"},           {0, "+", "+0"},
        {42, "8", "      42"},       {42, "<8", "42      "},      {42, "^8", "   42   "},     {42, "^7", "  42   "},
        {42, "*>8", "******42"},     {42, "_<6", "42____"},       {-42, "08", "-0000042"},    {42, "#010x", "0x0000002a"},
        {-42, "+#010b", "-0b0101010"}, {42, "*^+#9x", "**+0x2a**"}, {42, "<08", "42      "},  {42, "2", "42"},
        {big, "x", "123456789abcdef0123456789abcdef"}, {-big, "#X", "-0X123456789ABCDEF0123456789ABCDEF"},
        {big, "45", "        1512366075204170929049582354406559215"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.x, c.pattern), c.expected) << c.x << " with \"" << c.pattern << "\"";
#if defined(__cpp_lib_format) && __cpp_lib_format >= 201907L
        // The pattern is known only at run time, so this has to be vformat; std::format wants a
        // constant format string.
        EXPECT_EQ(std::vformat(std::string("{:") + c.pattern + "}", std::make_format_args(c.x)), c.expected);
#endif
    }
    // These break the grammar in different ways: types, precision and locale that are refused
    // here, stray braces, a sign after the #, and "<<<", where the first two are fill and
    // alignment and the third is left over.
    for (const char* bad : {"c", ".3", "L", "{}", "x}", "10q", "#-x", "<<<"})
        EXPECT_THROW(to_string(Integer(1), bad), std::invalid_argument) << bad;
}

TEST(IntegerFormat, StreamsReadEveryBaseAndSetTheirState) {
    const std::ios_base::fmtflags none{};
    struct Case {
        const char* text;
        std::ios_base::fmtflags base;  // 0: none set, the prefix decides
        bool ok;
        const char* value;  // decimal
        const char* rest;   // what the stream still holds
    } cases[] = {
        {"  123456789012345678901234567890 tail", std::ios_base::dec, true, "123456789012345678901234567890", " tail"},
        {"-42,", std::ios_base::dec, true, "-42", ","},
        {"+7", std::ios_base::dec, true, "7", ""},
        {"ff", std::ios_base::hex, true, "255", ""},
        {"-0xFFz", std::ios_base::hex, true, "-255", "z"},
        {"017", std::ios_base::oct, true, "15", ""},
        {"0x1f", none, true, "31", ""},
        {"017", none, true, "15", ""},
        {"0", none, true, "0", ""},
        {"19", none, true, "19", ""},
        {"- 5", std::ios_base::dec, false, "99", " 5"},
        {"abc", std::ios_base::dec, false, "99", "abc"},
        {"0x", std::ios_base::hex, false, "99", ""},
        {"", std::ios_base::dec, false, "99", ""},
    };
    // x starts at 99 so that a failed read can be told from one that stored zero: the failing rows
    // expect 99 to be still there.
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        // A new stream has dec set, so the base field must be emptied for the rows with none to
        // leave the choice to the prefix.
        in.unsetf(std::ios_base::basefield);
        in.setf(c.base, std::ios_base::basefield);
        Integer x = 99;
        in >> x;
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(x.to_string(), c.value) << c.text;
        in.clear();
        // The buffer iterator skips no white space, so the rest shows exactly where reading
        // stopped: "- 5" has lost its sign although the read failed, and "0x" has been used up
        // whole.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.text;
    }
    // The last number ends with the input, which must set eof without fail. std::hex comes after
    // the first two reads, so 12 and -34 are still decimal.
    std::istringstream words("12 -34 0x56");
    Integer a, b, c;
    words >> a >> b >> std::hex >> c;
    EXPECT_TRUE(words.eof() && !words.fail());
    EXPECT_EQ(a + b + c, 12 - 34 + 0x56);
}

}  // namespace
