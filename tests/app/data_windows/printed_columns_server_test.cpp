// The table window's Print Grid and Print DataSet lay the columns out as wide as the grid's columns and the
// fields' display widths: a title or value wider than its column wraps inside the column, and its band grows
// with it, so that narrow columns all reach the page. A column is never narrower than a full-width character
// and the space between columns, nor wider than the page; the columns that do not fit across the page are
// named in the preview's status bar.
#include "tests/app/data_windows/table_window_fixture.h"

#include "tests/app/data_windows/print_to_file.h"
#include "tests/common/scratch_folder.h"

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
#include <map>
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

    // The file that printedText prints into.
    static std::string pdfFile() { return ScratchFile("printed.pdf"); }

    // Prints the preview's report with "Print to File" in the print dialog; the file's text as pdftotext
    // reads it.
    static std::string printedText(TPregledFrm& preview) { return PrintPreviewToPdfText(preview, pdfFile()); }

    // The narrowest printed column in report pixels: the em of the report's 8-point font and the space
    // between columns, 3 mm in the dataset report and 3 pixels in the grid report.
    static double narrowest(const std::string& command)
    {
        return 8 * 96.0 / 72 + (command == "Print DataSet" ? 3 * ReportPixelsPerMM : 3);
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
    EXPECT_EQ(preview->Notice->text(), "");  // every column fitted
    const std::string text = printedText(*preview);
    EXPECT_EQ(missingWords(text, values), "") << text;
    closePreview(preview);
}

TEST_F(PrintedColumns, TheNarrowestColumnWrapsItsTitleAndValuesInsideTheColumnAndTheirBands)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmTable* w = openTable(server, {"CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, code VARCHAR(3), "
                                      "name VARCHAR(20))",
                                      "INSERT INTO " + QDb + ".t VALUES (1, 'WMW', 'Ana'), (2, 'MWM', 'Bob')"});
    ASSERT_TRUE(w->MySqlTable1->Active());
    TQvExRxDBGrid* grid = w->ExDBGrid1;
    // three millimetres of the field's display width, a grid column dragged as narrow as one letter: both
    // printed as the narrowest column, where the title and the wide letters still wrap
    grid->Columns()[1]->SetWidth(11);
    for (const std::string command : {"Print DataSet", "Print Grid"}) {
        SCOPED_TRACE(command);
        TPregledFrm* preview = print(grid, command.c_str());
        ASSERT_NE(preview, nullptr);
        const TQRPrinter& store = *preview->QRPregled->QRPrinter();
        ASSERT_EQ(store.PageCount(), 1);
        const TQRPage& page = *store.Page(1);
        const TQRTextItem *title = item(page, "code"), *wmw = item(page, "WMW"), *mwm = item(page, "MWM"),
                          *ana = item(page, "Ana"), *bob = item(page, "Bob");
        ASSERT_TRUE(title && wmw && mwm && ana && bob);
        // the page's lines: above and below the title, and the heading band's rule
        std::vector<double> rules;
        for (const TQRLineItem& l : page.Lines) rules.push_back(l.Y1);
        std::sort(rules.begin(), rules.end());
        ASSERT_EQ(rules.size(), 3u);
        const double top = rules[1], rule = rules[2];
        for (const TQRTextItem* t : {title, wmw, mwm}) {
            SCOPED_TRACE(t->Text);
            EXPECT_NEAR(t->W, narrowest(command), 1e-3);
            const TQRFont& font = store.Font(t->Font);
            const std::vector<std::string> lines = WrapText(font, t->Text, t->W);
            EXPECT_GT(lines.size(), 1u);
            EXPECT_GE(t->H, lines.size() * LineHeight(font) - 1e-3);
            for (const std::string& line : lines) EXPECT_LE(TextWidth(font, line), t->W) << line;
        }
        // the heading stays above the rule, each record below the one before
        EXPECT_LE(title->Y + title->H, rule);
        EXPECT_GE(wmw->Y, rule);
        EXPECT_EQ(ana->Y, wmw->Y);
        EXPECT_GE(mwm->Y, wmw->Y + wmw->H);
        EXPECT_EQ(bob->Y, mwm->Y);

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
            for (int y = int(top * s) + 3; y < int((mwm->Y + mwm->H) * s); ++y)
                if (std::abs(y - rule * s) > 3)
                    for (int x = int(x1 * s) + 1; x < int(x2 * s); ++x) n += qGray(image.pixel(x, y)) < 160;
            return n;
        };
        EXPECT_EQ(inked(wmw->X - 3, wmw->X), 0);
        EXPECT_EQ(inked(wmw->X + wmw->W, wmw->X + wmw->W + 3), 0);
        closePreview(preview);
    }
}

TEST_F(PrintedColumns, ALongVarcharTurnsThePageAndAColumnWiderThanThePageIsHeldToItsBand)
{
    QUORVEX_REQUIRE_SERVER(server);
    const std::string words = NumberedWords(120);
    TfrmTable* w = openTable(server, {"CREATE TABLE " + QDb + ".t (note VARCHAR(1000) CHARACTER SET utf8mb4, "
                                      "id INT PRIMARY KEY, tag VARCHAR(20))",
                                      "INSERT INTO " + QDb + ".t VALUES ('" + words + "', 1, 'first'), "
                                      "('short', 2, 'second')"});
    ASSERT_TRUE(w->MySqlTable1->Active());
    w->ExDBGrid1->Columns()[0]->SetWidth(1200);  // dragged wider than a landscape page
    // the field's display width, 255 mm, turns the page and keeps its width; the grid column of 1200
    // pixels is held to the landscape page's band of 277 mm, from the first column's left edge at 1 pixel
    struct Case {
        const char* command;
        double width;  // report pixels
        std::size_t placed;
        const char* leftOut;
    };
    for (const Case& c : {Case{"Print DataSet", 255 * ReportPixelsPerMM, 2, ": 1 column (tag)."},
                          Case{"Print Grid", 277 * ReportPixelsPerMM - 1, 1, ": 2 columns (id, tag)."}}) {
        SCOPED_TRACE(c.command);
        TPregledFrm* preview = print(w->ExDBGrid1, c.command);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->Report()->Page.Orientation, poLandscape);
        const auto columns = placed(*preview->Report());
        ASSERT_EQ(columns.size(), c.placed);
        EXPECT_EQ(columns[0].first, "note");
        EXPECT_NEAR(columns[0].second, c.width, 1e-6);
        const std::string notice = preview->Notice->text().toStdString();
        EXPECT_NE(notice.find(c.leftOut), std::string::npos) << notice;
        const std::string text = printedText(*preview);
        EXPECT_EQ(missingWords(text, {words, "short"}), "") << text;
        closePreview(preview);
    }
}

TEST_F(PrintedColumns, ACharOneColumnPrintsEveryCharacterWholeInsideTheColumn)
{
    QUORVEX_REQUIRE_SERVER(server);
    // Latin, Han, Hangul, Hebrew and an emoji: Y N 中 日 한 ש 😀 ž
    const std::vector<std::string> values = {"Y", "N", "\xE4\xB8\xAD", "\xE6\x97\xA5", "\xED\x95\x9C",
                                             "\xD7\xA9", "\xF0\x9F\x98\x80", "\xC5\xBE"};
    std::string insert = "INSERT INTO " + QDb + ".t VALUES ";
    for (std::size_t i = 0; i < values.size(); ++i)
        insert += (i ? ", ('" : "('") + values[i] + "', " + std::to_string(i + 1) + ")";
    TfrmTable* w = openTable(server, {"CREATE TABLE " + QDb + ".t (flag CHAR(1) CHARACTER SET utf8mb4, "
                                      "id INT PRIMARY KEY)", insert});
    ASSERT_TRUE(w->MySqlTable1->Active());
    w->ExDBGrid1->Columns()[0]->SetWidth(12);  // as the grid sizes it under a title of one letter
    for (const std::string command : {"Print DataSet", "Print Grid"}) {
        SCOPED_TRACE(command);
        TPregledFrm* preview = print(w->ExDBGrid1, command.c_str());
        ASSERT_NE(preview, nullptr);
        const auto columns = placed(*preview->Report());
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_NEAR(columns[0].second, narrowest(command), 1e-3);
        // the column on the paper: report pixels are three quarters of a point, from the page's top left
        const TQRTextItem* y = item(*preview->QRPregled->QRPrinter()->Page(1), "Y");
        ASSERT_NE(y, nullptr);
        const double left = y->X * 0.75, right = (y->X + y->W) * 0.75;
        printedText(*preview);
        std::string title;
        std::map<std::string, int> read;
        for (const PdfWord& word : PdfWordBoxes(pdfFile())) {
            const bool value = std::find(values.begin(), values.end(), word.Text) != values.end();
            if (!value && std::string("flag").find(word.Text) == std::string::npos)
                continue;
            SCOPED_TRACE(word.Text);
            EXPECT_GE(word.XMin, left - 0.01);
            EXPECT_LE(word.XMax, right + 0.01);
            if (value)
                ++read[word.Text];
            else
                title += word.Text;
        }
        EXPECT_EQ(title, "flag");
        for (const std::string& v : values) EXPECT_EQ(read[v], 1) << v;
        closePreview(preview);
    }
}

TEST_F(PrintedColumns, ColumnsThatDoNotFitThePageAreNamedInThePreviewAndAWideGridColumnKeepsItsWidth)
{
    QUORVEX_REQUIRE_SERVER(server);
    // eight columns of 50-character values: more than a page holds as the grid sizes them, or by their
    // display widths
    std::string create = "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY", insert = "INSERT INTO " + QDb + ".t VALUES ";
    std::vector<std::string> names = {"id"};
    for (int c = 1; c <= 7; ++c) {
        names.push_back("c" + std::to_string(c));
        create += ", c" + std::to_string(c) + " VARCHAR(60)";
    }
    for (int r = 1; r <= 3; ++r) {
        insert += (r > 1 ? ", (" : "(") + std::to_string(r);
        for (int c = 1; c <= 7; ++c) insert += ", '" + std::string(46, char('a' + c)) + "r" + std::to_string(r) + "c" + std::to_string(c) + "'";
        insert += ")";
    }
    TfrmTable* w = openTable(server, {create + ")", insert});
    ASSERT_TRUE(w->MySqlTable1->Active());
    TQvExRxDBGrid* grid = w->ExDBGrid1;
    struct Case {
        const char* command;
        const char* advice;
    };
    for (const Case& c : {Case{"Print Grid", "Narrow the grid's columns"}, Case{"Print DataSet", "Print Grid prints"}}) {
        SCOPED_TRACE(c.command);
        TPregledFrm* preview = print(grid, c.command);
        ASSERT_NE(preview, nullptr);
        const auto columns = placed(*preview->Report());
        ASSERT_GE(columns.size(), 2u);
        ASSERT_LT(columns.size(), names.size());
        std::string leftOut;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < columns.size())
                EXPECT_EQ(columns[i].first, names[i]);  // placed in order up to the page's edge
            else
                leftOut += (leftOut.empty() ? "" : ", ") + names[i];
        }
        const std::string notice = preview->Notice->text().toStdString();
        EXPECT_EQ(notice.rfind("Not printed, as they did not fit across the page: " +
                                   std::to_string(names.size() - columns.size()) + " columns (" + leftOut + "). " +
                                   c.advice,
                               0),
                  0u)
            << notice;
        EXPECT_TRUE(preview->Notice->isVisible());
        closePreview(preview);
    }

    // a grid column of 500 pixels, which a portrait page holds, prints 500 pixels wide: its centred title
    // stands at its middle on the paper
    grid->Columns()[1]->SetWidth(500);
    TPregledFrm* preview = print(grid, "Print Grid");
    ASSERT_NE(preview, nullptr);
    const auto columns = placed(*preview->Report());
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[1].first, "c1");
    EXPECT_EQ(columns[1].second, 500);
    const TQRTextItem* value = item(*preview->QRPregled->QRPrinter()->Page(1), std::string(46, 'b') + "r1c1");
    ASSERT_NE(value, nullptr);
    printedText(*preview);
    const std::vector<PdfWord> words = PdfWordBoxes(pdfFile());
    const auto title = std::find_if(words.begin(), words.end(), [](const PdfWord& w) { return w.Text == "c1"; });
    ASSERT_NE(title, words.end());
    EXPECT_NEAR((title->XMin + title->XMax) / 2, (value->X + 250) * 0.75, 0.5);
    closePreview(preview);
}

}  // namespace
