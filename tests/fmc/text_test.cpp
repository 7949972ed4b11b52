// Bounded formatting: the conversions the screen lines use, and the bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fmc/frame/text.h"

namespace {

struct IntCase {
    const char* format;
    int value;
    const char* expected;
};

TEST(Text, IntegerConversions) {
    const IntCase cases[] = {
        {"%d", 0, "0"},
        {"%d", -42, "-42"},
        {"%02d", 5, "05"},
        {"%02d", 123, "123"},          // width is a minimum
        {"%04dz", 10, "0010z"},
        {"%03d", 275, "275"},
        {"%05d", -5, "-0005"},         // zeros go after the sign
        {"%6d", 1, "     1"},
        {"%-4d|", 7, "7   |"},
        {"%-05d|", 7, "7    |"},       // '-' wins over '0'
        {"%1d/3", 2, "2/3"},
        {"%.3d", 7, "007"},            // precision: minimum digits
        {"%5.3d", -7, " -007"},
        {"%+d", 3, "+3"},
        {"%u", -1, "4294967295"},            // the bits read as unsigned
        {"%x", 255, "ff"},
        {"%X", 0xbeef, "BEEF"},
        {"%c", 'Q', "Q"},
        {"%3c", 'Q', "  Q"},
        {"%%%d", 9, "%9"},
    };
    for (const auto& c : cases) {
        char out[64];
        int n = format_text(out, sizeof out, c.format, c.value);
        EXPECT_STREQ(out, c.expected) << c.format;
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected))) << c.format;
    }
    char out[32];
    format_text(out, sizeof out, "%d", -2147483647 - 1);
    EXPECT_STREQ(out, "-2147483648");
    format_text(out, sizeof out, "%ld", -1234567L);
    EXPECT_STREQ(out, "-1234567");
}

struct TextCase {
    const char* format;
    const char* text;
    const char* expected;
};

TEST(Text, TextConversions) {
    const TextCase cases[] = {
        {"%s", "KJFK", "KJFK"},
        {"%-8s|", "KJFK", "KJFK    |"},
        {"%14s", "KBOS", "          KBOS"},
        {"%.2s", "KJFK", "KJ"},
        {"%-6.3s|", "ABCDEF", "ABC   |"},
        {"%s", "", ""},
        {"%3s", "", "   "},
        {"[%s]", "a b", "[a b]"},
    };
    for (const auto& c : cases) {
        char out[64];
        format_text(out, sizeof out, c.format, c.text);
        EXPECT_STREQ(out, c.expected) << c.format;
    }
}

TEST(Text, OutputIsCutAtTheBufferAndAlwaysTerminated) {
    // A guard byte after the buffer shows any write past its end.
    struct Guarded {
        char buffer[8];
        char guard[8];
    } g;
    memset(&g, '#', sizeof g);
    int n = format_text(g.buffer, sizeof g.buffer, "%-20s%d", "ABCDEFGHIJ", 12345);
    EXPECT_STREQ(g.buffer, "ABCDEFG");
    EXPECT_EQ(n, 7);
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(8, '#'));

    memset(&g, '#', sizeof g);
    format_text(g.buffer, sizeof g.buffer, "%30d", 1);   // padding alone overflows
    EXPECT_EQ(strlen(g.buffer), 7u);
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(8, '#'));

    char one[1] = {'x'};
    EXPECT_EQ(format_text(one, 1, "%s", "abc"), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(Text, UnknownConversionsAreCopiedAndConsumeNothing) {
    // Held in variables: the compiler's format check would reject them.
    const char* float_format = "%f|%d";
    const char* trailing_percent = "50%";
    char out[32];
    format_text(out, sizeof out, float_format, 3);
    EXPECT_STREQ(out, "%f|3");
    format_text(out, sizeof out, trailing_percent);
    EXPECT_STREQ(out, "50%");
}

TEST(Text, CopyAndClearEmptyTheWholeBuffer) {
    char buffer[8];
    memset(buffer, 'x', sizeof buffer);
    copy_text(buffer, "AB");
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("AB\0\0\0\0\0\0", 8));
    copy_text(buffer, "TOO LONG FOR IT");
    EXPECT_STREQ(buffer, "TOO LON");
    clear_text(buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\0'));
}

} // namespace
