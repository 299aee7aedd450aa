#pragma once
// TRxCheckListBox: a list box whose items each carry a check image (check box, radio button or bare check
// mark for the whole control), a three-valued state and an enabled flag. Space, "+" and "-" and a click on
// the check area change the states; radio items keep exactly one checked. The states stream with the items
// as the form property "Strings" and can be kept in a form placement's settings store.
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "controls/form_placement.h"
#include "controls/rx/rx_list_box.h"
#include "platform/core/string_list.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TCheckKind { ckCheckBoxes, ckRadioButtons, ckCheckMarks };

// The shared check images: 6 columns by 3 rows of 16 x 13 cells (boxes, radio buttons, check marks; the
// columns unchecked, checked, grayed, then the same disabled). Transparent pixels show the list's colour.
const QImage& CheckImagesBitmap();
int CheckImageIndex(TCheckBoxState State, TCheckKind Kind, bool Enabled);

// One value of a form property list: a string, an integer or a Boolean.
using TFilerValue = std::variant<std::string, int, bool>;
// The list as a form file writes it: "('Select' 0 True 'Insert' 0 True)".
std::string FilerListText(const std::vector<TFilerValue>& Values);
// Reads that text back; anything else raises EReadError "Invalid property value".
std::vector<TFilerValue> ParseFilerList(const std::string& Text);

class TRxCheckListBox;

// The item strings of a check list box: the list's items, with their states kept through Exchange and Move.
class TCheckListBoxStrings : public TStrings {
public:
    explicit TCheckListBoxStrings(TRxCheckListBox& Owner) : owner_(Owner) {}
    std::string Get(int Index) const override;
    int GetCount() const override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* AObject) override;
    void Put(int Index, const std::string& S) override;
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Move(int CurIndex, int NewIndex) override;
    TRxCheckListBox& ListBox() const { return owner_; }

private:
    void check(int Index) const;
    TRxCheckListBox& owner_;
};

class TRxCheckListBox : public TRxCustomListBox {
public:
    explicit TRxCheckListBox(QWidget* Parent = nullptr);
    ~TRxCheckListBox() override;

    TStrings& Items() { return *items_; }
    // Takes the strings; from another check list box also each item's state and enabled flag.
    void SetItems(const TStrings& Value);

    bool AllowGrayed() const { return allowGrayed_ && checkKind_ != ckRadioButtons; }
    void SetAllowGrayed(bool Value);
    TCheckKind CheckKind() const { return checkKind_; }
    void SetCheckKind(TCheckKind Value);
    int CheckedIndex() const;
    void SetCheckedIndex(int Value);
    TFormPlacement* IniStorage() const { return link_->Storage(); }
    void SetIniStorage(TFormPlacement* Value) { link_->SetStorage(Value); }

    std::function<void(TRxCheckListBox*)> OnClickCheck;
    std::function<void(TRxCheckListBox*, int Index)> OnStateChange;

    // Reading outside the list gives cbUnchecked / false; writing outside raises EStringListError.
    TCheckBoxState State(int Index) const;
    void SetState(int Index, TCheckBoxState Value);
    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
    bool ItemEnabled(int Index) const;  // EStringListError outside the list
    void SetItemEnabled(int Index, bool Value);
    std::intptr_t ItemData(int Index) const;  // 0 for an item that never had data
    void SetItemData(int Index, std::intptr_t Value);

    void ToggleCheck(int Index);
    void SetAllStates(TCheckBoxState Value, bool EnabledOnly);
    void EnsureRadioChecked();
    int CheckAreaWidth() const { return kCellWidth + 2; }
    int CellWidth() const { return kCellWidth; }
    int CellHeight() const { return kCellHeight; }
    // Standard items (and fixed ones without OnDrawItem) are as high as the text and the check image.
    int GetItemHeight() const override;
    // The text's width and the check area.
    int ItemTextWidth(int Index) const override;

    // Form property streaming. "InternalVersion" is written as 202; a form without it holds entries of
    // (text, checked, enabled), versions 1 to 201 (text, checked, enabled, state), 202 on (text, state,
    // enabled).
    static constexpr int kInternalVersion = 202;
    int StreamVersion = 0;  // the "InternalVersion" read, 0 when none
    std::vector<TFilerValue> WriteStrings() const;
    void ReadStrings(const std::vector<TFilerValue>& Values);
    // Whether a form writes "Strings": when there are items and, for an inherited form, when the count, a
    // text (ignoring case), a state or an enabled flag differs from the ancestor's.
    bool StringsStored(const TRxCheckListBox* Ancestor) const;
    void Loaded() { EnsureRadioChecked(); }

    // Settings: "Count" and "Item<i>" in a section of a store (a registry or INI settings object).
    void SaveStatesTo(TObject* Store, const std::string& Section);
    void LoadStatesFrom(TObject* Store, const std::string& Section);

protected:
    virtual void ClickCheck();
    virtual void StateChange(int Index);
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    // The item's text and selection start past the check area at its leading edge.
    void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
    // The check image in the strip before Rect, gray text for a disabled item, then the base drawing.
    void DrawListItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
    // The cell of the item's state, kind and enabled flag, centred in R on the list's colour.
    void DrawCheckImage(const TRect& R, TCheckBoxState State, bool Enabled);

private:
    friend class TCheckListBoxStrings;
    bool fitsCheckImages() const;
    static constexpr int kCellWidth = 16, kCellHeight = 13;
    QListWidgetItem* itemAt(int Index) const;  // raises outside the list
    TCheckBoxState storedState(int Index) const;
    void storeState(int Index, TCheckBoxState Value);
    void invalidateItem(int Index);
    void storageSave();
    void storageLoad();
    std::unique_ptr<TCheckListBoxStrings> items_;
    std::unique_ptr<TIniLink> link_;
    bool allowGrayed_ = false;
    TCheckKind checkKind_ = ckCheckBoxes;
    bool inUpdate_ = false;
    bool reading_ = false;
};
