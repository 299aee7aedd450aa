/*
 * Pins the byte layout in which edit buttons are stored, the refusal of damaged blocks and
 * unstorable texts, and the arithmetic that moves a button when its owner is resized. The encoder
 * and decoder are compared with a block written out by hand as well as with each other, so the
 * same mistake in both would still show. TwoButtons supplies the sample for the storage tests,
 * which change copies of it.
 */
#include "controls/dc/dc_edit_button_data.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Two buttons, captions "A" and "" and no hints, with every stored field set on the first.
std::vector<TDCEditButtonData> TwoButtons()
{
    // The values differ from the defaults that the second button keeps, so a field lost on the way
    // shows up; the negative ones also test that the sign survives.
    TDCEditButtonData a;
    a.Caption = "A";
    a.Layout = 3;
    a.Tag = -7;
    a.Style = 9;
    a.Kind = 1;
    a.Top = -2;
    a.Left = 300;
    a.Height = 18;
    a.Width = 21;
    a.ImageIndex = 4;
    a.Enabled = false;
    a.Grouped = false;
    a.Anchor = 10;
    a.DisabledStyle = 2;
    a.WindowRelative = true;
    a.AutoRelease = true;
    return {a, TDCEditButtonData{}};
}

TEST(EditButtonData, EncodesByteExactAndRoundTrips)
{
    // Numbers are stored low byte first: 300 is 0x012C and becomes 2C 01. An empty caption still
    // takes its NUL and has length 1, while an empty hint has length 0 and no bytes. The second
    // record shows the defaults, among them image index -1 as four FF bytes.
    const std::vector<std::uint8_t> expected = {
        2, 0, 0, 0,                                   // count
        30, 0, 0, 0, 2, 0, 0, 0,                      // record size, caption "A" + NUL, no hint
        3, 0, 0xF9, 0xFF, 0xFF, 0xFF, 9, 0, 1, 0,     // layout, tag -7, style, kind
        0xFE, 0xFF, 0x2C, 0x01, 18, 0, 21, 0,         // top -2, left 300, height, width
        4, 0, 0, 0, 0, 0, 10, 0, 2, 0, 1, 1,          // image, enabled, grouped, anchor, disabled style, flags
        'A', 0,
        30, 0, 0, 0, 1, 0, 0, 0,
        2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0, 0, 1, 0, 0, 0,
        0,
    };
    const auto bytes = EncodeEditButtons(TwoButtons());
    EXPECT_EQ(bytes.size(), 4u + 2 * (4 + 4 + 30) + 2 + 1);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(DecodeEditButtons(bytes), TwoButtons());
    EXPECT_EQ(EncodeEditButtons(DecodeEditButtons(expected)), expected);

    auto withHint = TwoButtons();
    withHint[1].Hint = "tip";
    EXPECT_EQ(DecodeEditButtons(EncodeEditButtons(withHint)), withHint);
}

TEST(EditButtonData, DamagedBlocksRaiseInsteadOfReadingPastTheEnd)
{
    const auto bytes = EncodeEditButtons(TwoButtons());
    // The whole block has 83 bytes. The cuts end it before the count, inside the count, inside the
    // first lengths field, inside the first record, and just before the final NUL.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(10), std::size_t(40), bytes.size() - 1}) {
        const std::vector<std::uint8_t> shortBlock(bytes.begin(), bytes.begin() + cut);
        EXPECT_THROW(DecodeEditButtons(shortBlock), EReadError) << "cut at " << cut;
    }
    auto hugeCount = bytes;
    // Byte 3 is the highest of the count, which becomes 0x7F000002: over two thousand million
    // buttons announced, with data for two.
    hugeCount[3] = 0x7F;
    EXPECT_THROW(DecodeEditButtons(hugeCount), EReadError);
}

TEST(EditButtonData, EveryStoredTextComesBackOrIsRefused)
{
    // The lengths field keeps length + 1 in 16 bits: 65,534 bytes is the longest text that fits.
    struct Row {
        std::size_t caption, hint;
        bool nul;
        bool stored;
    } rows[] = {
        {0, 0, false, true},          {1, 1, false, true},          {65533, 0, false, true},
        {65534, 65534, false, true},  {65535, 0, false, false},     {0, 65535, false, false},
        {65536, 0, false, false},     {65538, 0, false, false},     {0, 65538, false, false},
        {3, 0, true, false},          {0, 3, true, false},
    };
    for (const Row& r : rows) {
        auto buttons = TwoButtons();
        buttons[0].Caption.assign(r.caption, 'c');
        buttons[1].Hint.assign(r.hint, 'h');
        // Only the rows with a text of 3 characters set this flag, so index 1 exists; it is the
        // middle of whichever text is not empty.
        if (r.nul) (r.caption ? buttons[0].Caption : buttons[1].Hint)[1] = '\0';
        SCOPED_TRACE(testing::Message() << "caption " << r.caption << ", hint " << r.hint << (r.nul ? ", NUL" : ""));
        if (r.stored) {
            EXPECT_EQ(DecodeEditButtons(EncodeEditButtons(buttons)), buttons);
        } else {
            EXPECT_THROW(EncodeEditButtons(buttons), EWriteError);
        }
    }
}

TEST(EditButtonData, ReanchorsByAnchor)
{
    const TButtonBounds b{100, 10, 20, 16};
    const std::pair<int, TButtonBounds> rows[] = {
        {0, {100, 10, 20, 16}},  {1, {110, 10, 20, 16}}, {2, {100, 20, 20, 16}}, {3, {110, 20, 20, 16}},
        {4, {100, 10, 30, 16}},  {5, {100, 20, 30, 16}}, {6, {100, 10, 20, 26}}, {7, {110, 10, 20, 26}},
        {8, {100, 10, 30, 26}},  {9, {105, 10, 20, 16}}, {10, {110, 15, 20, 16}}, {11, {100, 10, 20, 16}},
    };
    // The owner grows by 10 each way. Anchor 1 moves the button right (100 to 110), 4 widens it
    // (20 to 30), and 9 moves it by half the growth (100 to 105); 0 and 11 leave it alone.
    for (const auto& [anchor, expected] : rows) EXPECT_EQ(ReanchorButton(b, anchor, 10, 10), expected) << anchor;

    // A resize that gives only one side moves nothing on the other.
    const std::tuple<int, int, int, int, int, int> deltas[] = {
        {200, 20, 250, 30, 50, 10}, {200, 20, 250, 0, 50, 0}, {200, 20, 0, 30, 0, 10}, {200, 20, 150, 20, -50, 0},
    };
    for (const auto& [ow, oh, nw, nh, dx, dy] : deltas) {
        // Start values no row expects, so an output that ResizeDelta failed to write would be
        // noticed. A new side of 0 means "not given": from height 20 to 0 the delta is 0, not -20.
        int DX = 99, DY = 99;
        ResizeDelta(ow, oh, nw, nh, DX, DY);
        EXPECT_EQ(DX, dx) << nw << "x" << nh;
        EXPECT_EQ(DY, dy) << nw << "x" << nh;
    }
}

}  // namespace
