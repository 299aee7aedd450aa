#include "controls/dc/dc_edit_tools.h"
#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/graphics/image_list.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Width of one run in a font of the given style, size and face, measured as the renderer measures it.
int W(const std::string& text, TFontStyles style = 0, int size = 8, const std::string& face = "MS Sans Serif")
{
    TCanvas c;
    c.Font.Style = style;
    c.Font.Size = size;
    c.Font.Name = face;
    TRect r{};
    DrawText(c, text, r, DT_CALCRECT | DT_SINGLELINE);
    return r.Width();
}
int H(int size = 8, const std::string& face = "MS Sans Serif")
{
    TFont f;
    f.Size = size;
    f.Name = face;
    return GetFontTextHeight(f, "Wg", nullptr);
}

// A 16 x 20 list: image 0 green with a white left column (the key of the highlight and of a transparent
// draw).
TCustomImageList& Images()
{
    static TCustomImageList list(16, 20);
    if (list.Count() == 0) {
        QImage img(16, 20, QImage::Format_RGB32);
        img.fill(QColor(0, 160, 0));
        for (int y = 0; y < 20; ++y) img.setPixel(0, y, qRgb(255, 255, 255));
        list.Add(img);
    }
    return list;
}

TEST(MarkupText, MeasuresRunsLinesAndCommands)
{
    const int h = H(), b = fsBold, i = fsItalic;
    struct Row {
        const char* text;
        int width, height;
    } rows[] = {
        {"A/bB/b0C", W("A") + W("B", b) + W("C"), h},
        {"a\n\nb", W("a"), 2 * h},  // a blank line takes no height
        {"a\r\nb", W("a"), 2 * h},
        {"a\n\rb", W("a"), 2 * h},
        {"\rab", W("ab"), h},
        {"a/#bb", W("bb"), 2 * h},
        {"x/", W("x/"), h},
        {"/q", W("/q"), h},
        {"/ox", W("/ox"), h},
        {"/o", W("/o"), h},
        {"/{/b/}", W("/b"), h},  // a literal block, the marker not drawn, no bold
        {"/{ a /{ b /} c/bX", W(" a ") + W(" b ") + W(" c") + W("X", b), h},  // no nesting
        {"/}a", W("a"), h},
        {"/ow{5}X", 5 + W("X"), h},
        {"/ow{abc}X", W("abc") + W("X"), h},
        {"/oW{3}X", W("X") - 3, h},
        {"/oh{4}X", W("X"), h + 4},
        {"X/oH{2}", W("X"), h - 2},
        {"/s{20}A", W("A", 0, 20), H(20)},
        {"/s{x}A", W("A"), h},
        {"/s{-3}A", W("A"), h},
        {"/sA/s0B", W("A", fsStrikeOut) + W("B"), h},
        {"A/s{30}B", W("A") + W("B", 0, 30), h},  // the line keeps the height of its first character
        {"A/#/s{14}B", W("B", 0, 14), h + H(14)},
        {"/u/iA/i0/u0B", W("A", fsUnderline | i) + W("B"), h},
        {"/f{Courier New}A/f{}B", W("A", 0, 8, "Courier New") + W("B", 0, 8, "Courier New"), H(8, "Courier New")},
        {"/c{clRed}A/lB", W("A") + W("B"), h},  // /l reuses clRed; B stays text
        {"/ih", W("h", i), h},                  // no parameter yet: italic with the kind as text
        {"/ihX", W("hX", i), h},
        {"/ih{}X", W("}X", i), h},             // an empty parameter: italic, the text goes on at the "}"
        {"A/is{", W("A"), h},
        {"/ip{0}", 16, 20},
        {"A/ip{0}B", W("A") + 16 + W("B"), 20},
        {"/im{0}A", 16 + W("A"), h},  // only kind p lifts the line
        {"/ip{0}/#/ipX", 16 + W("X"), 40},  // /ip reuses "0"
        // damaged captions end where the text ends
        {"/c{clRed", 0, 0},
        {"/s{", 0, 0},
        {"/ow", 0, 0},
        {"/ow{", 0, 0},
        {"A/i", W("A"), h},
        {"A/o{", W("A/o{"), h},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TCanvas canvas;
        const TFont before = canvas.Font;
        TPoint e;
        DrawMarkupText(canvas, r.text, {0, 0, 1000, 1000}, false, 0, &Images(), e);
        EXPECT_EQ(e.X, r.width);
        EXPECT_EQ(e.Y, r.height);
        EXPECT_EQ(canvas.Font, before);
    }
}

TEST(MarkupText, ExtentAndEdgeRules)
{
    TCanvas canvas;
    TPoint e{7, 7};
    DrawMarkupText(canvas, nullptr, {0, 0, 100, 100}, false, 0, nullptr, e);
    EXPECT_EQ(e, (TPoint{0, 0}));

    // The extent is a right edge and a height: Left is added, Top is not.
    DrawMarkupText(canvas, "AB", {5, 9, 500, 500}, false, 0, nullptr, e);
    EXPECT_EQ(e, (TPoint{5 + W("AB"), H()}));

    // The widest line counts.
    EXPECT_EQ(MarkupTextExtent(canvas, "A\nABCDEF\nAB").X, W("ABCDEF"));

    // The pen keeps the colour of the last rule; a colour read as a number works too.
    MarkupTextExtent(canvas, "/l{clBlue}x/l{255}");
    EXPECT_EQ(canvas.Pen.Color, clRed);
    MarkupTextExtent(canvas, "/l{nocolour}");
    EXPECT_EQ(canvas.Pen.Color, clRed);
    // A parameterless rule reuses the parameter read last in the same call, never one of an earlier call.
    MarkupTextExtent(canvas, "/c{clLime}A/lB");
    EXPECT_EQ(canvas.Pen.Color, clLime);
    MarkupTextExtent(canvas, "/lB");
    EXPECT_EQ(canvas.Pen.Color, clLime);
}

struct Surface {
    explicit Surface(int w = 160, int h = 40) : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        canvas.SetPainter(&painter);
    }
    QImage& done()
    {
        canvas.SetPainter(nullptr);
        if (painter.isActive()) painter.end();
        return image;
    }
    int count(QRgb colour)
    {
        done();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
        return n;
    }
    int inkRight()
    {
        done();
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) right = std::max(right, x);
        return right;
    }
    QImage image;
    QPainter painter;
    TCanvas canvas;
};

// A move goes at most across the largest area a caption is measured in (2^20 pixels); moves and sizes add
// up without wrapping around, whatever numbers a caption holds.
TEST(MarkupText, PenMovesAreBounded)
{
    const int h = H(), most = 1 << 20;
    struct Row {
        const char* text;
        int width, height;
    } rows[] = {
        {"/oH{-2147483648}x", W("x"), most + h},
        {"/oh{2147483647}/oh{2147483647}x", W("x"), 2 * most + h},
        {"/ow{2147483647}/ow{2147483647}x", 2 * most + W("x"), h},
        {"/oW{-2147483648}x", most + W("x"), h},
        {"/oW{2147483647}x", 0, h},  // the line is no wider than nothing
        {"x/oH{2147483647}", W("x"), h - most},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TCanvas canvas;
        TPoint e;
        DrawMarkupText(canvas, r.text, {0, 0, 1000, 1000}, false, 0, nullptr, e);
        EXPECT_EQ(e.X, r.width);
        EXPECT_EQ(e.Y, r.height);
    }
    // Two thousand largest moves saturate instead of wrapping around.
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "/oh{2147483647}/ow{2147483647}";
    TCanvas canvas;
    TPoint e;
    DrawMarkupText(canvas, (many + "x").c_str(), {0, 0, 1000, 1000}, false, 0, nullptr, e);
    EXPECT_EQ(e.X, 1 << 30);
    EXPECT_EQ(e.Y, 1 << 30);
    Surface s;
    DrawMarkupText(s.canvas, (many + "x").c_str(), {0, 0, 160, 40}, true, 0, nullptr, e);
    EXPECT_EQ(s.inkRight(), -1);  // nothing lands inside the area
}

TEST(MarkupText, DrawsColoursRulesPicturesAndClipsAtTheRightEdge)
{
    {
        Surface s;
        TPoint e;
        DrawMarkupText(s.canvas, "/c{clRed}/s{14}/bHello", {0, 0, 160, 40}, true, DT_END_ELLIPSIS, nullptr, e);
        EXPECT_GT(s.count(qRgb(255, 0, 0)), 20);
    }
    {
        Surface s;
        TPoint e;
        DrawMarkupText(s.canvas, "/oh{10}/l{clBlue}", {20, 0, 120, 40}, true, 0, nullptr, e);
        s.done();
        EXPECT_EQ(s.image.pixel(60, 10), qRgb(0, 0, 255));
        EXPECT_EQ(s.image.pixel(10, 10), qRgb(255, 255, 255));  // the rule starts at the pen
    }
    {
        // A highlighted picture: the green shows through a checkered dark-blue veil; the keyed white column
        // is left out.
        Surface s;
        TPoint e;
        DrawMarkupText(s.canvas, "/ih{0}", {0, 0, 160, 40}, true, 0, &Images(), e);
        EXPECT_EQ(e.X, 16);
        EXPECT_GT(s.count(qRgb(8, 36, 107)), 100);
        EXPECT_GT(s.count(qRgb(0, 160, 0)), 100);
        EXPECT_EQ(s.image.pixel(0, 19), qRgb(255, 255, 255));
    }
    {
        // Runs starting at or past the right edge are neither drawn nor counted.
        Surface s;
        TPoint e;
        DrawMarkupText(s.canvas, "ii/ow{60}MMMM", {0, 0, 40, 40}, true, 0, nullptr, e);
        EXPECT_EQ(e.X, W("ii") + 60);
        EXPECT_LT(s.inkRight(), 40);
    }
    {
        // Literal blocks draw their slashes; with "&" the accelerator is not drawn as a character.
        Surface a, b;
        TPoint e;
        DrawMarkupText(a.canvas, "/{/b/}", {0, 0, 160, 40}, true, 0, nullptr, e);
        b.canvas.TextOut(0, 0, "/b");
        b.canvas.Brush.Style = bsClear;
        EXPECT_EQ(a.done(), b.done());
    }
}

}  // namespace
