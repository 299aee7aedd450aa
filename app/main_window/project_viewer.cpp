/*
 * Builds and drives the tabbed window in which servers, databases, tables, saved queries and
 * scripts are picked. Clicks, double clicks and menu entries mostly end in a named action of the
 * main window. The host and user fields and the selected database decide what may be shown:
 * PageControl1Change checks them when the user changes tabs and refills the saved-file lists by a
 * folder scan through the shared FS1. Code that switches pages itself uses SetActivePage, which
 * keeps that handler quiet. The constructor sets frmProjectViewer and builds the controls before
 * FormCreate starts any action, and closing the window only minimises it.
 */
#include "app/main_window/project_viewer.h"

#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "app/main_window/main_window.h"
#include "app/main_window/program_icons.h"
#include "app/saved_files.h"
#include "app/server_texts.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/qt_text.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor; code that can run without the window has
// to test it for null.
TfrmProjectViewer* frmProjectViewer = nullptr;

namespace {
// Each list item carries two values of its own beside its text: its picture number and, for hosts,
// whether the caption is a friendly name. The roles must stay different, or one value would
// overwrite the other.
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int FriendlyCaptionRole = Qt::UserRole + 2;

QIcon picture(int image) { return ImageListPicture(image); }

// Editing in place is switched off, so a double click on an entry is free to start an action and
// cannot rename it.
QListWidget* makeList(QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setViewMode(QListView::ListMode);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setFrameShape(QFrame::NoFrame);
    return l;
}

// Adds a menu entry that runs a main window action. The action is looked up by name at the click,
// not here, so the menus can be built without a main window. Only the pointer to the name is kept,
// so it must outlive the menu, as a string literal does.
QAction* runs(QMenu* menu, const char* caption, const char* action)
{
    QAction* item = menu->addAction(caption);
    QObject::connect(item, &QAction::triggered, menu, Guarded([action](bool) {
                         if (Mainfrm) Mainfrm->Action(action)->Execute();
                     }));
    return item;
}
} // namespace

TfrmProjectViewer::TfrmProjectViewer()
{
    // Published first, because FormCreate at the end of this constructor runs main window actions,
    // and main window code reaches this window through the pointer.
    frmProjectViewer = this;
    setObjectName("frmProjectViewer");
    setWindowTitle("Project viewer");
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setDocumentMode(true);
    PageControl1->setUsesScrollButtons(true);
    // The order of these calls fixes the tab indexes, and SetActivePage hands the TS constants
    // straight to the tab widget, so a page added or moved here needs those constants changed too.
    // The picture number is independent of the index: Queries is tab 3 with picture 4.
    auto page = [&](const char* caption, int image) {
        auto* w = new QWidget;
        PageControl1->addTab(w, picture(image), caption);
        return w;
    };
    // Servers: the saved servers and, on the right, the server fields.
    QWidget* servers = page("Servers", 0);
    LVHosts = makeList(servers, "LVHosts");
    Framehost1 = new TFramehost(servers);
    Framehost1->setObjectName("Framehost1");
    Framehost1->lConfirm->hide();
    Framehost1->MaskEdit1->hide();
    Framehost1->CBSjetise->hide();
    Framehost1->BitBtn2->hide();
    auto* sl = new QHBoxLayout(servers);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(LVHosts, 1);
    sl->addWidget(Framehost1);

    auto fill = [](QWidget* p, QWidget* w) {
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(w);
    };
    QWidget* dbs = page("   DB's    ", 1);
    LVDB = makeList(dbs, "LVDB");
    fill(dbs, LVDB);
    QWidget* tables = page(" Tables ", 2);
    LVTables = makeList(tables, "LVTables");
    fill(tables, LVTables);

    QWidget* queries = page("Queries", 4);
    LVQueries = makeList(queries, "LVQueries");
    seLimit = new QSpinBox(queries);
    // The range comes before the value because a spin box clamps its value to the range in force,
    // at first 0 to 99.
    seLimit->setRange(0, 1000000);
    seLimit->setSingleStep(50);
    seLimit->setValue(50);
    seLimit->setEnabled(false);
    sbPrev = new QPushButton("Prev", queries);
    sbNext = new QPushButton("Next", queries);
    sbPrev->setEnabled(false);
    sbNext->setEnabled(false);
    sbNewquery = new QPushButton("New query", queries);
    sbVQB = new QPushButton("Q builder", queries);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Limit query by:", queries));
    for (QWidget* w : std::initializer_list<QWidget*>{seLimit, sbPrev, sbNext, sbNewquery, sbVQB}) top->addWidget(w);
    top->addStretch();
    auto* ql = new QVBoxLayout(queries);
    ql->setContentsMargins(0, 0, 0, 0);
    ql->addLayout(top);
    ql->addStretch();
    LVQueries->setFixedHeight(190);
    ql->addWidget(LVQueries);

    QWidget* scripts = page("Scripts", 3);
    LVScripts = makeList(scripts, "LVScripts");
    fill(scripts, LVScripts);
    QWidget* reports = page("Reports", 5);
    LVReports = makeList(reports, "LVReports");
    fill(reports, LVReports);

    QWidget* other = page("Other", 7);
    cbStoreResult = new QCheckBox("Store results locally", other);
    cbStoreResult->setChecked(true);
    cbCachedUpdates = new QCheckBox("Cached updates", other);
    cbAutoEmail = new QCheckBox("Use automatic e-mail", other);
    sbEmailset = new QPushButton("E-mail settings", other);
    sbAUXconnection = new QPushButton("Open AUX connection", other);
    sbCloseAUXconnection = new QPushButton("Close AUX connection", other);
    sbAUXconnection->setCheckable(true);
    sbCloseAUXconnection->setCheckable(true);
    sbAUXconnection->setEnabled(false);
    sbCloseAUXconnection->setEnabled(false);
    auto* ol = new QVBoxLayout(other);
    for (QWidget* w : std::initializer_list<QWidget*>{cbStoreResult, cbCachedUpdates, cbAutoEmail, sbEmailset,
                                                      sbAUXconnection, sbCloseAUXconnection})
        ol->addWidget(w, 0, Qt::AlignLeft);
    ol->addStretch();

    QWidget* users = page("Users", 8);
    LVCurrentUsers = makeList(users, "LVCurrentUsers");
    sbViewUsers = new QPushButton("Show users", users);
    sbViewUsers->setEnabled(false);
    auto* ul = new QVBoxLayout(users);
    ul->setContentsMargins(0, 0, 0, 0);
    ul->addWidget(sbViewUsers, 0, Qt::AlignLeft);
    ul->addWidget(LVCurrentUsers);

    FriendlyStatusBar1 = new TFriendlyStatusBar(this);
    FriendlyStatusBar1->AddPanel(167);
    FriendlyStatusBar1->AddPanel(100);
    FriendlyStatusBar1->AddPanel(100);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(PageControl1, 1);
    main->addWidget(FriendlyStatusBar1);

    PPMLVDB = new QMenu(this);
    runs(PPMLVDB, "Drop DB", "ActionDropDB");
    PPMLVDB->addSeparator();
    runs(PPMLVDB, "Dump structure", "ActionDumpDBStruct");
    runs(PPMLVDB, "Dump data", "ActionDumpDBData");
    PPMLVDB->addSeparator();
    PPMLVDB->addAction("Transfer DB...")->setEnabled(false);
    PPMLVTables = new QMenu(this);
    runs(PPMLVTables, "View table data", "ActionShowdata");
    runs(PPMLVTables, "View table structure", "ActionViewTableStructure");
    Analyise1 = PPMLVTables->addAction("Analyize");
    connect(Analyise1, &QAction::triggered, this, Guarded([this](bool) { Analyise1Click(); }));
    PPMLVTables->addSeparator();
    PPMLVTables->addAction("Alter table")->setEnabled(false);
    runs(PPMLVTables, "Empty table", "ActionEmptyTable");
    runs(PPMLVTables, "Drop table", "ActionDropTable");
    PPMLVTables->addSeparator();
    PPMLVTables->addAction("Transfer table")->setEnabled(false);
    PPMQuery = new QMenu(this);
    runs(PPMQuery, "Run", "ActionQueryRun");
    PPMQuery->addAction("Close")->setEnabled(false);
    runs(PPMQuery, "Show", "ActionShowQuery");
    runs(PPMQuery, "New", "ActionQueryNew");
    PPMQuery->addSeparator();
    Explain1 = PPMQuery->addAction("Explain");
    connect(Explain1, &QAction::triggered, this, Guarded([this](bool) { Explain1Click(); }));
    PPMQuery->addSeparator();
    QAction* watch = PPMQuery->addAction("Watch");
    watch->setCheckable(true);
    // The entry presses the main window's own button, so both ways in run the same code.
    connect(watch, &QAction::triggered, this, Guarded([](bool) {
                if (Mainfrm) Mainfrm->tbWatch->click();
            }));
    PPMLVReports = new QMenu(this);
    PPMLVReports->addAction("Open Report");
    PPMLVReports->addAction("Design Report");
    PPMLVReports->addSeparator();
    PPMLVReports->addAction("New Report");
    // For a list widget the requested point is in viewport coordinates, so the viewport has to
    // translate it to the screen; the list itself would be off by its frame.
    auto popup = [this](QListWidget* list, QMenu* menu) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                Guarded([list, menu](const QPoint& p) { menu->popup(list->viewport()->mapToGlobal(p)); }));
    };
    popup(LVDB, PPMLVDB);
    popup(LVTables, PPMLVTables);
    popup(LVQueries, PPMQuery);
    popup(LVReports, PPMLVReports);

    // Connected only after all the pages exist: adding the first tab already changes the current
    // index, and the handler would then run on a half-built window. settingPage_ filters out the
    // changes made by SetActivePage.
    connect(PageControl1, &QTabWidget::currentChanged, this, Guarded([this](int) {
                if (!settingPage_) PageControl1Change();
            }));
    connect(Framehost1->BitBtn1, &QPushButton::clicked, this, Guarded([this](bool) { Framehost1BitBtn1Click(); }));
    connect(Framehost1->ePassword, &QLineEdit::returnPressed, this, Guarded([this] { Framehost1ePasswordKeyPress(); }));
    // Double clicks reach the handlers also on an empty list, which answers with a hint.
    for (QListWidget* l : {LVHosts, LVDB, LVTables, LVQueries}) l->viewport()->installEventFilter(this);
    connect(sbNewquery, &QPushButton::clicked, this, Guarded([this](bool) { sbNewqueryClick(); }));
    connect(cbAutoEmail, &QCheckBox::clicked, this, Guarded([this](bool) { cbAutoEmailClick(); }));
    connect(sbEmailset, &QPushButton::clicked, this, Guarded([this](bool) { sbEmailsetClick(); }));
    connect(sbVQB, &QPushButton::clicked, this, Guarded([this](bool) { sbVQBClick(); }));

    // Settings that hold for every scan; ScanProjectFiles replaces the mask and sets the folder
    // each time. Subfolders are not searched, and sorting by name gives the lists their order.
    FS1.FileMask = "*";
    FS1.Attributes = faArchive;
    FS1.UpdateList = true;
    FS1.ScanOptions = soSpecifiedDir;
    FS1.ProcessMsg = true;
    FS1.Recursive = false;
    FS1.SetSorted(soByName);

    // The window lives in the main window's document area; it only minimises.
    if (Mainfrm) {
        QMdiSubWindow* sub = Mainfrm->MdiArea->addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint |
                                                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
        sub->setWindowIcon(picture(0));
        sub->show();
    }
    // Comes last, since FormCreate uses the check box, the lists and the frame around the window
    // made above.
    Application->Guard([this] { FormCreate(); }, this);
}

TfrmProjectViewer::~TfrmProjectViewer()
{
    // FormDestroy reads cbAutoEmail, which still exists here: Qt deletes the child widgets later,
    // in the base class destructor. With the Application object already gone it is called
    // directly, so the setting is still written.
    Application ? Application->Guard([this] { FormDestroy(); }, this) : FormDestroy();
    // Cleared only if it still points to this window, so that a second instance does not lose its
    // pointer when the first one goes.
    if (frmProjectViewer == this) frmProjectViewer = nullptr;
}

void TfrmProjectViewer::FormCreate()
{
    // Inside the document area the surrounding subwindow has to be moved and sized; without one,
    // the widget itself is the window.
    QWidget* frame = MdiChildOf(this) ? static_cast<QWidget*>(MdiChildOf(this)) : this;
    frame->setGeometry(1, 1, 420, 350);
    if (Mainfrm) Mainfrm->Action("ActionGethosts")->Execute();
    TRegistry reg;
    reg.OpenKey(ProductSettingsKey, true);
    // Only a stored integer 1 switches automatic e-mail on. Another number or another data type is
    // replaced by 0, and a missing value leaves the box unchecked with nothing written.
    if (reg.ValueExists("Automail")) {
        if (reg.GetDataType("Automail") == rdInteger && reg.ReadInteger("Automail") == 1) {
            cbAutoEmail->setChecked(true);
            // setChecked does not emit clicked, the signal the handler is connected to, so the
            // handler is called by hand.
            cbAutoEmailClick();
        } else {
            reg.WriteInteger("Automail", 0);
        }
    }
}

// Writes the state of the box as 1 or 0, the integer form that FormCreate accepts at the next
// start.
void TfrmProjectViewer::FormDestroy()
{
    TRegistry reg;
    reg.OpenKey(ProductSettingsKey, true);
    reg.WriteInteger("Automail", cbAutoEmail->isChecked() ? 1 : 0);
}

// Mouse events of a list arrive at its viewport, so the filter sits there and compares against it.
// A double click anywhere in the viewport, blank space included, runs the list's handler and is
// then consumed, so the list does not process it. All other events take the normal way.
bool TfrmProjectViewer::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        auto run = [&](void (TfrmProjectViewer::*handler)()) {
            Application->Guard([&] { (this->*handler)(); }, this);
            return true;
        };
        if (o == LVHosts->viewport()) return run(&TfrmProjectViewer::LVHostsDblClick);
        if (o == LVDB->viewport()) return run(&TfrmProjectViewer::LVDBDblClick);
        if (o == LVTables->viewport()) return run(&TfrmProjectViewer::LVTablesDblClick);
        if (o == LVQueries->viewport()) return run(&TfrmProjectViewer::LVQueriesDblClick);
    }
    return QWidget::eventFilter(o, e);
}

void TfrmProjectViewer::closeEvent(QCloseEvent* e)
{
    // The event is refused, so closing never destroys the window and frmProjectViewer stays valid
    // for the code that uses it.
    e->ignore();
    if (QMdiSubWindow* sub = MdiChildOf(this)) sub->showMinimized();
}

// Switches the page without running PageControl1Change, which itself calls this and would
// otherwise be entered again. Qt emits currentChanged inside setCurrentIndex, so the flag needs to
// stand only around that call. A caller that wants the page's lists refilled must call
// PageControl1Change afterwards, as Analyise1Click does.
void TfrmProjectViewer::SetActivePage(int Index)
{
    settingPage_ = true;
    PageControl1->setCurrentIndex(Index);
    settingPage_ = false;
}

// Appends an entry to the given list, which then owns it. Only entries of LVHosts get a check box,
// and it starts unchecked.
QListWidgetItem* TfrmProjectViewer::AddItem(QListWidget* List, const std::string& Caption, int Image)
{
    auto* item = new QListWidgetItem(QStr(Caption), List);
    if (List == LVHosts) item->setFlags(item->flags() | Qt::ItemIsUserCheckable), item->setCheckState(Qt::Unchecked);
    SetItemImage(item, Image);
    return item;
}

// Records what kind of caption the entry shows, since the text alone does not tell a friendly name
// from a host name.
QListWidgetItem* TfrmProjectViewer::AddHostItem(const std::string& Caption, bool ByFriendlyName)
{
    QListWidgetItem* item = AddItem(LVHosts, Caption, 0);
    item->setData(FriendlyCaptionRole, ByFriendlyName);
    return item;
}

bool TfrmProjectViewer::ShowsFriendlyName(const QListWidgetItem* Item)
{
    // An entry that was added without the mark answers false.
    return Item->data(FriendlyCaptionRole).toBool();
}

// The number is stored beside the icon because a QIcon cannot be turned back into a number.
// Changing the icon directly would leave ItemImage with the old answer.
void TfrmProjectViewer::SetItemImage(QListWidgetItem* Item, int Image)
{
    Item->setData(ImageRole, Image);
    Item->setIcon(picture(Image));
}

// An entry without a stored number gives 0, the same as the server picture.
int TfrmProjectViewer::ItemImage(const QListWidgetItem* Item) { return Item->data(ImageRole).toInt(); }

// Decides whether the tab just chosen may be shown, then loads its contents. Without a host or
// user it goes back to Servers. With both but no selected database it goes to the databases, or to
// Servers if none are listed, whichever tab was clicked. Past these checks LVDB has a current
// item, which fillSavedFiles relies on.
void TfrmProjectViewer::PageControl1Change()
{
    const std::string host = Framehost1->Text(Framehost1->eHost);
    if (host.empty() || Framehost1->Text(Framehost1->eUser).empty()) {
        SetActivePage(TSServers);
        return;
    }
    if (!LVDB->currentItem() || !LVDB->currentItem()->isSelected()) {
        SetActivePage(LVDB->count() > 0 ? TSDatabases : TSServers);
        return;
    }
    // Saved queries and scripts are listed only while their own page is shown and cleared on a
    // change to another, so each visit scans the folder afresh and finds files saved meanwhile.
    const int page = ActivePage();
    if (page == TSQueries)
        fillSavedFiles(LVQueries, "*.qry", 4);
    else
        LVQueries->clear();
    if (page == TSScripts)
        fillSavedFiles(LVScripts, "*.sql", 3);
    else
        LVScripts->clear();
    LVReports->clear();
    // Each visit to the Users page asks the server again for its active users.
    if (page == TSUsers && Mainfrm) Mainfrm->Action("ActionShowActiveUsers")->Execute();
}

// Lists the saved files of the chosen host and database, whose names have the form
// host;database;name. For host db1, database shop and the pattern *.qry, the scan looks for
// db1;shop;*.qry, and a file db1;shop;totals.qry appears as totals.qry after its 9-character
// prefix is cut. LVDB must have a current item, since it is used here without a test.
void TfrmProjectViewer::fillSavedFiles(QListWidget* list, const char* extension, int image)
{
    list->clear();
    const std::string host = Framehost1->Text(Framehost1->eHost);
    const std::string database = StdStr(LVDB->currentItem()->text());
    // A host or database name that could not be part of a file name in the folder has no saved files.
    if (!SafeSavedNamePart(host) || !SafeSavedNamePart(database)) return;
    // Wildcard characters in the names stand for themselves.
    auto literal = [](const std::string& s) {
        // A wildcard in brackets matches only itself: a*b becomes a[*]b, and an opening bracket
        // becomes [[]. The extension is left out of this, because its star has to work as a
        // wildcard.
        std::string out;
        for (char c : s) {
            if (c == '*' || c == '?' || c == '[')
                out += std::string("[") + c + "]";
            else
                out += c;
        }
        return out;
    };
    ScanProjectFiles(literal(host) + ";" + literal(database) + ";" + extension);
    // The name is all that follows "host;database;": it may hold a ";" of its own.
    const std::string prefix = host + ";" + database + ";";
    for (int i = 0; i < FS1.Files().Count(); ++i) {
        // The prefix is compared exactly, with the unescaped names, and a name must be longer than
        // it, so no entry with an empty caption is added.
        const std::string& file = FS1.Files()[i].Name;
        if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
            AddItem(list, file.substr(prefix.size()), image);
    }
}

// Runs one scan of the scripts folder and leaves the result in FS1.Files(), to be read before FS1
// is used again. Pattern is taken as a mask, so the caller must already have escaped any wildcard
// meant literally.
void TfrmProjectViewer::ScanProjectFiles(const std::string& Pattern)
{
    Screen().SetCursor(crAppStart);
    FS1.UpdateList = true;
    FS1.FileMask = Pattern;
    FS1.ScanDir = ScriptsFolder();
    FS1.Execute();
    Screen().SetCursor(crDefault);
}

void TfrmProjectViewer::Framehost1BitBtn1Click()
{
    // With the main database connected the button does nothing. Otherwise the frame's own handler
    // goes first, and the connect action follows it.
    if (DM1 && DM1->MainDatabaseConnected()) return;
    Framehost1->BitBtn1Click();
    if (Mainfrm) Mainfrm->Action("ActionConnectToServer")->Execute();
}

void TfrmProjectViewer::Framehost1ePasswordKeyPress()
{
    // Enter in the password field goes straight to the connect action, without the connection test
    // and the frame's handler that the button uses.
    if (Mainfrm) Mainfrm->Action("ActionConnectToServer")->Execute();
}

// Returns nothing, so that the double-click handlers can show the hint and leave in one return
// statement. The help is called up once the message has been shown.
void TfrmProjectViewer::emptyListMessage(const char* text)
{
    Dialogs().ShowMessage(text);
    ShellHelp(Application->HelpFile, HELP_FINDER, 1000);
}

void TfrmProjectViewer::LVHostsDblClick()
{
    if (LVHosts->count() == 0) return emptyListMessage("You should add at least one host to the list!");
    // A list with entries may still have no current one; the double click then does nothing.
    if (LVHosts->currentItem() && Mainfrm) Mainfrm->Action("ActionSelecthost")->Execute();
}

void TfrmProjectViewer::LVDBDblClick()
{
    if (LVDB->count() == 0) return emptyListMessage("You should create at least one database!");
    if (!LVDB->currentItem() || !Mainfrm) return;
    Mainfrm->Action("ActionSelectdb")->Execute();
    // A selection that failed or was stopped has listed nothing: the databases stay in view to try again.
    if (!Mainfrm->ListedDatabase().empty()) SetActivePage(TSTables);
}

void TfrmProjectViewer::LVTablesDblClick()
{
    if (LVTables->count() == 0) return emptyListMessage("You should create at least one table!");
    if (!LVTables->currentItem()) return;
    // Picture 6 marks the table as opened, and ItemImage can read the mark back later.
    SetItemImage(LVTables->currentItem(), 6);
    if (Mainfrm) Mainfrm->Action("ActionShowdata")->Execute();
}

void TfrmProjectViewer::LVQueriesDblClick()
{
    if (LVQueries->count() == 0) return emptyListMessage("You should create at least one query!");
    if (!LVQueries->currentItem()) return;
    SetItemImage(LVQueries->currentItem(), 11);
    if (Mainfrm) Mainfrm->Action("ActionQueryRun")->Execute();
}

void TfrmProjectViewer::sbNewqueryClick()
{
    // When the action reports failure, the focus stays where it is and no editor is looked for.
    if (!Mainfrm || !Mainfrm->Action("ActionQueryNew")->Execute()) return;
    // The cast gives null both when there is no editor window and when the window is of another
    // class.
    if (auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data())) editor->SyntaxMemo->setFocus();
}

void TfrmProjectViewer::Explain1Click()
{
    // The tag is 5 only while the action below runs, which lets code called by it tell Explain
    // from an ordinary Run. The destructor of Reset sets it back to 0 on every way out, an
    // exception included, so a later Run does not find it set.
    Explain1Tag = 5;
    struct Reset {
        int& Tag;
        ~Reset() { Tag = 0; }
    } reset{Explain1Tag};
    if (Mainfrm) Mainfrm->Action("ActionQueryRun")->Execute();
}

// Puts an analysis statement for the selected table into a new query editor, without running it
// from here. A current table that is not also selected is not enough.
void TfrmProjectViewer::Analyise1Click()
{
    QListWidgetItem* table = LVTables->currentItem();
    if (!table || !table->isSelected() || !Mainfrm) return;
    Analyise1Tag = 5;
    // Composed before the page change and the action, so nothing they do to the list of tables can
    // affect the statement. The name is quoted because it may hold blanks or backquotes.
    const std::string text = "SELECT * FROM " + QuoteName(StdStr(table->text())) + " PROCEDURE ANALYSE()";
    SetActivePage(TSQueries);
    // SetActivePage keeps the change handler quiet, so it is called by hand to list the saved
    // queries of this database.
    PageControl1Change();
    if (!Mainfrm->Action("ActionQueryNew")->Execute()) {
        // No new query was opened, so the user is taken back to the tables.
        SetActivePage(TSTables);
        return;
    }
    try {
        auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
        if (!editor) return;
        editor->SubWindow()->raise();
        editor->SetEditorLines({text});
        // An exception while the editor is being filled ends here and is not passed on; the query
        // window already opened stays as it is.
        editor->SyntaxMemo->setFocus();
    } catch (...) {
    }
}
