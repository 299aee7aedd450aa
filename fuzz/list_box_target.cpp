// The RX list box's tab stops: a tab width from the input (any int) and item texts with tabs from the rest.
// The tab stop and every item's width are never negative (they are computed without wrapping around), and
// the horizontal extent is the widest item's width.
#include <QApplication>

#include "controls/rx/rx_list_box.h"
#include "fuzz/fuzz_targets.h"

void FuzzListBox(const std::uint8_t* data, std::size_t size)
{
    FuzzGuiApplication();
    FuzzBytes in(data, size);
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | in.Byte();
    const int tabWidth = static_cast<int>(raw);
    TRxCustomListBox list;
    list.SetAutoScroll(true);
    list.SetTabWidth(tabWidth);
    const std::string what = "tab width " + std::to_string(tabWidth);
    FuzzCheck(list.TabWidth() >= 0, "a negative tab width is taken as 0: " + what);
    FuzzCheck(list.TabStopPixels() >= 0, "the tab stop is never negative: " + what);
    int widest = 0;
    for (int i = 0; i < 8 && !in.Empty(); ++i) {
        const QString text = QString::fromUtf8(in.Text(256));
        list.addItem(text);
        const int width = list.ItemTextWidth(list.count() - 1);
        FuzzCheck(width >= 0, "an item is never narrower than nothing: " + what + " " + Printable(text.toStdString()));
        widest = std::max(widest, width);
    }
    FuzzCheck(list.HorizontalExtent() == widest, "the extent is the widest item: " + what);
}
