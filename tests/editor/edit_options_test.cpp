/*
 * Checks how a gutter turns its settings into number text, digit counts and pixel widths, and when
 * it reports a change. The first test takes one gutter through a chain of settings, so its later
 * expectations rest on earlier calls. The second copies one gutter into another and checks what is
 * carried over.
 */
#include <gtest/gtest.h>

#include "editor/edit_options.h"

namespace {

TEST(Gutter, NumbersWidthsAndLimits)
{
    TzvGutter gutter;
    gutter.SetShowLineNumbers(true);
    struct Row {
        bool leadingZeros;
        bool zeroStart;
        int line;
        const char* text;
    } rows[] = {{true, false, 7, "0007"}, {false, false, 7, "   7"}, {false, true, 7, "   6"}, {false, false, 123456, "123456"}};
    for (const Row& r : rows) {
        gutter.SetLeadingZeros(r.leadingZeros);
        gutter.SetZeroStart(r.zeroStart);
        EXPECT_EQ(gutter.LineNumberText(r.line), r.text) << r.line;
    }
    gutter.SetLeadingZeros(false);
    gutter.SetZeroStart(false);

    gutter.SetDigitCount(1);
    EXPECT_EQ(gutter.DigitCount(), 2);
    gutter.SetDigitCount(20);
    EXPECT_EQ(gutter.DigitCount(), 12);
    gutter.SetWidth(-5);
    EXPECT_EQ(gutter.Width(), 0);
    gutter.SetDigitCount(4);

    int changes = 0;
    gutter.OnChange = [&] { ++changes; };
    gutter.SetAutoSize(true);
    // Zeroed again so that only the FitDigitCount calls are counted.
    changes = 0;
    gutter.FitDigitCount(12345);
    EXPECT_EQ(gutter.EffectiveDigitCount(), 5);
    EXPECT_EQ(changes, 1);
    gutter.FitDigitCount(12000);
    EXPECT_EQ(changes, 1) << "no change, no event";

    gutter.SetLeftOffset(6);
    gutter.SetAutoSize(false);
    gutter.FitDigitCount(12345);
    // With auto-size off the digit count set by hand applies again, so 12345 still gets 4 digits:
    // 6 + 2 + 28 + 2 = 38.
    EXPECT_EQ(gutter.PixelWidth(7), 6 + 2 + 4 * 7 + 2);
    gutter.SetShowLineNumbers(false);
    EXPECT_EQ(gutter.PixelWidth(7), 0);  // the width set above (-5 became 0)
    gutter.SetVisible(false);
    EXPECT_EQ(gutter.PixelWidth(7), 0);
}

TEST(Gutter, AssignLeavesTheFontStyleAndTheCursor)
{
    TzvGutter source;
    source.SetUseFontStyle(true);
    source.SetCursor(crHandPoint);
    source.SetLeftOffset(6);
    TzvGutter target;
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    target.Assign(source);
    EXPECT_EQ(target.LeftOffset(), 6);
    EXPECT_FALSE(target.UseFontStyle());
    EXPECT_EQ(target.Cursor(), crDefault);
    EXPECT_EQ(changes, 1);
    target.SetCursor(crHandPoint);
    // Repeats the value, so the count ends at 2 and not 3.
    target.SetCursor(crHandPoint);
    EXPECT_EQ(changes, 2) << "a setter fires only on a change";
}

} // namespace
