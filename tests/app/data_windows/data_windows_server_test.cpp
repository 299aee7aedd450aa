// The table and query windows over real tables of the sandbox server: initial sort and title clicks,
// ENUM pick lists, the BLOB side panel, the row copy buffer, cached updates, grid settings kept across a
// close, find and filter, and what closing tells the project viewer.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/main_window/program_icons.h"
#include "controls/form_placement.h"
#include "grids/dialogs/ex_col_select.h"
#include "controls/rx/rx_speed_button.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "platform/report/page_store.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/popup_menu.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <fstream>

#include <unistd.h>

namespace {

// The name holds a space, so each statement must quote it through QDb; the bare Db is for places
// that take a plain name. The process id keeps two test programs running at once from dropping
// each other's database.
const std::string Db = "quorvex_dw test " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

// Draws a one-colour picture in memory and returns its encoded bytes. The result of save isn't
// checked here, so a caller that depends on an image plugin has to check the size itself.
std::string PictureBytes(int w, int h, QColor color, const char* format = "BMP")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    // The length is passed explicitly because picture data holds zero bytes, at which a string
    // made from the bare pointer would end.
    return std::string(out.constData(), size_t(out.size()));
}

// Writes bytes as a MySQL hexadecimal literal, so binary data can stand in an INSERT without
// escaping. The upper-case digits match what the server's HEX() returns, which lets a test compare
// the two after cutting off "0x".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out = "0x";
    // The unsigned type matters: as a signed char, a byte from 0x80 up would give a negative
    // index. Byte 0x4D, for example, takes digits[4] and digits[13] and adds "4D".
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Each test builds its own database with connectTo, opens windows through the helpers and calls
// the windows' handlers directly or through their controls. The helpers return raw pointers, which
// are good until the window is closed.
class DataWindows : public ServerCommands {
protected:
    void SetUp() override
    {
        ServerCommands::SetUp();
        // Both flags are static and outlive the windows, so without the reset a test would start
        // with the panel choice that the test before it left behind.
        TfrmTable::BlobViewActive = TfrmQuery::BlobViewActive = false;
    }

    // Despite its name, tables takes any statements, run in the given order, so each CREATE must
    // come before its INSERT. The database is complete before the program connects and picks it,
    // and the viewer then has its tables to list for openTable.
    void connectTo(const testing_support::ServerParams& s, const std::vector<std::string>& tables)
    {
        std::vector<std::string> sql = {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb};
        for (const std::string& t : tables) sql.push_back(t);
        run(s, sql);
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
    }

    void TearDown() override
    {
        // The order counts here: windows go first, while their connection and database still
        // exist, then the database, then the fixture's base. Closing a window leaves its deletion
        // to a posted event, and the test has no running event loop, so those events are sent by
        // hand.
        if (app_) main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + QDb});
        ServerCommands::TearDown();
    }

    // Opens a table window as the "show data" command does, with the table selected in the viewer.
    TfrmTable* openTable(const std::string& name)
    {
        // The table's item is made current and selected before the window exists. A name that
        // isn't in the list leaves the selection as it was, and the window is opened all the same.
        for (int i = 0; i < viewer().LVTables->count(); ++i)
            if (StdStr(viewer().LVTables->item(i)->text()) == name) {
                viewer().LVTables->setCurrentRow(i);
                viewer().LVTables->item(i)->setSelected(true);
            }
        auto* w = new TfrmTable(&main());
        w->MySqlTable1->SetTableName(name);
        w->MySqlTable1->Open();
        w->SetCaption(name);
        // Lets the events queued by opening run, so that a test reads sizes, markers and panel
        // texts after the window has settled.
        QApplication::processEvents();
        return w;
    }

    // Opens a query window without going through an editor. Each string becomes one line of the
    // statement, and the default caption is the one that windows run from an editor carry.
    TfrmQuery* openQuery(const std::vector<std::string>& lines, const std::string& caption = "NEW Query")
    {
        auto* w = new TfrmQuery(&main());
        TStringList sql;
        for (const std::string& l : lines) sql.Add(l);
        w->MySqlQuery1->SetSql(sql);
        w->SetCaption(caption);
        w->MySqlQuery1->Open();
        QApplication::processEvents();
        return w;
    }

    // Closes the window and runs its deferred deletion at once, so w must not be used afterwards.
    // A test that expects the close to be refused holds the subwindow in a QPointer instead of
    // calling this.
    static void close(TDataWindow* w)
    {
        w->SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Column `field` of every row in the window's order, joined by ",".
    static std::string column(TDataSet* d, const std::string& field)
    {
        // Reading the column moves the dataset's cursor over every row and leaves it on the first
        // one, so a caller loses its current record. The counter test relies on that end position.
        std::string out;
        d->First();
        for (; !d->Eof(); d->Next()) out += (out.empty() ? "" : ",") + d->FieldByName(field)->AsString();
        d->First();
        return out;
    }

    // Gives one character per grid column, in the grid's order: "^" where the handler answers
    // smDown, which goes with ascending rows, "v" for smUp, which goes with descending ones, and
    // "." where it sets no marker.
    static std::string markers(TDataWindow* w)
    {
        std::string out;
        for (int i = 0; i < w->ExDBGrid1->Columns().Count(); ++i) {
            // Starts at none for each column, so a handler that leaves the variable alone yields
            // "." and not the marker of the column before.
            TSortMarker m = smNone;
            w->ExDBGrid1GetBtnParams(w->ExDBGrid1->Columns()[i]->Field(), m);
            out += m == smDown ? "^" : m == smUp ? "v" : ".";
        }
        return out;
    }

    // Calls the title handler without a mouse event. The column number passed is 0 whichever title
    // is meant; the field tells the handler which one was clicked.
    void clickTitle(TDataWindow* w, const std::string& field)
    {
        TField* f = w->DataSet()->FieldByName(field);
        w->ExDBGrid1TitleBtnClick(0, f);
    }
};

// The columns are declared b, a but the key is (a, b), so a sort that followed the column order
// instead of the key order would show up in the rows.
TEST_F(DataWindows, ATwoColumnKeyOpensSortedWithMarkersAndTitleClicksCycleTheSort)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".`orders backup` (b INT, a INT, n VARCHAR(5), "
                       "s ENUM('low','mid,high','it''s'), PRIMARY KEY (a, b))",
                       "INSERT INTO " + QDb + ".`orders backup` VALUES (2,2,'w','low'),(1,2,'x','low'),"
                       "(3,1,'y','it''s'),(1,1,'z','low')",
                       "CREATE TABLE " + QDb + ".plain (v INT)",
                       "INSERT INTO " + QDb + ".plain VALUES (3),(1),(2)"});
    TfrmTable* w = openTable("orders backup");
    ASSERT_TRUE(w->MySqlTable1->Active());
    // both key columns carry the ascending marker; the rows follow a, then b
    EXPECT_EQ(markers(w), "^^..");
    // The rows are read as (b, a, n). Those with a = 1 come first, z with b = 1 and then y with b
    // = 3; those with a = 2 follow, x with b = 1 and then w with b = 2.
    EXPECT_EQ(column(w->MySqlTable1, "n"), "z,y,x,w");
    EXPECT_EQ(w->CounterPanel().Text(), "1 of 4");
    // None of the four columns is a TEXT or BLOB, so the window opens at the narrow width and the
    // panel's menu item is disabled.
    EXPECT_EQ(w->SubWindow()->width(), kWidthWithoutBlob);
    EXPECT_FALSE(w->PersistentBLOBview1->isEnabled());
    // the ENUM column offers its values, a comma inside a value included
    EXPECT_EQ(w->ExDBGrid1->Columns()[3]->PickList, (std::vector<std::string>{"low", "mid,high", "it's"}));
    EXPECT_TRUE(w->ExDBGrid1->Columns()[2]->PickList.empty());

    // titles cycle ascending, descending, free; the lowest-numbered entry in use decides the order
    const struct {
        // The clicks build on each other. From a and b both ascending, the first click turns a
        // descending, the second frees it and leaves b to sort alone, and two more take b through
        // descending to free. The last order equals the unsorted one, z,y,x,w, so there the
        // markers are what tells the two states apart.
        const char* click;
        const char* markers;
        const char* field;
        const char* order;
    } clicks[] = {
        {"a", "^v..", "a", "2,2,1,1"},
        {"a", "^...", "b", "1,1,2,3"},
        {"b", "v...", "b", "3,2,1,1"},
        {"b", "....", "n", "z,y,x,w"},  // fetch order
        {"n", "..^.", "n", "w,x,y,z"},
        {"n", "..v.", "n", "z,y,x,w"},
    };
    for (const auto& c : clicks) {
        clickTitle(w, c.click);
        EXPECT_EQ(markers(w), c.markers) << c.click << " then " << c.markers;
        EXPECT_EQ(column(w->MySqlTable1, c.field), c.order) << c.click << " then " << c.markers;
    }
    // a second window keeps its own entries
    TfrmTable* other = openTable("plain");
    // This table has no key, so it opens without a marker and with its rows as fetched. The click
    // on v must then change this window's marker and leave "..v." in the first.
    EXPECT_EQ(markers(other), ".");
    EXPECT_EQ(column(other->MySqlTable1, "v"), "3,1,2");
    clickTitle(other, "v");
    EXPECT_EQ(markers(w), "..v.");
    EXPECT_EQ(markers(other), "^");
    // "Clear sort" goes back to the key
    w->Clearsort1Click();
    EXPECT_EQ(markers(w), "^^..");
    EXPECT_EQ(column(w->MySqlTable1, "n"), "z,y,x,w");

    // closing marks the table's item in the project viewer
    QListWidgetItem* item = nullptr;
    // The item is found before the close and read after it, so the check depends on the close
    // updating the list's items in place.
    for (int i = 0; i < viewer().LVTables->count(); ++i)
        if (viewer().LVTables->item(i)->text() == "orders backup") item = viewer().LVTables->item(i);
    ASSERT_NE(item, nullptr);
    close(w);
    EXPECT_EQ(TfrmProjectViewer::ItemImage(item), 2);
}

// The two pictures differ in size, 40 by 30 and 64 by 48, so the size shown in the panel tells
// which record it was taken from.
TEST_F(DataWindows, TheBlobPanelShowsTheMemoAndThePictureOfTheSelectedCell)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".pics (id INT PRIMARY KEY, note TEXT, pic LONGBLOB)",
                       "INSERT INTO " + QDb + ".pics VALUES (1, 'first note', " + Hex(PictureBytes(40, 30, Qt::red)) +
                           "), (2, 'second note', " + Hex(PictureBytes(64, 48, QColor(0, 128, 0))) + ")"});
    TfrmTable* w = openTable("pics");
    EXPECT_EQ(w->SubWindow()->width(), kWidthWithBlob);
    EXPECT_TRUE(w->PersistentBLOBview1->isEnabled());
    EXPECT_TRUE(TfrmTable::BlobViewActive);

    // The selected index counts from 0 over id, note and pic. The column-enter handler is then
    // called by hand, and the panel follows the type of the field: a memo for the TEXT column, a
    // picture for the BLOB.
    w->ExDBGrid1->SetSelectedIndex(1);
    w->ExDBGrid1ColEnter();
    EXPECT_TRUE(w->Memo1->isVisibleTo(w));
    EXPECT_EQ(StdStr(w->Memo1->toPlainText()), "first note");
    EXPECT_FALSE(w->Picture->isVisibleTo(w));

    w->ExDBGrid1->SetSelectedIndex(2);
    w->ExDBGrid1ColEnter();
    w->MySqlTable1->Next();  // scrolling refreshes the panel and the counter
    EXPECT_EQ(w->CounterPanel().Text(), "2 of 2");
    EXPECT_TRUE(w->Picture->isVisibleTo(w));
    EXPECT_FALSE(w->Memo1->isVisibleTo(w));
    EXPECT_EQ(w->DbImage->Picture().Width(), 64);
    EXPECT_EQ(w->DbImage->Picture().Height(), 48);

    main().resize(1100, 600);
    w->SubWindow()->move(0, 0);
    QApplication::processEvents();
    // The screenshot lands beside the test program for a person to look at; the test checks that
    // it could be written and not what it shows.
    const QString shot = QCoreApplication::applicationDirPath() + "/table_window_blob.png";
    EXPECT_TRUE(main().grab().save(shot, "PNG")) << StdStr(shot);

    // a picture opened from a file reaches the record when it is posted, byte for byte
    const std::string file = home_ + "/blue.jpg";
    const std::string blue = PictureBytes(8, 8, Qt::blue, "JPG");
    // Catches a failed JPG encoding. With no bytes at all, the comparison with the server further
    // down would prove nothing.
    ASSERT_GT(blue.size(), 100u);
    { std::ofstream(file, std::ios::binary) << blue; }
    // The answer is queued before the click because the file dialog is asked for inside
    // Open1Click. The file was written in a block of its own, so its stream is closed and flushed
    // before the program reads it.
    Dialogs().AnswerText(file);
    // Three separate steps: the file goes into the panel, the panel's bytes go into the record,
    // and Post sends the record to the server.
    w->Open1Click();
    w->Savetodataset1Click();
    w->MySqlTable1->Post();
    // HEX() returns digits without a prefix, so the "0x" is cut from the expected text. The length
    // of row 1 is checked next to show that the picture went to the current record and left the
    // other one alone.
    EXPECT_EQ(value(server, "SELECT HEX(pic) FROM " + QDb + ".pics WHERE id = 2"), Hex(blue).substr(2));
    EXPECT_EQ(value(server, "SELECT LENGTH(pic) FROM " + QDb + ".pics WHERE id = 1"),
              std::to_string(PictureBytes(40, 30, Qt::red).size()));

    // "Persistent BLOB view" off: no panel and scrolling leaves it alone
    w->PersistentBLOBview1->setChecked(false);
    // setChecked changes the state of the menu item but doesn't run its click handler, so the
    // handler is called here.
    w->PersistentBLOBview1Click();
    EXPECT_FALSE(TfrmTable::BlobViewActive);
    EXPECT_EQ(w->BlobPanelWidth(), 0);
    // The window shrinks by the panel's width from the size it had; it isn't put back to a fixed
    // size.
    EXPECT_EQ(w->SubWindow()->width(), kWidthWithBlob - kBlobPanelWidth);
}

TEST_F(DataWindows, CopiedRowsPasteAsNewRecordsAndCachedEditsReachTheServerOnClose)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".`a,b` (id INT PRIMARY KEY, name VARCHAR(20), qty INT)",
                       "INSERT INTO " + QDb + ".`a,b` VALUES (1,'bolt',10),(2,'nut',NULL)"});
    TfrmTable* w = openTable("a,b");
    // nothing copied yet
    Dialogs().History.clear();
    w->Pasterow1Click();
    EXPECT_EQ(Dialogs().LastText(), "Nothing to do!");

    // Copies the last row and pastes while standing on the first, so "nut" can come from the copy
    // buffer and not from the current record, which is "bolt". The NULL quantity must arrive as
    // NULL and not as 0.
    w->MySqlTable1->Last();
    w->Copyrow1Click();
    ASSERT_TRUE(w->CopyQuery->Active());
    w->MySqlTable1->First();
    w->Pasterow1Click();
    EXPECT_EQ(w->MySqlTable1->State(), dsInsert);
    EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "nut");
    EXPECT_TRUE(w->MySqlTable1->FieldByName("qty")->IsNull());
    // The pasted record carries the key 2 of the row it was copied from, so it needs a key of its
    // own before it can be posted.
    w->MySqlTable1->FieldByName("id")->SetAsInteger(3);
    w->MySqlTable1->Post();
    // IFNULL is needed because CONCAT gives NULL as soon as one argument is NULL, which would hide
    // the name as well.
    EXPECT_EQ(value(server, "SELECT CONCAT(name, '/', IFNULL(qty, 'null')) FROM " + QDb + ".`a,b` WHERE id = 3"),
              "nut/null");
    w->Clearrowbuffer1Click();
    EXPECT_FALSE(w->CopyQuery->Active());
    close(w);

    // with "Cached updates" the edits wait until the window closes
    viewer().cbCachedUpdates->setChecked(true);
    w = openTable("a,b");
    ASSERT_TRUE(w->MySqlTable1->CachedUpdates);
    w->MySqlTable1->First();
    w->MySqlTable1->Edit();
    w->MySqlTable1->FieldByName("qty")->SetAsInteger(99);
    w->MySqlTable1->Post();
    // Post has ended the edit, but the change is still in the window's update log, so the server
    // answers with the old 10 until the close applies it.
    EXPECT_EQ(value(server, "SELECT qty FROM " + QDb + ".`a,b` WHERE id = 1"), "10");
    close(w);
    EXPECT_EQ(value(server, "SELECT qty FROM " + QDb + ".`a,b` WHERE id = 1"), "99");

    // cached edits that the server refuses keep the window open with the edits still waiting
    w = openTable("a,b");
    w->MySqlTable1->First();
    w->MySqlTable1->Edit();
    w->MySqlTable1->FieldByName("id")->SetAsInteger(2);  // the key of another row
    w->MySqlTable1->Post();
    // The QPointer turns null if the subwindow is deleted. The assertion on it has to come before
    // w is used again, since w would dangle after a close that went through.
    QPointer<QMdiSubWindow> sub = w->SubWindow();
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(sub.isNull());
    EXPECT_TRUE(w->MySqlTable1->Active());
    EXPECT_GT(w->MySqlTable1->UpdateLog().Count(), 0);
    // Rows 1 and 2 and the pasted row 3 are all still there: the refused change of key neither
    // removed nor added one.
    EXPECT_EQ(value(server, "SELECT COUNT(*) FROM " + QDb + ".`a,b`"), "3");
}

TEST_F(DataWindows, GridSettingsSurviveClosingAndReopeningTheTable)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20), note TEXT)",
                       "INSERT INTO " + QDb + ".t VALUES (1,'one','x')"});
    TfrmTable* w = openTable("t");
    EXPECT_FALSE(w->ExDBGrid1->GridAutoWidth());
    // Each setting is moved off its starting value, so that finding it again after reopening shows
    // it was stored. Setting index 0 moves note from the last place to the first.
    w->ExDBGrid1->SetDisplayMemo(true);
    w->ExDBGrid1->SetMultiLineTitles(true);
    w->MySqlTable1->FieldByName("name")->SetDisplayWidth(33);
    w->MySqlTable1->FieldByName("note")->SetIndex(0);
    w->PersistentBLOBview1->setChecked(false);
    // The path is built from the window's connection and table, so it's taken while the window
    // exists; after close(w) the pointer is no longer good. Host, user, database and table are all
    // part of it, so tables of the same name elsewhere keep separate settings.
    const std::string key = "\\Software\\Norvane\\" + w->GridSettingsPath(false);
    EXPECT_EQ(w->GridSettingsPath(false),
              "Pellmoor\\Grids\\" + server.host + ";" + server.user + ";" + Db + ";t");
    close(w);
    // The panel's click handler wasn't run above, so the stored "0" shows that closing saves the
    // state of the menu item itself.
    EXPECT_EQ(readValue(key, "BLOBView"), "0");
    EXPECT_EQ(readValue(key, "MultiLineTitles"), "1");

    w = openTable("t");
    EXPECT_TRUE(w->ExDBGrid1->DisplayMemo());
    EXPECT_TRUE(w->ExDBGrid1->MultiLineTitles());
    EXPECT_EQ(w->MySqlTable1->FieldByName("name")->DisplayWidth(), 33);
    EXPECT_EQ(w->ExDBGrid1->Columns()[0]->FieldName(), "note");
    EXPECT_FALSE(w->PersistentBLOBview1->isChecked());
}

// The user hides the "note" column of a table window with the grid's "Customize" and closes the window: the
// field layout is kept under the window's own section (a form of its own, also inside the workspace), with
// the dataset's name before each field's.
TEST_F(DataWindows, AGridLayoutIsKeptUnderTheTableWindowsOwnSection)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20), note VARCHAR(30))",
                       "INSERT INTO " + QDb + ".t VALUES (1,'one','x')"});
    TfrmTable* w = openTable("t");
    Dialogs().AnswerModal([](QDialog& d) {
        // The cast to a reference throws if another dialog opens, so the test fails there instead
        // of working on the wrong form. The answer is set up before the menu item is triggered,
        // because the dialog is modal and the trigger returns after it has closed.
        auto& chooser = dynamic_cast<TExColSelectFrm&>(d);
        const auto found = chooser.ColList->findItems("note", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.front()->setCheckState(Qt::Unchecked);
        chooser.OkBtn->click();
    });
    w->ExDBGrid1->MenuItem(31)->trigger();  // "Customize"
    ASSERT_FALSE(w->MySqlTable1->FieldByName("note")->Visible());

    const std::string key = "\\Software\\Norvane\\" + w->GridSettingsPath(false);
    close(w);
    struct Row {
        const char* section;
        const char* value;
        const char* indexAndVisible;  // words 1 and 3 of the value
    };
    // The first three entries must be in the window's own section. The last one looks in a section
    // named after the dataset, where nothing may be, so its expected words are empty.
    const Row rows[] = {{"TfrmTable", "MySqlTable1id", "0,1"},
                        {"TfrmTable", "MySqlTable1name", "1,1"},
                        {"TfrmTable", "MySqlTable1note", "2,0"},
                        {"MySqlTable1", "MySqlTable1note", ""}};
    for (const Row& r : rows) {
        const std::string v = readValue(key + "\\" + r.section, r.value);
        // A value that begins with "<" counts as absent. For one that is there, word 1 is the
        // field's position and word 3 its visibility: note, hidden in third place, gives "2,0".
        const std::string words = v.front() == '<' ? "" : NthWord(1, v, ",") + "," + NthWord(3, v, ",");
        EXPECT_EQ(words, r.indexAndVisible) << r.section << " " << r.value << ": " << v;
    }
}

TEST_F(DataWindows, AnotherPortWaitsWhileOtherDataWindowsShowTheirRows)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY)", "INSERT INTO " + QDb + ".t VALUES (1)"});
    TfrmTable* first = openTable("t");
    TFramehost* f = viewer().Framehost1;
    // Changes the port in the connection frame while the first window is open. The second table
    // can't open on it, and that failure must not touch the rows the first window shows.
    f->eSocket->setText("1");
    auto* second = new TfrmTable(&main());
    second->MySqlTable1->SetTableName("t");
    EXPECT_THROW(second->MySqlTable1->Open(), Exception);
    EXPECT_TRUE(first->MySqlTable1->Active());
    EXPECT_EQ(column(first->MySqlTable1, "id"), "1");
    f->eSocket->setText(QString::number(server.port));
    // The same table object opens once the port is put back, so a failed Open leaves it fit for
    // another try.
    second->MySqlTable1->Open();
    EXPECT_TRUE(second->MySqlTable1->Active());
}

TEST_F(DataWindows, AQueryWindowSortsCopiesRowsWithoutItsLimitFindsAndFilters)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, userid INT, name VARCHAR(20))",
                       "INSERT INTO " + QDb + ".t VALUES (1,30,'c'),(2,10,'a'),(3,20,'b')"});
    // The window takes its first sort marker from the ORDER BY clause: with the columns id, userid
    // and name, "userid desc" gives ".v.".
    TfrmQuery* w = openQuery({"select * from " + QDb + ".t order by userid desc limit 3"});
    ASSERT_TRUE(w->MySqlQuery1->Active());
    EXPECT_EQ(markers(w), ".v.");
    EXPECT_EQ(column(w->MySqlQuery1, "userid"), "30,20,10");
    EXPECT_EQ(w->SubWindow()->width(), kWidthWithoutBlob);

    // the buffer reads the same columns without the LIMIT clause's rows
    w->MySqlQuery1->Last();
    w->Duplicaterow1Click();
    ASSERT_TRUE(w->CopyQuery->Active());
    // The buffer's statement ends in a line of its own that asks for no rows, in place of "limit
    // 3". It brings the columns alone, and the copied row is put in by the program.
    EXPECT_EQ(w->CopyQuery->Sql()[w->CopyQuery->Sql().Count() - 1], "LIMIT 0");
    w->Pasterow1Click();
    EXPECT_EQ(w->MySqlQuery1->FieldByName("name")->AsString(), "a");
    // Drops the pasted record before it is posted, so the find and filter steps below work on the
    // three original rows.
    w->MySqlQuery1->Cancel();

    // a new query has no settings and no saved report
    EXPECT_EQ(w->GridSettingsPath(false), "");
    w->Runsavedreport1Click();
    EXPECT_EQ(Dialogs().LastText(),
              "You can not use this feature with new queries.\n\rUse Print grid or Print dataset functions instead!");

    // find and filter through the navigator's buttons and the menu, on the selected column
    w->ExDBGrid1->SetSelectedIndex(2);
    std::string caption;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        caption = StdStr(f.windowTitle());
        f.edtSample->setText("b");
        f.btnFind->click();
    });
    w->DBXNavigator1->ButtonAction(nbLocat);
    EXPECT_EQ(caption, "Find Fields");
    EXPECT_EQ(w->MySqlQuery1->FieldByName("id")->AsString(), "3");
    // A text value is quoted in the condition and a number isn't. Find has stopped on id 3, so the
    // two conditions also show which record is current.
    EXPECT_EQ(FilterCondition(w->MySqlQuery1->FieldByName("name")), "name = \"b\"");
    EXPECT_EQ(FilterCondition(w->MySqlQuery1->FieldByName("id")), "id = 3");

    // Each filter run shows the memo as it opens and what the dialog sets; OK (true) or Cancel.
    struct FilterRun {
        // The runs share one window and build on each other: each memo opens with the filter the
        // run before it left. The filter is stored without the blanks around "=", which is why
        // memo and filter differ in the first run.
        std::function<void(TfrmQuery*)> open;
        const char* typed;   // appended to the memo; nullptr cancels
        const char* memo;    // the memo as the dialog showed it
        const char* filter;  // the dataset's filter afterwards
        const char* ids;
    } runs[] = {
        {[](TfrmQuery* q) { q->DBXNavigator1->ButtonAction(nbFilter); }, "", "name = \"b\"", "name=\"b\"", "3"},
        {[](TfrmQuery* q) { q->Filter1Click(); }, " OR id = 1", "name=\"b\"", "name=\"b\" OR id=1", "1,3"},
        {[](TfrmQuery* q) { q->Filter1Click(); }, nullptr, "name=\"b\" OR id=1", "name=\"b\" OR id=1", "1,3"},
        {[](TfrmQuery* q) {
             // Moves to id 1, whose name "c" becomes the added condition. The result "1" shows
             // that AND applies to the whole filter before it: id 3 passes name="b" OR id=1 but
             // fails name="c". If AND bound tighter than OR, id 3 would still be shown.
             q->MySqlQuery1->First();
             q->Filterwithval1Click();
         },
         "", "name=\"b\" OR id=1\n AND name = \"c\"", "name=\"b\" OR id=1 AND name=\"c\"", "1"},
    };
    for (const FilterRun& r : runs) {
        std::string memo;
        Dialogs().AnswerModal([&](QDialog& d) {
            auto& f = static_cast<TfrmFilterDlg&>(d);
            memo = StdStr(f.mmFilter->toPlainText());
            // An empty text and nullptr differ: the empty one applies the memo as it was shown,
            // nullptr leaves the dialog without setting a filter.
            if (!r.typed) return;  // closes with Cancel
            f.mmFilter->setPlainText(f.mmFilter->toPlainText() + r.typed);
            f.btnSetFilter->Click();
        });
        r.open(w);
        EXPECT_EQ(memo, r.memo) << r.memo;
        EXPECT_EQ(w->MySqlQuery1->Filter(), r.filter) << r.memo;
        EXPECT_EQ(column(w->MySqlQuery1, "id"), r.ids) << r.memo;
        // The preset is kept outside the dialog, so it must be used up by each run; left over, it
        // would turn up in the next filter dialog.
        EXPECT_TRUE(FilterPreset.empty());
    }
    w->DBXNavigator1->ButtonAction(nbFilterc);
    // All three rows are back in the order of the query, userid 30, 20, 10, which makes the ids 1,
    // 3, 2.
    EXPECT_EQ(column(w->MySqlQuery1, "id"), "1,3,2");

    // "BLOB Options" drops down the BLOB menu when pressed; "Exit" closes the window
    std::vector<std::string> shown;
    // The hook receives the menu in place of the user, so its entries can be read without a click
    // to dismiss it. It is cleared right after use because it is shared by all popup menus and
    // refers to the local list.
    TPopupMenu::PopupHook = [&](TPopupMenu& m, QPoint) {
        for (QAction* a : m.actions())
            if (!a->isSeparator()) shown.push_back(StdStr(a->text()));
    };
    w->RxSpeedButton1->MouseDown(Qt::LeftButton, 2, 2);
    w->RxSpeedButton1->MouseUp(Qt::LeftButton, 2, 2);
    TPopupMenu::PopupHook = nullptr;
    // Must stop the test when the list is too short, since the next line reads up to begin() + 3.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"Open...", "Save...", "Save to dataset"}));
    QPointer<QMdiSubWindow> sub = w->SubWindow();
    w->sbExit->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome counts as closed: the subwindow is deleted, which empties the QPointer, or it
    // is merely hidden.
    EXPECT_TRUE(!sub || !sub->isVisible());
}

TEST_F(DataWindows, TheGridMenuOfTheTableAndQueryWindowsPrintsTheirRows)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".`price list` (id INT PRIMARY KEY, article VARCHAR(30), "
                       "price DECIMAL(10,2), notes TEXT)",
                       "INSERT INTO " + QDb + ".`price list` VALUES (1,'Apple',1.25,'x'),(2,'Pear',2.50,'y')"});
    // the grid's own menu opens from its corner cell
    auto print = [](TDataWindow* w, const char* item) -> std::vector<std::string> {
        TQvExRxDBGrid* grid = w->ExDBGrid1;
        // A click in the corner cell opens the menu. It is closed again at once and the wanted
        // action triggered directly, with no need to aim at a menu line.
        grid->MouseUp(mbLeft, TShiftState(), 2, 2);
        EXPECT_TRUE(grid->GridMenu()->isVisible());
        grid->GridMenu()->close();
        for (QAction* a : grid->GridMenu()->actions())
            if (a->text() == item)
                a->trigger();
        // No preview gives an empty list, so the comparison fails with a readable difference
        // instead of a null pointer being used.
        TPregledFrm* preview = TPregledFrm::Last();
        if (!preview)
            return {};
        std::vector<std::string> texts;
        for (const TQRTextItem& t : preview->QRPregled->QRPrinter()->Page(1)->Texts)
            texts.push_back(t.Text);
        // The preview is closed and deleted before returning, so that Last() in the next call
        // can't pick up this one.
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    };
    TfrmTable* table = openTable("price list");
    EXPECT_EQ(print(table, "Print Grid"),  // the TEXT column is no column of a listing
              (std::vector<std::string>{"Data Printout", "id", "article", "price", "1", "Apple", "1.25", "2", "Pear",
                                        "2.50", "Page: 1"}));
    TfrmQuery* query = openQuery({"SELECT article, price FROM " + QDb + ".`price list` ORDER BY id DESC"});
    EXPECT_EQ(print(query, "Print DataSet"),
              (std::vector<std::string>{"Data Printout", "article", "price", "Pear", "2.50", "Apple", "1.25",
                                        "Page: 1"}));
}

TEST_F(DataWindows, CopyRowTakesEveryColumnOfAWideRow)
{
    QUORVEX_REQUIRE_SERVER(server);
    std::vector<std::string> sql;
    // Both widths are past 255, where a column number held in one byte would wrap: 256 would
    // become 0 and 300 would become 44.
    for (int columns : {256, 300}) {
        std::string create = "CREATE TABLE " + QDb + ".wide" + std::to_string(columns) + " (id INT PRIMARY KEY";
        std::string insert = "INSERT INTO " + QDb + ".wide" + std::to_string(columns) + " VALUES (1";
        for (int c = 2; c <= columns; ++c) {
            create += ", c" + std::to_string(c) + " INT";
            // Each value is ten times its column's number, so c300 holds 3000 and a value copied
            // into the wrong column is noticed.
            insert += "," + std::to_string(c * 10);
        }
        sql.push_back(create + ")");
        sql.push_back(insert + ")");
    }
    connectTo(server, sql);
    for (int columns : {256, 300}) {
        TfrmTable* w = openTable("wide" + std::to_string(columns));
        ASSERT_EQ(w->MySqlTable1->Fields().Count(), columns);
        w->Copyrow1->trigger();  // "Copy row" (Ctrl+D)
        ASSERT_TRUE(w->CopyQuery->Active()) << columns;
        int copied = 0;
        // Counts the matching columns and compares once, so a failure is a single message and not
        // hundreds. The id isn't counted, hence columns - 1.
        for (int c = 2; c <= columns; ++c)
            copied += w->CopyQuery->FieldByName("c" + std::to_string(c))->AsString() == std::to_string(c * 10);
        EXPECT_EQ(copied, columns - 1) << columns << " columns";
        // pasted and given a key of its own, the copy reaches the server whole
        w->Pasterow1->trigger();
        // The copy still has key 1, which the original row holds, so it needs another before Post.
        w->MySqlTable1->FieldByName("id")->SetAsInteger(2);
        w->MySqlTable1->Post();
        const std::string table = QDb + ".wide" + std::to_string(columns);
        // The highest column is the one that a cut-off copy would lose; c2, checked after it,
        // covers the other end.
        EXPECT_EQ(value(server, "SELECT c" + std::to_string(columns) + " FROM " + table + " WHERE id = 2"),
                  std::to_string(columns * 10));
        EXPECT_EQ(value(server, "SELECT c2 FROM " + table + " WHERE id = 2"), "20");
        close(w);
    }
}

TEST_F(DataWindows, TheRecordCounterFollowsEveryChangeAndHasRoomForMillions)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20))",
                       "INSERT INTO " + QDb + ".t VALUES (1,'one'),(2,'two'),(3,'three')"});
    TfrmTable* w = openTable("t");
    // the panel holds a million of a million, whatever the view of the BLOB panel
    const QFontMetrics metrics = w->AdvStatusBar1->fontMetrics();
    // Measured in the panel's own font, so the check holds whatever font the machine uses; the 4
    // pixels are a margin around the text.
    EXPECT_GE(w->CounterPanel().Width(), metrics.horizontalAdvance("1000000 of 1000000") + 4);
    w->PersistentBLOBview1->setChecked(false);
    w->PersistentBLOBview1Click();
    EXPECT_EQ(w->CounterPanel().Text(), "1 of 3");
    auto counter = [&] { return w->CounterPanel().Text(); };
    // The position of the inserted row is read from the dataset and not assumed, so these checks
    // fix the total and the agreement of the two, not the place where a new row goes.
    auto where = [&] { return std::to_string(w->MySqlTable1->RecNo()); };

    w->DBXNavigator1->ButtonAction(nbLast);
    EXPECT_EQ(counter(), "3 of 3");
    // the row being inserted is on the screen and counts; posted, it stays counted
    w->DBXNavigator1->ButtonAction(nbInsert);
    EXPECT_EQ(counter(), where() + " of 4");
    w->MySqlTable1->FieldByName("id")->SetAsInteger(4);
    w->MySqlTable1->FieldByName("name")->SetAsString("four");
    w->DBXNavigator1->ButtonAction(nbPost);
    EXPECT_EQ(counter(), where() + " of 4");
    EXPECT_EQ(w->MySqlTable1->FieldByName("name")->AsString(), "four");
    // a filter counts the rows it shows
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText("id > 2");
        f.btnSetFilter->Click();
    });
    w->DBXNavigator1->ButtonAction(nbFilter);
    // column() also puts the cursor on the first row shown, id 3, which is what makes the counter
    // "1 of 2" on the next line.
    EXPECT_EQ(column(w->MySqlTable1, "id"), "3,4");
    EXPECT_EQ(counter(), "1 of 2");
    // without the filter the same record is current among all four; a deleted one is counted no more
    w->DBXNavigator1->ButtonAction(nbFilterc);
    // Clearing the filter keeps the current record, so id 3 changes from first of two to third of
    // four.
    EXPECT_EQ(w->MySqlTable1->FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(counter(), "3 of 4");
    // Queued first, because deleting asks for confirmation inside the button's action.
    Dialogs().Answer(mrOk);
    w->DBXNavigator1->ButtonAction(nbDelete);
    EXPECT_EQ(counter(), where() + " of 3");
}

TEST_F(DataWindows, AMegabyteLineShowsInThePanelAtOnceAndIsNeverCut)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".notes (id INT PRIMARY KEY, note LONGTEXT)",
                       "INSERT INTO " + QDb + ".notes VALUES (1, 'a short note'), (2, REPEAT('x', 1048576)), "
                       "(3, REPEAT('a line of a long note\n', 100000))"});
    TfrmTable* w = openTable("notes");
    main().showNormal();
    main().resize(1400, 800);
    w->SubWindow()->move(0, 0);
    QApplication::processEvents();
    // a click on a note cell, as the user does
    auto click = [&](int row) {
        // Grid row 0 is the title, so the row number equals the id of these three records; the
        // note is grid column 2 because a leading column comes before id.
        const TRect r = w->ExDBGrid1->CellRect(2, row);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The held buttons differ between the two events as in a real click: the left one is
            // still down at the press and no longer at the release.
            QMouseEvent e(type, QPointF(r.Left + 5, r.Top + 5), QPointF(), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w->ExDBGrid1->viewport(), &e);
        }
        QApplication::processEvents();
    };
    // The third note is 22 bytes repeated 100000 times, 2200000 in all. Coming back to the short
    // note at the end checks that the panel changes from the read-only view to the editor as well
    // as the other way.
    const struct {
        int row;
        size_t bytes;
        bool whole;  // in the read-only view, not the editor
    } cells[] = {{1, 12, false}, {2, 1048576, true}, {3, 2200000, true}, {1, 12, false}};
    for (const auto& c : cells) {
        click(c.row);
        ASSERT_EQ(w->MySqlTable1->FieldByName("id")->AsInteger(), c.row);
        EXPECT_EQ(w->MemoView->isVisible(), c.whole) << c.row;
        EXPECT_EQ(w->Memo1->isVisible(), !c.whole) << c.row;
        if (c.whole) {
            EXPECT_EQ(w->MemoView->Text().size(), c.bytes) << c.row;
            // The editor must also be emptied when the other view takes over, or the short note of
            // the row before would still be in it.
            EXPECT_TRUE(w->Memo1->document()->isEmpty()) << "nothing laid out in the editor";
        } else {
            EXPECT_EQ(StdStr(w->Memo1->toPlainText()).size(), c.bytes);
        }
    }
    main().grab().save(QCoreApplication::applicationDirPath() + "/table_window_long_memo.png", "PNG");

    // "Save to dataset" over the long line keeps it whole
    click(2);
    w->Savetodataset1->trigger();
    w->MySqlTable1->Post();
    // The editor is empty while the long line is shown, so a save that read from it would store
    // nothing; the full length shows that the text came from the view.
    EXPECT_EQ(value(server, "SELECT LENGTH(note) FROM " + QDb + ".notes WHERE id = 2"), "1048576");
}

TEST_F(DataWindows, NewQueryWindowsOpenInsideTheWorkspaceWithTheProgramsPictures)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY)", "INSERT INTO " + QDb + ".t VALUES (1)"});
    main().showNormal();
    main().resize(1600, 1000);
    QApplication::processEvents();
    for (int i = 0; i < 6; ++i) {
        auto& editor = newEditor("select * from " + QDb + ".t");
        editor.sbRunClick();
    }
    const QRect area = main().MdiArea->viewport()->rect();
    int queries = 0;
    // The list holds the six editors too, so each subwindow's widget is tested for being a query
    // window first.
    for (QMdiSubWindow* sub : main().MdiArea->subWindowList()) {
        auto* query = dynamic_cast<TfrmQuery*>(sub->widget());
        if (!query) continue;
        ++queries;
        EXPECT_EQ(query->Caption(), "NEW Query");
        // The subwindows' geometry is relative to the workspace's viewport, the same origin as
        // area, so contains() means that no edge sticks out.
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y();
        // Icons can't be compared directly, so both are drawn at 16 pixels and the images
        // compared.
        EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), ImageListPicture(4).pixmap(16).toImage());
    }
    // Without this count the loop would also pass if no query window had opened at all.
    EXPECT_EQ(queries, 6);
}

}  // namespace
