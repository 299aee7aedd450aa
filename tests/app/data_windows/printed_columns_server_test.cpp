// The table window's Print Grid and Print DataSet lay the columns out as wide as the grid's columns and the
// fields' display widths: a title or value wider than its column wraps inside the column, and its band grows
// with it, so that narrow columns all reach the page; a long VARCHAR's column is held to 90 mm.
#include "tests/app/data_windows/table_window_fixture.h"

#include "tests/app/data_windows/print_to_file.h"

#include "app/data_windows/data_windows.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace {

const std::string Db = "quorvex_pc test " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

class PrintedColumns : public TableWindowTest {
protected:
    PrintedColumns() : TableWindowTest(QDb) {}

    // Opens a window on the table, made with the statements given, as the "show data" command does.
    TfrmTable* openTable(const testing_support::ServerParams& s, const std::vector<std::string>& sql)
    {
        std::vector<std::string> all = {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb};
        all.insert(all.end(), sql.begin(), sql.end());
        run(s, all);
        connectProgram(s);
        selectDatabase(Db);
        viewer().LVDBDblClick();
        auto* w = new TfrmTable(&main());
        w->MySqlTable1->SetTableName("t");
        w->MySqlTable1->Open();
        w->SetCaption("t");
        QApplication::processEvents();
        return w;
    }

    // Picks the item from the grid's menu, which the corner cell opens; the preview it opened.
    static TPregledFrm* print(TQvExRxDBGrid* grid, const char* item)
    {
        grid->MouseUp(mbLeft, TShiftState(), 2, 2);
        grid->GridMenu()->close();
        for (QAction* a : grid->GridMenu()->actions())
            if (a->text() == item) a->trigger();
        return TPregledFrm::Last();
    }

    // Prints the preview's report with "Print to File" in the print dialog; the file's text as pdftotext
    // reads it.
    static std::string printedText(TPregledFrm& preview)
    {
        return PrintPreviewToPdfText(preview, testing::TempDir() + "quorvex_pc_" + std::to_string(getpid()) + ".pdf");
    }

    static void closePreview(TPregledFrm* preview)
    {
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The columns the report placed, left to right: field name and width in report pixels.
    static std::vector<std::pair<std::string, double>> placed(TQuickRep& report)
    {
        std::vector<std::pair<std::string, double>> out;
        for (TQRPrintable* p : report.BandOfType(rbDetail)->Printables())
            if (auto* t = dynamic_cast<TQRDBText*>(p)) out.emplace_back(t->DataField, t->Width());
        return out;
    }

    // The words of the values that Text lacks.
    static std::string missingWords(const std::string& text, const std::vector<std::string>& values)
    {
        std::string missing;
        for (const std::string& v : values) {
            std::istringstream words(v);
            for (std::string w; words >> w;)
                if (text.find(w) == std::string::npos) missing += w + " ";
        }
        return missing;
    }

    static const TQRTextItem* item(const TQRPage& page, const std::string& text)
    {
        const auto at = std::find_if(page.Texts.begin(), page.Texts.end(),
                                     [&](const TQRTextItem& t) { return t.Text == text; });
        return at != page.Texts.end() ? &*at : nullptr;
    }
};

TEST_F(PrintedColumns, EightNarrowGridColumnsAllPrintOnAPortraitPageWithTheirValuesWrapped)
{
    QUORVEX_REQUIRE_SERVER(server);
    // three rows of eight 40-character values, each word found once in the whole table
    std::string create = "CREATE TABLE " + QDb + ".t (", insert = "INSERT INTO " + QDb + ".t VALUES ";
    std::vector<std::string> values;
    for (int c = 1; c <= 8; ++c)
        create += (c > 1 ? ", c" : "c") + std::to_string(c) + " VARCHAR(40)" + (c == 1 ? " PRIMARY KEY" : "");
    for (int r = 1; r <= 3; ++r) {
        insert += r > 1 ? ",(" : "(";
        for (int c = 1; c <= 8; ++c) {
            std::string value;
            for (int w = 1; w <= 4; ++w) {
                char word[16];
                std::snprintf(word, sizeof word, "r%dc%dw%dxyz", r, c, w);
                value += (w > 1 ? " " : "") + std::string(word);
            }
            values.push_back(value);
            insert += (c > 1 ? ",'" : "'") + value + "'";
        }
        insert += ")";
    }
    ASSERT_EQ(values[0].size(), 39u);
    TfrmTable* w = openTable(server, {create + ")", insert});
    ASSERT_TRUE(w->MySqlTable1->Active());
    TQvExRxDBGrid* grid = w->ExDBGrid1;
    ASSERT_EQ(grid->Columns().Count(), 8);
    for (int c = 0; c < 8; ++c) grid->Columns()[c]->SetWidth(64);

    TPregledFrm* preview = print(grid, "Print Grid");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Report()->Page.Orientation, poPortrait);
    const auto columns = placed(*preview->Report());
    ASSERT_EQ(columns.size(), 8u);
    for (std::size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(columns[c].first, "c" + std::to_string(c + 1));
        EXPECT_EQ(columns[c].second, 64);
    }
    const TQRPage& page = *preview->QRPregled->QRPrinter()->Page(1);
    for (const std::string& v : values) {
        const TQRTextItem* t = item(page, v);
        ASSERT_NE(t, nullptr) << v;
        EXPECT_TRUE(t->Wrap) << v;
    }
    const std::string text = printedText(*preview);
    EXPECT_EQ(missingWords(text, values), "") << text;
    closePreview(preview);
}

TEST_F(PrintedColumns, AOneLetterColumnWrapsItsTitleAndValuesInsideTheColumnAndTheirBands)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmTable* w = openTable(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, code VARCHAR(3), "
                                      "name VARCHAR(20))",
                                      "INSERT INTO " + QDb + ".t VALUES (1, 'abc', 'Ana'), (2, 'xyz', 'Bob')"});
    ASSERT_TRUE(w->MySqlTable1->Active());
    TQvExRxDBGrid* grid = w->ExDBGrid1;
    // a column as wide as one letter: three millimetres of the field's display width, a grid column
    // dragged as narrow
    struct Case {
        const char* command;
        double width;  // report pixels
    };
    grid->Columns()[1]->SetWidth(11);
    for (const Case& c : {Case{"Print DataSet", 3 * ReportPixelsPerMM}, Case{"Print Grid", 11}}) {
        SCOPED_TRACE(c.command);
        TPregledFrm* preview = print(grid, c.command);
        ASSERT_NE(preview, nullptr);
        const TQRPrinter& store = *preview->QRPregled->QRPrinter();
        ASSERT_EQ(store.PageCount(), 1);
        const TQRPage& page = *store.Page(1);
        const TQRTextItem *title = item(page, "code"), *abc = item(page, "abc"), *xyz = item(page, "xyz"),
                          *ana = item(page, "Ana"), *bob = item(page, "Bob");
        ASSERT_TRUE(title && abc && xyz && ana && bob);
        // the page's lines: above and below the title, and the heading band's rule
        std::vector<double> rules;
        for (const TQRLineItem& l : page.Lines) rules.push_back(l.Y1);
        std::sort(rules.begin(), rules.end());
        ASSERT_EQ(rules.size(), 3u);
        const double top = rules[1], rule = rules[2];
        for (const TQRTextItem* t : {title, abc, xyz}) {
            SCOPED_TRACE(t->Text);
            EXPECT_NEAR(t->W, c.width, 1e-3);  // the column's own width
            const TQRFont& font = store.Font(t->Font);
            const std::vector<std::string> lines = WrapText(font, t->Text, t->W);
            EXPECT_EQ(lines.size(), t->Text.size());  // a letter a line
            EXPECT_GE(t->H, lines.size() * LineHeight(font) - 1e-3);
            for (const std::string& line : lines) EXPECT_LE(TextWidth(font, line), t->W) << line;
        }
        // the heading stays above the rule, each record below the one before
        EXPECT_LE(title->Y + title->H, rule);
        EXPECT_GE(abc->Y, rule);
        EXPECT_EQ(ana->Y, abc->Y);
        EXPECT_GE(xyz->Y, abc->Y + abc->H);
        EXPECT_EQ(bob->Y, xyz->Y);

        // drawn: beside the column, from the title's line to the last record, no ink but the rule's
        const double s = 4;
        QImage image(int(page.Width * s), int(page.Height * s), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            store.RenderPage(painter, 1, s, image.logicalDpiY());
        }
        auto inked = [&](double x1, double x2) {
            int n = 0;
            for (int y = int(top * s) + 3; y < int((xyz->Y + xyz->H) * s); ++y)
                if (std::abs(y - rule * s) > 3)
                    for (int x = int(x1 * s) + 1; x < int(x2 * s); ++x) n += qGray(image.pixel(x, y)) < 160;
            return n;
        };
        EXPECT_EQ(inked(abc->X - 3, abc->X), 0);
        EXPECT_EQ(inked(abc->X + abc->W, abc->X + abc->W + 3), 0);
        closePreview(preview);
    }
}

TEST_F(PrintedColumns, AVarchar1000FirstFieldPrintsAColumnOf90mmBesideTheOthers)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string words = NumberedWords(120);
    TfrmTable* w = openTable(server, {"CREATE TABLE " + QDb + ".t (note VARCHAR(1000) CHARACTER SET utf8mb4, "
                                      "id INT PRIMARY KEY, tag VARCHAR(20))",
                                      "INSERT INTO " + QDb + ".t VALUES ('" + words + "', 1, 'first'), "
                                      "('short', 2, 'second')"});
    ASSERT_TRUE(w->MySqlTable1->Active());
    for (const char* command : {"Print DataSet", "Print Grid"}) {
        SCOPED_TRACE(command);
        TPregledFrm* preview = print(w->ExDBGrid1, command);
        ASSERT_NE(preview, nullptr);
        const auto columns = placed(*preview->Report());
        ASSERT_EQ(columns.size(), 3u);
        EXPECT_EQ(columns[0].first, "note");
        EXPECT_NEAR(columns[0].second, 90 * ReportPixelsPerMM, 1e-6);
        EXPECT_EQ(columns[2].first, "tag");
        EXPECT_EQ(preview->Report()->Page.Orientation, poPortrait);
        const std::string text = printedText(*preview);
        EXPECT_EQ(missingWords(text, {words, "first short second"}), "") << text;
        closePreview(preview);
    }
}

}  // namespace
