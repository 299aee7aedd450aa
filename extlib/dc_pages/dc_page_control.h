#pragma once
// The DC page control: pages lying on top of each other, the active one shown, with a strip of owner-drawn
// tabs along the top or bottom edge that scrolls sideways with two small arrow buttons when the tabs do not
// fit. The arrows are windowless buttons the control draws and presses itself.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "controls/dc/dc_edit_tools.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/graphics/image_list.h"

class QTimer;
class TDCCustomPageControl;

class TDCCustomPage : public QWidget {
public:
    explicit TDCCustomPage(QWidget* Parent = nullptr);
    ~TDCCustomPage() override;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    TColor Color = clBtnFace;
    int PageIndex() const;  // -1 without a control
    // An index beyond the last page raises EListError; the page keeps its place.
    void SetPageIndex(int Value);
    bool PageVisible() const { return pageVisible_; }
    void SetPageVisible(bool Value);
    TDCCustomPageControl* PageControl() const { return control_; }
    // Leaves the old control and joins the new one (nothing for the same control).
    void SetPageControl(TDCCustomPageControl* Control);
    std::function<void()> OnShow, OnHide;

    TRect TabRect;         // empty when the page has no tab on screen
    bool TabFits = true;   // the tab is shown whole (false: cut at the strip's right end)
    int ImageIndex = -1;

protected:
    void paintEvent(QPaintEvent* E) override;
    void showEvent(QShowEvent* E) override;
    void hideEvent(QHideEvent* E) override;

private:
    friend class TDCCustomPageControl;
    TDCCustomPageControl* control_ = nullptr;
    std::string caption_;
    bool pageVisible_ = true;
    bool removing_ = false;
};

enum TLiteTabPosition { tbTop, tbBottom };

// A windowless arrow button of the tab strip.
struct TDCStripButton {
    TRect Bounds;
    bool Visible = false;
    bool Down = false;
    bool PointsLeft = true;
    bool Contains(int X, int Y) const
    {
        return Visible && X >= Bounds.Left && X < Bounds.Right && Y >= Bounds.Top && Y < Bounds.Bottom;
    }
};

class TDCCustomPageControl : public QWidget {
public:
    explicit TDCCustomPageControl(QWidget* Parent = nullptr);
    ~TDCCustomPageControl() override;

    int PageCount() const { return int(pages_.size()); }
    TDCCustomPage* Pages(int Index) const { return pages_.at(std::size_t(Index)); }
    TDCCustomPage* ActivePage() const { return activePage_; }
    // Pages of other controls are ignored; nil clears the active page.
    virtual void SetActivePage(TDCCustomPage* Page);
    bool TabVisible() const { return tabVisible_; }
    virtual void SetTabVisible(bool Value);
    TCustomImageList* Images() const { return images_; }
    virtual void SetImages(TCustomImageList* Value);
    void SelectNextPage(bool GoForward);
    // The next page after Current, cyclically; only visible ones with CheckVisible; nil after a full cycle.
    TDCCustomPage* FindNextPage(TDCCustomPage* Current, bool GoForward, bool CheckVisible) const;
    // The page's position among the visible pages, -1 when hidden, tabs hidden or scrolled out.
    int VisiblePosition(const TDCCustomPage* Page) const;
    int FirstVisibleTab() const { return firstVisibleTab_; }
    TDCCustomPage* HotPage() const { return hotPage_; }

    TColor Color = clBtnFace;
    TFont Font;
    std::function<void(TDCCustomPageControl* Sender, bool& AllowChange)> OnChanging;
    std::function<void(TDCCustomPageControl* Sender)> OnChange;
    std::function<void(TDCCustomPageControl* Control, int PageIndex, const TRect& Rect, bool Active,
                       bool& DefaultDraw)> OnDrawTab;

    virtual void InsertPage(TDCCustomPage* Page);
    virtual void RemovePage(TDCCustomPage* Page);
    virtual void UpdatePages();
    virtual void UpdateTabMetrics() {}
    virtual void PageChanged() { UpdatePages(); }
    virtual void GetPageAreaRect(TRect& Rect) const;
    virtual void CalcTabRect(int Index, TDCCustomPage* Page, TRect& Rect, const TRect& PrevRect) {}
    virtual void GetTabsRect(TRect& Rect) const { Rect = {}; }
    // The rectangle the pages fill.
    virtual TRect PageClientRect() const;
    const TRect& TabsRect() const { return tabsRect_; }
    void LayoutTabs();

protected:
    virtual bool CanChange();
    virtual void Change();
    virtual void ChangeActivePage(TDCCustomPage* Page);
    void RebuildVisibleList();
    void Realign();
    void keyPressEvent(QKeyEvent* E) override;
    bool event(QEvent* E) override;

    std::vector<TDCCustomPage*> pages_;
    std::vector<int> visible_;  // page indexes of the visible pages, in page order
    TDCCustomPage* activePage_ = nullptr;
    TDCCustomPage* hotPage_ = nullptr;
    TRect tabsRect_;
    int firstVisibleTab_ = 0;
    bool tabVisible_ = true;
    TCustomImageList* images_ = nullptr;
    friend class TDCCustomPage;
};

class TDCPageControl : public TDCCustomPageControl {
public:
    explicit TDCPageControl(QWidget* Parent = nullptr);
    ~TDCPageControl() override;

    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int Value);  // a negative value is not stored, but the metrics are recomputed
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int Value);
    TControlStyle DrawStyle() const { return drawStyle_; }
    void SetDrawStyle(TControlStyle Value);
    TLiteTabPosition TabPosition() const { return tabPosition_; }
    virtual void SetTabPosition(TLiteTabPosition Value);

    const TDCStripButton& LeftButton() const { return left_; }
    const TDCStripButton& RightButton() const { return right_; }
    void ScrollTabs(int Delta);    // what the arrow buttons do
    void AutoRepeatTick();         // one tick of the 200 ms repeat while an arrow is held
    int StripHeight() const { return stripHeight_; }
    int TextHeight() const { return textHeight_; }
    TRect BodyRect() const;
    TRect Margins{4, 6, 0, 4};     // left, top, right, bottom of the strip (the arrows add to them)
    TRect Insets{5, 3, 5, 3};      // caption insets inside a tab

    void UpdateTabMetrics() override;
    void UpdatePages() override;
    void GetPageAreaRect(TRect& Rect) const override;
    void CalcTabRect(int Index, TDCCustomPage* Page, TRect& Rect, const TRect& PrevRect) override;
    void GetTabsRect(TRect& Rect) const override;
    TRect PageClientRect() const override;
    virtual void CreateScrollButtons();
    virtual void PositionScrollButtons();
    void UpdateScrollButtons();
    void ScrollToActiveTab();

protected:
    void ChangeActivePage(TDCCustomPage* Page) override;
    virtual void PaintBackground(QPainter& P);
    virtual void DrawTab(QPainter& P, const TRect& Rect, bool Active, TDCCustomPage* Page, int Index);
    virtual void DrawTabs(QPainter& P);
    void DrawTabCaption(QPainter& P, const TRect& Rect, bool Active, TDCCustomPage* Page);
    void paintEvent(QPaintEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void leaveEvent(QEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;

    int tabHeight_ = 0, tabWidth_ = 0;
    TControlStyle drawStyle_ = fcsNormal;
    TLiteTabPosition tabPosition_ = tbBottom;
    int stripHeight_ = 0, textHeight_ = 0;
    TDCStripButton left_, right_;
    QTimer* repeatTimer_ = nullptr;
    bool mouseDown_ = false, autoRepeat_ = false, updating_ = false;
    bool focusTab_ = true;
    int textHeightExtra_ = 0;  // the palette bar measures one pixel more
    bool imageRule_ = true;    // text height at least the image height - 2
};
