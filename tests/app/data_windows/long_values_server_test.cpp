// The table window over string values the user meets on today's servers: a VARCHAR(1000) utf8mb4 column is
// a string column of its own size (never "(MEMO)"), shown, edited in place, filtered, printed and exported as
// text; and a value holding a zero byte and control characters reads back byte for byte, so that an edit of
// another column of its row in a keyless table finds that row.
#include "tests/app/data_windows/table_window_fixture.h"

#include "tests/app/data_windows/print_to_file.h"
#include "tests/common/scratch_folder.h"

#include "app/data_windows/data_windows.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "platform/report/page_store.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_lv test " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class LongValues : public TableWindowTest {
protected:
    LongValues() : TableWindowTest(QDb) {}

    void connectTo(const testing_support::ServerParams& s, const std::vector<std::string>& tables)
    {
        std::vector<std::string> sql = {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb};
        for (const std::string& t : tables) sql.push_back(t);
        run(s, sql);
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
    }

    // Opens a table window as the "show data" command does.
    TfrmTable* openTable(const std::string& name)
    {
        auto* w = new TfrmTable(&main());
        w->MySqlTable1->SetTableName(name);
        w->MySqlTable1->Open();
        w->SetCaption(name);
        QApplication::processEvents();
        return w;
    }

    // The text the grid draws in a cell of the first row: the column's field read at that row.
    static std::string cellText(TQvExRxDBGrid* grid, int column)
    {
        const int saved = grid->DataLink().ActiveRecord();
        grid->DataLink().SetActiveRecord(0);
        const std::string text = grid->Columns()[column]->Field()->DisplayText();
        grid->DataLink().SetActiveRecord(saved);
        return text;
    }

    // Puts Text into a column of the current row, as the grid's editor does, and posts the row.
    static void editInPlace(TQvExRxDBGrid* grid, int column, const std::string& text)
    {
        TField* field = grid->Columns()[column]->Field();
        ASSERT_NE(field, nullptr);
        TDataSet* ds = field->DataSet();
        ds->Edit();
        field->SetAsString(text);
        ds->Post();
    }

    // The grid menu's item, triggered as the user picks it from the menu the corner cell opens.
    static void gridMenu(TQvExRxDBGrid* grid, const char* item)
    {
        grid->MouseUp(mbLeft, TShiftState(), 2, 2);
        grid->GridMenu()->close();
        for (QAction* a : grid->GridMenu()->actions())
            if (a->text() == item) a->trigger();
    }

    static std::string ids(TDataSet* d)
    {
        std::string out;
        for (d->First(); !d->Eof(); d->Next()) out += (out.empty() ? "" : ",") + d->FieldByName("id")->AsString();
        d->First();
        return out;
    }
};

TEST_F(LongValues, AValueWithAZeroByteReadsBackWholeAndAnEditOfItsKeylessRowFindsIt)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string note = std::string("line1\nline2\r\ttab\x1a end\x08\0co", 25);
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT, qty INT, note VARCHAR(40)) CHARSET utf8mb4",
                       "INSERT INTO " + QDb + ".t VALUES (1, 5, X'" + Hex(note) + "'), (2, 5, 'line1')"});
    TfrmTable* w = openTable("t");
    ASSERT_TRUE(w->MySqlTable1->Active());
    EXPECT_EQ(cellText(w->ExDBGrid1, 2), note);

    // the quantity of the first row typed into the grid and posted with Enter
    editInPlace(w->ExDBGrid1, 1, "7");
    EXPECT_EQ(w->MySqlTable1->State(), dsBrowse);
    EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(qty ORDER BY id) FROM " + QDb + ".t"), "7,5");
    EXPECT_EQ(value(server, "SELECT HEX(note) FROM " + QDb + ".t WHERE id = 1"), Hex(note));
    // and the value the window holds still finds the row: the edit goes back
    editInPlace(w->ExDBGrid1, 1, "8");
    EXPECT_EQ(value(server, "SELECT GROUP_CONCAT(qty ORDER BY id) FROM " + QDb + ".t"), "8,5");
    EXPECT_EQ(cellText(w->ExDBGrid1, 2), note);
}

TEST_F(LongValues, AVarchar1000ColumnIsTextInTheGridAnEditTheFilterPrintDataSetAndTheExport)
{
    QUORVEX_REQUIRE_SERVER(server);
    // 606 characters, most of them two bytes; an emoji takes four
    const std::string longText = "Ana " + Repeat("\xC5\xA1", 300) + "\xF0\x9F\x98\x80" + Repeat("z", 300) + " end";
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, note VARCHAR(1000) CHARACTER SET utf8mb4, "
                       "body TEXT) CHARSET utf8mb4",
                       "INSERT INTO " + QDb + ".t VALUES (1, '" + longText + "', 'x'), (2, 'short', 'y')"});
    TfrmTable* w = openTable("t");
    ASSERT_TRUE(w->MySqlTable1->Active());
    TField* note = w->MySqlTable1->FieldByName("note");
    EXPECT_EQ(note->DataType(), ftString);
    EXPECT_EQ(note->Size(), 1000);
    EXPECT_EQ(w->MySqlTable1->FieldByName("body")->DataType(), ftMemo);   // TEXT stays a memo

    // the grid shows the whole text
    EXPECT_EQ(cellText(w->ExDBGrid1, 1), longText);

    // edited in place: the editor starts with the whole text, and the post writes what was typed
    const std::string edited = longText + " and more";
    editInPlace(w->ExDBGrid1, 1, edited);
    EXPECT_EQ(w->MySqlTable1->State(), dsBrowse);
    EXPECT_EQ(value(server, "SELECT note FROM " + QDb + ".t WHERE id = 1"), edited);

    // the filter dialog takes a condition on the column, and the filter shows the row that holds it
    EXPECT_EQ(FilterCondition(note), "note = \"" + edited + "\"");
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText(QStr("note = \"" + edited + "\""));
        f.btnSetFilter->Click();
    });
    w->DBXNavigator1->ButtonAction(nbFilter);
    EXPECT_EQ(ids(w->MySqlTable1), "1");
    w->DBXNavigator1->ButtonAction(nbFilterc);
    EXPECT_EQ(ids(w->MySqlTable1), "1,2");

    // Print DataSet prints the column's texts
    gridMenu(w->ExDBGrid1, "Print DataSet");
    TPregledFrm* preview = TPregledFrm::Last();
    ASSERT_NE(preview, nullptr);
    std::string printed;
    for (const TQRTextItem& t : preview->QRPregled->QRPrinter()->Page(1)->Texts) printed += t.Text + "|";
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(printed.find("|note|"), std::string::npos) << printed;
    EXPECT_NE(printed.find("|short|"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Ana " + Repeat("\xC5\xA1", 20)), std::string::npos) << printed;

    // the export file holds the whole text
    gridMenu(w->ExDBGrid1, "Export Grid");
    const std::string shown = Dialogs().LastText();
    const std::string prefix = "Exported To File: ";
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    std::ifstream in(shown.substr(prefix.size()), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.find("1," + edited + ",x"), std::string::npos) << file;
    EXPECT_NE(file.find("2,short,y"), std::string::npos) << file;
}

TEST_F(LongValues, PrintedVarcharValuesWrapWholeAndKoreanReadsBackFromThePrintedFile)
{
    QUORVEX_REQUIRE_SERVER(server);
    // 900 characters of numbered words, and Korean in both columns
    const std::string words = NumberedWords(150);
    const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4";  // 한국어 가나다
    connectTo(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, note VARCHAR(1000) CHARACTER SET utf8mb4, "
                       "tag VARCHAR(20) CHARACTER SET utf8mb4) CHARSET utf8mb4",
                       "INSERT INTO " + QDb + ".t VALUES (1, '" + words + "', 'first'), (2, '" + korean + "', '" +
                           korean + "')"});
    EXPECT_EQ(value(server, "SELECT CHAR_LENGTH(note) FROM " + QDb + ".t WHERE id = 1"), "899");
    EXPECT_EQ(value(server, "SELECT tag FROM " + QDb + ".t WHERE id = 2"), korean);
    TfrmTable* w = openTable("t");
    ASSERT_TRUE(w->MySqlTable1->Active());
    for (const char* command : {"Print DataSet", "Print Grid"}) {
        SCOPED_TRACE(command);
        gridMenu(w->ExDBGrid1, command);
        TPregledFrm* preview = TPregledFrm::Last();
        ASSERT_NE(preview, nullptr);
        // the print button, and "Print to File" in the print dialog
        const std::string text = PrintPreviewToPdfText(
            *preview, ScratchFile("printed.pdf"));
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // every word of the value as the server holds it, and no "…" in place of any
        std::string missing;
        std::istringstream stored(value(server, "SELECT note FROM " + QDb + ".t WHERE id = 1"));
        for (std::string word; stored >> word;)
            if (text.find(word) == std::string::npos) missing += word + " ";
        EXPECT_EQ(missing, "") << text;
        EXPECT_EQ(text.find("\xE2\x80\xA6"), std::string::npos) << text;
        EXPECT_NE(text.find(korean), std::string::npos) << text;
    }
}

}  // namespace
