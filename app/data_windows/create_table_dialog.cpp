/*
 * Lets the user lay out a new table in a grid, one row per column, and turns the result into a
 * CREATE TABLE text for the SQL window. Grid events normalise the flag cells and steer the
 * selection past cells that do not fit the type, while index definitions collect in KeyLines. The
 * dialog leaves its outcome in ResultTag, which ActionCreateTableExecute reads after the modal
 * run: a build takes the rows and key lines, a borrow takes a script that BuildCreateTableScript
 * made from an existing table and the dialog saved to a file.
 */
#include "app/data_windows/create_table_dialog.h"

#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/server_commands.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "platform/core/replace_file_stream.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <map>

TfrmCreatetbl* frmCreatetbl = nullptr;

namespace {
const TBilingual Headers[9] = {{"", ""},
                               {"Field name", "Ime polja"},
                               {"Type", "Tip"},
                               {"Size", "Veličina"},
                               {"Unsig.", "Unsig."},
                               {"Index", "Indeks"},
                               {"Requ.", "Nužd."},
                               {"Default", "Default"},
                               {"PKey", "PKljuč"}};
const TBilingual MsgIndexCaption{"Name the index:", "Zadajte ime indeksu:"};
const TBilingual MsgIndexPrompt{"Enter index name:", "Unesite ime indeksa:"};
const TBilingual MsgFromTable{"From table...", "Od koje tablice..."};
const TBilingual MsgNoStructure{"Cannot read the structure of ", "Ne mogu pročitati strukturu tablice "};
const char* const CreateIndexTitle = "Create index";
// Both files lie in the program folder. The key list is emptied when the dialog is created and
// rewritten with each new key line; the borrow file is replaced each time a table's script is
// borrowed.
const char* const KeyListFile = "ndx.txt";
const char* const BorrowFile = "crpom.txt";
const char* const TypeNames[] = {"TINYINT", "SMALLINT", "MEDIUMINT", "INTEGER", "BIGINT", "FLOAT", "DOUBLE",
                                 "REAL", "DECIMAL", "NUMERIC", "DATE", "DATETIME", "TIMESTAMP", "TIME", "YEAR",
                                 "CHAR", "VARCHAR", "TINYBLOB", "TINYTEXT", "BLOB", "TEXT", "MEDIUMBLOB",
                                 "MEDIUMTEXT", "LONGBLOB", "LONGTEXT"};
// "INT" is not in this list, so a hand-typed INT leaves the size cell open, while
// StringGrid1SelectCell admits it to the unsigned cell by a separate test.
const char* const IntegerTypes[] = {"TINYINT", "SMALLINT", "MEDIUMINT", "INTEGER", "BIGINT"};

bool isIntegerType(const std::string& t)
{
    for (const char* i : IntegerTypes)
        if (t == i) return true;
    return false;
}

// Pads one- and two-digit numbers to the same width: 7 gives "  7." and 12 gives " 12.", four
// characters each.
std::string rowLabel(int row) { return (row < 10 ? "  " : " ") + std::to_string(row) + "."; }
} // namespace

TfrmCreatetbl::TfrmCreatetbl(TMainfrm* Owner) : QDialog(Owner), main_(Owner)
{
    setObjectName("frmCreatetbl");
    setWindowTitle("Create MySQL table");
    resize(571, 355);
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Starts with a single field row; StringGrid1KeyDown adds further ones.
    StringGrid1 = new QTableWidget(2 - 1, 9, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    // the type and key columns are wider than the classic layout so that "INTEGER" and "TRUE" show whole
    const int widths[9] = {22, 182, 72, 42, 42, 42, 42, 42, 42};
    for (int c = 0; c < 9; ++c) StringGrid1->setColumnWidth(c, widths[c]);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setTabKeyNavigation(true);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->installEventFilter(this);
    layout->addWidget(StringGrid1, 1);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(27);
    auto* sl = new QHBoxLayout(strip);
    sl->setContentsMargins(2, 1, 2, 1);
    btnBorrow = new QPushButton("Borrow...", strip);
    BitBtn2 = new QPushButton("Create index", strip);
    BitBtn1 = new QPushButton("Save as:", strip);
    Edit1 = new QLineEdit(strip);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(134);
    BitBtn3 = new QPushButton("Cancel", strip);
    for (QWidget* w : std::initializer_list<QWidget*>{btnBorrow, BitBtn2, BitBtn1, Edit1}) sl->addWidget(w);
    sl->addStretch();
    sl->addWidget(BitBtn3);
    layout->addWidget(strip);

    PopupMenu1 = new QMenu(this);
    for (const char* t : TypeNames) {
        const std::string type = t;
        // The type name is captured by value, so each menu entry keeps its own text after the loop
        // has moved on.
        connect(PopupMenu1->addAction(t), &QAction::triggered, this, Guarded([this, type](bool) { SetFieldType(type); }));
    }
    PopupMenu1->addAction("Enum");
    PopupMenu1->addAction("Set");
    DualListDialog1.Sorted = false;
    DualListDialog1.Title = CreateIndexTitle;

    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn3Click(); }));
    connect(btnBorrow, &QPushButton::clicked, this, Guarded([this](bool) { btnBorrowClick(); }));
    // Qt reports changes made by code as well as by the user; adjusting_ lets only the user's
    // edits through to the handler.
    connect(StringGrid1, &QTableWidget::itemChanged, this, Guarded([this](QTableWidgetItem* i) {
                if (!adjusting_) StringGrid1SetEditText(i->column(), i->row() + 1);
            }));
    // In a row of type INTEGER, choosing the size cell is refused and the selection lands on the
    // unsigned cell; in a VARCHAR row the unsigned cell is refused and the index cell follows.
    // adjusting_ keeps the move made here from entering this handler again.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, Guarded([this](int row, int col, int, int) {
                if (adjusting_ || row < 0 || col < 0) return;
                // a refused cell hands the selection on to the next column to the right
                int c = col;
                while (c < 9 && !StringGrid1SelectCell(c, row + 1)) ++c;
                if (c != col && c < 9) {
                    adjusting_ = true;
                    StringGrid1->setCurrentCell(row, c);
                    adjusting_ = false;
                }
            }));
    FormCreate();
}

// Without a main window there is no language setting to ask, so the English text is used.
std::string TfrmCreatetbl::msg(const TBilingual& t) const { return main_ ? main_->Msg(t) : t.English; }

// Rows are counted from 1 here and in the handlers, with the header as row 0, while Qt counts data
// rows from 0; hence the - 1 here and the + 1 where Qt's row numbers come in. A cell that was
// never filled reads as empty text.
std::string TfrmCreatetbl::Cell(int Col, int Row) const
{
    const QTableWidgetItem* i = StringGrid1->item(Row - 1, Col);
    return i ? StdStr(i->text()) : std::string();
}

// Sets a cell without waking the change handler. The previous value of adjusting_ is put back
// instead of false, so a call made inside an already guarded stretch does not end that guard
// early.
void TfrmCreatetbl::SetCell(int Col, int Row, const std::string& Text)
{
    const bool was = adjusting_;
    adjusting_ = true;
    QTableWidgetItem* i = StringGrid1->item(Row - 1, Col);
    if (!i) {
        i = new QTableWidgetItem;
        StringGrid1->setItem(Row - 1, Col, i);
    }
    i->setText(QStr(Text));
    // Enabled alone means the number cell can be neither selected nor edited.
    if (Col == ColLabel) i->setFlags(Qt::ItemIsEnabled);
    adjusting_ = was;
}

void TfrmCreatetbl::setRowLabel(int row) { SetCell(ColLabel, row, rowLabel(row)); }

// Called last in the constructor, because it fills the grid and needs it to exist.
void TfrmCreatetbl::FormCreate()
{
    ReplaceFile(ProgramFolder() + KeyListFile, {});  // an old key list is emptied
    QStringList headers;
    for (const TBilingual& h : Headers) headers << QStr(msg(h));
    StringGrid1->setHorizontalHeaderLabels(headers);
    setRowLabel(1);
}

// Adds the line to KeyLines and writes the whole list again, so the file matches the list in
// memory. The CREATE TABLE statement is built from the list, not from the file.
void TfrmCreatetbl::writeKeyLine(const std::string& line)
{
    KeyLines.push_back(line);
    std::string text;
    for (const std::string& l : KeyLines) text += l + "\r\n";
    ReplaceFile(ProgramFolder() + KeyListFile, text);
}

// Returns one entry per grid row, blank rows included. Any text counts as set for the unsigned,
// index and key flags, but required needs exactly "TRUE"; StringGrid1SetEditText keeps edited flag
// cells to "TRUE" or empty, so the two tests agree for them.
std::vector<TFieldRow> TfrmCreatetbl::FieldRows() const
{
    std::vector<TFieldRow> rows;
    for (int r = 1; r <= StringGrid1->rowCount(); ++r) {
        TFieldRow f;
        f.Name = Cell(ColName, r);
        f.Type = Cell(ColType, r);
        f.Size = Cell(ColSize, r);
        f.Unsigned = !Cell(ColUnsigned, r).empty();
        f.Index = !Cell(ColIndex, r).empty();
        f.Required = Cell(ColRequired, r) == "TRUE";
        f.Key = !Cell(ColKey, r).empty();
        f.Default = Cell(ColDefault, r);
        rows.push_back(f);
    }
    return rows;
}

void TfrmCreatetbl::SetFieldType(const std::string& Text)
{
    // Qt gives -1 when no cell is current; the chosen type is then dropped.
    const int row = StringGrid1->currentRow();
    if (row >= 0) SetCell(ColType, row + 1, Text);
}

// Handles Ctrl+Space in the type column only. True tells eventFilter to swallow the key, so the
// grid does not act on it as well.
bool TfrmCreatetbl::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Space && (Shift & Qt::ControlModifier) && StringGrid1->currentColumn() == ColType) {
        // the menu opens below the current cell of the type column
        const QRect cell = StringGrid1->visualRect(StringGrid1->currentIndex());
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(cell.bottomLeft()));
        return true;
    }
    return false;
}

void TfrmCreatetbl::StringGrid1KeyDown(int Key)
{
    const int row = StringGrid1->currentRow() + 1;
    if (Key == Qt::Key_Down) {
        // A new row is added only from the last row, and only once its name and type are filled,
        // so pressing Down repeatedly does not pile up blank rows.
        if (!Cell(ColName, row).empty() && !Cell(ColType, row).empty() && row == StringGrid1->rowCount()) {
            StringGrid1->insertRow(StringGrid1->rowCount());
            setRowLabel(StringGrid1->rowCount());
            StringGrid1->setCurrentCell(StringGrid1->rowCount() - 1, StringGrid1->currentColumn());
        }
    } else if (Key == Qt::Key_Up) {
        if (Cell(ColName, row).empty() && StringGrid1->rowCount() > 1) {
            StringGrid1->removeRow(StringGrid1->rowCount() - 1);
            StringGrid1->setCurrentCell(StringGrid1->rowCount() - 1, std::max(1, StringGrid1->currentColumn()));
        }
    }
}

// Decides whether a cell may be entered, from the type and index cells of the same row. The type
// is trimmed and upper-cased for the test, so " integer" counts as INTEGER.
bool TfrmCreatetbl::StringGrid1SelectCell(int Col, int Row)
{
    const std::string type = UpperCase(Trim(Cell(ColType, Row)));
    if (Col == ColLabel) return false;
    if (Col == ColSize) return !isIntegerType(type);
    if (Col == ColUnsigned) return isIntegerType(type) || type == "INT";
    // An indexed field has to be required: entering the cell writes "TRUE" and then refuses it, so
    // the user cannot clear it there. The value is set at this moment, not when the index flag is.
    if (Col == ColRequired && !Cell(ColIndex, Row).empty()) {
        SetCell(ColRequired, Row, "TRUE");
        return false;
    }
    return true;
}

void TfrmCreatetbl::StringGrid1SetEditText(int Col, int Row)
{
    if (Col != ColUnsigned && Col != ColIndex && Col != ColRequired && Col != ColKey) return;
    // "t" and "True" become "TRUE"; anything else, such as "yes", becomes empty. Writing through
    // SetCell keeps this correction from triggering the handler again.
    const std::string t = UpperCase(Cell(Col, Row));
    SetCell(Col, Row, t == "TRUE" || t == "T" ? "TRUE" : "");
}

// Offers the fields that are required and not part of the primary key, then turns the chosen ones
// into an index line. Cancelling the choice, or choosing nothing, leaves KeyLines and the file
// unchanged.
void TfrmCreatetbl::BitBtn2Click()
{
    DualListDialog1.List1.Clear();
    DualListDialog1.List2.Clear();
    for (int r = 1; r <= StringGrid1->rowCount(); ++r)
        if (Cell(ColRequired, r) == "TRUE" && Cell(ColKey, r) != "TRUE") DualListDialog1.List1.Add(Cell(ColName, r));
    if (!DualListDialog1.Execute() || DualListDialog1.List2.Count() == 0) return;
    std::string name;
    // Cancelling the name does not cancel the index; it goes on with an empty name.
    if (!Dialogs().InputQuery(msg(MsgIndexCaption), msg(MsgIndexPrompt), name)) name.clear();
    std::vector<std::string> columns;
    for (int i = 0; i < DualListDialog1.List2.Count(); ++i) columns.push_back(DualListDialog1.List2[i]);
    const std::string line = IndexLine(Trim(name), columns);
    Dialogs().MessageBox(line, Application ? Application->Title : std::string(), MB_OK);
    writeKeyLine(line);
}

void TfrmCreatetbl::BitBtn1Click()
{
    // Without a table name the button does nothing and the dialog stays open.
    if (StdStr(Edit1->text()).empty()) return;
    std::vector<std::string> keys;
    // A field enters the key list only when its index, required and key cells are all filled. With
    // "id" and "code" marked so, one line covering both is added; a single such field adds no line
    // and is passed on only through its row's flags.
    for (int r = 1; r <= StringGrid1->rowCount(); ++r)
        if (!Cell(ColIndex, r).empty() && !Cell(ColRequired, r).empty() && !Cell(ColKey, r).empty())
            keys.push_back(Cell(ColName, r));
    if (keys.size() >= 2) writeKeyLine(PrimaryKeyLine(keys));
    ResultTag = CreateTableBuild;
    done(mrOk);
}

void TfrmCreatetbl::BitBtn3Click()
{
    ResultTag = CreateTableCancelled;
    done(mrCancel);
}

// Lists the tables of the selected database, lets the user pick one and saves its script for the
// caller. Leaving early, by a cancelled choice or an unreadable structure, keeps the dialog open
// and writes no file.
void TfrmCreatetbl::btnBorrowClick()
{
    const std::string database = TServerCall::SelectedDatabase();
    if (database.empty() || !main_) return;
    DualListDialog1.List1.Clear();
    DualListDialog1.List2.Clear();
    DualListDialog1.Title = msg(MsgFromTable);
    std::vector<std::string> tables;
    {
        // The inner block ends this server call before the choice dialog opens;
        // BuildCreateTableScript later makes a call of its own.
        TServerCall call(*main_);
        if (!call.Connect(database)) return;
        if (!call.Command().QueryColumn("SHOW TABLES", tables)) {
            // Only the server's answer is a plain box; a fault of the program goes to the exception report.
            if (!TheServersAnswer(call.Command().ErrorNumber(), call.Command().ErrorText())) call.Command().Fail();
            TServerCall::ShowError(call.Command().ErrorText());
            return;
        }
        EndIfStopped();
    }
    for (const std::string& t : tables) DualListDialog1.List1.Add(t);
    std::optional<std::vector<std::string>> script;
    std::string table;
    {
        // The choice is the index dialog's again on every path, a failed read of the structure too.
        struct TChoiceBack {
            TDualListDialog& Choice;
            ~TChoiceBack()
            {
                Choice.List1.Clear();
                Choice.List2.Clear();
                Choice.Title = CreateIndexTitle;
            }
        } back{DualListDialog1};
        if (DualListDialog1.List1.Count() > 0 && DualListDialog1.Execute() && DualListDialog1.List2.Count() > 0) {
            // Only the first chosen table counts. Its name is copied to the outer variable because
            // the lists are emptied when this block ends.
            table = DualListDialog1.List2[0];
            script = main_->BuildCreateTableScript(table);
        }
    }
    // An empty name means nothing was chosen, so it ends silently; a name without a script means
    // the structure could not be used, which the user is told.
    if (table.empty()) return;
    if (!script) {
        Dialogs().ShowMessage(msg(MsgNoStructure) + table);
        return;
    }
    std::string text;
    for (const std::string& l : *script) text += l + "\r\n";
    ReplaceFile(ProgramFolder() + BorrowFile, text);
    // A build closes with mrOk too, so the caller tells the two outcomes apart by ResultTag.
    ResultTag = CreateTableBorrowed;
    done(mrOk);
}

// Sees key presses before the grid does. Only the menu shortcut stops here; other keys run
// StringGrid1KeyDown and then still reach the grid for its normal movement.
bool TfrmCreatetbl::eventFilter(QObject* o, QEvent* e)
{
    if (o == StringGrid1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        bool handled = false;
        Guarded([&] {
            handled = FormKeyDown(k->key(), k->modifiers());
            if (!handled) StringGrid1KeyDown(k->key());
        })();
        if (handled) return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---- the action --------------------------------------------------------------------------------------

void TMainfrm::ActionCreateTableExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return;
    TFramehost* f = pv->Framehost1;
    const std::string database = TServerCall::SelectedDatabase();
    // Host, user and database must all be given before the dialog opens, because the finished
    // statement is meant for that server and database.
    if (f->Text(f->eHost).empty() || f->Text(f->eUser).empty() || database.empty()) return;
    TfrmCreatetbl dialog(this);
    frmCreatetbl = &dialog;
    // The dialog lives on this function's stack, so the global pointer must not outlast it. Being
    // declared later, this object is destroyed first and clears the pointer on each way out,
    // exceptions included.
    struct Release {
        ~Release() { frmCreatetbl = nullptr; }
    } release;
    Dialogs().ShowModal(dialog);
    if (dialog.ResultTag == CreateTableCancelled) return;
    if (dialog.ResultTag == CreateTableBorrowed) {
        ActionAssignLinesExecute();  // the borrowed script waits in BorrowFile
        return;
    }
    TServerCall call(*this);
    if (!call.Connect(database)) return;  // the connection test
    call.CursorBack();
    // The statement is handed to the SQL window as text and not executed here. The dialog object
    // is still alive after closing, so its name, rows and key lines can be read.
    OpenSqlText({BuildCreateTableStatement(StdStr(dialog.Edit1->text()), dialog.FieldRows(), dialog.KeyLines)});
}

// Joins three reads: DESCRIBE gives the columns and their order, SHOW KEYS the indexes,
// information_schema the exact defaults and generation expressions. Returns nothing when DESCRIBE
// yields no rows or a row with fewer than six cells.
std::optional<std::vector<std::string>> TMainfrm::BuildCreateTableScript(const std::string& TableName)
{
    // Every read here is needed for the script: a failure ends the command with the server's (or the stop's)
    // text, and no script of part of the structure is offered.
    const std::string database = TServerCall::SelectedDatabase();
    TServerCall call(*this);
    call.Open(database);
    const std::vector<TRow> described = call.Rows("DESCRIBE " + QuoteName(TableName));
    const std::vector<TRow> keys = call.Rows("SHOW KEYS FROM " + QuoteName(TableName));
    // DESCRIBE shows neither generation expressions nor whether a default is a text or an expression; the
    // column list of information_schema does.
    const bool mariaDb = ServerKindOf(DirectConnection) == TServerKind::MariaDb;
    const std::vector<TRow> schema =
        call.Rows("SELECT COLUMN_NAME, COLUMN_DEFAULT IS NULL, COLUMN_DEFAULT, GENERATION_EXPRESSION "
                  "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
                  QuoteValue(TableName));
    EndIfStopped();
    std::map<std::string, const TRow*> byName;
    // The map points into schema, which must therefore stay unchanged while the columns are put
    // together.
    for (const TRow& r : schema) byName[r[0]] = &r;
    std::vector<TBorrowColumn> columns;
    for (const TRow& d : described) {
        if (d.size() < 6) return std::nullopt;
        TBorrowColumn c;
        c.Field = d[0];
        c.Type = d[1];
        c.Null = d[2];
        c.Key = d[3];
        c.Extra = d[5];
        auto it = byName.find(d[0]);
        if (it != byName.end()) {
            const TRow& s = *it->second;
            // The IS NULL cell separates no default from an empty one: "1" leaves Default
            // untouched, while a default of '' arrives as "0" with empty text and is stored.
            if (s[1] != "1") c.Default = s[2];
            // MariaDB lists a text default with its quotes, as 'abc', where MySQL lists plain abc;
            // the script builder needs to know which form it has.
            c.DefaultQuoted = mariaDb;
            c.GenerationExpression = s[3];
        } else if (!d[4].empty()) {
            // Used when information_schema had no row for the column. DESCRIBE's fifth cell holds
            // the default, and an empty one is taken as none.
            c.Default = d[4];
        }
        columns.push_back(c);
    }
    if (columns.empty()) return std::nullopt;
    return BuildBorrowScript(TableName, columns, keys);
}
