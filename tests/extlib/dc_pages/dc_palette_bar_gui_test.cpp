// The DC palette bar: palette layout with arrows, out-bar captions on two lines, items that stay down,
// the cancel button, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>

#include <cstdio>

#include "extlib/dc_pages/dc_palette_bar.h"
#include "platform/ui/graphics/fonts.h"

namespace {

// These tests lay out palette and out-bar panels, click their items and check positions, captions
// and pressed states. The palette tests share one image list of ten coloured squares, filled on
// first use and kept for the whole run, so it outlives the bars that are given its address. Items
// are changed through their panel, while the cancel button belongs to the bar and mirrors the
// panel: it is down when no item is pressed.
TCustomImageList& Images()
{
    static TCustomImageList list(16, 16);
    if (list.Count() == 0)
        for (int i = 0; i < 10; ++i) {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(QColor::fromHsv(i * 36, 200, 220));
            list.Add(image);
        }
    return list;
}

// The bar is 150 wide and its tabs are hidden, which leaves the panel 146. All ten items are added
// before the bar is shown, and the pending events are handled so that the layout is settled when a
// test starts.
struct Palette {
    Palette()
    {
        bar.SetTabVisible(false);
        bar.SetImages(&Images());
        bar.resize(150, 40);
        panel = new TDCPaleteBarPanel(&bar);
        for (int i = 0; i < 10; ++i) panel->AddItem();
        bar.show();
        QApplication::processEvents();
    }
    TDCPaleteBar bar;
    TDCPaleteBarPanel* panel;
};

TEST(PaletteBar, TenItemsOnANarrowPanelScrollWithTheArrows)
{
    Palette p;
    TDCPaleteBarPanel& panel = *p.panel;
    // The item counts and arrow states below hold only for this width, so the test stops here if
    // it differs.
    ASSERT_EQ(panel.width(), 146);
    int shown = 0;
    for (int i = 0; i < 10; ++i) shown += panel.Items(i)->Visible ? 1 : 0;
    // Items start at 16 and follow every 24 pixels. A fifth would take 112 to 136 and leave only
    // 10 of the 146 pixels, less than the 16 kept in front of the first, so four are shown.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(panel.Items(0)->Left, 16);
    EXPECT_EQ(panel.Items(1)->Left, 40);
    EXPECT_TRUE(panel.DownButton().Visible);
    EXPECT_FALSE(panel.UpButton().Visible);
    panel.ScrollDown();
    EXPECT_EQ(panel.FirstIndex(), 1);
    // An item scrolled off keeps its index and is given zero width, so Items(1) is still the
    // second item when it moves to the first position.
    EXPECT_EQ(panel.Items(0)->Width, 0);
    EXPECT_EQ(panel.Items(1)->Left, 16);
    EXPECT_TRUE(panel.UpButton().Visible);
    panel.SetFirstIndex(0);
    EXPECT_FALSE(panel.UpButton().Visible);
}

TEST(PaletteBar, OutBarCaptionsBreakOntoTwoLines)
{
    // The width is measured in this font, so the cases hold only while the panel lays out its
    // captions in the same one.
    const QFontMetrics m(MakeFont("MS Sans Serif", 8));
    struct Case {
        const char* fits;
        const char* caption;
    } cases[] = {
        {"Customer orders", "Customer orders\nand invoices"},
        {"Customer", "Customer\norders and invoices"},
        {"Customer orders and invoices", "Customer orders and invoices"},
    };
    for (const Case& c : cases) {
        // Each case needs a new panel because the layout writes the line break into the caption
        // itself.
        TDCCustomOutBarPanel panel;
        // The panel is just wide enough for the words in fits. With "Customer" the rest stays on
        // the second line even though it is wider than the first, as a caption gets at most one
        // break here.
        panel.resize(m.horizontalAdvance(QString::fromUtf8(c.fits)) + 16 + 2, 150);
        TDCPaletteItem* item = panel.AddItem();
        item->Caption = "Customer orders and invoices";
        panel.LayoutItems();
        EXPECT_EQ(item->Caption, c.caption) << c.fits;
        EXPECT_EQ(item->Width, panel.width() - 4);
    }
    TDCCustomOutBarPanel panel;
    panel.SetOptions(opItemMove);
    panel.AddItem();
    TDCPaletteItem* second = panel.AddItem();
    // LayoutItems is not called here, so adding an item must already place it, 2 pixels below the
    // one before.
    EXPECT_EQ(second->Top, panel.Items(0)->Bottom() + 2);
}

TEST(PaletteBar, ItemsStayDownAsTheirGroupingSays)
{
    Palette p;
    TDCPaleteBarPanel& panel = *p.panel;
    panel.ItemsLoaded();  // wired as items read from a form
    int clicks = 0;
    panel.OnItemClick = [&](TDCPaletteItem*) { ++clicks; };
    TDCPaletteItem *a = panel.Items(0), *b = panel.Items(1);
    panel.ClickItem(a);
    panel.ClickItem(b);
    // The items are grouped at this point, so pressing b releases a.
    EXPECT_EQ(a->State, 0);
    EXPECT_EQ(b->State, 1);
    panel.ClickItem(b);
    EXPECT_EQ(b->State, 1);
    // The third click hit an item that was already down: it stays down and OnItemClick isn't
    // called again.
    EXPECT_EQ(clicks, 2);

    // Once ungrouped, an item no longer releases the others, so two can be down together.
    for (int i = 0; i < panel.ItemCount(); ++i) panel.Items(i)->Grouped = false;
    panel.ClickItem(panel.Items(2));
    panel.ClickItem(panel.Items(3));
    EXPECT_EQ(panel.Items(2)->State, 1);
    EXPECT_EQ(panel.Items(3)->State, 1);
}

TEST(PaletteBar, TheCancelButtonReleasesThePressedItem)
{
    TDCPaleteBar bar;
    bar.SetTabVisible(false);
    bar.resize(200, 40);
    auto* panel = new TDCPaleteBarPanel(&bar);
    panel->AddItem();
    // The position is taken before the cancel button exists, because the button pushes the panel
    // 27 pixels to the right.
    const int left = panel->geometry().left();
    bar.SetCancelExist(true);
    EXPECT_EQ(bar.CancelButton().Bounds, Bounds(4, 4, 24, 24));
    EXPECT_EQ(panel->geometry().left(), left + 27);
    EXPECT_TRUE(bar.CancelButton().Down);
    panel->ClickItem(panel->Items(0));
    EXPECT_EQ(panel->Items(0)->State, 1);
    // Pressing an item lets the cancel button up, and CancelClick does the reverse: it releases
    // the item and goes down again.
    EXPECT_FALSE(bar.CancelButton().Down);
    bar.CancelClick();
    EXPECT_EQ(panel->Items(0)->State, 0);
    EXPECT_TRUE(bar.CancelButton().Down);
}

TEST(PaletteBar, Screenshot)
{
    Palette p;
    p.bar.resize(260, 44);
    p.bar.SetCancelSize(0);
    p.bar.SetCancelExist(true);
    // One item is pressed so that the picture shows a pressed item beside the others. No pixels
    // are compared; the test only requires that the image can be saved.
    p.panel->ClickItem(p.panel->Items(2));
    QApplication::processEvents();
    const QImage img = p.bar.grab().toImage();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("dc_palette_bar.png"));
    ASSERT_TRUE(img.scaled(img.size() * 2).save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
}

}  // namespace
