#pragma once
// TfrmVQB: the visual query builder (export CreateFormVQB), "Visual Query Builder". It reads the
// connection from "paramf.txt", shows one toggle button per table of the database; a pressed button opens
// a panel with the table's fields in a check list. Checks, double-clicks and drops of a field on a field
// write clauses into the SQL memo, which the user may also edit; Process saves the memo as "vqbresult.txt"
// and closes with OK, Exit closes with Cancel.
#include "data/driver/mysql_api.h"
#include "extlib/table_props_form.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QToolButton;
class TDCPaleteBar;
class TDCPaleteBarPanel;
class TDCPaletteItem;
class TDCSyntaxMemo;
class TRxCheckListBox;
class TSchrinkPanel;


class TfrmVQB : public QDialog {
public:
    TfrmVQB();
    ~TfrmVQB() override;

    QToolButton* tbProcess;
    QToolButton* tbExit;
    TDCPaleteBar* DCPaleteBar1;
    TDCPaleteBarPanel* DCPBDB;
    TDCPaleteBar* DCPaleteBar2;
    TDCPaleteBarPanel* DCPBTables;
    TDCSyntaxMemo* Memo() const { return memo_; }

    void FormShow();
    void tbProcessClick();
    void tbExitClick();
    void TableButtonClick(TDCPaletteItem* Sender);
    // Adds a clause to the memo's lines (see AddClauseItem of the clause lines); Item may be null.
    bool AddClauseItem(const std::string& Keyword, const std::string* Item);

    // The field list's handlers (Pos in the list's viewport coordinates).
    void FieldClickCheck(TRxCheckListBox* Sender);
    void FieldDblClick(TRxCheckListBox* Sender);
    void FieldMouseDown(TRxCheckListBox* Sender, QPoint Pos);
    bool FieldDragOver(TRxCheckListBox* Target, QPoint Pos);
    void FieldDragDrop(TRxCheckListBox* Target, QPoint Pos);

    // The panel of a table, null when its button is up; the memo's lines.
    TSchrinkPanel* TablePanel(const std::string& Table) const;
    std::vector<std::string> MemoLines() const;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void setMemoLines(const std::vector<std::string>& Lines);
    std::string fieldOf(TRxCheckListBox* List, int Index) const;
    TRxCheckListBox* listAt(QPoint GlobalPos) const;
    void freePanels();
    void close_();
    // Connects on the parameters read at start and selects their database; false, with the client
    // library's text in Error, when either fails (the connection is then closed).
    bool connect_(std::string& Error);
    MYSQL* con_ = nullptr;
    std::optional<TTableParameters> params_;  // as read at start; none when the file could not be read
    std::string database_;
    TDCSyntaxMemo* memo_ = nullptr;
    TSchrinkPanel* placing_ = nullptr;   // a new panel that the next click on the window places
    TRxCheckListBox* dragSource_ = nullptr;
    QPoint dragStart_;
    bool dragging_ = false;
    bool shown_ = false;
};

// The field whose drag is in progress; empty otherwise.
extern std::string DraggedFieldName;
extern const char* const QueryBuilderResultFileName; // "vqbresult.txt"
extern const char* const ConnectionParameterFileName; // "paramf.txt"
