#pragma once
// The DC combo box: the choice edit with an item list, an item index, completion while typing, stepping
// through the items by keys and wheel, a drop-down list opened by the choice button, and a list-only style
// whose field shows the selected item instead of an editable text.
#include <functional>
#include <memory>
#include <string>

#include "controls/dc/dc_choice_edit.h"
#include "platform/core/string_list.h"

class TDCPopupListBox;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TDCCustomComboBox : public TDCCustomChoiceEdit {
public:
    explicit TDCCustomComboBox(QWidget* Parent = nullptr);
    ~TDCCustomComboBox() override;

    TDCPopupListBox* ListBox() const { return list_; }  // exists only while the list is open
    bool DroppedDown = false;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle Value);
    TStringList& Items() { return items_; }
    void SetItems(const TStrings& Value) { items_.Assign(&Value); }
    std::function<void(TCanvas&, int, const TRect&, bool)> OnDrawItem;  // handed to the list
    // (Canvas, Control, Index, Rect): draws the field of the list-only style.
    std::function<void(TCanvas&, TDCCustomComboBox*, int, const TRect&)> OnDrawText;
    std::function<void(QWidget*, int, int&)> OnMeasureItem;
    int ItemHeight = 0;  // 0: the list's own
    std::string OldText;
    int OldIndex = -1;
    // (Control, Rect, Index, Bitmap): paints a picture of the item into the check glyph.
    std::function<void(TDCCustomComboBox*, const TRect&, int, TBitmap&)> OnDrawBitmap;
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int Index);
    std::function<void()> OnIndexChange, OnDropDown;
    int DropDownWidth = 0;

    // Sets the text and index when either differs, then selects SelStart..SelEnd (-1 as end: to the end;
    // -1 as start: no selection).
    void SetItemAndText(const std::string& S, int Index, int SelStart, int SelEnd);
    // The first item at least as long as the text that starts with it, ignoring case; with Prefix false
    // the lengths must be equal too. -1 when none.
    int FindItem(bool Prefix) const;
    void Clear();  // empties the items, not the text
    virtual void DrawItemBitmap(int Index);
    virtual void DropDown();

    void UpdateErrorHint() override;
    void ClosePopup(int Mode, bool Sync) override;
    int ButtonAreaWidth() override;
    bool IsDroppedDown() const override { return DroppedDown; }
    void SetupChoiceButton() override;
    void ChoiceButtonClick() override;
    void ValidateValue(bool& Invalid) override;
    void CancelMode(QWidget* Sender) override;

protected:
    bool WindowMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam, intptr_t& Result) override;
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool DoubleClickToggles() const override;

private:
    void openList();
    void closeList();
    void selectText(int SelStart, int SelEnd);
    void listOnlyChar(char C);
    void paintListField(QPainter& Painter);
    TStringList items_;
    TDCPopupListBox* list_ = nullptr;
    TComboBoxStyle style_ = csDropDown;
    int itemIndex_ = -1;
    char typed_ = 0;  // the character the edit is about to take, for completion
    QString savedHint_;  // the tool tip, off while the list is open
};

// The combo box the forms place.
class TDCComboBox : public TDCCustomComboBox {
public:
    using TDCCustomComboBox::TDCCustomComboBox;
};
