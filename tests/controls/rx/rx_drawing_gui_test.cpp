/*
 * Paints through the RX drawing helpers and the label into small images in memory, then compares
 * pixels, offsets and strings with expected values. A local surface ties image, painter and canvas
 * together and has to be closed before its pixels are read. Where a helper has several cases, a
 * table of rows holds input and result and one loop runs them. Ink is checked by rough column
 * ranges and text widths come from the canvas, so the tests do not hang on one font.
 */
#include "controls/rx/rx_drawing.h"
#include "controls/rx/rx_label.h"
#include "platform/ui/graphics/draw_text.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A white image with a canvas over it.
struct Surface {
    // The members are built in the order image, painter, canvas, and the image is filled before
    // painting begins, so ink can later be told from the white ground.
    explicit Surface(int w = 200, int h = 40) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        canvas.SetPainter(&painter);
    }
    // Takes the canvas off the painter before ending it, so the canvas is not left with a finished
    // painter. The returned reference is to the member and dies with the surface.
    QImage& done()
    {
        canvas.SetPainter(nullptr);
        painter.end();
        return image;
    }
    // Leftmost and rightmost columns holding a dark pixel (-1 when none).
    std::pair<int, int> inkColumns()
    {
        done();
        int lo = -1, hi = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    // One dark pixel settles a column: the first such column fixes lo, later ones
                    // move hi. Ink in columns 5 and 9 gives {5, 9}.
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
        return {lo, hi};
    }
    QImage image;
    QPainter painter;
    TCanvas canvas;
};

TEST(RxDrawing, ShortenTextToWidthDropsTwoThenOneCharacterAtATime)
{
    TCanvas canvas;
    const std::string text = "abcde";
    const int full = canvas.TextWidth(text);
    // Widths are measured on the same canvas, so a shortened row has exactly the room its result
    // needs. With no room, 0 or -5, the dots still come back, while an empty text stays empty.
    struct Row {
        int width;
        std::string expected;
    } rows[] = {
        {full, "abcde"},
        {canvas.TextWidth("abc..."), "abc..."},
        {canvas.TextWidth("ab..."), "ab..."},
        {canvas.TextWidth("a..."), "a..."},
        {0, "..."},
        {-5, "..."},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ShortenTextToWidth(text, canvas, r.width), r.expected) << "width " << r.width;
    EXPECT_EQ(ShortenTextToWidth("", canvas, 0), "");
}

TEST(RxDrawing, CellTextPlacementByAlignmentAndLayout)
{
    const TRect cell{10, 20, 110, 40};
    // Left is 10 + 2 = 12 and right 110 - 30 - 3 = 77. A width of 31 centres at 45 just like 30,
    // since 31 / 2 is 15; halving the spare 69 instead would give 44.
    struct Row {
        TAlignment align;
        int textWidth;
        TPoint expected;
    } rows[] = {
        {taLeftJustify, 30, {12, 22}},
        {taRightJustify, 30, {110 - 30 - 3, 22}},
        {taCenter, 30, {10 + 50 - 15, 22}},
        {taCenter, 31, {10 + 50 - 15, 22}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CellTextOrigin(cell, 2, 2, r.textWidth, r.align), r.expected) << int(r.align);

    // A 13 high text in a 14 high cell leaves one spare pixel, yet centring gives 1 and bottom 2,
    // so these offsets do not fall to the plain 0 and 1.
    struct VRow {
        int cell, text;
        TTextLayout layout;
        int dy;
    } vrows[] = {{20, 13, tlTop, 2}, {20, 13, tlCenter, 3}, {14, 13, tlCenter, 1}, {20, 13, tlBottom, 7},
                 {14, 13, tlBottom, 2}};
    for (const VRow& r : vrows)
        EXPECT_EQ(CellTextOffsetY(r.cell, r.text, r.layout), r.dy) << r.cell << "/" << int(r.layout);
    // The results share 0x840 and carry the alignment in the low two bits: 0 left, 2 right, 1
    // centre.
    EXPECT_EQ(CellTextFlags(taLeftJustify, false, false), 0x840u);
    EXPECT_EQ(CellTextFlags(taRightJustify, false, false), 0x842u);
    EXPECT_EQ(CellTextFlags(taCenter, true, true), 0x841u | DT_WORDBREAK | DT_RTLREADING);
}

TEST(RxDrawing, CellTextTakesTheOffscreenPathOnlyForWrapOrCarriageReturn)
{
    struct Row {
        const char* text;
        TAlignment align;
        bool offscreen;
    } rows[] = {{"plain", taLeftJustify, false},
                {"two words", taCenter, true},
                {"line\r\nnext", taLeftJustify, true},
                {"right", taRightJustify, false}};
    for (const Row& r : rows) {
        Surface s;
        // The count runs on from row to row, so the path taken shows in whether this one call
        // raised it.
        const int before = CellBitmapUses();
        WriteCellText(nullptr, s.canvas, 0, 0, r.text, TRect{0, 0, 120, 36}, r.align, tlTop);
        EXPECT_EQ(CellBitmapUses() > before, r.offscreen) << r.text;
        EXPECT_GE(s.inkColumns().first, 0) << r.text;  // something was written
    }
    EXPECT_GE(AcquireCellBitmap().width(), 120);
    EXPECT_GE(AcquireCellBitmap().height(), 36);
}

TEST(RxDrawing, RightToLeftCanvasMirrorsAlignmentUnlessTheTextReadsRightToLeft)
{
    auto ink = [](bool rtlCanvas, bool rtlText) {
        Surface s;
        // Set after the surface has begun the painter, because begin() puts the painter's settings
        // back to their defaults.
        if (rtlCanvas)
            s.painter.setLayoutDirection(Qt::RightToLeft);
        WriteCellTextBiDi(nullptr, s.canvas, 0, 0, "abc", TRect{0, 0, 200, 30}, taLeftJustify, tlTop, rtlText);
        return s.inkColumns();
    };
    EXPECT_LT(ink(false, false).first, 10);
    EXPECT_GT(ink(true, false).first, 150);  // mirrored to the right
    EXPECT_LT(ink(true, true).first, 10);    // kept on the direct path
}

TEST(RxDrawing, KeyedDrawingLeavesKeyPixelsAndKeysOnBottomLeftByDefault)
{
    QImage pic(3, 2, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(255, 0, 255));
    pic.setPixel(1, 0, qRgb(255, 0, 0));
    pic.setPixel(2, 0, qRgb(0, 0, 255));
    pic.setPixel(0, 1, qRgb(0, 0, 255));  // bottom-left: the default key
    pic.setPixel(1, 1, qRgb(255, 0, 255));
    pic.setPixel(2, 1, qRgb(0, 255, 0));
    TBitmap bitmap;
    bitmap.SetImage(pic, pf24bit);
    // The six values run along the top row, then the bottom one. The fuchsia key leaves pixels 0
    // and 4 white, the default key takes the bottom-left blue and leaves 2 and 3, and clNone
    // copies the whole picture.
    struct Row {
        TColor key;
        QRgb expect[6];
    } rows[] = {
        {clFuchsia, {0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFF00FF00}},
        {clDefault, {0xFFFF00FF, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF00FF, 0xFF00FF00}},
        {clNone, {0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF00FF, 0xFF00FF00}},
    };
    for (const Row& r : rows) {
        Surface s(10, 10);
        DrawBitmapKeyed(&s.canvas, 4, 5, &bitmap, r.key);
        QImage& out = s.done();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out.pixel(4 + i % 3, 5 + i / 3), r.expect[i]) << "key " << r.key << " pixel " << i;
        EXPECT_EQ(out.pixel(3, 5), 0xFFFFFFFFu);
    }
}

TEST(RxDrawing, CopyBitmapCellPicksColumnAndRowOfTheIndex)
{
    QImage grid(60, 30, QImage::Format_RGB32);
    // The colour of a cell tells its column and row. Index 7 with 6 columns is column 1, row 1,
    // hence the (40, 100, 7) looked for below.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col)
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                    grid.setPixel(col * 10 + x, row * 10 + y, qRgb(col * 40, row * 100, 7));
    TBitmap source, dest;
    source.SetImage(grid, pf24bit);
    CopyBitmapCell(&source, &dest, 6, 3, 7);
    ASSERT_EQ(dest.Width(), 10);
    ASSERT_EQ(dest.Height(), 10);
    EXPECT_EQ(dest.Image().pixel(5, 5), qRgb(40, 100, 7));
    CopyBitmapCell(&source, &dest, 0, 0, -3);  // one cell, index 0: the whole picture
    EXPECT_EQ(dest.Width(), 60);
}

TEST(RxDrawing, DisabledBitmapEmbossesTheOutline)
{
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::white);
    pic.setPixel(1, 1, qRgb(0, 0, 0));
    TBitmap original;
    original.SetImage(pic, pf24bit);
    // The caller owns the new bitmap. The black dot at (1, 1) takes the shadow colour, and the
    // highlight appears one pixel further down and right.
    std::unique_ptr<TBitmap> grey(BuildDisabledBitmap(&original, clBlack));
    const QImage& out = grey->Image();
    EXPECT_EQ(out.pixel(1, 1), ColorToQColor(clBtnShadow).rgb());
    EXPECT_EQ(out.pixel(2, 2), ColorToQColor(clBtnHighlight).rgb());
    EXPECT_EQ(out.pixel(0, 0), ColorToQColor(clBtnFace).rgb());
}

TEST(RxDrawing, SmallUtilities)
{
    EXPECT_EQ(MaxOf(3, -4), 3);
    EXPECT_EQ(MinOf(3, -4), -4);
    EXPECT_EQ(WidthOfRect(TRect{1, 2, 11, 32}), 10);
    EXPECT_EQ(HeightOfRect(TRect{1, 2, 11, 32}), 30);
    EXPECT_EQ(AllocGlobalBlock(0), nullptr);
    void* block = AllocGlobalBlock(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
    // The pointer goes in by reference: freeing the block also sets the caller's variable to null.
    FreeGlobalBlock(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(PaletteRelativeColor(clRed), 0x020000FF);
    const int beeps = DefaultBeepCount();
    DefaultBeep();
    EXPECT_EQ(DefaultBeepCount(), beeps + 1);
}

TEST(RxLabel, DefaultsShadowAndAutoSize)
{
    TRxLabel label;
    EXPECT_TRUE(label.AutoSize());
    EXPECT_TRUE(label.ShowAccelChar());
    EXPECT_EQ(label.ShadowColor(), clBtnHighlight);
    EXPECT_EQ(label.ShadowSize(), 1);
    EXPECT_EQ(label.ShadowPos(), spLeftTop);

    label.SetCaption("&");
    EXPECT_GT(label.width(), 2);  // a lone accelerator mark still measures a blank
    EXPECT_GT(label.height(), 5);

    // ShadowSize 0: no shadow while enabled; disabled draws one to the bottom right
    label.SetAutoSize(false);
    // Auto size is off by now, so the next caption does not replace the 60 by 20 that the surface
    // below is made for.
    label.resize(60, 20);
    label.SetCaption("HH");
    label.SetShadowSize(0);
    label.SetColor(clYellow);
    label.Font.Color = clBlack;
    auto render = [&](bool enabled) {
        label.setEnabled(enabled);
        Surface s(60, 20);
        label.PaintTo(s.canvas);
        return s.done().copy();
    };
    const QImage on = render(true), off = render(false);
    // the shadow is the highlight colour (white): the only pixels with much blue on the yellow background
    auto whitish = [&](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qBlue(img.pixel(x, y)) > 200;
        return n;
    };
    EXPECT_EQ(whitish(on), 0);
    EXPECT_GT(whitish(off), 0);

}

TEST(RxLabel, AcceleratorFocusesTheFocusControl)
{
    QWidget form;
    TRxLabel label(&form);
    QWidget target(&form);
    target.setFocusPolicy(Qt::StrongFocus);
    label.SetCaption("&Name");
    EXPECT_FALSE(label.DialogChar('n'));  // no focus control yet
    label.SetFocusControl(&target);
    EXPECT_FALSE(label.DialogChar('x'));
    EXPECT_TRUE(label.DialogChar('N'));
    // The earlier refusal of 'n' was for want of a focus control. Now there is one, but with
    // accelerators off the mark in the caption no longer counts.
    label.SetShowAccelChar(false);
    EXPECT_FALSE(label.DialogChar('n'));
}

}  // namespace
