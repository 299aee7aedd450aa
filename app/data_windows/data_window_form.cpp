// The form the table and query windows share: layout, components, menus, caption and closing.
#include "app/data_windows/data_windows.h"

#include "app/data_module.h"
#include "app/main_window/main_window.h"
#include "app/main_window/program_icons.h"
#include "app/main_window/project_viewer.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/mdi.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/qt_text.h"

#include <QCloseEvent>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Builds a data window around the dataset its derived class hands in, and settles unsaved edits
// when the window closes. The base constructor wires the dataset, grid, viewers, status bar and
// menus; the table or query constructor then sets options and open and close handlers, puts the
// form into an MDI child, runs FormCreate and shows it. Until sub_ is set, captions and widths are
// read from the form itself. A close goes through closeEvent, which asks about pending edits, runs
// FormClose and can still refuse. The destructor cuts the callbacks and data links before the
// components are destroyed.
const std::vector<std::string> kNavigatorHints = {
    "First Record", "50 Records Back", "Prior Record", "Next Record", "Next 50 Records", "Last Record", "Insert",
    "Delete Record", "Edit Record", "Post", "Cancel", "Refresh", "Locate", "Filter", "Clear Filter",
    "Add Bookmark", "Goto Bookmark", "Remove Bookmark(s)"};

// Runs a handler that Qt invokes; what it raises goes to the application's handler.
template <class F>
void Run(F&& Handler)
{
    // Without an Application the handler runs bare, and what it raises goes on to the caller.
    if (Application)
        Application->Guard(std::forward<F>(Handler));
    else
        Handler();
}

TFont Tahoma(int Size = 8, TColor Color = clWindowText, TFontStyles Style = 0)
{
    TFont f;
    f.Name = "Tahoma";
    f.Size = Size;
    f.Color = Color;
    f.Style = Style;
    return f;
}

}  // namespace

TDataWindow::TDataWindow(TMainfrm* Owner, TZCustomMySqlDataset* DataSet, const char* Name, bool TableWindow)
    : owner_(Owner), dataSet_(DataSet)
{
    // The derived constructor creates the dataset without an owner. Inserting it here lets
    // DestroyComponents free it with the window's other components.
    InsertComponent(dataSet_);
    setObjectName(Name);
    setFont(Tahoma().ToQFont());
    // The data module must exist before any data window is made, since its connection and
    // transaction are taken here and again for CopyQuery.
    dataSet_->SetDatabase(DM1->MySQLDatabase1);
    dataSet_->SetTransaction(DM1->MySqlTransact1);
    DataSource1 = new TDataSource(this);
    DataSource1->SetDataSet(dataSet_);

    CopyQuery = new TZMySqlQuery(this);
    CopyQuery->SetDatabase(DM1->MySQLDatabase1);
    CopyQuery->SetTransaction(DM1->MySqlTransact1);
    CopyQuery->Options = TZDatasetOptions{doHourGlass};
    CopyQuery->RequestLive = true;
    CopyQuery->ExtraOptions = TZMySqlOptions{moStoreResult};

    EkRTF1.OutFile = "outfile.rtf";
    EkRTF1.TrueValue = "True";
    EkRTF1.FalseValue = "False";
    EkRTF1.DisableControls = true;
    ZFindDialog1.IncrSearch = true;
    ZFindDialog1.SelectFields = true;

    // The order matters: buildMenus hangs its menus on RxSpeedButton1 and ExDBGrid1, which
    // buildForm creates. Both run before the derived part of the object exists, so the kind of
    // window comes in as a flag.
    buildForm(TableWindow);
    buildMenus(TableWindow);
    windows_.push_back(this);

    dataSet_->AfterScroll = [this](TDataSet*) { AfterScroll(); };
    // A null Field means that the record as a whole changed, for example by a move; a change to a
    // single field does not touch the counter.
    DataSource1->OnDataChange = [this](TObject*, TField* Field) {
        // the query window's Analyse mode leaves the counter as its open set it
        if (!Field && !Quiet()) ShowRecordCounter();
    };
    // Stage and Proc are passed on as plain numbers, and Progress tests the stage as 0, 1 or 2.
    dataSet_->OnProgress = [this](TObject*, TZProgressStage Stage, TZProgressProc Proc, int Position, int Max) {
        Progress(int(Stage), int(Proc), Position, Max);
    };
}

std::vector<TDataWindow*> TDataWindow::windows_;

TDataWindow::~TDataWindow()
{
    // The window leaves the list first, so a walk over windows_ during the teardown does not meet
    // a half-destroyed window.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), this), windows_.end());
    // The dataset closes as it is destroyed; by then nothing of the form may hear of it.
    for (TZDataset* d : {static_cast<TZDataset*>(dataSet_), static_cast<TZDataset*>(CopyQuery)}) {
        // The open and close handlers of the main dataset call methods of the derived window, and
        // that part is already gone when this destructor runs.
        d->BeforeOpen = d->AfterOpen = d->BeforeClose = d->AfterScroll = nullptr;
        d->OnProgress = nullptr;
    }
    DataSource1->OnDataChange = nullptr;
    // The controls are Qt children and are deleted only after this body ends, later than the
    // components. Unlinked here, they keep no pointer to DataSource1 once DestroyComponents has
    // freed it.
    ExDBGrid1->SetDataSource(nullptr);
    if (DbImage) DbImage->SetDataSource(nullptr);
    DBXNavigator1->SetDataSource(nullptr);
    DestroyComponents();
}

// Puts the navigator strip and grid on the left of a splitter, the BLOB panel on the right and the
// status bar below. DataSource1 must exist already, because the navigator, the grid and DbImage
// are linked to it as they are made.
void TDataWindow::buildForm(bool TableWindow)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(Splitter1);
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(0);
    auto* strip = new QWidget(left);
    strip->setFixedHeight(26);
    auto* stripBox = new QHBoxLayout(strip);
    stripBox->setContentsMargins(0, 1, 0, 1);
    stripBox->setSpacing(2);
    DBXNavigator1 = new TDBXNavigator(strip);
    DBXNavigator1->setObjectName("DBXNavigator1");
    DBXNavigator1->SetDataSource(DataSource1);
    TButtonSet visible = AllNavButtons();
    visible.reset(nbEdit);
    DBXNavigator1->SetVisibleButtons(visible);
    // The jump has to agree with the 50 records named in the hints.
    DBXNavigator1->SetJump(50);
    DBXNavigator1->SetFlat(true);
    DBXNavigator1->Aligned = true;
    // Each visible button gets 26 pixels: the hint list has 18 entries and Edit is hidden, which
    // leaves 17, or 442 pixels. Showing or hiding a button means changing this width too.
    DBXNavigator1->setFixedSize(17 * 26, 24);
    // A copy is taken because the table and query windows share the constant list. The list keeps
    // an entry for the hidden Edit button, so index 4 is still the forward jump.
    std::vector<std::string> hints = kNavigatorHints;
    if (!TableWindow) hints[4] = "50 Records further";
    DBXNavigator1->SetHints(hints);
    DBXNavigator1->OnClick = [this](TDBXNavigator*, TNavigateBtnX Button) { DBXNavigator1Click(Button); };
    sbExit = new TRxSpeedButton(strip);
    sbExit->SetCaption("Exit");
    sbExit->SetFlat(true);
    sbExit->setFixedSize(56, 24);
    sbExit->OnClick = [this] { Run([&] { sbExitClick(); }); };
    stripBox->addWidget(DBXNavigator1);
    stripBox->addWidget(sbExit);
    stripBox->addStretch(1);
    leftBox->addWidget(strip);

    ExDBGrid1 = new TQvExRxDBGrid(left);
    ExDBGrid1->setObjectName("ExDBGrid1");
    ExDBGrid1->SetDataSource(DataSource1);
    ExDBGrid1->Font = Tahoma();
    ExDBGrid1->TitleFont = Tahoma(8, clNavy, fsBold);
    ExDBGrid1->FontChanged();
    ExDBGrid1->SetTitleButtons(true);
    ExDBGrid1->ScrollBars = ssHorizontal;
    ExDBGrid1->SetDefaultRowHeight(17);
    ExDBGrid1->SetRowSizingAllowed(true);
    ExDBGrid1->SetDisplayImages(false);
    ExDBGrid1->SetFullSizeMemo(true);
    ExDBGrid1->SetCellHints(true);
    ExDBGrid1->SetRowColor1(cl3DLight);
    ExDBGrid1->SetRowColor2(clTeal);
    ExDBGrid1->SetTitleCheck(true);
    ExDBGrid1->ExportDelimiter = Comma;
    ExDBGrid1->EnterAsTab = true;
    ExDBGrid1->SetHighlightColor(clNavy);
    ExDBGrid1->SetHighlightFontColor(clWhite);
    ExDBGrid1->SetImageHighlightColor(clWindow);
    ExDBGrid1->SetHotTrackColor(clNavy);
    ExDBGrid1->SetLockedCols(0);
    ExDBGrid1->SetLockedColor(clGray);
    ExDBGrid1->SetScrollHints(true);
    ExDBGrid1->SetExMenuOptions(TExMenuOptions{
        exAutoSize, exAutoWidth, exDisplayBoolean, exDisplayImages, exDisplayMemo, exDisplayDateTime,
        exShowTextEllipsis, exShowTitleEllipsis, exFullSizeMemo, exAllowRowSizing, exCellHints, exMultiLineTitles,
        exUseRowColors, exPrintGrid, exPrintDataSet, exExportGrid, exSelectAll, exUnSelectAll, exSortByForm,
        exMemoInplaceEditors, exCustomize, exSearchMode});
    ExDBGrid1->OnCheckButton = [this](TObject*, int ACol, TField* Field, bool& Enabled) {
        ExDBGrid1CheckButton(ACol, Field, Enabled);
    };
    // The grid passes the marker by reference and takes back what is put there. The font and
    // colour arguments are left alone, so the titles keep the look set above.
    ExDBGrid1->OnGetBtnParams = [this](TObject*, TField* Field, TFont&, TColor&, TSortMarker& Marker, bool) {
        ExDBGrid1GetBtnParams(Field, Marker);
    };
    ExDBGrid1->OnTitleBtnClick = Guarded([this](TObject*, int ACol, TField* Field) {
        ExDBGrid1TitleBtnClick(ACol, Field);
    });
    ExDBGrid1->OnColEnter = Guarded([this](TObject*) { ExDBGrid1ColEnter(); });
    leftBox->addWidget(ExDBGrid1, 1);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName("Panel2");
    auto* panelBox = new QVBoxLayout(Panel2);
    panelBox->setContentsMargins(0, 0, 0, 0);
    panelBox->setSpacing(0);
    RxSpeedButton1 = new TRxSpeedButton(Panel2);
    RxSpeedButton1->SetCaption("BLOB Options");
    RxSpeedButton1->SetFlat(true);
    RxSpeedButton1->setFixedHeight(24);
    panelBox->addWidget(RxSpeedButton1);
    auto* viewers = new QWidget(Panel2);
    auto* grid = new QGridLayout(viewers);
    grid->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(viewers);
    RichEdit1 = new QTextEdit(viewers);
    MemoView = new TLongTextView(viewers);
    MemoView->setObjectName("MemoView");
    // One of DbImage and DBImage is created, depending on the window, and code elsewhere tests
    // DbImage to tell the two apart. Picture points to the same control, so showing and hiding
    // need no such test.
    if (TableWindow) {
        Picture = DbImage = new TZDbImage(viewers);
        DbImage->SetDataSource(DataSource1);
        DbImage->setObjectName("DbImage");
    } else {
        Picture = DBImage = new TPictureView(viewers);
        DBImage->setObjectName("DBImage");
    }
    // The four viewers share one layout cell, so whichever is shown fills the panel. They start
    // hidden, and the column handler brings one up when a BLOB cell is entered.
    for (QWidget* w : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(RichEdit1),
                       static_cast<QWidget*>(MemoView), static_cast<QWidget*>(Picture)}) {
        grid->addWidget(w, 0, 0);
        w->hide();
    }
    // The query window's plain picture shows from the start (empty).
    if (!TableWindow) Picture->show();
    panelBox->addWidget(viewers, 1);
    Splitter1->addWidget(left);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // 808 and 806 are the widths at which the two constructors open their windows, so these
    // numbers must change together. The grid gets what the panel leaves.
    Splitter1->setSizes({TableWindow ? 808 - kBlobPanelWidth : 806 - kBlobPanelWidth, kBlobPanelWidth});
    root->addWidget(Splitter1, 1);

    AdvStatusBar1 = new TdfsStatusBar(this);
    // The flag is used as the row index: false picks the first row, for the query window, and true
    // the second, for the table window.
    const int widths[2][4] = {{150, 150, 150, 200}, {100, 100, 250, 250}};
    for (int i = 0; i < 4; ++i) {
        TdfsStatusPanel& p = AdvStatusBar1->Panels().Add();
        p.SetWidth(widths[TableWindow][i]);
        p.SetAutoFit(false);
    }
    if (TableWindow) AdvStatusBar1->Panels()[0].SetBevel(pbRaised);
    // Reserves room for seven-digit counts from the start, so the panel need not grow during
    // ordinary use. It can come only after the loop above has added the panels.
    FitCounterPanel("1000000 of 1000000");
    TdfsStatusPanel& gauge = AdvStatusBar1->Panels()[3];
    gauge.SetPanelType(sptGauge);
    gauge.SetAlignment(paCenter);
    gauge.SetBevel(pbNone);
    gauge.GaugeAttrs().SetColor(QColor(0x80, 0, 0));
    root->addWidget(AdvStatusBar1);
}

// Fills the BLOB options menu first, then the grid's context menu. From the choice of grid
// onwards, items go to whichever menu that pointer names, so the order of the calls is the order
// on screen.
void TDataWindow::buildMenus(bool TableWindow)
{
    PopupMenu = new TPopupMenu(this);
    // Every item made here runs its handler through Run, so an exception does not escape into Qt's
    // event loop. A key given here is only stored; the loop near the end decides where it works.
    auto item = [this](QMenu* m, const char* caption, auto handler, const char* keys = nullptr) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
        QObject::connect(a, &QAction::triggered, this, [this, handler] { Run([&] { (this->*handler)(); }); });
        return a;
    };
    Open1 = item(PopupMenu, "Open...", &TDataWindow::Open1Click);
    Save1 = item(PopupMenu, "Save...", &TDataWindow::Save1Click);
    Savetodataset1 = item(PopupMenu, "Save to dataset", &TDataWindow::Savetodataset1Click);
    PopupMenu->addSeparator();
    QAction** tagged[] = {&Cut1, &Copy1, &Paste1, &Clear1};
    const char* taggedCaptions[] = {"Cut...", "Copy...", "Paste...", "Clear..."};
    // The numbers are an agreement with MenuClick: 1 to 3 stand for cut, copy and paste, and 4 for
    // clear. The tag is captured by value, as the loop variable is gone by the time an item is
    // clicked.
    for (int tag = 1; tag <= 4; ++tag) {
        QAction* a = PopupMenu->addAction(taggedCaptions[tag - 1]);
        a->setData(tag);
        QObject::connect(a, &QAction::triggered, this, [this, tag] { Run([&] { MenuClick(tag); }); });
        *tagged[tag - 1] = a;
    }
    RxSpeedButton1->SetDropDownMenu(PopupMenu);

    // The table window's grid menu continues the BLOB options menu; the query window has a menu of its own.
    QMenu* grid = PopupMenu;
    if (TableWindow) {
        grid->addSeparator();
    } else {
        // The query window's own members do not exist yet while the base constructor runs, so its
        // menu and actions are parked in queryMenu_ until they can be picked up.
        queryMenu_.menu = grid = new QMenu(this);
        for (const char* c : {"Edit", "Copy", "Cut", "Paste"}) grid->addAction(c);
        grid->addSeparator();
    }
    PersistentBLOBview1 = item(grid, "Persistent BLOB view", &TDataWindow::PersistentBLOBview1Click);
    PersistentBLOBview1->setCheckable(true);
    // The table window gets this item here and the query window further down, after its find and
    // filter items.
    if (TableWindow) Clearsort1 = item(grid, "Clear sort", &TDataWindow::Clearsort1Click);
    grid->addSeparator();
    Copyrow1 = item(grid, "Copy row", &TDataWindow::Copyrow1Click, "Ctrl+D");
    Pasterow1 = item(grid, "Paste row", &TDataWindow::Pasterow1Click, "Ctrl+P");
    Clearrowbuffer1 = item(grid, "Clear row buffer", &TDataWindow::Clearrowbuffer1Click, "Ctrl+E");
    grid->addSeparator();
    if (!TableWindow) {
        // The window is not yet a query window here: it becomes one when the handler runs.
        auto qitem = [&](const char* caption, void (TfrmQuery::*handler)(), const char* keys) {
            QAction* a = grid->addAction(QString::fromUtf8(caption));
            if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
            QObject::connect(a, &QAction::triggered, this,
                             [this, handler] { Run([&] { (static_cast<TfrmQuery*>(this)->*handler)(); }); });
            return a;
        };
        queryMenu_.find = qitem("&Find", &TfrmQuery::Loacte1Click, "Ctrl+F");
        queryMenu_.filter = qitem("Fil&ter", &TfrmQuery::Filter1Click, "Ctrl+T");
        queryMenu_.filterWithValue = qitem("Filter with val.", &TfrmQuery::Filterwithval1Click, nullptr);
        grid->addSeparator();
        Clearsort1 = item(grid, "Clear sort", &TDataWindow::Clearsort1Click);
        grid->addSeparator();
    }
    QMenu* report = grid->addMenu("Report");
    OpenandRunreport1 = item(report, "Open and Run report", &TDataWindow::OpenandRunreport1Click);
    Runsavedreport1 = item(report, "Run saved report", &TDataWindow::Runsavedreport1Click);
    grid->addSeparator();
    Savegridsettings1 = item(grid, "Save grid settings", &TDataWindow::Savegridsettings1Click);
    Loadgridsettings1 = item(grid, TableWindow ? "Load settings" : "Load grid settings",
                             &TDataWindow::Loadgridsettings1Click);
    if (!TableWindow) {
        grid->addSeparator();
        queryMenu_.exit = item(grid, "Exit", &TDataWindow::sbExitClick, "Ctrl+X");
    }
    // The shortcuts work while the window has the focus.
    for (QAction* a : grid->actions()) {
        if (a->shortcut().isEmpty()) continue;
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The context set above counts from the widgets that hold the action, so the form itself
        // must hold it for the key to work in the grid and the viewers. With several data windows
        // open, Ctrl+D then reaches the focused one and is not ambiguous.
        addAction(a);
    }
    ExDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives the point in viewport coordinates, so it is mapped from the
    // viewport; mapped from the grid, the menu would open off the mouse by the frame and any
    // margins.
    QObject::connect(ExDBGrid1, &QWidget::customContextMenuRequested, this,
                     [this, grid](const QPoint& at) { grid->popup(ExDBGrid1->viewport()->mapToGlobal(at)); });
}

// Both titles are set because Caption reads the child window's title once there is a child, and
// the form's own before that.
void TDataWindow::SetCaption(const std::string& Caption)
{
    setWindowTitle(QStr(Caption));
    if (sub_) sub_->setWindowTitle(QStr(Caption));
}

std::string TDataWindow::Caption() const { return StdStr(sub_ ? sub_->windowTitle() : windowTitle()); }

void TDataWindow::FormCreate() { FreeSortEntries(); }

void TDataWindow::sbExitClick()
{
    // Closes the MDI child, not the form. Qt passes the close on to the form, and if closeEvent
    // ignores it the child stays open as well.
    if (sub_) sub_->close();
}

void TDataWindow::closeEvent(QCloseEvent* e)
{
    // A further close event after a successful one is accepted at once, so the question and
    // FormClose do not run twice.
    if (closing_) {
        e->accept();
        return;
    }
    // A close that the dataset refuses (cached edits the server rejects) leaves the window and its data.
    try {
        if (!SettleBeforeClose()) {
            e->ignore();
            return;
        }
        // The flag is set only around FormClose, so that BeforeClose can tell this close from one
        // started elsewhere. closing_ follows only when FormClose has returned without an
        // exception.
        formClosing_ = true;
        FormClose();
        formClosing_ = false;
        closing_ = true;
        e->accept();
    } catch (...) {
        // With this flag cleared and closing_ still false, the next attempt goes through the whole
        // sequence again.
        formClosing_ = false;
        e->ignore();
        if (Application) Application->HandleException(this);
    }
}

// Returns true when the close may go on, which includes a closed dataset and one that is only
// browsing. It returns false when the user picks Cancel or the dialog gives any answer but Yes or
// No.
bool TDataWindow::SettleBeforeClose()
{
    if (!dataSet_->Active() || (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert)) return true;
    // With cached updates the before-close steps apply them, and applying posts the pending edit first:
    // nothing would be dropped, so there is nothing to ask (and No or Cancel would change what the close does).
    if (dataSet_->CachedUpdates) return true;
    // What the grid's cell editor holds goes into the record first, as a post would take it.
    dataSet_->UpdateRecord();
    // Edit mode alone is no reason to ask. The test works only after UpdateRecord, because text
    // still in the cell editor does not count as a modification before that.
    if (!dataSet_->Modified()) return true;
    // The window comes to the front so that the user sees the record the question is about.
    if (sub_) BringToFront(sub_);
    switch (Dialogs().MessageDlg(PostChangesQuestion, mtConfirmation, mbYes | mbNo | mbCancel)) {
    // If Post raises, the exception reaches closeEvent, which refuses the close, and the window
    // stays open.
    case mrYes: dataSet_->Post(); return true;
    case mrNo: dataSet_->Cancel(); return true;
    default: return false;
    }
}

void TDataWindow::BeforeClose(const std::function<void()>& Steps)
{
    // Under closeEvent an exception is let through to its catch block, which keeps the window
    // open.
    if (formClosing_) return Steps();
    // Closed from elsewhere (the connection ends, the program ends): a failure is reported and the
    // close goes on, for nothing may stop a connection or the program from ending.
    try {
        Steps();
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

void TDataWindow::SetWindowWidth(int Width)
{
    // Before the child window exists there is nothing to resize. A wider window can run past the
    // edge of the MDI area, so its position is corrected after the resize.
    if (!sub_) return;
    sub_->resize(Width, sub_->height());
    KeepInsideArea(sub_);
}

int TDataWindow::WindowWidth() const { return sub_ ? sub_->width() : width(); }

// Compares the whole caption, with case, and returns the first match. A null list or no match
// gives nullptr.
QListWidgetItem* TDataWindow::FindItem(QListWidget* List, const std::string& Caption)
{
    if (!List) return nullptr;
    for (int i = 0; i < List->count(); ++i)
        if (StdStr(List->item(i)->text()) == Caption) return List->item(i);
    return nullptr;
}

// In a Qt list the current item need not be selected. The current one is preferred if it is;
// otherwise the first selected item is taken, and nullptr is returned when nothing is selected.
QListWidgetItem* TDataWindow::SelectedItem(QListWidget* List)
{
    if (!List || List->count() == 0) return nullptr;
    QListWidgetItem* item = List->currentItem();
    if (item && item->isSelected()) return item;
    const auto selected = List->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

std::string TDataWindow::ProgramFolder() { return ::ProgramFolder(); }

void TDataWindow::CloseDataSet()
{
    // The dataset is closed before the filter is dropped, so the open rows are not filtered anew
    // on the way out. The next open then starts without a filter.
    dataSet_->Close();
    dataSet_->SetFiltered(false);
    dataSet_->SetFilter("");
}

// The child windows are made here so that both twins are placed the same way.
namespace {
QMdiSubWindow* AddChild(TMainfrm* Owner, QWidget* Form, int Width, int Height, int Image)
{
    // The child window takes the form over as its inner widget, so deleting the child deletes the
    // form too.
    QMdiSubWindow* sub = Owner->MdiArea->addSubWindow(Form);
    // A completed close destroys the window, so a pointer to it must not be used after that.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(ImageListPicture(Image));
    sub->resize(Width, Height);
    return sub;
}
}  // namespace

// These are static: all table windows share one flag and all query windows another, and both start
// as off.
bool TfrmTable::BlobViewActive = false;
bool TfrmQuery::BlobViewActive = false;

// The base class has built the whole form by the time this body runs. The cast back to
// TZMySqlTable holds because this constructor passed in that very type.
TfrmTable::TfrmTable(TMainfrm* Owner)
    : TDataWindow(Owner, new TZMySqlTable, "frmTable", true), MySqlTable1(static_cast<TZMySqlTable*>(dataSet_))
{
    MySqlTable1->SetName("MySqlTable1");
    MySqlTable1->Options = TZDatasetOptions{doHourGlass, doQueryAllRecords, doCalcDefault};
    MySqlTable1->ExtraOptions = TZMySqlOptions{moStoreResult};
    MySqlTable1->SetReadOnly(false);
    MySqlTable1->SetShowRecordTypes(TRecordTypes{rtModified, rtInserted, rtUnmodified});
    MySqlTable1->BeforeOpen = [this](TDataSet*) { MySqlTable1BeforeOpen(); };
    MySqlTable1->AfterOpen = [this](TDataSet*) { MySqlTable1AfterOpen(); };
    // The steps go through the base class's BeforeClose, which decides whether a failure stops the
    // close or is only reported.
    MySqlTable1->BeforeClose = [this](TDataSet*) { BeforeClose([this] { MySqlTable1BeforeClose(); }); };

    PomQuery = new TZMySqlQuery(this);
    PomQuery->SetDatabase(DM1->MySQLDatabase1);
    PomQuery->SetTransaction(DM1->MySqlTransact1);
    PomQuery->Options = TZDatasetOptions{};
    // This handler captures no window pointer, unlike the ones above, so the base destructor does
    // not have to clear it.
    PomQuery->BeforeOpen = [](TDataSet* d) { DM1->MySQLQuery1BeforeOpen(d); };

    sub_ = AddChild(Owner, this, 808, 363, 2);
    sub_->setWindowTitle("frmTable");
    const QRect area = Owner->MdiArea->viewport()->rect();
    // Centres the window: an area 1208 wide gives (1208 - 808) / 2 = 200 from the left. In an area
    // smaller than the window the result would be negative, so it is held at 0 and the title bar
    // stays in reach.
    sub_->move(std::max(0, (area.width() - 808) / 2), std::max(0, (area.height() - 363) / 2));
    FormCreate();
    sub_->show();
    KeepInsideArea(sub_);
}

TfrmTable::~TfrmTable() = default;

// The menu and action members can be taken from queryMenu_ here because the base constructor,
// which runs first, has filled it in buildMenus.
TfrmQuery::TfrmQuery(TMainfrm* Owner)
    : TDataWindow(Owner, new TZMySqlQuery, "frmQuery", false), MySqlQuery1(static_cast<TZMySqlQuery*>(dataSet_)),
      ppmQuery(queryMenu_.menu), Loacte1(queryMenu_.find), Filter1(queryMenu_.filter),
      Filterwithval1(queryMenu_.filterWithValue), Exit1(queryMenu_.exit)
{
    MySqlQuery1->SetName("MySqlQuery1");
    MySqlQuery1->Options = TZDatasetOptions{doHourGlass, doCalcDefault};
    MySqlQuery1->SetFilterOptions(TFilterOptions{foCaseInsensitive});
    // Asks for a result set that can be edited, which Savetodataset1Click relies on when it puts
    // the query into edit mode.
    MySqlQuery1->RequestLive = true;
    MySqlQuery1->ExtraOptions = TZMySqlOptions{moStoreResult};
    MySqlQuery1->BeforeOpen = [this](TDataSet*) { MySqlQuery1BeforeOpen(); };
    MySqlQuery1->AfterOpen = [this](TDataSet*) { MySqlQuery1AfterOpen(); };
    MySqlQuery1->BeforeClose = [this](TDataSet*) { BeforeClose([this] { MySqlQuery1BeforeClose(); }); };

    // Unlike the table window, this one is not centred. The MDI area chooses its place, and
    // KeepInsideArea corrects it once the window is shown.
    sub_ = AddChild(Owner, this, 806, 374, 4);
    sub_->setWindowTitle("frmQuery");
    FormCreate();
    sub_->show();
    KeepInsideArea(sub_);
}

TfrmQuery::~TfrmQuery() = default;
