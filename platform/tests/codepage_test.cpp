/*
 * Checks the default CP936 conversion both ways. Under CP1252 it checks that unmappable or broken
 * UTF-8 becomes '?', that an undefined byte becomes U+FFFD, and that a rejected code page name
 * keeps the current one.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace lv::platform;

TEST(CodePage, DefaultIsChineseAndRoundTrips)
{
    ASSERT_EQ(ansiCodePage(), "CP936");
    // "中文" in GBK is D6 D0 CE C4.
    EXPECT_EQ(utf8ToAnsi("A\xE4\xB8\xAD\xE6\x96\x87"), "A\xD6\xD0\xCE\xC4");
    EXPECT_EQ(ansiToUtf8("A\xD6\xD0\xCE\xC4"), "A\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(CodePage, UnmappableAndInvalidInput)
{
    // A bare number is accepted and reported back with the CP prefix.
    ASSERT_TRUE(setAnsiCodePage("1252"));
    EXPECT_EQ(ansiCodePage(), "CP1252");
    struct Case {
        const char* what;
        std::string utf8;
        std::string ansi;
    };
    const Case toAnsi[] = {
        {"e acute", "caf\xC3\xA9", "caf\xE9"},
        {"Chinese cannot be held", "x\xE4\xB8\xADy", "x?y"},
        {"invalid UTF-8 lead", "a\xFF" "b", "a?b"},
        {"cut sequence at the end", "a\xE4\xB8", "a?"},
        {"empty", "", ""},
    };
    for (const Case& c : toAnsi)
        EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.what;
    // 0x81 is undefined in CP1252.
    EXPECT_EQ(ansiToUtf8("a\x81" "b"), "a\xEF\xBF\xBD" "b");

    EXPECT_FALSE(setAnsiCodePage("no-such-code-page"));
    EXPECT_EQ(ansiCodePage(), "CP1252");
    // Restores the default so that later tests in the process see CP936.
    ASSERT_TRUE(setAnsiCodePage("CP936"));
}
