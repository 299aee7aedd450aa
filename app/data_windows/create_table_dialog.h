#pragma once
// TfrmCreatetbl: the modal "Create MySQL table" dialog. The user lists the new table's columns in a grid,
// marks index, required and key columns, defines indexes through the two-list dialog and names the table,
// or borrows the structure of an existing table. The action reads the result after the dialog closed.
#include "app/app_state.h"
#include "app/server_texts.h"
#include "controls/dual_list_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

class TMainfrm;

// The dialog's result, read from BitBtn3's tag.
enum : int { CreateTableBuild = 0, CreateTableCancelled = 5, CreateTableBorrowed = 8 };

class TfrmCreatetbl : public QDialog {
public:
    explicit TfrmCreatetbl(TMainfrm* Owner);

    enum { ColLabel, ColName, ColType, ColSize, ColUnsigned, ColIndex, ColRequired, ColDefault, ColKey };

    QTableWidget* StringGrid1;
    QPushButton* btnBorrow;  // "Borrow..."
    QPushButton* BitBtn2;    // "Create index"
    QPushButton* BitBtn1;    // "Save as:"
    QLineEdit* Edit1;        // the table name
    QPushButton* BitBtn3;    // "Cancel"
    QMenu* PopupMenu1;       // the type menu
    TDualListDialog DualListDialog1;
    // BitBtn3.Tag; closing through the window frame leaves it at CreateTableBuild, so the statement is built
    // as by Save as (without a primary-key line).
    int ResultTag = CreateTableBuild;
    // The key clauses made so far, in order (also written to "ndx.txt").
    std::vector<std::string> KeyLines;

    std::string Cell(int Col, int Row) const;
    void SetCell(int Col, int Row, const std::string& Text);
    // The grid's data rows as the statement builder takes them.
    std::vector<TFieldRow> FieldRows() const;

    // Handlers.
    // Empties the key list file "ndx.txt" and sets the headers of the current language. (The key lines are
    // appended to the file as they are made, so nothing stays open while the dialog is shown.)
    void FormCreate();
    void SetFieldType(const std::string& Text);
    // Returns whether the key was handled.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void StringGrid1KeyDown(int Key);
    bool StringGrid1SelectCell(int Col, int Row);
    void StringGrid1SetEditText(int Col, int Row);
    void BitBtn2Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void btnBorrowClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::string msg(const TBilingual& t) const;
    void writeKeyLine(const std::string& line);
    void setRowLabel(int row);
    TMainfrm* main_;
    bool adjusting_ = false;
};

// The dialog of the running create-table action (nullptr otherwise).
extern TfrmCreatetbl* frmCreatetbl;
