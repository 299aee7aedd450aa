/*
 * Turns one server connection and the user's mouse work into lines of SQL in a memo. FormShow runs
 * once, at the first show: it reads the parameters, connects, builds the memo and gives each table
 * a button, whose click lands in TableButtonClick. That opens or deletes a panel with a field
 * list, and the list's checks, double-clicks and drags each rewrite the memo through a copy of its
 * lines. Open tables are recorded only as child widgets, named "sp" or "cb" plus the table name.
 * The connection handle may be null between calls, since Process and a lost connection close it
 * and the next table press reconnects.
 */
#include "extlib/frm_vqb.h"

#include "controls/dc/dc_edit_tools.h"
#include "controls/rx/rx_check_list_box.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "extlib/dc_pages/dc_palette_bar.h"
#include "extlib/schrink_panel.h"
#include "extlib/syntax_memo/syntax_data.h"
#include "extlib/syntax_memo/syntax_memo.h"
#include "extlib/table_props_form.h"
#include "extlib/vqb_clauses.h"
#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/graphics/image_list.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>


// Filled by the press on a field, before any movement, with the bare list text; the table it
// belongs to comes from dragSource_, so a drop needs both.
std::string DraggedFieldName;
const char* const QueryBuilderResultFileName = "vqbresult.txt";
const char* const ConnectionParameterFileName = "paramf.txt";

namespace {
constexpr int BarHeight = 40;

TCustomImageList& paletteImages()
{
    // An object, not a pointer: the library is unloaded after every use, and its images go with it.
    static TCustomImageList list(16, 16);
    // Filled on the first call only. The order of the colours fixes the indexes: 0 is the grey
    // picture, 1 the blue one, which the table buttons use.
    if (list.Count() == 0) {
        for (QColor c : {QColor(0x80, 0x80, 0x80), QColor(0x20, 0x60, 0xb0)}) {
            QImage img(16, 16, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setPen(c);
            p.setBrush(c.lighter(170));
            p.drawRect(1, 2, 13, 11);
            p.drawLine(1, 6, 14, 6);
            p.drawLine(7, 6, 7, 13);
            list.Add(img);
        }
    }
    return list;
}

// Gives the bar back through the reference and the panel as the result. The bar is a child of the
// form and the panel a child of the bar, so Qt deletes both with the form.
TDCPaleteBarPanel* makeBar(QWidget* parent, const char* name, const char* panelName, const char* caption,
                           TDCPaleteBar*& bar)
{
    bar = new TDCPaleteBar(parent);
    bar->setObjectName(name);
    bar->SetTabVisible(false);
    bar->SetImages(&paletteImages());
    auto* panel = new TDCPaleteBarPanel(bar);
    panel->setObjectName(panelName);
    panel->SetCaption(caption);
    panel->SetOptions(opDropDown);
    panel->SetDrawText(true);
    return panel;
}

// Drops the two-letter prefix of a field list's object name: "cborders" gives "orders". A name
// shorter than two characters would make substr throw.
std::string tableOf(const QObject* list) { return StdStr(list->objectName()).substr(2); }
} // namespace

// Builds only the tool bar and the two button bars. The connection and the memo wait for FormShow,
// so con_ and memo_ are null until then.
TfrmVQB::TfrmVQB()
{
    setObjectName("frmVQB");
    setWindowTitle("Visual Query Builder");
    // CustomizeWindowHint turns off the default title bar buttons, leaving the title that is asked
    // for here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    resize(700, 500);
    // Opens over the whole screen; 700 by 500 is its size once the user restores it.
    setWindowState(Qt::WindowMaximized);
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);
    auto* tb = new QToolBar(this);
    tb->setObjectName("TBGeneral");
    tb->setGeometry(0, 0, 700, BarHeight);
    tbProcess = new QToolButton(tb);
    tbProcess->setObjectName("tbProcess");
    tbProcess->setText("Process");
    tbProcess->setToolTip("Process");
    tbProcess->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    tbExit = new QToolButton(tb);
    tbExit->setObjectName("tbExit");
    tbExit->setText("Exit");
    tbExit->setToolTip("Exit");
    tbExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QToolButton* b : {tbProcess, tbExit}) {
        b->setFixedSize(39, 38);
        b->setAutoRaise(true);
        tb->addWidget(b);
        tb->addSeparator();
    }
    connect(tbProcess, &QToolButton::clicked, this, Guarded([this](bool) { tbProcessClick(); }));
    connect(tbExit, &QToolButton::clicked, this, Guarded([this](bool) { tbExitClick(); }));
    DCPBDB = makeBar(this, "DCPaleteBar1", "DCPBDB", "DB", DCPaleteBar1);
    DCPBTables = makeBar(this, "DCPaleteBar2", "DCPBTables", "Tables", DCPaleteBar2);
    DCPBTables->SetIconStyle(false);
}

TfrmVQB::~TfrmVQB()
{
    // Panels go while the form's own members still exist; left to the base class destructor, they
    // would outlive those members.
    freePanels();
    if (con_) MySqlApi.mysql_close(con_);
}

void TfrmVQB::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (auto* tb = findChild<QToolBar*>("TBGeneral")) tb->setGeometry(0, 0, width(), BarHeight);
    // The bars are used without a null test: Qt holds back the resize event of a hidden window
    // until it is shown, and by then the constructor has made them. The three strips start at 0,
    // 40 and 80.
    DCPaleteBar1->setGeometry(0, BarHeight, width(), BarHeight);
    DCPaleteBar2->setGeometry(0, 2 * BarHeight, width(), BarHeight);
    if (memo_) memo_->setGeometry(0, height() - 120, width(), 120);
}

void TfrmVQB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (shown_) return;
    // Set before the start runs, because its message boxes process events and a second show event
    // must not start it again.
    shown_ = true;
    Guarded([this] { FormShow(); })();
}

// A failed step shows its message and sets cancel, but later steps still run as far as they can;
// the dialog closes only at the end. With no parameter file, for example, "File" is shown, the
// connection is skipped, the memo is still built, the table list is skipped because con_ is null,
// and then the form closes with Cancel.
void TfrmVQB::FormShow()
{
    bool cancel = false;
    auto fail = [&](const std::string& message) {
        Dialogs().ShowMessage(message);
        cancel = true;
    };
    // A stop or a lost connection ends the start with one box that says so; a refusal is told as ever.
    auto failCall = [&](const std::string& message) {
        const unsigned int error = con_ ? MySqlApi.mysql_errno(con_) : 0;
        if (CommandCannotGoOn(error, con_)) {
            const char* err = MySqlApi.mysql_error(con_);
            // The null test matters because a std::string cannot be made from a null pointer. At
            // most 200 bytes of the message are kept, then trimmed.
            fail(Trim(std::string(err ? err : "").substr(0, 200)));
        } else {
            fail(message);
        }
    };
    TTableParameters p;
    if (ReadTableParameterFile(ProgramFolder() + ConnectionParameterFileName, p))
        params_ = p;
    else
        fail("File");
    database_ = p.Database;
    // The connection: without the client library or a server there is nothing to list.
    if (!cancel) {
        try {
            LoadMySqlLibrary();
            con_ = MySqlApi.mysql_init(nullptr);
            // Success is judged by mysql_errno below, not by the call's result. No database is
            // named here; it is selected later, so that a bad database name gets its own message.
            if (con_)
                MySqlApi.mysql_real_connect(con_, p.Host.c_str(), p.Login.c_str(), p.Password.c_str(), nullptr,
                                            unsigned(p.Port), nullptr, 0);
            if (!con_ || MySqlApi.mysql_errno(con_) != 0) {
                const char* err = con_ ? MySqlApi.mysql_error(con_) : "";
                const std::string text = Trim(std::string(err ? err : "").substr(0, 200));
                // A stop shows one box. Any other failure shows two: the client library's text,
                // then "Connect".
                if (ServerStopAsked())
                    fail(text);
                else {
                    Dialogs().ShowMessage(text);
                    fail("Connect");
                }
                // A handle from mysql_init must be closed even when connecting failed. The message
                // was copied first, because its text lives in the handle. The null then makes the
                // table list step skip itself.
                if (con_) MySqlApi.mysql_close(con_);
                con_ = nullptr;
            }
        } catch (const std::exception&) {
            con_ = nullptr;
            fail("Connect");
        }
    }
    try {
        memo_ = new TDCSyntaxMemo(this, [] { return std::unique_ptr<TDCCustomSyntaxData>(new TDCSQLSyntaxData); });
        memo_->setObjectName("Memo");
        TDCSyntaxMemoColors& c = memo_->Colors();
        const std::pair<TColor, unsigned> kinds[] = {{TColor(0xFFFF), 0},     {TColor(0x80), fsBold},
                                                     {TColor(0x4080FF), fsBold}, {TColor(0xFF), 0},
                                                     {TColor(0xFF0000), 0},   {TColor(0x8000), fsItalic},
                                                     {TColor(0), 0},          {TColor(0x800000), fsBold}};
        // The position in the table above is the index of the memo's colour entry, so the order of
        // its rows matters, and the limit of 8 must match their number.
        for (int k = 0; k < 8; ++k) {
            c[k].Foreground = kinds[k].first;
            c[k].Style = kinds[k].second;
        }
        // The first resize event came before the memo existed, so its place is set here too. It
        // also needs its own show call, as a child added to a window already shown stays hidden.
        memo_->setGeometry(0, height() - 120, width(), 120);
        memo_->show();
        memo_->SetCol(0);
        memo_->SetRow(0);
    } catch (const std::exception&) {
        fail("Syntax memo");
    }
    if (con_) {
        if (MySqlApi.mysql_select_db(con_, database_.c_str()) != 0) {
            failCall("Error attaching to: " + database_);
        } else if (MySqlApi.mysql_query(con_, "SHOW TABLES") == 0) {
            // A null result is an error only when mysql_errno is nonzero, which the last branch
            // tests; null with no error leaves the bar empty without a message.
            if (MYSQL_RES* r = MySqlApi.mysql_store_result(con_); r && ServerStopAsked()) {
                // The user stopped the start once the list's statement had ended (its answer was on its way):
                // the start ends with the stop, and no builder of its tables opens.
                MySqlApi.mysql_free_result(r);
                fail(ServerStoppedText);
            } else if (r) {
                int n = 0;
                try {
                    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) {
                        ++n;
                        TDCPaletteItem* item = DCPBTables->AddItem();
                        item->Name = "but" + std::to_string(n);
                        // The caption is also the key: TableButtonClick takes the table name from
                        // it for the query and the object names, so it must stay the exact name
                        // from the server.
                        item->Caption = item->Hint = row[0] ? row[0] : "";
                        item->ShowCaption = true;
                        item->Visible = true;
                        item->ImageIndex = 1;
                        item->Tag = n;
                        item->Grouped = false;
                        item->OnClick = [this](TDCPaletteItem* i) { Guarded([this, i] { TableButtonClick(i); })(); };
                    }
                } catch (const std::exception&) {
                    // Caught here rather than further out, so that the result set below is still
                    // freed; buttons added before the failure remain.
                    fail("Button creation failed");
                }
                MySqlApi.mysql_free_result(r);
                DCPBTables->LayoutItems();
                DCPBTables->update();
                setCursor(Qt::PointingHandCursor);
            } else if (MySqlApi.mysql_errno(con_) != 0) {
                failCall("Buttons");
            }
        } else {
            failCall("Buttons");
        }
    }
    if (cancel) done(mrCancel);
}

// Looks through the form's direct children for the exact, case-sensitive name, so "Orders" does
// not find the panel of "orders".
TSchrinkPanel* TfrmVQB::TablePanel(const std::string& Table) const
{
    for (QObject* o : children())
        if (auto* p = dynamic_cast<TSchrinkPanel*>(o))
            if (StdStr(p->objectName()) == "sp" + Table) return p;
    return nullptr;
}

// Runs after the button's state has changed: state 1 opens the table's panel, any other state
// deletes it. Deleting a panel leaves the clauses already written in the memo.
void TfrmVQB::TableButtonClick(TDCPaletteItem* Sender)
{
    const std::string table = Sender->Caption;
    if (Sender->State != 1) {
        if (TSchrinkPanel* p = TablePanel(table)) {
            // Both pointers may refer to this panel or to the list inside it, which dies with it;
            // they are cleared first so that a later click or mouse move does not use a deleted
            // widget.
            if (placing_ == p) placing_ = nullptr;
            if (dragSource_ && dragSource_->parent() == p) dragSource_ = nullptr;
            delete p;
        }
        return;
    }
    // An open table is left alone, so it gets neither a second panel nor another call for its
    // "from" clause.
    if (TablePanel(table)) return;
    // A press whose connect or field list fails adds no table: its button comes up again, so that the next
    // press tries anew.
    const auto release = [this, Sender] {
        // Writing the field directly runs no click handler, so this function is not entered again.
        // The panel draws its items itself and must be told to repaint.
        Sender->State = 0;
        DCPBTables->update();
    };
    if (!con_ && params_) {
        // Process closes the connection before it writes the result file, and a lost connection is let go
        // (below); the next table press connects again.
        std::string error;
        if (!connect_(error)) {
            release();
            throw EDatabaseError(error);
        }
    }
    // The names are read in full before any widget is made, so a failure below has only the button
    // to put back.
    std::vector<std::string> names;
    if (con_ && MySqlApi.mysql_query(con_, ("SHOW FIELDS FROM " + MySqlQuoteName(table)).c_str()) == 0) {
        if (MYSQL_RES* r = MySqlApi.mysql_store_result(con_)) {
            while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(r)) names.push_back(row[0] ? row[0] : "");
            MySqlApi.mysql_free_result(r);
        }
    }
    // Covers only a stop that left no error behind. A stop that broke off the statement has a
    // nonzero error number and is reported by the next test.
    if (ServerStopAsked() && con_ && MySqlApi.mysql_errno(con_) == 0) {
        // Stopped once the fields' statement had ended: the press ends with the stop, and adds no table.
        release();
        Dialogs().ShowMessage(ServerStoppedText);
        return;
    }
    if (const unsigned int error = con_ ? MySqlApi.mysql_errno(con_) : 0) {
        const char* err = MySqlApi.mysql_error(con_);
        const std::string text = Trim(std::string(err ? err : "").substr(0, 200));
        // The text is already copied, since closing frees the handle it points into. After a
        // refusal that leaves the connection alive, the handle is kept for the next press.
        if (ConnectionLost(error, con_)) close_();
        release();
        Dialogs().ShowMessage(text);
        return;
    }
    auto* panel = new TSchrinkPanel(this);
    // The names tie the widgets to their table: for "orders" the panel is "sporders", which
    // TablePanel finds, and the list is "cborders", which tableOf takes apart.
    panel->setObjectName(QStr("sp" + table));
    panel->SetButtonCaption(table);
    panel->setGeometry(10, 140, 150, 200);
    panel->MoveWithMouse = true;
    panel->show();
    panel->raise();
    auto* list = new TRxCheckListBox(panel);
    list->setObjectName(QStr("cb" + table));
    list->setFrameShape(QFrame::NoFrame);
    list->setGeometry(panel->contentsRect());
    list->show();
    list->OnClickCheck = [this](TRxCheckListBox* l) { Guarded([this, l] { FieldClickCheck(l); })(); };
    connect(list, &QListWidget::itemDoubleClicked, this, Guarded([this, list](QListWidgetItem*) { FieldDblClick(list); }));
    // A list widget gets its mouse events on its viewport, so the filter must sit there, not on
    // the list itself.
    list->viewport()->installEventFilter(this);
    // The blank row takes index 0, so the first field is at index 1. The field handlers rely on
    // this and ignore every index of 0 or less.
    list->Items().Add("");
    for (const std::string& field : names) list->Items().Add(field);
    const std::string name = ClauseName(table);
    AddClauseItem("from", &name);
    panel->setFocus();
    // If another table is opened before the click, it takes over this pointer and the earlier
    // panel stays at its starting position.
    placing_ = panel;
}

void TfrmVQB::mousePressEvent(QMouseEvent* e)
{
    if (placing_) {
        // The panel's top left corner moves to the clicked point, and the click is used up.
        placing_->move(e->position().toPoint());
        placing_ = nullptr;
        return;
    }
    QDialog::mousePressEvent(e);
}

std::vector<std::string> TfrmVQB::MemoLines() const
{
    std::vector<std::string> out;
    if (!memo_) return out;
    for (int i = 0; i < memo_->Lines().Count(); ++i) out.push_back(memo_->Lines()[i]);
    return out;
}

// Makes the memo equal to Lines with few edits. From a, b, c to a, x: the first line is untouched,
// the second replaced, and the third deleted from the end.
void TfrmVQB::setMemoLines(const std::vector<std::string>& Lines)
{
    TDCMemoStrings& m = memo_->Lines();
    // Only what changed: lines are replaced or added one by one.
    for (int i = 0; i < int(Lines.size()); ++i) {
        if (i < m.Count()) {
            if (m[i] != Lines[size_t(i)]) m.Put(i, Lines[size_t(i)]);
        } else {
            // Here i equals the memo's line count, because the loop goes up one by one, so the
            // insert always appends.
            m.Insert(i, Lines[size_t(i)]);
        }
    }
    while (m.Count() > int(Lines.size())) m.Delete(m.Count() - 1);
}

bool TfrmVQB::AddClauseItem(const std::string& Keyword, const std::string* Item)
{
    if (!memo_) return true;
    // Edits a copy and writes it back. The free function is called with a leading :: because the
    // plain name would find this method instead.
    std::vector<std::string> lines = MemoLines();
    ::AddClauseItem(lines, Keyword, Item);
    setMemoLines(lines);
    return true;
}

// Both names go through ClauseName before the dot joins them, the same treatment the table name
// gets in the "from" clause, so the two spellings agree.
std::string TfrmVQB::fieldOf(TRxCheckListBox* List, int Index) const
{
    return ClauseName(tableOf(List)) + "." + ClauseName(List->Items()[Index]);
}

void TfrmVQB::FieldClickCheck(TRxCheckListBox* Sender)
{
    const int i = Sender->GetItemIndex();
    // Turns away no selection (-1), the blank first row and an index past the end.
    if (i <= 0 || i >= Sender->Items().Count()) return;
    const std::string item = fieldOf(Sender, i);
    AddClauseItem("select", &item);
}

void TfrmVQB::FieldDblClick(TRxCheckListBox* Sender)
{
    const int i = Sender->GetItemIndex();
    if (i <= 0 || i >= Sender->Items().Count() || !memo_) return;
    AddClauseItem("where", nullptr);
    // Read again after the "where" call, which may have changed the memo; writing back an older
    // copy would undo that change. The field is added as the last line, with no comparison.
    std::vector<std::string> lines = MemoLines();
    lines.push_back(fieldOf(Sender, i));
    setMemoLines(lines);
    // The caret goes to the memo's last visible row, not to the added line: below the text while the text
    // is short, where the memo lets it stand.
    memo_->SetRow(memo_->VisibleRows - 1);
    memo_->setFocus();
}

void TfrmVQB::FieldMouseDown(TRxCheckListBox* Sender, QPoint Pos)
{
    // A press on the blank row or beside the items arms nothing. Otherwise this only arms the
    // drag; dragging_ stays false until the pointer has moved far enough.
    const int i = Sender->ItemAtPos(Pos, true);
    if (i <= 0) return;
    dragSource_ = Sender;
    dragStart_ = Pos;
    dragging_ = false;
    DraggedFieldName = Sender->Items()[i];
}

bool TfrmVQB::FieldDragOver(TRxCheckListBox* Target, QPoint Pos)
{
    if (!dragSource_ || DraggedFieldName.empty()) return false;
    // Selecting the row under the pointer is the only sign of where a drop would land.
    Target->SetItemIndex(Target->ItemAtPos(Pos, true));
    return true;
}

void TfrmVQB::FieldDragDrop(TRxCheckListBox* Target, QPoint Pos)
{
    const int i = Target->ItemAtPos(Pos, true);
    // A drop beside the items names no field: no condition.
    if (dragSource_ && !DraggedFieldName.empty() && i > 0) {
        // Dragging "id" of "orders" onto "order_id" of "items" joins orders and id, then " = ",
        // then items and order_id, each name passed through ClauseName. The source table comes
        // from dragSource_, so this must precede the reset below.
        const std::string text = ClauseName(tableOf(dragSource_)) + "." + ClauseName(DraggedFieldName) + " = " +
                                 fieldOf(Target, i);
        AddClauseItem("where", nullptr);
        std::vector<std::string> lines = MemoLines();
        lines.push_back(text);
        setMemoLines(lines);
    }
    // The drag ends here whether or not a condition was written.
    dragSource_ = nullptr;
    dragging_ = false;
    SetDragControl(nullptr);
    DraggedFieldName.clear();
}

// During a drag Qt keeps sending the mouse events to the list where the button was pressed, so the
// list under the pointer has to be found by position.
TRxCheckListBox* TfrmVQB::listAt(QPoint GlobalPos) const
{
    for (QObject* o : children())
        if (auto* p = dynamic_cast<TSchrinkPanel*>(o))
            if (auto* l = p->findChild<TRxCheckListBox*>())
                if (l->viewport()->rect().contains(l->viewport()->mapFromGlobal(GlobalPos))) return l;
    return nullptr;
}

// The field drag: a press on an item of a field list arms it; a move beyond the drag distance with the
// left button held starts it, showing the item under the pointer in the list it is over; the release drops
// it on that list.
bool TfrmVQB::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type t = Event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(Watched, Event);
    auto* viewport = qobject_cast<QWidget*>(Watched);
    auto* list = viewport ? dynamic_cast<TRxCheckListBox*>(viewport->parentWidget()) : nullptr;
    if (!list) return QDialog::eventFilter(Watched, Event);
    auto* me = static_cast<QMouseEvent*>(Event);
    // Global coordinates link the two lists: the event's position is relative to the source
    // viewport, while the drop handlers expect one relative to the target's.
    const QPoint global = viewport->mapToGlobal(me->position().toPoint());
    if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        // The press is not used up: it goes on to the list, so ordinary selecting and checking
        // still work.
        FieldMouseDown(list, me->position().toPoint());
    } else if (t == QEvent::MouseMove && dragSource_ && (me->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both directions: 3 pixels across and 8 up make 11, which
        // passes Qt's default of 10.
        if (!dragging_ && (me->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            SetDragControl(dragSource_);
        }
        if (dragging_) {
            if (TRxCheckListBox* over = listAt(global)) FieldDragOver(over, over->viewport()->mapFromGlobal(global));
            // Keeps the move from the source list, which would otherwise change its own selection
            // during the drag.
            return true;
        }
    } else if (t == QEvent::MouseButtonRelease && dragSource_) {
        if (dragging_) {
            if (TRxCheckListBox* over = listAt(global)) {
                FieldDragDrop(over, over->viewport()->mapFromGlobal(global));
            } else {
                // Released over no list: the same reset as after a drop, with no clause added.
                dragSource_ = nullptr;
                dragging_ = false;
                SetDragControl(nullptr);
                DraggedFieldName.clear();
            }
            return true;
        }
        // A plain click, never turned into a drag: disarm it and let the list handle the release.
        dragSource_ = nullptr;
        DraggedFieldName.clear();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmVQB::freePanels()
{
    placing_ = nullptr;
    dragSource_ = nullptr;
    // A copy is needed, because each delete removes the panel from the form's live list of
    // children and would upset a loop over it.
    const QObjectList kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* p = dynamic_cast<TSchrinkPanel*>(*it)) delete p;
}

// May be called repeatedly: the null left behind makes a second call do nothing.
void TfrmVQB::close_()
{
    if (con_) MySqlApi.mysql_close(con_);
    con_ = nullptr;
}

// Needs params_ to hold a value, which the caller tests first. An old handle is closed before a
// new one is made, so the form never holds two.
bool TfrmVQB::connect_(std::string& Error)
{
    close_();
    LoadMySqlLibrary();
    con_ = MySqlApi.mysql_init(nullptr);
    if (!con_) {
        Error = "Connect";
        return false;
    }
    const TTableParameters& p = *params_;
    MySqlApi.mysql_real_connect(con_, p.Host.c_str(), p.Login.c_str(), p.Password.c_str(), nullptr, unsigned(p.Port),
                                nullptr, 0);
    // The database is selected only once the connection stands, so the error text below belongs to
    // whichever step failed. It is copied before close_ frees the handle.
    if (MySqlApi.mysql_errno(con_) == 0 && MySqlApi.mysql_select_db(con_, database_.c_str()) == 0) return true;
    const char* err = MySqlApi.mysql_error(con_);
    Error = Trim(err ? err : "");
    close_();
    return false;
}

// The file is written before the panels go and the dialog ends. Should writing throw, the form
// stays open with its panels and memo, and only the connection is gone.
void TfrmVQB::tbProcessClick()
{
    close_();
    const std::string file = ProgramFolder() + QueryBuilderResultFileName;
    const std::string text = QueryBuilderResultText(MemoLines());
    ReplaceFile(file, text);
    freePanels();
    done(mrOk);
}

// Writes nothing, so a result file from an earlier run stays as it was.
void TfrmVQB::tbExitClick()
{
    close_();
    freePanels();
    done(mrCancel);
}
