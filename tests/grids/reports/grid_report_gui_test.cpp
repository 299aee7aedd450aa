// The grid report over a real data grid: its columns, widths, fonts and a column without a field; and the
// grids' print commands through their own menu, reached through the corner cell as the user does: the
// program's grid opens the print preview with the grid's columns, whose PDF print and spreadsheet, CSV
// and HTML exports hold every value of the grid in its cell once; the base grid shows the report
// engine's own preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "grids/reports/report_builder.h"
#include "platform/db/data_source.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/report/report_preview.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "tests/common/full_folder.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

// Whole files, for the older files an export must leave alone.
struct ReadWrite {
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(GridReportOfADataGrid, ReadsTheGridsColumns)
{
    auto d = PeopleDataSet(10);
    TDataSource source;
    source.SetDataSet(d.get());
    TDBGrid grid;
    grid.SetDataSource(&source);
    grid.resize(500, 300);
    TColumn* name = grid.Columns().Add();
    name->SetFieldName("NAME");
    name->SetWidth(150);
    TColumn* gone = grid.Columns().Add();
    gone->SetFieldName("NO_SUCH_FIELD");
    TColumn* id = grid.Columns().Add();
    id->SetFieldName("ID");
    id->SetWidth(40);
    id->Font.Name = "Wingdings";
    TColumn* hidden = grid.Columns().Add();
    hidden->SetFieldName("PRICE");
    hidden->SetVisible(false);

    const TGridReportColumns columns(grid);
    EXPECT_EQ(columns.ReportDataSet(), d.get());
    TBuiltReport b = MakeReport(nullptr, &columns, "Data Printout");
    std::vector<std::pair<std::string, double>> placed;
    for (TQRPrintable* p : b.Report->BandOfType(rbDetail)->Printables()) {
        auto* t = dynamic_cast<TQRDBText*>(p);
        placed.emplace_back(t->DataField, t->Left);
    }
    EXPECT_EQ(placed, (std::vector<std::pair<std::string, double>>{{"NAME", 1}, {"ID", 154}}));
    EXPECT_EQ(b.Report->BandOfType(rbDetail)->Printables()[1]->EffectiveFont().Charset, SYMBOL_CHARSET);

    QPointer<TPregledFrm> p = BuildGridReport(grid, "Data Printout");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->QRPregled->QRPrinter()->PageCount(), 1);
    p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p);
}

// ---------------------------------------------------------------------------------------------------------
// Values that each export format must keep apart or escape: a comma, quotes, markup, letters beyond ASCII
// (of one Windows code page, so that the spreadsheet keeps them).
const std::vector<std::vector<std::string>> PriceList = {
    {"7001", "Ana, Bob", "12.5"},        {"7002", "say \"hi\"", "0.25"}, {"7003", "<b>&amp;", "-3"},
    {"7004", "\xC4\x8C" "akovec \xC3\xA9\xE2\x82\xAC", "1000.75"}, {"7005", "Zagreb Split", "8.125"}};

// A grid of the price list whose columns stand in another order than the fields: NAME, PRICE, ID.
template <class Grid>
struct PrintedGrid {
    PrintedGrid()
    {
        data.SetName("Prices");
        data.columns = {{"ID", ftInteger, 0}, {"NAME", ftString, 30}, {"PRICE", ftFloat, 0}};
        data.seed = PriceList;
        data.Open();
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        for (const char* f : {"NAME", "PRICE", "ID"}) {
            TColumn* c = grid.Columns().Add();
            c->SetFieldName(f);
            c->SetWidth(120);
        }
        grid.SetTitleCheck(true);
        grid.resize(500, 200);
        grid.show();
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
    }
    ~PrintedGrid()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TPregledFrm*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs().SetScripted(false);
        Dialogs().ClearAnswers();
    }
    // Opens the grid's menu with a click on the corner cell and chooses an item.
    void Choose(const char* caption)
    {
        grid.MouseUp(mbLeft, TShiftState(), 2, 2);
        ASSERT_TRUE(grid.GridMenu()->isVisible());
        for (QAction* a : grid.GridMenu()->actions())
            if (a->text() == caption) {
                grid.GridMenu()->close();
                a->trigger();
                return;
            }
        FAIL() << caption;
    }
    FakeDataSet data;
    TDataSource source;
    Grid grid;
};

// The rows of an exported file as python reads it (cells joined by tabs).
std::vector<std::vector<std::string>> ReadBack(const std::string& file, const std::string& rowsScript)
{
    int status = 0;
    const std::string out = RunCommand(
        "/usr/bin/python3 -c \"import sys\nF = '" + file + "'\n" + rowsScript +
            "\nsys.stdout.buffer.write('\\n'.join('\\t'.join(r) for r in rows).encode('utf-8'))\" 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream parts(line);
        for (std::string cell; std::getline(parts, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Every value of the grid stands once in the file, in the row of its record and the column of its heading.
void ExpectEveryValueInItsCell(const std::vector<std::vector<std::string>>& rows, const std::string& what)
{
    SCOPED_TRACE(what);
    std::map<std::string, int> seen;
    for (const auto& r : rows)
        for (const std::string& c : r)
            ++seen[c];
    const std::vector<std::string> headings = {"NAME", "PRICE", "ID"};
    auto heading = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return std::search(r.begin(), r.end(), headings.begin(), headings.end()) != r.end();
    });
    ASSERT_NE(heading, rows.end());
    const auto at = std::search(heading->begin(), heading->end(), headings.begin(), headings.end()) - heading->begin();
    for (const auto& record : PriceList) {
        const std::vector<std::string> cells = {record[1], record[2], record[0]};
        for (const std::string& v : cells)
            EXPECT_EQ(seen[v], 1) << v;
        EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                               [&](const auto& r) {
                                   return r.size() >= std::size_t(at) + 3 &&
                                          std::equal(cells.begin(), cells.end(), r.begin() + at);
                               }),
                  rows.end())
            << record[1];
    }
}

TEST(GridPrintCommands, PrintGridOpensThePreviewOfTheGridsColumnsAndItsFilesHoldEveryValue)
{
    PrintedGrid<TQvExRxDBGrid> g;
    g.Choose("Print Grid");
    QPointer<TPregledFrm> p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    const std::vector<std::string> texts = PageTexts(*p->QRPregled->QRPrinter(), 1);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 7),
              (std::vector<std::string>{"Data Printout", "NAME", "PRICE", "ID", "Ana, Bob", "12.5", "7001"}));
    EXPECT_EQ(p->Panel[3]->text(), "Finished");
    p->resize(1000, 700);
    p->Zoom100Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->grab().save(QString::fromStdString(TempPath("grid_print_preview.png"))));

    // printed to PDF through the print button
    const std::string pdf = TempPath("grid.pdf");
    std::remove(pdf.c_str());
    p->Report()->PrinterSettings.OutputFileName = pdf;
    p->CBW95->setChecked(true);
    p->SpeedButton5->click();
    int status = 0;
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    std::vector<std::vector<std::string>> printed;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;  // pdftotext lays the columns out with two or more blanks
        for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
            std::size_t end = line.find("  ", at);
            cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
        }
        printed.push_back(cells);
    }
    ExpectEveryValueInItsCell(printed, "pdf");

    // exported through the export button
    struct Export {
        std::string ext, rows;
    };
    const std::vector<Export> exports = {
        {".xls", "import xlrd; s = xlrd.open_workbook(F).sheet_by_index(0)\n"
                 "rows = [[str(v) for v in s.row_values(r)] for r in range(s.nrows)]"},
        {".csv", "import csv; rows = list(csv.reader(open(F, encoding='utf-8', newline='')))"},
        {".htm", "import html.parser\nclass P(html.parser.HTMLParser):\n"
                 "  rows = []\n"
                 "  def handle_starttag(s, t, a):\n"
                 "    if t == 'tr': s.rows.append([])\n"
                 "    if t == 'td': s.rows[-1].append('')\n"
                 "  def handle_data(s, d):\n"
                 "    if s.rows and s.rows[-1]: s.rows[-1][-1] += d\n"
                 "p = P(convert_charrefs=True); p.feed(open(F, encoding='utf-8').read()); rows = p.rows"},
    };
    for (const Export& e : exports) {
        const std::string file = TempPath("grid_export" + e.ext);
        Dialogs().AnswerText(file);
        p->SpeedButton11->click();
        ExpectEveryValueInItsCell(ReadBack(file, e.rows), e.ext);
    }
}

// The preview's export over an older file on a full disk, in every format: the older file stays as it
// was, the message names the file and the reason, and nothing of the new file is left beside it.
TEST(GridPrintCommands, ExportOnAFullDiskKeepsTheOlderFileAndNamesIt)
{
    PrintedGrid<TQvExRxDBGrid> g;
    g.Choose("Print Grid");
    QPointer<TPregledFrm> p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    const std::string folder = TempPath("full_export");
    testing_support::TFullFolder full(folder);
    const std::vector<std::string> names = {"old.csv", "old.htm", "old.txt", "old.xls"};
    for (const std::string& name : names) ReadWrite::Write(folder + "/" + name, "older " + name);
    full.FillUp();
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(folder)) before.push_back(e.path().filename());
    std::sort(before.begin(), before.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = folder + "/" + name;
        Dialogs().History.clear();
        Dialogs().AnswerText(file);
        p->SpeedButton11->click();
        EXPECT_EQ(Dialogs().LastText(), "Cannot write " + file + ": " + full.FullReason());
        EXPECT_EQ(ReadWrite::Read(file), "older " + name);
        std::vector<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(folder)) after.push_back(e.path().filename());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(GridPrintCommands, PrintDataSetOpensThePreviewOfTheFieldsInTheirOrder)
{
    PrintedGrid<TQvExRxDBGrid> g;
    g.grid.ReportCaption = "Prices";
    g.Choose("Print DataSet");
    TPregledFrm* p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    const std::vector<std::string> texts = PageTexts(*p->QRPregled->QRPrinter(), 1);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 7),
              (std::vector<std::string>{"Prices", "ID", "NAME", "PRICE", "7001", "Ana, Bob", "12.5"}));
}

TEST(ReportTexts, TextsThatStretchWrapAtSpacesOrInsideALongWord)
{
    TQRFont mono;
    mono.Font.Name = "DejaVu Sans Mono";  // one advance for every glyph
    mono.Font.Size = 8;
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    const double glyph = QFontMetricsF(DeviceFont(mono, 1, 96), &device).horizontalAdvance(QChar('0'));
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"short", {"short"}},
        {"0123456789", {"0123456789"}},
        {"01.05.2023 09:30:00", {"01.05.2023", "09:30:00"}},
        {"Article number 12345", {"Article", "number", "12345"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"ab cdefghijklmnopq", {"ab", "cdefghijkl", "mnopq"}},
        {"0123456789  ", {"0123456789"}},
        {"\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91\xC4\x8D\xC4\x87",
         {"\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91", "\xC4\x8D\xC4\x87"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(WrapText(mono, text, glyph * 10.5), lines) << text;
    EXPECT_GT(LineHeight(mono), 8.0);
}

TEST(ReportTexts, AValueWiderThanTheColumnLimitIsCutWithAnEllipsisAndStaysWholeInTheExports)
{
    std::string longName;  // some 110 characters: wider than a column may grow
    for (int i = 1; i <= 12; ++i)
        longName += (i > 1 ? " Article " : "Article ") + std::to_string(i);
    FakeDataSet data;
    data.columns = {{"ID", ftInteger, 0}, {"NAME", ftString, 200}};
    data.seed = {{"1", longName}, {"2", "short"}};
    data.Open();
    QPointer<TPregledFrm> p = BuildDataSetReport(&data, "Cut");
    ASSERT_TRUE(p);
    const TQRPrinter& store = *p->QRPregled->QRPrinter();
    const TQRPage& page = *store.Page(1);
    auto item = [&](const std::string& text) {
        const auto at = std::find_if(page.Texts.begin(), page.Texts.end(), [&](const TQRTextItem& t) { return t.Text == text; });
        return at != page.Texts.end() ? *at : TQRTextItem{};
    };
    const TQRTextItem wide = item(longName), next = item("2");
    EXPECT_TRUE(wide.Cut);
    EXPECT_FALSE(wide.Wrap);
    EXPECT_NEAR(wide.W, 90 * ReportPixelsPerMM, 1);  // the limit
    EXPECT_LT(next.Y - wide.Y, 2 * LineHeight(store.Font(wide.Font)));  // one line
    const std::string shown = CutText(store.Font(wide.Font), longName, wide.W);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(longName.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
    EXPECT_LE(TextWidth(store.Font(wide.Font), shown), wide.W);

    const std::string pdf = TempPath("cut.pdf"), csv = TempPath("cut.csv");
    p->Report()->PrinterSettings.OutputFileName = pdf;
    p->CBW95->setChecked(true);
    p->SpeedButton5->click();
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    EXPECT_EQ(text.find("Article 12"), std::string::npos) << text;
    Dialogs().SetScripted(true);
    Dialogs().AnswerText(csv);
    p->SpeedButton11->click();
    Dialogs().SetScripted(false);
    EXPECT_NE(ReadFile(csv).find("\r\n1," + longName + "\r\n2,short\r\n"), std::string::npos) << ReadFile(csv);
    p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GridPrintCommands, TheBaseGridShowsTheReportEnginesOwnPreview)
{
    struct Case {
        const char* item;
        std::vector<std::string> headings;
    };
    const std::vector<Case> cases = {{"Print Grid", {"NAME", "PRICE", "ID"}}, {"Print DataSet", {"ID", "NAME", "PRICE"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        PrintedGrid<TExRxDBGrid> g;
        std::vector<std::string> texts;
        std::string page;
        Dialogs().AnswerModal([&](QDialog& form) {
            auto* preview = dynamic_cast<TQRStandardPreview*>(&form);
            ASSERT_TRUE(preview);
            texts = PageTexts(*preview->Preview->QRPrinter(), 1);
            page = preview->PageLabel->text().toStdString();
            preview->Close->click();
        });
        g.Choose(c.item);
        EXPECT_EQ(Dialogs().PendingAnswers(), 0u);
        EXPECT_EQ(page, "Page 1 of 1");
        ASSERT_GE(texts.size(), 4u);
        EXPECT_EQ(texts[0], "Data Printout");
        EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 4), c.headings);
        EXPECT_EQ(TPregledFrm::Last(), nullptr);
    }
}

}  // namespace
