#pragma once
// TDualListDialog: lets the user split a set of strings between a source and a destination list in the
// modal form TDualListForm; on OK both lists are handed back. The form runs through the dialog service,
// so tests script it.
#include "controls/rx/rx_list_box.h"
#include "platform/core/string_list.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <string>

// Default captions of the two lists: "&Source" and "&Destination".
extern const char* const SDualListSrcCaption;
extern const char* const SDualListDestCaption;

class TDualListForm : public QDialog {
public:
    TDualListForm();

    TTextListBox* SrcList;
    TTextListBox* DstList;
    QLabel* SrcLabel;
    QLabel* DstLabel;
    QPushButton* IncBtn;     // ">"
    QPushButton* IncAllBtn;  // ">>"
    QPushButton* ExclBtn;    // "<"
    QPushButton* ExclAllBtn; // "<<"
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QFrame* Bevel1;
    int HelpContext = 0;

    void IncBtnClick();
    void IncAllBtnClick();
    void ExclBtnClick();
    void ExclAllBtnClick();
    void ListClick() { UpdateButtons(); }
    void HelpBtnClick();
    void UpdateButtons();
    void SetShowHelp(bool Value);
    // Ctrl+Up/Down in an unsorted list move its focused item one place.
    bool ListKeyDown(TTextListBox* List, int Key, Qt::KeyboardModifiers Shift);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void dragOver(TTextListBox* list, QWidget* source, int x, int y, TDragState state, bool& accept);
    void dragDrop(TTextListBox* list, QWidget* source, int x, int y);
};

class TDualListDialog {
public:
    TDualListDialog();

    bool Sorted = false;
    std::string Title;  // caption of the form; empty keeps the form's own
    std::string Label1Caption = SDualListSrcCaption;
    std::string Label2Caption = SDualListDestCaption;
    std::string OkBtnCaption = "OK";
    std::string CancelBtnCaption = "Cancel";
    std::string HelpBtnCaption = "&Help";
    int HelpContext = 0;
    bool ShowHelp = true;
    TStringList List1;  // source items
    TStringList List2;  // destination items

    // Shows the form with copies of both lists; on OK the lists take the form's lists and the result is
    // true; otherwise both stay as they were.
    bool Execute();
    // Test hook: the form of the running Execute (nullptr otherwise).
    static TDualListForm* Running();
};
