// The caption markup of the in-edit buttons and the balloon window: a caption from the input is measured
// and drawn in a drawing area the input chooses (ordinary, empty, or reversed, as far out as 2^20). The
// renderer gives the canvas its font back, measures the same caption the same way twice, and keeps the
// extent within the bound of its positions, whatever moves, sizes and pictures the caption asks for (the
// sanitizers of the fuzz build report any arithmetic that wraps around).
#include <QImage>
#include <QPainter>

#include "controls/dc/dc_edit_tools.h"
#include "fuzz/fuzz_targets.h"
#include "platform/ui/graphics/draw_text.h"

namespace {

// Edges of the drawing area: ordinary, empty, and as far out as a window goes.
constexpr int kEdges[] = {0, 1, 16, 160, 1 << 20, -1, -160, -(1 << 20)};

int Edge(FuzzBytes& in) { return kEdges[in.Byte() % std::size(kEdges)]; }

}  // namespace

void FuzzMarkup(const std::uint8_t* data, std::size_t size)
{
    FuzzGuiApplication();
    FuzzBytes in(data, size);
    const TRect bounds{Edge(in), Edge(in), Edge(in), Edge(in)};
    const std::string caption = in.Rest();
    const std::string what = Printable(caption);

    QImage image(48, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas(&painter);
    const TFont font = canvas.Font;
    TPoint first, second;
    DrawMarkupText(canvas, caption.c_str(), bounds, false, 0, nullptr, first);
    DrawMarkupText(canvas, caption.c_str(), bounds, false, 0, nullptr, second);
    FuzzCheck(canvas.Font == font, "measuring gives the canvas its font back: " + what);
    FuzzCheck(first == second, "a caption measures the same twice: " + what);
    constexpr int kBound = 1 << 30;
    FuzzCheck(first.X >= -kBound && first.X <= kBound && first.Y >= -kBound && first.Y <= kBound,
              "the extent stays within the bound of positions: " + what);
    TPoint drawn;
    DrawMarkupText(canvas, caption.c_str(), bounds, true, DT_END_ELLIPSIS, nullptr, drawn);
    FuzzCheck(canvas.Font == font, "drawing gives the canvas its font back: " + what);
    const TPoint extent = MarkupTextExtent(canvas, caption);
    FuzzCheck(extent.X >= -kBound && extent.X <= kBound && extent.Y >= -kBound && extent.Y <= kBound,
              "the extent stays within the bound of positions: " + what);
}
