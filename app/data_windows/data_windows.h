#pragma once
// The table window (TfrmTable) and the query window (TfrmQuery): the multiple-document children in which a
// table's rows or a query's result are browsed and edited. The main window's commands create them, set the
// dataset's table name or SQL text and open it; everything after that belongs to the windows themselves.
//
// The two are twins: TDataWindow holds their common form (status bar with record counter and gauge,
// navigator, grid, BLOB side panel, menus, row copy buffer, sort entries, grid settings) and the handlers
// that do the same in both; each twin adds its dataset and the handlers that differ. Sources:
// data_window_form.cpp (form and menus), data_window_sort.cpp (sort entries and title buttons),
// data_window_blob.cpp (side panel, picture commands, gauge), data_window_rows.cpp (row buffer, find and
// filter, reports, grid settings), data_window_table.cpp and data_window_query.cpp (the twins).
#include "app/data_windows/data_window_parts.h"
#include "controls/status/typed_status_bar.h"
#include "data/components/mysql_dataset.h"
#include "grids/db_navigator.h"
#include "grids/dialogs/filter_dialog.h"
#include "grids/dialogs/find_dialog.h"
#include "grids/pictures/z_db_image.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/rtf_report.h"

#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class TMainfrm;
class QMdiSubWindow;
class QMenu;
class QAction;
class QPlainTextEdit;
class QTextEdit;
class TPopupMenu;
class TLongTextView;
class TRxSpeedButton;
class QSplitter;
class QListWidget;
class QListWidgetItem;

// One sort entry: a field name and a direction ("0" ascending, "1" descending); an empty name is free.
struct TSortEntry {
    std::string Field;
    std::string Direction;
};
constexpr int kSortEntryCount = 50;
// Width of the BLOB side panel and the window widths with and without it.
constexpr int kBlobPanelWidth = 260;
constexpr int kWidthWithBlob = 806;
constexpr int kWidthWithoutBlob = 540;
// The question before a changed row that is not posted would go.
inline const char* const PostChangesQuestion = "Post changes?";

// A form of its own, also inside the main window's workspace: it owns its components (the dataset among
// them), so that the settings kept for them are named after its class.
class TDataWindow : public QWidget, public TComponent {
public:
    ~TDataWindow() override;

    // The child window that holds this form.
    QMdiSubWindow* SubWindow() const { return sub_; }
    void SetCaption(const std::string& Caption);
    std::string Caption() const;
    // The window's dataset (MySqlTable1 or MySqlQuery1).
    TZCustomMySqlDataset* DataSet() const { return dataSet_; }

    // Components.
    TdfsStatusBar* AdvStatusBar1;
    TDBXNavigator* DBXNavigator1;
    TRxSpeedButton* sbExit;
    TQvExRxDBGrid* ExDBGrid1;
    QSplitter* Splitter1;
    QWidget* Panel2;
    TRxSpeedButton* RxSpeedButton1;  // "BLOB Options", dropping down PopupMenu
    QPlainTextEdit* Memo1;
    QTextEdit* RichEdit1;
    // A memo too long for Memo1 and RichEdit1 to lay out at once: shown whole and read-only.
    TLongTextView* MemoView;
    QWidget* Picture;              // the side panel's picture: DbImage or DBImage
    TZDbImage* DbImage = nullptr;  // the table window's data-aware picture
    TPictureView* DBImage = nullptr;  // the query window's plain picture
    TDataSource* DataSource1;
    TZMySqlQuery* CopyQuery;       // the row copy buffer
    TEkRTF EkRTF1;
    TZFindDialog ZFindDialog1;  // incremental search and field selection on
    TZFilterDialog ZFilterDialog1;
    TPopupMenu* PopupMenu;            // BLOB options; the table window's grid menu too
    QAction* Open1;
    QAction* Save1;
    QAction* Savetodataset1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Clear1;
    QAction* PersistentBLOBview1;
    QAction* Clearsort1;
    QAction* Copyrow1;             // "Copy row" (the query window's Duplicaterow1)
    QAction* Pasterow1;
    QAction* Clearrowbuffer1;
    QAction* OpenandRunreport1;
    QAction* Runsavedreport1;
    QAction* Savegridsettings1;
    QAction* Loadgridsettings1;

    // This window's sort entries: the lowest-numbered entry in use decides the order of the rows, the
    // others carry their title markers.
    std::array<TSortEntry, kSortEntryCount> SortEntries;
    void FreeSortEntries();
    // ClearSort, then each entry in use from the 50th to the 1st.
    void ReSort();
    // The data windows alive now, oldest first.
    static const std::vector<TDataWindow*>& OpenWindows() { return windows_; }
    // Before the window closes: a record the user changed and has not posted is never dropped without a
    // word. "Post changes?" Yes posts it (a failure raises and keeps it), No cancels it, Cancel keeps the
    // window open (false). With cached updates the close posts and applies it, so nothing is asked.
    bool SettleBeforeClose();
    // Whether the data has a BLOB field (set after open).
    bool HasBlobField() const { return hasBlob_; }
    // The side panel's width (0: hidden).
    int BlobPanelWidth() const { return blobPanelWidth_; }
    void SetBlobPanelWidth(int Width);

    // Handlers the twins share.
    void FormCreate();
    void ExDBGrid1CheckButton(int ACol, TField* Field, bool& Enabled);
    void ExDBGrid1GetBtnParams(TField* Field, TSortMarker& SortMarker);
    void ExDBGrid1TitleBtnClick(int ACol, TField* Field);
    virtual void ExDBGrid1ColEnter() = 0;
    void AfterScroll();
    void DBXNavigator1Click(int Button);
    void MenuClick(int Tag);
    void Open1Click();
    void Save1Click();
    virtual void Savetodataset1Click();
    void PersistentBLOBview1Click();
    virtual void Clearsort1Click() = 0;
    virtual void Copyrow1Click() = 0;
    void Pasterow1Click();
    void Clearrowbuffer1Click();
    void OpenandRunreport1Click();
    virtual void Runsavedreport1Click() = 0;
    void Savegridsettings1Click();
    void Loadgridsettings1Click();
    void Progress(int Stage, int Proc, int Position, int Max);
    // The gauge at rest (percent, at 0): after an open, also one that failed.
    void EndProgress();
    void sbExitClick();

    // The registry path of the grid's settings (below "\Software\Norvane\"); empty when the window has
    // none now (closed dataset, no selected item).
    std::string GridSettingsPath(bool Loading);
    // Status panel 1 (the record counter) and the gauge panel.
    TdfsStatusPanel& CounterPanel() { return AdvStatusBar1->Panels()[1]; }
    // The record counter: the current record's number, " of " and the number of records ("0 of 0" when
    // there is none). It follows every change of the data (scrolling, inserting, posting, deleting,
    // filtering), whether the BLOB panel is on or not, and its panel widens when the text needs it.
    void ShowRecordCounter();
    TdfsStatusPanel& GaugePanel() { return AdvStatusBar1->Panels()[3]; }

protected:
    TDataWindow(TMainfrm* Owner, TZCustomMySqlDataset* DataSet, const char* Name, bool TableWindow);
    void closeEvent(QCloseEvent* e) override;

    // The query window's own menu and items, made with the others while the window is still being built;
    // the query window takes them over once it exists.
    struct QueryMenuItems {
        QMenu* menu = nullptr;
        QAction* find = nullptr;
        QAction* filter = nullptr;
        QAction* filterWithValue = nullptr;
        QAction* exit = nullptr;
    } queryMenu_;

    // The class's BlobViewActive flag.
    virtual bool& BlobView() = 0;
    // Scrolling is quiet (no counter, no panel refresh, no gauge) in the query window's Analyse mode.
    virtual bool Quiet() const { return false; }
    // The name that keys the grid settings and reports (table name or the selected query's caption);
    // empty when there is none.
    virtual std::string SettingsName(bool Loading) = 0;
    // What both twins do in their before-open and after-open steps.
    void BeforeOpenSteps();
    // Runs every step, also after one failed, then raises the first failure.
    static void RunAfterOpenSteps(std::initializer_list<std::function<void()>> Steps);
    // ReSort, unless the dataset holds part of its result (a sort needs all of it): false then.
    bool SortAfterOpen();
    bool CheckBlobFields();
    void HideBlobPanel();
    // Shows Text in MemoView, alone in the panel, when it is too long for the text editors; false (and
    // nothing shown) otherwise.
    bool ShowLongMemo(std::string& Text);
    void AfterOpenTail();
    // Fills CopyQuery with the current record from Sql (which gives no rows); silent on failure.
    void FillRowBuffer(const TStrings& Sql);
    // Runs a report template on the window's dataset.
    void RunReport(const std::string& Template);
    // Steps of closing shared by the twins; returns false when the dataset refused to close.
    void BeforeCloseSteps();
    // Runs the before-close steps: a failure stops the close only when the user closes the window.
    void BeforeClose(const std::function<void()>& Steps);
    void CloseDataSet();
    virtual void FormClose() = 0;
    void SetWindowWidth(int Width);
    int WindowWidth() const;
    // Widens the counter panel to hold Text.
    void FitCounterPanel(const std::string& Text);
    // The item of a project viewer list whose caption is Caption (exact case).
    static QListWidgetItem* FindItem(QListWidget* List, const std::string& Caption);
    static QListWidgetItem* SelectedItem(QListWidget* List);
    // The text of a project viewer field or item taken for the settings key.
    static std::string ProgramFolder();

    TMainfrm* owner_;
    QMdiSubWindow* sub_ = nullptr;
    TZCustomMySqlDataset* dataSet_;  // owned by the form
    bool hasBlob_ = false;
    bool closing_ = false;
    bool formClosing_ = false;
    int blobPanelWidth_ = kBlobPanelWidth;
    // The picture open dialog's filter while "Open and Run report" uses it (empty: pictures).
    std::string openFilter_;

private:
    static std::vector<TDataWindow*> windows_;
    void buildForm(bool TableWindow);
    void buildMenus(bool TableWindow);
};

class TfrmTable : public TDataWindow {
public:
    // Created as a child window of Owner's workspace, centred on the main window, 808 by 363.
    explicit TfrmTable(TMainfrm* Owner);
    ~TfrmTable() override;

    TZMySqlTable* MySqlTable1;
    TZMySqlQuery* PomQuery;  // the table's key listing

    // One flag for all table windows: scrolling refreshes the side panel and the record counter.
    static bool BlobViewActive;

    void MySqlTable1BeforeOpen();
    void MySqlTable1AfterOpen();
    void MySqlTable1BeforeClose();
    void ExDBGrid1ColEnter() override;
    void Clearsort1Click() override;
    void Copyrow1Click() override;
    void Runsavedreport1Click() override;
    void FormClose() override;
    // Sort entries 1, 2, ... from the table's primary key columns, in key order.
    void SortEntriesFromPrimaryKey();
    // The pick lists of the ENUM columns, from the table's column listing.
    void FillEnumPickLists();

protected:
    bool& BlobView() override { return BlobViewActive; }
    std::string SettingsName(bool Loading) override;
};

class TfrmQuery : public TDataWindow {
public:
    // Created as a child window of Owner's workspace at the default position, 806 by 374.
    explicit TfrmQuery(TMainfrm* Owner);
    ~TfrmQuery() override;

    TZMySqlQuery* MySqlQuery1;
    QMenu* ppmQuery;  // the grid's menu
    QAction* Loacte1;
    QAction* Filter1;
    QAction* Filterwithval1;
    QAction* Exit1;

    // One flag for all query windows: the BLOB side panel follows the selected column after each open.
    static bool BlobViewActive;

    void MySqlQuery1BeforeOpen();
    void MySqlQuery1AfterOpen();
    void MySqlQuery1BeforeClose();
    void ExDBGrid1ColEnter() override;
    void Savetodataset1Click() override;
    void Clearsort1Click() override;
    void Copyrow1Click() override;
    void Duplicaterow1Click() { Copyrow1Click(); }
    void Runsavedreport1Click() override;
    void Loacte1Click();
    void Filter1Click();
    void Filterwithval1Click();
    void FormClose() override;

protected:
    bool& BlobView() override { return BlobViewActive; }
    bool Quiet() const override;
    std::string SettingsName(bool Loading) override;
};

// The sort entries a query's ORDER BY clause gives: the clause of the last SQL line holding "ORDER BY"
// (its items in order, each a field of FieldNames named as a whole, with its direction). Empty when no line
// holds one or when a later line adds a LIMIT clause after it.
std::vector<TSortEntry> OrderBySortEntries(const TStrings& Sql, const std::vector<std::string>& FieldNames);
// The SQL text of a query with its LIMIT clause (and a final ";") taken off and "LIMIT 0" as its last line:
// the same columns, no rows.
std::vector<std::string> NoRowsSql(const TStrings& Sql);
// A filter condition comparing FieldName with the field's present value: quoted unless the field is a
// number.
std::string FilterCondition(TField* Field);
// The values of an ENUM(...) or SET(...) column type text, in order; empty for any other type.
std::vector<std::string> EnumValues(const std::string& TypeText);
