// The table window over a table whose names are as long as the server allows: a table name of 63
// characters, column names of 64 (two of them alike in their first 50 characters, one in two-byte letters)
// and an index name of 64. Edit and post, insert, delete, find, the filter and the indices reach the
// server's rows; and the Analyze command of such a table shows its names and values as text.
#include "tests/app/data_windows/table_window_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "grids/qv_ex_rx_db_grid.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>

#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_ln test " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Base padded with Fill to Length bytes.
std::string Padded(std::string base, std::size_t length, char fill = 'x')
{
    base.resize(length, fill);
    return base;
}

const std::string Table = Padded("orders_kept_for_the_yearly_report_", 63);
const std::string Key = Padded("order_number_", 64);
const std::string Shipping = Padded("note_", 50, 'n') + "_shipping_1234";   // alike in the first 50
const std::string Billing = Padded("note_", 50, 'n') + "_billing_12345";
const std::string Letters = Repeat("\xC5\xBE", 64);                          // 64 characters, 128 bytes
const std::string IndexName = Padded("by_shipping_note_", 64);

std::string Q(const std::string& name) { return "`" + name + "`"; }

class LongNames : public TableWindowTest {
protected:
    LongNames() : TableWindowTest(QDb) {}

    void connectTo(const testing_support::ServerParams& s)
    {
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + "." + Q(Table) + " (" + Q(Key) + " INT AUTO_INCREMENT PRIMARY KEY, " +
                    Q(Shipping) + " VARCHAR(20), " + Q(Billing) + " VARCHAR(20), " + Q(Letters) +
                    " VARCHAR(20), KEY " + Q(IndexName) + " (" + Q(Shipping) + ")) CHARSET utf8mb4",
                "INSERT INTO " + QDb + "." + Q(Table) + " VALUES (1, 'ship a', 'bill a', 'one'), " +
                    "(2, 'ship b', 'bill b', 'two'), (3, 'ship c', 'bill c', 'three')"});
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        Dialogs().History.clear();
    }

    // The table selected in the project viewer and opened with its "show data" command.
    TfrmTable* openTable(const std::string& name)
    {
        QListWidget* list = viewer().LVTables;
        for (int i = 0; i < list->count(); ++i)
            if (StdStr(list->item(i)->text()) == name) {
                list->setCurrentRow(i);
                list->item(i)->setSelected(true);
            }
        main().Action("ActionShowdata")->Execute();
        QApplication::processEvents();
        for (QMdiSubWindow* sub : main().MdiArea->subWindowList())
            if (auto* w = dynamic_cast<TfrmTable*>(sub->widget())) return w;
        return nullptr;
    }

    // Column Column of the table's rows on the server, by key, joined by ",".
    std::string serverColumn(const testing_support::ServerParams& s, const std::string& column)
    {
        return value(s, "SELECT GROUP_CONCAT(" + Q(column) + " ORDER BY " + Q(Key) + ") FROM " + QDb + "." +
                            Q(Table));
    }

    static std::string column(TDataSet* d, const std::string& field)
    {
        std::string out;
        for (d->First(); !d->Eof(); d->Next()) out += (out.empty() ? "" : ",") + d->FieldByName(field)->AsString();
        d->First();
        return out;
    }

    static int gridColumn(TQvExRxDBGrid* grid, const std::string& field)
    {
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Field() && grid->Columns()[i]->Field()->FieldName() == field) return i;
        return -1;
    }

    // The grid menu's item, triggered as the user picks it from the menu the corner cell opens.
    static void gridMenu(TQvExRxDBGrid* grid, const char* item)
    {
        grid->MouseUp(mbLeft, TShiftState(), 2, 2);
        grid->GridMenu()->close();
        for (QAction* a : grid->GridMenu()->actions())
            if (a->text() == item) a->trigger();
    }
};

TEST_F(LongNames, ATableWithNamesAsLongAsTheServerAllowsIsEditedFoundFilteredAndKeyed)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    TfrmTable* w = openTable(Table);
    ASSERT_NE(w, nullptr);
    TZMySqlTable* t = w->MySqlTable1;
    ASSERT_TRUE(t->Active());
    for (const std::string& name : {Key, Shipping, Billing, Letters}) {
        SCOPED_TRACE(name);
        ASSERT_NE(t->FindField(name), nullptr);
    }
    EXPECT_EQ(column(t, Billing), "bill a,bill b,bill c");

    // the indices: the primary key and the 64-character index on its 64-character column
    t->UpdateIndexDefs();
    const TIndexDef* primary = t->IndexDefs().Find("PRIMARY");
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Fields, Key);
    EXPECT_TRUE(primary->Options.Contains(ixPrimary));
    const TIndexDef* byShipping = t->IndexDefs().Find(IndexName);
    ASSERT_NE(byShipping, nullptr);
    EXPECT_EQ(byShipping->Fields, Shipping);
    EXPECT_EQ(w->SortEntries[0].Field, Key);   // the window opens sorted by its key

    // edit and post through the navigator: each column reaches its own column on the server
    t->First();
    w->DBXNavigator1->ButtonAction(nbEdit);
    t->FieldByName(Billing)->SetAsString("bill A");
    t->FieldByName(Letters)->SetAsString("\xC5\xBE" "one");
    w->DBXNavigator1->ButtonAction(nbPost);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Dialogs().History.size(), 0u) << Dialogs().LastText();
    EXPECT_EQ(serverColumn(server, Billing), "bill A,bill b,bill c");
    EXPECT_EQ(serverColumn(server, Shipping), "ship a,ship b,ship c");
    EXPECT_EQ(serverColumn(server, Letters), "\xC5\xBE" "one,two,three");

    // an inserted row takes the key the server gave it
    w->DBXNavigator1->ButtonAction(nbInsert);
    t->FieldByName(Shipping)->SetAsString("ship d");
    w->DBXNavigator1->ButtonAction(nbPost);
    EXPECT_EQ(t->FieldByName(Key)->AsString(), "4");
    EXPECT_EQ(serverColumn(server, Shipping), "ship a,ship b,ship c,ship d");

    // find on the selected key column
    w->ExDBGrid1->SetSelectedIndex(gridColumn(w->ExDBGrid1, Key));
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        f.edtSample->setText("2");
        f.btnFind->click();
    });
    w->DBXNavigator1->ButtonAction(nbLocat);
    EXPECT_EQ(t->FieldByName(Shipping)->AsString(), "ship b");

    // the filter on a column alike another in its first 50 characters
    EXPECT_EQ(FilterCondition(t->FieldByName(Shipping)), Shipping + " = \"ship b\"");
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText(QStr(Shipping + " = \"ship c\" OR " + Billing + " = \"bill A\""));
        f.btnSetFilter->Click();
    });
    w->DBXNavigator1->ButtonAction(nbFilter);
    EXPECT_EQ(column(t, Key), "1,3");
    w->DBXNavigator1->ButtonAction(nbFilterc);
    EXPECT_EQ(column(t, Key), "1,2,3,4");

    // delete the row found by its key
    ASSERT_TRUE(t->Locate(Key, Variant(2), TLocateOptions()));
    Dialogs().Answer(mrOk);
    w->DBXNavigator1->ButtonAction(nbDelete);
    EXPECT_EQ(serverColumn(server, Key), "1,3,4");
    EXPECT_EQ(column(t, Key), "1,3,4");
}

// PROCEDURE ANALYSE gives its names and values as binary strings: they are string fields, shown in the grid
// and written to the export as their text.
TEST_F(LongNames, TheAnalyzeCommandShowsTheColumnsNamesAndValuesAsText)
{
    QUORVEX_REQUIRE_SERVER(server);
    connectTo(server);
    QListWidget* list = viewer().LVTables;
    for (int i = 0; i < list->count(); ++i)
        if (StdStr(list->item(i)->text()) == Table) {
            list->setCurrentRow(i);
            list->item(i)->setSelected(true);
        }
    viewer().Analyise1Click();
    auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
    ASSERT_NE(editor, nullptr);
    editor->sbRunClick();
    auto* q = dynamic_cast<TfrmQuery*>(frmQuery.data());
    ASSERT_NE(q, nullptr);
    TZMySqlQuery* d = q->MySqlQuery1;
    ASSERT_TRUE(d->Active());
    ASSERT_EQ(d->RecordCount(), 4);
    for (const char* name : {"Field_name", "Min_value", "Max_value"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(d->FindField(name), nullptr);
        EXPECT_EQ(d->FindField(name)->DataType(), ftString);
    }
    // the grid's cells of the shipping column's row
    const std::string shippingName = Db + "." + Table + "." + Shipping;
    ASSERT_TRUE(d->Locate("Field_name", Variant(shippingName), TLocateOptions()));
    TQvExRxDBGrid* grid = q->ExDBGrid1;
    EXPECT_EQ(grid->Columns()[gridColumn(grid, "Field_name")]->Field()->DisplayText(), shippingName);
    EXPECT_EQ(grid->Columns()[gridColumn(grid, "Min_value")]->Field()->DisplayText(), "ship a");
    EXPECT_EQ(grid->Columns()[gridColumn(grid, "Max_value")]->Field()->DisplayText(), "ship c");
    EXPECT_EQ(column(d, "Max_value"), "3,ship c,bill c,two");

    gridMenu(grid, "Export Grid");
    const std::string shown = Dialogs().LastText();
    const std::string prefix = "Exported To File: ";
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    std::ifstream in(shown.substr(prefix.size()), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find(shippingName + ",ship a,ship c,"), std::string::npos) << file;
    EXPECT_EQ(file.find("(BLOB)"), std::string::npos) << file;
}

}  // namespace
