#pragma once
// The DC palette bar: a page control whose pages hold rows of item buttons, laid out side by side (palette)
// or one below the other (out-bar), scrolled with arrow buttons when they do not fit, where the last
// clicked item may stay down; and a cancel arrow at the bar's left end that releases it.
//
// The items are windowless buttons the panel lays out, draws and presses itself (TDCPaletteItem).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extlib/dc_pages/dc_page_control.h"

// An item button: up (0), down (1) or hot (2); a check button (Kind 1) keeps its state between clicks.
class TDCPaletteItem {
public:
    std::string Name, Caption, Hint;
    int ImageIndex = -1;
    int Kind = 0;       // 0 push, 1 check
    int State = 0;
    int Style = 5;
    int Layout = 0;
    bool Grouped = true;
    bool ShowCaption = false;
    bool ReleaseToggle = true;  // a click on a down check button raises it
    bool Markup = true;
    bool Visible = true;
    int Tag = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Contains(int X, int Y) const
    {
        return Visible && Width > 0 && Height > 0 && X >= Left && X < Right() && Y >= Top && Y < Bottom();
    }
    std::function<void(TDCPaletteItem* Item)> OnClick;
    std::function<void(TDCPaletteItem* Item, int& NewState)> OnStateChange;
};

constexpr int opDropDown = 1;   // items are check buttons and the last clicked one stays down
constexpr int opItemMove = 2;   // two pixels between out-bar items instead of one

class TDCPaleteBar;

class TDCCustomOutBarPanel : public TDCCustomPage {
public:
    explicit TDCCustomOutBarPanel(QWidget* Parent = nullptr, int LayoutKind = 1);
    ~TDCCustomOutBarPanel() override;

    int ItemCount() const { return int(items_.size()); }
    TDCPaletteItem* Items(int Index) const { return items_.at(std::size_t(Index)).get(); }
    virtual TDCPaletteItem* AddItem();
    // Wires the items as a form resource's items are wired after loading (keep-down rule, plain captions).
    virtual void ItemsLoaded();
    int FirstIndex() const { return firstIndex_; }
    void SetFirstIndex(int Value);  // steps one item at a time toward Value
    int Options() const { return options_; }
    void SetOptions(int Value);
    TFont Font;
    TCustomImageList* ItemImages() const { return itemImages_; }
    std::function<void(TDCPaletteItem* Sender)> OnItemClick;

    const TDCStripButton& UpButton() const { return up_; }
    const TDCStripButton& DownButton() const { return down_; }
    void ScrollUp();
    void ScrollDown();
    // Presses and releases an item as a mouse click does.
    void ClickItem(TDCPaletteItem* Item);
    // Releases the pressed item (the palette bar's cancel).
    void ReleasePressedItem();
    void LayoutItems();

    virtual void ItemStateChange(TDCPaletteItem* Item, int& NewState);
    virtual bool ItemFits(const TDCPaletteItem* Item) const;
    virtual bool ScrollButtonsOverlap() const;
    virtual void PositionScrollButtons();
    virtual void LayoutItem(int Index);
    virtual void ItemClick(TDCPaletteItem* Item);

protected:
    void UpdateDownButton();
    int GlyphHeight() const;
    int TextWidth(const std::string& S) const;
    int TextHeight(const std::string& S) const;
    void paintEvent(QPaintEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

    int layoutKind_;  // 0 palette, 1 out-bar
    int itemAnchor_;
    int firstIndex_ = 0;
    int options_ = 0;
    bool releasing_ = false, updating_ = false;
    TDCPaletteItem* activeItem_ = nullptr;  // the item last pressed
    TDCPaletteItem* pressed_ = nullptr;
    TCustomImageList* itemImages_ = nullptr;
    TDCStripButton up_, down_;
    std::vector<std::unique_ptr<TDCPaletteItem>> items_;
};

class TDCPaleteBarPanel : public TDCCustomOutBarPanel {
public:
    explicit TDCPaleteBarPanel(QWidget* Parent = nullptr);
    TDCPaletteItem* AddItem() override;
    void ItemsLoaded() override;
    void ItemClick(TDCPaletteItem* Item) override;
    bool DrawText() const { return drawText_; }
    void SetDrawText(bool Value);
    bool IconStyle() const { return iconStyle_; }
    void SetIconStyle(bool Value);
    void SetImages(TCustomImageList* Value);
    TCustomImageList* Images() const { return itemImages_; }
    TDCPaleteBar* Bar() const;

private:
    void ApplyItemStyle(TDCPaletteItem& Item) const;
    bool drawText_ = false, iconStyle_ = false;
};

class TDCPaleteBar : public TDCPageControl {
public:
    explicit TDCPaleteBar(QWidget* Parent = nullptr);
    bool CancelExist() const { return cancelExist_; }
    void SetCancelExist(bool Value);
    int CancelSize() const { return cancelSize_; }
    void SetCancelSize(int Value);
    const TDCStripButton& CancelButton() const { return cancel_; }
    // The cancel button's click: releases the active panel's pressed item and keeps the button down.
    void CancelClick();
    void ReleaseCancel();
    void SetImages(TCustomImageList* Value) override;
    TRect PageClientRect() const override;
    void InsertPage(TDCCustomPage* Page) override;
    std::function<void()> OnClick;

protected:
    void ChangeActivePage(TDCCustomPage* Page) override;
    void PositionCancel();
    void paintEvent(QPaintEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    bool cancelExist_ = false;
    int cancelSize_ = 0;
    TDCStripButton cancel_;
};
