/*
 * Checks the model, colour and text helpers by fixed input and output pairs, out-of-range inputs
 * included.
 */
#include "protocol/models.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

TEST(Models, CodesIndexesAndNames)
{
    // Code 81 maps to index 0 and 82 to 1; any other code falls back to index 0. An index other
    // than 0 or 1 gives code 254.
    EXPECT_EQ(ModelIndexFromCode(81), 0);
    EXPECT_EQ(ModelIndexFromCode(82), 1);
    EXPECT_EQ(ModelIndexFromCode(83), 0);
    EXPECT_EQ(ModelIndexFromCode(0), 0);
    EXPECT_EQ(ModelCodeFromIndex(0), 81);
    EXPECT_EQ(ModelCodeFromIndex(1), 82);
    EXPECT_EQ(ModelCodeFromIndex(2), 254);
    EXPECT_EQ(ModelCodeFromIndex(-1), 254);
    EXPECT_EQ(ModelNameFromIndex(1), "KV-W2");
    EXPECT_EQ(ModelNameFromIndex(2), "KV-W1");
    EXPECT_EQ(ModelNameFromIndex(-3), "KV-W1");
}

TEST(ColorCode, ColoursPlanesAndMasks)
{
    struct Case {
        int code;
        std::uint32_t rgb, bgr;
    };
    // Bit 0 of a code is red, bit 1 green and bit 2 blue. ColorCodeToRGB gives the same colour
    // with the red and blue bytes swapped, and codes outside 0 to 7 give red.
    const Case cases[] = {
        {0, 0x000000, 0x000000}, {1, 0xFF0000, 0x0000FF}, {2, 0x00FF00, 0x00FF00}, {3, 0xFFFF00, 0x00FFFF},
        {4, 0x0000FF, 0xFF0000}, {5, 0xFF00FF, 0xFF00FF}, {6, 0x00FFFF, 0xFFFF00}, {7, 0xFFFFFF, 0xFFFFFF},
        {8, 0xFF0000, 0x0000FF}, {-1, 0xFF0000, 0x0000FF}, // outside the codes: red
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorCodeToRgb(c.code), c.rgb) << c.code;
        EXPECT_EQ(ColorCodeToRGB(c.code), c.bgr) << c.code;
    }
    EXPECT_EQ(PlaneRgb(0), 0xFF0000u);
    EXPECT_EQ(PlaneRgb(1), 0x00FF00u);
    EXPECT_EQ(PlaneRgb(2), 0x0000FFu);

    // Modes 1 to 3 give masks of 1 to 3 low bits and any other mode gives 1; any other mask gives
    // mode 1.
    for (auto [mode, mask] : {std::pair{1, 1}, {2, 3}, {3, 7}, {0, 1}, {4, 1}})
        EXPECT_EQ(ColorModeToMask(mode), mask) << mode;
    for (auto [mask, mode] : {std::pair{1, 1}, {3, 2}, {7, 3}, {0, 1}, {2, 1}, {4, 1}})
        EXPECT_EQ(ColorMaskToMode(mask), mode) << mask;
}

TEST(Text, DigitsToInt)
{
    // Digits are gathered from anywhere in the text and read as one decimal number. No digits, or
    // a value too large for int, gives nullopt.
    EXPECT_EQ(DigitsToInt("COM12"), 12);
    EXPECT_EQ(DigitsToInt("a1b2c3"), 123);
    EXPECT_EQ(DigitsToInt("007"), 7);
    EXPECT_EQ(DigitsToInt("COM"), std::nullopt);
    EXPECT_EQ(DigitsToInt(""), std::nullopt);
    EXPECT_EQ(DigitsToInt("99999999999"), std::nullopt) << "too large for an int";
}

TEST(Text, SplitText)
{
    using V = std::vector<std::string>;
    // Empty pieces are kept, so n separators give n + 1 parts; an empty separator leaves the text
    // whole.
    EXPECT_EQ(SplitText("a;b;", ";"), (V{"a", "b", ""}));
    EXPECT_EQ(SplitText("a;b", ";"), (V{"a", "b"}));
    EXPECT_EQ(SplitText("", ";"), (V{""}));
    EXPECT_EQ(SplitText(";;", ";"), (V{"", "", ""}));
    EXPECT_EQ(SplitText("COM1, COM2", ", "), (V{"COM1", "COM2"}));
    EXPECT_EQ(SplitText("abc", ""), (V{"abc"}));
}
