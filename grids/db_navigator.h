#pragma once
// TDBXNavigator: a row of 18 small buttons that moves through and edits the dataset of a data source
// (first, jump back, prior, next, jump forward, last, insert, delete, edit, post, cancel, refresh, locate,
// filter, clear filter, add bookmark, go to bookmark, remove bookmarks). Locate and filter have no action of
// their own: the owner's OnClick opens its find or filter dialog. Bookmarks live in one list for the whole
// program, shared by every navigator.
#include "controls/rx/rx_speed_button.h"
#include "platform/db/data_source.h"

#include <QWidget>

#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <vector>

class TDataSet;
class TDBXNavigator;

enum TNavigateBtnX {
    nbFirst, nbRW, nbPrior, nbNext, nbFF, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
    nbLocat, nbFilter, nbFilterc, nbMark, nbGoto, nbClrbm
};
constexpr int NavButtonCount = 18;
using TButtonSet = std::bitset<NavButtonCount>;
// A set of the given buttons.
TButtonSet NavButtons(std::initializer_list<TNavigateBtnX> Buttons);
inline TButtonSet AllNavButtons() { return TButtonSet().set(); }
using ENavClick = std::function<void(TDBXNavigator* Sender, TNavigateBtnX Button)>;

// The question asked before a delete.
extern const char* const SDeleteRecordQuestion;
// The buttons' default hints, in button order.
const std::array<std::string, NavButtonCount>& NavDefaultHints();

// The program's bookmark list: at most 50, each remembering the dataset it came from and what the record
// held, so that going to a bookmark of another dataset, or one that a close or refresh left pointing at
// another record, never moves to a wrong record.
struct TNavBookmarks {
    static constexpr int Capacity = 50;
    struct Entry {
        TBookmark Bookmark;
        TDataSet* DataSet = nullptr;
        std::string Fingerprint;  // the record's field texts when it was marked
    };
    int Count = -1;     // highest index in use, -1 when empty
    int Position = -1;  // the bookmark visited last
    std::array<Entry, Capacity> Items;
};
TNavBookmarks& NavBookmarks();

// A navigator button: a speed button that knows its place and repeats while held when allowed.
class TNavButton : public TRxSpeedButton {
public:
    TNavButton(TDBXNavigator* Navigator, TNavigateBtnX Index);
    TNavigateBtnX Index() const { return index_; }
    // Prior and next repeat: first after 400 ms, then every 100 ms.
    bool AllowRepeat() const { return AllowTimer(); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TDBXNavigator* navigator_;
    TNavigateBtnX index_;
};

class TDBXNavigator : public QWidget {
public:
    explicit TDBXNavigator(QWidget* Parent = nullptr);
    ~TDBXNavigator() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* Value);
    TButtonSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TButtonSet Value);
    // Records moved by the jump buttons; setting it also sets hints that name the step.
    int Jump() const { return jump_; }
    void SetJump(int Value);
    bool Flat() const { return flat_; }
    void SetFlat(bool Value);
    // Custom hints in button order; an empty entry keeps that button's default hint.
    const std::vector<std::string>& Hints() const { return hints_; }
    void SetHints(const std::vector<std::string>& Value);
    bool ConfirmDelete = true;
    // True when a layout or the owner sizes the navigator (its width is then not cut to whole buttons).
    bool Aligned = false;
    // Takes the keyboard focus (arrow keys move between buttons, Space clicks).
    void SetTabStop(bool Value);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }

    ENavClick BeforeAction;
    ENavClick OnClick;

    TNavButton* Button(TNavigateBtnX Index) const { return buttons_[size_t(Index)]; }
    TNavigateBtnX FocusedButton() const { return focused_; }
    // The button's action, then OnClick; a button click calls it.
    virtual void ButtonAction(TNavigateBtnX Index);
    // Sets the navigator's geometry; unless Aligned, the width is cut to a multiple of the visible buttons.
    void SetBounds(int X, int Y, int Width, int Height);

    // Widths of the visible buttons when Width pixels are shared by Count of them (the remainder goes one
    // pixel at a time to buttons spread along the bar).
    static std::vector<int> ButtonWidths(int Width, int Count);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    friend class TNavButton;
    friend class TNavDataLink;
    class TNavDataLink : public TDataLink {
    public:
        explicit TNavDataLink(TDBXNavigator* Navigator) : navigator_(Navigator) { VisualControl = true; }
        TDBXNavigator* navigator_;

    protected:
        void ActiveChanged() override;
        void DataSetChanged() override;
        void EditingChanged() override;
    };

    void layoutButtons();
    void applyHints();
    void activeChanged();
    void dataChanged();
    void editingChanged();
    void bookmarkButtons();
    void buttonMouseDown(TNavigateBtnX Index);
    void addBookmark(TDataSet& DataSet);
    void gotoBookmark(TDataSet& DataSet);
    void clearBookmarks();

    std::array<TNavButton*, NavButtonCount> buttons_{};
    TNavDataLink link_;
    TButtonSet visible_ = AllNavButtons();
    int jump_ = 0;
    bool flat_ = false;
    std::vector<std::string> hints_;
    TNavigateBtnX focused_ = nbFirst;
};
