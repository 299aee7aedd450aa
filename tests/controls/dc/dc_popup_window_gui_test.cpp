/*
 * Tests the message window and the popup list box as real widgets: their size, their outline,
 * their timer and their scrolling. A receiver widget stands in for the edit control and records
 * the window messages sent to it, and a scoped desktop gives the placement code a fixed screen.
 * Timer expiry and wheel turns are called directly, so nothing waits or depends on real input.
 */
#include "controls/dc/dc_popup_window.h"
#include "platform/ui/window_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <vector>

namespace {

// A widget that keeps the private messages it receives.
class Receiver : public QWidget {
public:
    std::vector<std::pair<unsigned, uintptr_t>> got;

protected:
    bool event(QEvent* e) override
    {
        // Messages are recorded and reported as handled; other events must still reach QWidget or
        // the widget would stop working normally.
        if (e->type() == TWindowMessage::EventType) {
            auto* m = static_cast<TWindowMessage*>(e);
            got.push_back({m->Msg, m->WParam});
            return true;
        }
        return QWidget::event(e);
    }
};

struct DesktopScope {
    // The rectangle is captured by value because the function outlives the constructor call. The
    // destructor installs an empty function, so the fixed desktop does not carry over to later
    // tests.
    explicit DesktopScope(TRect d) { SetPopupDesktop([d] { return TPopupDesktop{d, d}; }); }
    ~DesktopScope() { SetPopupDesktop({}); }
};

TEST(MessageWindow, SizesToTextIconAndShape)
{
    Receiver edit;
    TDCMessageWindow w(&edit);
    w.SetText("Empty value not correct");
    const int plainW = w.width(), plainH = w.height();  // shape 0, no icon: text + margins + border
    w.SetIconKind(1);
    EXPECT_EQ(w.Icon.Width(), 14);
    EXPECT_EQ(w.width(), plainW + 14 + 6);
    w.SetShape(2);
    // Shape 2 ends 26 wider than the plain window, 6 more than with the icon alone.
    EXPECT_EQ(w.width(), plainW + 14 + 6 - 2 + 2 * 7 - 6);
    EXPECT_EQ(w.height(), std::max(plainH - 6, 14) + 4 + 2 * 7 - 6 + 8);
}

TEST(MessageWindow, PointerFollowsTheClampResult)
{
    Receiver edit;
    TDCMessageWindow w(&edit);
    w.SetShape(2);
    w.SetText("Not valid value");
    // Taken after SetShape and SetText, since both change the size.
    const int right = w.width() - 8, mid = w.width() / 2, h = w.height();
    // With the pointer up the top band is empty but for the pointer; without it the bottom band is.
    struct Case {
        int clamp;
        bool pointerUp, leftTip, rightTip;
    } cases[] = {{0, true, true, false}, {2, true, false, true}, {1, false, false, false}, {3, false, false, false}};
    for (const auto& c : cases) {
        // The clamp bits choose the pointer's place: bit 1, window above its anchor, puts it at
        // the bottom; bit 2, window moved left, puts an upper tip on the right.
        w.ClampResult = c.clamp;
        const QRegion r = w.ShapeRegion();
        EXPECT_EQ(r.contains(QPoint(mid, 2)), !c.pointerUp) << "clamp " << c.clamp;
        EXPECT_EQ(r.contains(QPoint(mid, h - 3)), c.pointerUp) << "clamp " << c.clamp;
        if (c.pointerUp) {
            EXPECT_EQ(r.contains(QPoint(9, 2)), c.leftTip) << "clamp " << c.clamp;
            EXPECT_EQ(r.contains(QPoint(right - 1, 2)), c.rightTip) << "clamp " << c.clamp;
        }
        EXPECT_FALSE(r.contains(QPoint(0, c.pointerUp ? 9 : 0))) << "rounded corner";
    }
}

TEST(MessageWindow, TimesOutOnlyWithoutButtons)
{
    DesktopScope desk({0, 0, 1000, 800});
    Receiver edit;
    edit.setGeometry(100, 100, 120, 21);
    TDCMessageWindow w(&edit);
    w.AutoHide = true;
    w.Timeout = 1900;
    w.SetPlacement(3);
    w.SetShape(2);
    w.SetText("x");
    // Uses the window's own size, so it has to come after the shape and the text are set.
    w.Bounds = Bounds(5, 16, w.width(), w.height());
    w.Show();
    EXPECT_TRUE(w.Showing);
    EXPECT_TRUE(w.TimerActive());
    EXPECT_TRUE(w.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks fall through";
    w.TimerExpired();
    EXPECT_FALSE(w.TimerActive());
    // The message is posted, not sent, so it arrives only when the queue is flushed.
    QCoreApplication::sendPostedEvents(&edit);
    ASSERT_EQ(edit.got.size(), 1u);
    EXPECT_EQ(edit.got[0], (std::pair<unsigned, uintptr_t>{DCM_BALLOON, 0}));

    w.Buttons().Add()->SetBounds({0, 0, 40, 18});
    // Whether to time out and whether to let clicks through is decided on showing, so the added
    // button takes effect with this second Show.
    w.Show();
    EXPECT_FALSE(w.TimerActive()) << "a window with buttons stays";
    EXPECT_FALSE(w.testAttribute(Qt::WA_TransparentForMouseEvents)) << "and catches the mouse";

    TDCMessageWindow lone(nullptr);
    lone.SetText("y");
    lone.Show();
    lone.TimerExpired();
    EXPECT_FALSE(lone.Showing) << "without an anchor it hides itself";
}

TEST(PopupListBox, HeightFollowsVisibleRowsAndWheelScrollsWholeRows)
{
    DesktopScope desk({0, 0, 1000, 800});
    QWidget combo;
    combo.setGeometry(100, 100, 120, 21);
    TDCPopupListBox list(&combo);
    list.SetFrameStyle(2);
    list.Placement = 1;
    list.SetBounds(0, 0, 120, 10);
    const int ih = list.ItemHeight;
    ASSERT_GT(ih, 3);
    struct Case {
        int items, rows;
    } cases[] = {{0, 1}, {3, 3}, {7, 7}, {20, 7}};
    for (const auto& c : cases) {
        list.clear();
        for (int i = 0; i < c.items; ++i) list.addItem(QString::number(i));
        list.AdjustHeight(0);
        // The height is whole rows plus 4, a frame of 2 above and below. An empty list still shows
        // one row, and 20 items stop at seven.
        EXPECT_EQ(list.height(), c.rows * ih + 4) << c.items << " items";
    }
    list.Popup();
    EXPECT_EQ(list.pos(), combo.mapToGlobal(QPoint(0, 21)));
    // The scroll range depends on the item layout, so that must be done before the wheel steps.
    list.doItemsLayout();
    QApplication::processEvents();
    ASSERT_EQ(list.height(), 7 * ih + 4);
    ASSERT_EQ(list.viewport()->height(), 7 * ih);
    struct Wheel {
        int delta, top;
    } steps[] = {{120, 0}, {-120, 1}, {-360, 4}, {-1080, 13}, {-120, 13}, {240, 11}};
    for (const auto& s : steps) {
        // A delta of 120 is one row, and the top index stays within 0 and 20 - 7 = 13: from 4,
        // -1080 moves nine rows to 13, and the next -120 changes nothing.
        list.WheelRows(s.delta);
        EXPECT_EQ(list.TopIndex(), s.top) << "delta " << s.delta;
    }
}

}  // namespace
