// The DC page control: tab geometry and strip scrolling, hidden pages, keyboard switching, the changing
// veto, hidden tabs, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdio>
#include <memory>

#include "extlib/dc_pages/dc_page_control.h"
#include "platform/core/exceptions.h"

namespace {

// These tests drive a real page control through its setters and through synthetic mouse and key
// events, then read back tab rectangles, arrow buttons and the active page. Every test starts from
// the same fixture: three pages with tabs 50 pixels wide in a control of 300 by 120, the first
// page active. Events are sent directly rather than queued, so their effect can be checked on the
// next line. The last test also renders the control, saves the picture and samples tab colours.
void Click(QWidget& w, QPoint p)
{
    // The position is given both in the widget's own coordinates and mapped to the screen, so a
    // handler may use either.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    // The button that caused the event is still the left one, but the set of buttons held is
    // empty, as Qt reports it once the button is up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

QPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// The fixture keeps plain pointers to the pages in creation order. That order stays fixed when a
// test reorders pages in the control, so pages[2] always means "Three".
class PageControl : public ::testing::Test {
protected:
    PageControl()
    {
        control.SetTabPosition(tbTop);
        control.SetTabWidth(50);
        for (const char* caption : {"One", "Two", "Three"}) {
            auto* page = new TDCCustomPage(&control);
            page->SetCaption(caption);
            pages.push_back(page);
        }
        control.SetActivePage(pages[0]);
        control.resize(300, 120);
        control.show();
        // Pending show and layout events are handled here so that a test body starts with settled
        // geometry.
        QApplication::processEvents();
    }
    TDCPageControl control;
    std::vector<TDCCustomPage*> pages;
};

TEST_F(PageControl, TabsLieSideBySideAndTheStripScrolls)
{
    const TRect strip = control.TabsRect();
    for (int i = 0; i < 3; ++i) {
        // The tabs start 19 pixels inside the strip: the third begins at 19 + 100 = 119 and ends
        // at 169, which fits in a control 300 wide.
        EXPECT_EQ(pages[i]->TabRect.Left, strip.Left + 19 + 50 * i) << i;
        EXPECT_EQ(pages[i]->TabRect.Width(), 50) << i;
        EXPECT_TRUE(pages[i]->TabFits) << i;
    }
    EXPECT_EQ(pages[0]->TabRect.Bottom, strip.Bottom + 1);
    EXPECT_FALSE(control.LeftButton().Visible);
    EXPECT_FALSE(control.RightButton().Visible);

    control.resize(150, 120);  // room for two tabs and part of the third
    EXPECT_TRUE(pages[1]->TabFits);
    EXPECT_FALSE(pages[2]->TabFits);
    // A tab that doesn't fit is cut off 19 pixels before the strip's right end, the same margin as
    // on the left. It keeps a rectangle and only TabFits tells that it is partial.
    EXPECT_EQ(pages[2]->TabRect.Right, control.TabsRect().Right - 19);
    EXPECT_TRUE(control.RightButton().Visible);
    Click(control, Centre(control.RightButton().Bounds));
    EXPECT_EQ(control.FirstVisibleTab(), 1);
    EXPECT_TRUE(control.LeftButton().Visible);
    // A tab scrolled off to the left gets an empty rectangle, and the next one moves into its
    // place at the margin.
    EXPECT_EQ(pages[0]->TabRect, TRect{});
    EXPECT_EQ(pages[1]->TabRect.Left, control.TabsRect().Left + 19);
    // Holding an arrow repeats the step until the arrow hides.
    control.AutoRepeatTick();
    // The click above has already sent its release, and a further tick must leave the strip where
    // it is.
    EXPECT_EQ(control.FirstVisibleTab(), 1);
}

TEST_F(PageControl, HiddenPagesGiveUpTheirTabs)
{
    pages[1]->SetPageVisible(false);
    EXPECT_EQ(pages[1]->TabRect, TRect{});
    EXPECT_EQ(pages[2]->TabRect.Left, control.TabsRect().Left + 19 + 50);
    // A hidden page still counts, so with three pages the valid indexes remain 0 to 2 and 3 is the
    // first one refused.
    EXPECT_THROW(pages[0]->SetPageIndex(3), EListError);
    try {
        pages[0]->SetPageIndex(5);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "5 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    pages[2]->SetPageIndex(0);
    // The move gives the order Three, One, Two.
    EXPECT_EQ(control.Pages(0), pages[2]);
}

TEST_F(PageControl, KeysSwitchPagesAndOnChangingCanVeto)
{
    // The last page is made active before OnChange is set, so this change is not counted and the
    // next Ctrl+Tab has to wrap round to the first page.
    control.SetActivePage(pages[2]);
    int changes = 0;
    control.OnChange = [&](TDCCustomPageControl*) { ++changes; };
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&control, &ctrlTab);
    EXPECT_EQ(control.ActivePage(), pages[0]);
    // Qt reports Tab with Shift as Key_Backtab, so the backward step needs this key and not
    // Key_Tab.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&control, &back);
    EXPECT_EQ(control.ActivePage(), pages[2]);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());

    // The veto applies to a click on a tab as well as to a switch made by code. A refused switch
    // must not fire OnChange either, so the count stays at 2.
    control.OnChanging = [](TDCCustomPageControl*, bool& allow) { allow = false; };
    Click(control, Centre(pages[1]->TabRect));
    control.SelectNextPage(true);
    EXPECT_EQ(control.ActivePage(), pages[2]);
    EXPECT_EQ(changes, 2);
}

TEST_F(PageControl, HiddenTabsAndMetrics)
{
    const int strip = control.StripHeight();
    control.SetTabHeight(-5);
    // A negative height is stored as 0, and with 0 the strip keeps the height it had before any
    // was set.
    EXPECT_EQ(control.TabHeight(), 0);
    EXPECT_EQ(control.StripHeight(), strip);
    control.SetTabHeight(30);
    EXPECT_EQ(control.StripHeight(), 30);
    control.SetTabVisible(false);
    // Without tabs the page fills the control except for 2 pixels on each side: 300 - 4 = 296 and
    // 120 - 4 = 116.
    EXPECT_EQ(pages[0]->geometry(), QRect(2, 2, 296, 116));
    EXPECT_FALSE(control.LeftButton().Visible);
    EXPECT_FALSE(control.RightButton().Visible);
}

TEST_F(PageControl, Screenshot)
{
    control.SetTabWidth(0);
    control.resize(190, 110);
    pages[0]->Color = clWhite;
    control.SetActivePage(pages[1]);
    const QImage img = control.grab().toImage();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("dc_page_control.png"));
    ASSERT_TRUE(img.scaled(img.size() * 2).save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
    // The active tab in the button face, the others in the shadow colour.
    EXPECT_EQ(QColor(img.pixel(Centre(pages[1]->TabRect).x(), pages[1]->TabRect.Top + 2)), ColorToQColor(clBtnFace));
    EXPECT_EQ(QColor(img.pixel(pages[0]->TabRect.Left + 2, pages[0]->TabRect.Top + 2)), ColorToQColor(clBtnShadow));
}

}  // namespace
