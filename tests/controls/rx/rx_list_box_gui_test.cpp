// The RX list box: the horizontal extent that follows the widest item, tab stops in dialog units,
// several columns, owner-drawn items of fixed and variable height, painting into another canvas and
// integral height.
#include "controls/rx/rx_check_list_box.h"
#include "controls/rx/rx_list_box.h"
#include "platform/ui/qt_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>
#include <memory>

namespace {

// Measures with the widget's own font, so expected widths follow whatever font the platform gives.
// The lists add the width of an "x" to an item, which is why callers append one to the last piece
// of text.
int TextWidth(const QWidget& w, const QString& text) { return QFontMetrics(w.font()).horizontalAdvance(text); }

// Showing posts layout and paint events; they are worked off here so that geometry read afterwards
// is settled.
void Show(QWidget& w)
{
    w.show();
    QApplication::processEvents();
}

// Whether any pixel of the row band [top, bottom) between x0 and x1 (exclusive) is darker than mid grey.
bool InkBetween(const QImage& shot, int top, int bottom, int x0, int x1)
{
    // Columns are clipped to the image but rows are not, so callers have to pass a band that lies
    // inside it. An empty range gives false.
    for (int y = top; y < bottom; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, shot.width()); ++x)
            if (qGray(shot.pixel(x, y)) < 128) return true;
    return false;
}

TEST(RxListBox, HorizontalExtentFollowsTheWidestItem)
{
    const QString longest = "a rather long item that is much wider than the list";
    const QString second = "a shorter but still wide item";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TTextListBox>()> make;
        int extra;  // added to the text width: the check area of a check list box
        bool keeps;
    } cases[] = {
        {"text list", [] { return std::make_unique<TTextListBox>(); }, 0, true},
        {"rx list with auto scroll",
         [] {
             // Auto scroll has to be switched on for this class: the case without it expects an
             // extent of 0.
             auto l = std::make_unique<TRxCustomListBox>();
             l->SetAutoScroll(true);
             return std::unique_ptr<TTextListBox>(std::move(l));
         },
         0, true},
        {"check list (auto scroll by default)", [] { return std::make_unique<TRxCheckListBox>(); }, 18, true},
        {"rx list without auto scroll", [] { return std::make_unique<TRxCustomListBox>(); }, 0, false},
        {"rx list with columns",
         [] {
             auto l = std::make_unique<TRxCustomListBox>();
             l->SetAutoScroll(true);
             l->SetColumns(2);
             return std::unique_ptr<TTextListBox>(std::move(l));
         },
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TTextListBox> list = c.make();
        list->resize(120, 100);
        Show(*list);
        for (const QString& s : {QString("one"), second, longest, QString("two")}) list->addItem(s);
        // Lets the scroll bar take its new range before it is read.
        QApplication::processEvents();
        QScrollBar* bar = list->horizontalScrollBar();
        if (!c.keeps) {
            EXPECT_EQ(list->HorizontalExtent(), 0);
            // The cases that keep no extent are both made as TRxCustomListBox, so the cast gives a
            // valid pointer. With columns the bar is left unchecked, because there it scrolls
            // across the columns.
            if (!dynamic_cast<TRxCustomListBox*>(list.get())->Columns()) {
                EXPECT_EQ(bar->maximum(), 0);
            }
            continue;
        }
        // Text, the extra "x" and the check area add up to the extent. An extent of 300 over a
        // viewport of 116 would leave the bar a maximum of 184.
        const int widest = TextWidth(*list, longest + "x") + c.extra;
        EXPECT_EQ(list->HorizontalExtent(), widest);
        EXPECT_EQ(bar->maximum(), widest - list->viewport()->width()) << "the list scrolls over the widest item";
        // Moved to the far end so that the return to 0 after the removal below can be seen.
        bar->setValue(bar->maximum());

        // takeItem() hands the item over to the caller, who must delete it.
        delete list->takeItem(2);  // the widest goes: the next widest counts, and the list is scrolled left
        QApplication::processEvents();
        EXPECT_EQ(list->HorizontalExtent(), TextWidth(*list, second + "x") + c.extra);
        EXPECT_EQ(bar->value(), 0);
        // The second text may fit into the viewport in some fonts; the range is then 0, not
        // negative.
        EXPECT_EQ(bar->maximum(), std::max(0, list->HorizontalExtent() - list->viewport()->width()));

        delete list->takeItem(0);  // a narrower one changes nothing
        EXPECT_EQ(list->HorizontalExtent(), TextWidth(*list, second + "x") + c.extra);
        list->clear();
        EXPECT_EQ(list->HorizontalExtent(), 0);
    }
}

TEST(RxListBox, TabStopsInDialogUnits)
{
    TRxCustomListBox list;
    list.SetAutoScroll(true);
    const int zero = TextWidth(list, "0");
    // One stop every TabWidth quarters of the width of "0", rounded half to even.
    for (int units = 1; units <= 9; ++units) {
        // With a "0" of 7 pixels, 2 units are 3.5 and give 4, while 6 units are 10.5 and give 10.
        // nearbyint() rounds this way in the default rounding mode.
        list.SetTabWidth(units);
        EXPECT_EQ(list.TabStopPixels(), int(std::nearbyint(units * zero / 4.0))) << units << " units";
    }
    // A negative width is stored as 0.
    list.SetTabWidth(-3);
    EXPECT_EQ(list.TabWidth(), 0);

    list.SetTabWidth(40);
    const int stop = list.TabStopPixels();
    // With a stop at 70 and a "w" of 9 pixels this makes 70 / 9 + 1 = 8 letters, 72 pixels, so the
    // tab that follows has to go on to the second stop at 140.
    const QString wide = QString("w").repeated(stop / TextWidth(list, "w") + 1);  // past the first stop
    // A width is the last stop reached plus the text after it, so what stands before a tab matters
    // only if it runs past a stop. Without a tab the plain text width remains.
    struct Row {
        QString text;
        int width;
    } rows[] = {
        {"a\tb", stop + TextWidth(list, "bx")},
        {"\tb", stop + TextWidth(list, "bx")},
        {"a\t\tb", 2 * stop + TextWidth(list, "bx")},
        {wide + "\tb", 2 * stop + TextWidth(list, "bx")},
        {"ab", TextWidth(list, "abx")},
    };
    for (const Row& r : rows) {
        // Emptied each time, so that the list's extent belongs to the one item under test.
        list.clear();
        list.addItem(r.text);
        EXPECT_EQ(list.ItemTextWidth(0), r.width) << StdStr(r.text);
        EXPECT_EQ(list.HorizontalExtent(), r.width) << StdStr(r.text);
    }

    // Drawn: the text after the tab starts at the stop, with nothing between.
    list.clear();
    list.addItem("a\tb");
    list.resize(stop + 60, 60);
    Show(list);
    const QImage shot = list.viewport()->grab().toImage();
    const QRect row = list.visualItemRect(list.item(0));
    // The text starts 2 pixels inside the row, and the tab stops count from there, not from the
    // row's edge.
    const int origin = row.left() + 2;
    EXPECT_TRUE(InkBetween(shot, row.top(), row.bottom(), origin, origin + TextWidth(list, "a")));
    // Stays 2 pixels clear of the "a" and 1 of the stop, so that soft glyph edges are not taken
    // for ink in the gap.
    EXPECT_FALSE(InkBetween(shot, row.top(), row.bottom(), origin + TextWidth(list, "a") + 2, origin + stop - 1));
    EXPECT_TRUE(InkBetween(shot, row.top(), row.bottom(), origin + stop, origin + stop + TextWidth(list, "b")));
}

TEST(RxListBox, ColumnsFlowDownAndAcross)
{
    TRxCustomListBox list;
    // A fixed item height of 20 makes the rows independent of the font, so positions can be worked
    // out below.
    list.SetStyle(lbOwnerDrawFixed);
    list.SetItemHeight(20);
    list.resize(200, 104);
    for (int i = 0; i < 12; ++i) list.addItem(QString("item %1").arg(i));
    list.SetColumns(2);
    Show(list);
    // Whole number division: 199 / 2 = 99, the item width and the step to the next column expected
    // below.
    EXPECT_EQ(list.ColumnWidth(), (200 + 2 - 3) / 2);
    // Taken from the viewport, since the frame uses part of the 104 pixels. With 100 left, five
    // items fit in a column and twelve items need three columns.
    const int perColumn = list.viewport()->height() / 20;
    // The checks need item 1 to lie under item 0 in the first column.
    ASSERT_GT(perColumn, 1);
    const QRect first = list.visualItemRect(list.item(0));
    // The first item that no longer fits into the first column.
    const QRect next = list.visualItemRect(list.item(perColumn));
    EXPECT_EQ(first.width(), 99);
    EXPECT_EQ(list.visualItemRect(list.item(1)).top(), first.top() + 20) << "down the first column";
    EXPECT_EQ(next.left(), first.left() + 99) << "on into the second";
    EXPECT_EQ(next.top(), first.top());
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0) << "the third column lies to the right";
    EXPECT_EQ(list.ItemAtPos(next.center(), true), perColumn);

    // Back to no columns, the same item has to lie in the one long column, perColumn rows below
    // the first.
    list.SetColumns(0);
    QApplication::processEvents();
    EXPECT_EQ(list.visualItemRect(list.item(perColumn)).left(), first.left());
    EXPECT_EQ(list.visualItemRect(list.item(perColumn)).top(), first.top() + 20 * perColumn);
}

TEST(RxListBox, OwnerDrawnItems)
{
    TRxCustomListBox list;
    list.resize(150, 120);
    for (const char* s : {"zero", "one", "two"}) list.addItem(s);
    // Records index, rectangle and state of the calls to the draw handler, in drawing order.
    std::vector<std::tuple<int, TRect, TOwnerDrawState>> drawn;
    list.SetOnDrawItem([&](TRxCustomListBox* l, int i, const TRect& r, TOwnerDrawState s) {
        drawn.emplace_back(i, r, s);
        // Item 1 gets a colour of its own, so one pixel of the grab shows that the handler's
        // canvas paints into the list.
        l->Canvas().Brush.Color = i == 1 ? clRed : clWhite;
        l->Canvas().FillRect(r);
    });
    struct Case {
        const char* name;
        TListBoxStyle style;
        std::vector<int> heights;
    } cases[] = {
        {"fixed", lbOwnerDrawFixed, {24, 24, 24}},
        {"variable", lbOwnerDrawVariable, {10, 15, 20}},
    };
    // The height comes in preset to 24 and goes out as 10, 15 and 20. The handler stays assigned
    // in the fixed case too, where the items must keep 24.
    list.OnMeasureItem = [](TRxCustomListBox*, int i, int& h) {
        EXPECT_EQ(h, 24) << "measuring starts from the item height";
        h = 10 + 5 * i;
    };
    list.SetItemHeight(24);
    Show(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.SetStyle(c.style);
        list.setFocus();
        list.SetItemIndex(1);
        // Showing the list and changing style, focus or index may already have painted. Cleared
        // here, the record holds just the pass made by grab().
        drawn.clear();
        const QImage shot = list.viewport()->grab().toImage();
        int top = 0;
        for (int i = 0; i < 3; ++i) {
            const QRect r = list.ItemRect(i);
            // Item tops are the sum of the heights above: 0, 10 and 25 in the variable case.
            EXPECT_EQ(r.top(), top) << i;
            EXPECT_EQ(r.height(), c.heights[size_t(i)]) << i;
            top += c.heights[size_t(i)];
        }
        // Stops the test before the entries below are read from a record that is too short.
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(std::get<1>(drawn[1]), Rect(0, c.heights[0], list.viewport()->width(), c.heights[0] + c.heights[1]));
        EXPECT_TRUE(std::get<2>(drawn[1]) & odSelected);
        EXPECT_FALSE(std::get<2>(drawn[0]) & odSelected);
        // The middle of item 1: in the variable case y = 10 + 15 / 2 = 17.
        EXPECT_EQ(shot.pixelColor(40, c.heights[0] + c.heights[1] / 2), QColor(Qt::red)) << "OnDrawItem's canvas";
    }

    // The width of an owner-drawn item is OnGetItemWidth's while both events are assigned.
    list.SetAutoScroll(true);
    list.SetOnGetItemWidth([](TRxCustomListBox*, int i, int& w) { w = 500 + i; });
    // The event gives 500, 501 and 502, and the largest counts. In the standard style below it is
    // no longer asked, and the widest text, "zero", decides again.
    EXPECT_EQ(list.HorizontalExtent(), 502);
    list.SetStyle(lbStandard);
    EXPECT_EQ(list.HorizontalExtent(), TextWidth(list, "zerox"));
}

TEST(RxListBox, PaintToDCDrawsFromTheTopIndexIntoACanvas)
{
    TRxCustomListBox list;
    list.SetStyle(lbOwnerDrawVariable);
    list.resize(90, 60);
    for (int i = 0; i < 8; ++i) list.addItem(QString::number(i));
    // A height of 25 does not divide the list's 60, so the last item drawn has to stick out at the
    // bottom.
    list.OnMeasureItem = [](TRxCustomListBox*, int, int& h) { h = 25; };
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::black};
    std::vector<std::tuple<int, TRect, TOwnerDrawState>> drawn;
    list.SetOnDrawItem([&](TRxCustomListBox* l, int i, const TRect& r, TOwnerDrawState s) {
        drawn.emplace_back(i, r, s);
        l->Canvas().Brush.Color = QColorToColor(colours[i]);
        l->Canvas().FillRect(r);
    });
    Show(list);
    // On screen item 2 is now selected, in a list that asks for the focus. The states of 0
    // expected below therefore show that painting into a canvas leaves these out.
    list.activateWindow();
    list.setFocus();
    list.SetItemIndex(2);
    list.SetTopIndex(2);
    QApplication::processEvents();
    // The expected rows start at item 2, so nothing below would hold with another top index.
    ASSERT_EQ(list.GetTopIndex(), 2);

    drawn.clear();
    TBitmap target;
    // Larger than the list on both sides, which leaves white margins that show where drawing
    // stops.
    target.SetSize(100, 100);
    target.Canvas()->Brush.Color = clWhite;
    target.Canvas()->FillRect(Rect(0, 0, 100, 100));
    list.PaintToDC(*target.Canvas());
    // The list's own width, no selection or focus state for the selected item 2.
    const std::vector<std::tuple<int, TRect, TOwnerDrawState>> expected = {
        {2, Rect(0, 0, 90, 25), 0}, {3, Rect(0, 25, 90, 50), 0}, {4, Rect(0, 50, 90, 75), 0}};
    // Items end at 25, 50 and 75. The second still lies short of 60, so item 4 is drawn in full
    // although it passes the list's height, and item 5 is not begun.
    EXPECT_EQ(drawn, expected) << "until the list's height is filled";
    const QImage image = target.Image();
    // Blue is the colour of item 2 and cyan that of item 4, so the handler's canvas led into the
    // target during the call.
    EXPECT_EQ(image.pixelColor(45, 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(45, 60), QColor(Qt::cyan));
    EXPECT_EQ(image.pixelColor(45, 80), QColor(Qt::white)) << "nothing below the last item drawn";
    EXPECT_EQ(image.pixelColor(95, 10), QColor(Qt::white)) << "nothing right of the list's width";

    // Without OnDrawItem the items' texts are drawn.
    list.SetOnDrawItem(nullptr);
    target.Canvas()->FillRect(Rect(0, 0, 100, 100));
    list.PaintToDC(*target.Canvas());
    EXPECT_TRUE(InkBetween(target.Image(), 0, 25, 0, 20));
}

TEST(RxListBox, IntegralHeightShowsWholeItems)
{
    // With a frame of 4 in total, 100 leaves 96, six whole items of 16. From 61 the remaining 57
    // hold three items, so the height becomes 52. A height of 10 is too small for one item and has
    // to grow.
    struct Row {
        int asked;
        bool integral;
    } rows[] = {{100, true}, {61, true}, {10, true}, {100, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.asked << (r.integral ? " integral" : ""));
        TRxCustomListBox list;
        list.SetStyle(lbOwnerDrawFixed);
        list.SetItemHeight(16);
        list.SetIntegralHeight(r.integral);
        for (int i = 0; i < 20; ++i) list.addItem(QString::number(i));
        list.resize(100, r.asked);
        Show(list);
        if (!r.integral) {
            EXPECT_EQ(list.height(), r.asked);
            continue;
        }
        // The frame depends on the style, so it is measured instead of assumed.
        const int frame = list.height() - list.viewport()->height();
        EXPECT_EQ(list.viewport()->height() % 16, 0);
        if (r.asked >= frame + 16) {
            EXPECT_LE(list.height(), r.asked);
            // Rounding down loses less than one item; a full 16 pixels less would mean that an
            // item which fits was dropped.
            EXPECT_GT(list.height(), r.asked - 16);
        } else {
            EXPECT_EQ(list.viewport()->height(), 16) << "at least one item";
        }
    }
}

// A click on an item, as the mouse gives it.
void ClickItem(TTextListBox& list, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The item needs a place on screen, so the list must be shown first. The events go to the
    // viewport, where an item view takes its mouse input. The release reports no button as held,
    // since the left one has just gone up.
    const QPoint at = list.visualItemRect(list.item(index)).center();
    const QPointF global = QPointF(list.viewport()->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(list.viewport(), &release);
}

// Walks the rows from the top, so the result is in ascending order whatever the order of the
// clicks.
std::vector<int> SelectedRows(const TTextListBox& list)
{
    std::vector<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected()) rows.push_back(i);
    return rows;
}

// With MultiSelect, ExtendedSelect (the default) makes a click select one item and Ctrl widen the
// selection; without it every click toggles its item. Without MultiSelect a click selects one item.
TEST(TextListBox, ExtendedSelectDecidesWhatAClickDoes)
{
    // Plain multiple selection toggles: clicks on 0 and 2 leave {0, 2}, and the third click takes
    // 0 out again, leaving {2}. In the other rows the last click alone counts, so {2} turns into
    // {0}.
    struct Row {
        const char* what;
        bool multi, extended;
        std::vector<int> afterTwoClicks, afterThird;  // clicks on items 0 and 2, then on 0 again
    } rows[] = {
        {"extended", true, true, {2}, {0}},
        {"plain multiple", true, false, {0, 2}, {2}},
        {"single", false, true, {2}, {0}},
        {"single, extended off", false, false, {2}, {0}},
    };
    for (const Row& r : rows) {
        for (const bool rx : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (rx ? " (rx list)" : " (text list)"));
            std::unique_ptr<TTextListBox> list = rx ? std::make_unique<TRxCustomListBox>() : std::make_unique<TTextListBox>();
            EXPECT_TRUE(list->ExtendedSelect());
            list->SetMultiSelect(r.multi);
            list->SetExtendedSelect(r.extended);
            EXPECT_EQ(list->MultiSelect(), r.multi);
            // The free function must agree with the list's own property for both classes.
            EXPECT_EQ(ListBoxMultiSelect(list.get()), r.multi);
            for (const char* s : {"one", "two", "three"}) list->addItem(s);
            list->resize(150, 100);
            Show(*list);
            ClickItem(*list, 0);
            ClickItem(*list, 2);
            EXPECT_EQ(SelectedRows(*list), r.afterTwoClicks);
            ClickItem(*list, 0);
            EXPECT_EQ(SelectedRows(*list), r.afterThird);
        }
    }
    // A new list that leaves ExtendedSelect at its default, so that Ctrl is tried on what a plain
    // MultiSelect gives.
    TTextListBox list;
    list.SetMultiSelect(true);
    for (const char* s : {"one", "two", "three"}) list.addItem(s);
    list.resize(150, 100);
    Show(list);
    ClickItem(list, 0);
    ClickItem(list, 2, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{0, 2})) << "Ctrl widens an extended selection";
}

// The text list keeps a tab width too: its items are measured and drawn with the tab stops.
TEST(TextListBox, TabWidthExpandsTabsWhenMeasuredAndDrawn)
{
    TTextListBox list;
    EXPECT_EQ(list.TabWidth(), 0);
    list.SetTabWidth(40);
    const int stop = list.TabStopPixels();
    // If "ab" reached past the first stop, the tab would go to the second and the widths expected
    // below would be wrong.
    ASSERT_GT(stop, TextWidth(list, "ab") + 10);
    list.addItem("ab\tc");
    EXPECT_EQ(list.ItemTextWidth(0), stop + TextWidth(list, "cx"));
    EXPECT_EQ(list.HorizontalExtent(), stop + TextWidth(list, "cx"));
    list.resize(stop * 2 + 40, 60);
    Show(list);
    // A selection bar could be dark enough to count as ink between the two texts.
    list.clearSelection();
    QImage shot(list.size(), QImage::Format_RGB32);
    list.render(&shot);
    // render() draws the whole widget with its frame, while item rectangles count from the
    // viewport. The shift brings the rectangle into the picture's coordinates.
    const QRect r = list.visualItemRect(list.item(0)).translated(list.viewport()->pos());
    const int origin = r.left();
    // "ab" near the start, nothing up to the stop, "c" just after it
    EXPECT_TRUE(InkBetween(shot, r.top(), r.bottom(), origin, origin + TextWidth(list, "ab") + 8));
    // The 8 pixels allow for the inset of the text, which the origin here does not include.
    EXPECT_FALSE(InkBetween(shot, r.top(), r.bottom(), origin + TextWidth(list, "ab") + 8, origin + stop));
    EXPECT_TRUE(InkBetween(shot, r.top(), r.bottom(), origin + stop, origin + stop + TextWidth(list, "c") + 8));
}

// Tab stops never wrap around: the tab width has a bound and positions are summed in 64 bits.
TEST(RxListBox, TabWidthHasABound)
{
    TRxCustomListBox list;
    list.SetAutoScroll(true);
    // The largest int is cut down to the bound instead of being refused.
    list.SetTabWidth(2147483647);
    EXPECT_EQ(list.TabWidth(), TRxCustomListBox::kMaxTabWidth);
    const int zero = TextWidth(list, "0");
    // The product is taken in double, so the expected value itself cannot overflow an int before
    // the division by 4.
    EXPECT_EQ(list.TabStopPixels(), int(std::nearbyint(TRxCustomListBox::kMaxTabWidth * double(zero) / 4.0)));
    list.addItem("a\tb");
    EXPECT_EQ(list.ItemTextWidth(0), list.TabStopPixels() + TextWidth(list, "bx"));
    // 33554432 times the 64 tabs below is 2147483648, one more than a 32-bit int holds.
    list.SetTabWidth(33554432);
    list.addItem(QString(64, '\t') + "b");
    // With no text before them, the 64 tabs each move on by one full stop, and the "b" follows
    // after the last.
    EXPECT_EQ(list.ItemTextWidth(1), 64 * list.TabStopPixels() + TextWidth(list, "bx"));
    EXPECT_EQ(list.HorizontalExtent(), list.ItemTextWidth(1));
}

// Both list kinds draw a frame by default; bsNone draws none.
TEST(TextListBox, BorderStyle)
{
    for (const bool rx : {false, true}) {
        std::unique_ptr<TTextListBox> list = rx ? std::make_unique<TRxCustomListBox>() : std::make_unique<TTextListBox>();
        EXPECT_EQ(list->BorderStyle(), TBorderStyle::bsSingle);
        EXPECT_GT(list->frameWidth(), 0);
        list->SetBorderStyle(TBorderStyle::bsNone);
        EXPECT_EQ(list->BorderStyle(), TBorderStyle::bsNone);
        EXPECT_EQ(list->frameWidth(), 0);
        // Setting the style back must bring the frame itself back, so the real frame width is
        // checked beside the stored property.
        list->SetBorderStyle(TBorderStyle::bsSingle);
        EXPECT_GT(list->frameWidth(), 0);
    }
}

// Setting GraySelection repaints an unfocused list, so that its selection turns grey at once.
TEST(RxListBox, GraySelectionRepaintsAnUnfocusedList)
{
    // Counts paint events as they pass. Returning false lets them go on to the viewport, so the
    // list still paints as usual. The counter is declared before the form and so outlives the
    // widgets it watches.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // The form comes before its children, so they are destroyed first and leave it. In the other
    // order the form would delete objects that live on the stack.
    QWidget form;
    TRxCustomListBox list(&form);
    QLineEdit other(&form);  // holds the focus
    for (const char* s : {"one", "two"}) list.addItem(s);
    list.SetItemIndex(0);
    list.setGeometry(0, 0, 120, 80);
    other.setGeometry(0, 90, 120, 20);
    form.resize(130, 120);
    Show(form);
    other.setFocus();
    // Installed on the viewport, because that is the widget on which an item view paints its
    // items.
    list.viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    // Paints still pending from showing the form and moving the focus have been worked off; from
    // here the count belongs to the setter.
    counter.paints = 0;
    // The repaint is expected of a list without focus, so the test means nothing if the line edit
    // did not take it.
    ASSERT_FALSE(list.hasFocus());
    list.SetGraySelection(true);
    QApplication::processEvents();
    EXPECT_TRUE(list.GraySelection());
    EXPECT_GT(counter.paints, 0);
    counter.paints = 0;
    list.SetGraySelection(true);  // no change, no repaint
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

// Makes a picture to look at: two lists side by side, one in columns and one with tab stops. The
// sole check is that the file could be saved, so a wrong layout does not fail here.
TEST(RxListBox, Screenshot)
{
    QWidget form;
    form.resize(420, 130);
    TRxCustomListBox columns(&form), tabs(&form);
    columns.setGeometry(5, 5, 200, 120);
    for (int i = 1; i <= 14; ++i) columns.addItem(QString("Column item %1").arg(i));
    columns.SetColumns(2);
    columns.SetItemIndex(7);
    tabs.setGeometry(215, 5, 200, 120);
    tabs.SetTabWidth(40);
    // The last row begins with a tab, so its text should line up with the second part of the rows
    // above as long as their first parts are shorter than one stop.
    for (const char* s : {"Host\tlocalhost", "Port\t3306", "User\troot", "Database\tquorvex_demo", "\tindented"})
        tabs.addItem(s);
    tabs.SetItemIndex(1);
    form.show();
    QApplication::processEvents();
    QImage shot(form.size(), QImage::Format_RGB32);
    form.render(&shot);
    // The file goes into the directory the test is run from and replaces one of the same name; the
    // full path is printed so that it can be found.
    const QString path = QDir::current().absoluteFilePath("rx_list_box.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
}

}  // namespace
