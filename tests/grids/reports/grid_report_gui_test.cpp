// The grid report over a real data grid: its columns, widths, fonts and a column without a field; and the
// grids' print commands through their own menu, reached through the corner cell as the user does: the
// program's grid opens the print preview with the grid's columns, whose PDF print and spreadsheet, CSV
// and HTML exports hold every value of the grid in its cell once; the base grid shows the report
// engine's own preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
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
        : PrintedGrid({{"ID", ftInteger, 0}, {"NAME", ftString, 30}, {"PRICE", ftFloat, 0}}, PriceList, {"NAME", "PRICE", "ID"})
    {
    }
    // A grid of other rows, showing the fields named in Shown.
    PrintedGrid(std::vector<FakeDataSet::Column> Columns, std::vector<std::vector<std::string>> Rows,
                const std::vector<const char*>& Shown)
    {
        data.SetName("Prices");
        data.columns = std::move(Columns);
        data.seed = std::move(Rows);
        data.Open();
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        for (const char* f : Shown) {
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
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(WrapText(mono, text, glyph * 10.5), lines) << text;
        // the count that sizes a band is the number of lines its page draws
        EXPECT_EQ(WrappedLineCount(mono, text, glyph * 10.5), lines.size()) << text;
    }
    EXPECT_GT(LineHeight(mono), 8.0);
}

// Words w0001, w0002, ...: a value whose every word can be looked for in what was printed.
std::string Words(int Count)
{
    std::string text;
    for (int i = 1; i <= Count; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%04d", i);
        text += (i > 1 ? " " : "") + std::string(word);
    }
    return text;
}

// The words of Words(Count) that Text lacks.
std::string WordsMissing(const std::string& Text, int Count)
{
    std::string missing;
    for (int i = 1; i <= Count; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%04d", i);
        if (Text.find(word) == std::string::npos)
            missing += std::string(word) + " ";
    }
    return missing;
}

// Prints the preview's report into a PDF file through the print button; the file's text as pdftotext
// reads it.
std::string PrintedText(TPregledFrm& p, const std::string& name)
{
    const std::string pdf = TempPath(name);
    std::remove(pdf.c_str());
    p.Report()->PrinterSettings.OutputFileName = pdf;
    p.CBW95->setChecked(true);
    p.SpeedButton5->click();
    int status = 0;
    const std::string text = RunCommand("pdftotext '" + pdf + "' - 2>&1", &status);
    EXPECT_EQ(status, 0) << text;
    return text;
}

TEST(ReportTexts, AValueWiderThanItsColumnWrapsAndNothingOfItIsLostInPrint)
{
    // a 900-character VARCHAR value beside short ones, in a column of the field's display width, 90 mm, or
    // of the grid column's 300 pixels
    const std::string value = Words(150);
    ASSERT_EQ(value.size(), 899u);
    struct Case {
        const char* command;
        double width;  // report pixels
    };
    for (const auto& [command, width] : {Case{"Print DataSet", 90 * ReportPixelsPerMM}, Case{"Print Grid", 300}}) {
        SCOPED_TRACE(command);
        PrintedGrid<TQvExRxDBGrid> g({{"ID", ftInteger, 0}, {"NOTE", ftString, 1000}, {"TAG", ftString, 20}},
                                     {{"1", value, "first"}, {"2", "short", "second"}}, {"ID", "NOTE", "TAG"});
        g.data.FieldByName("NOTE")->SetDisplayWidth(90);
        g.grid.Columns()[1]->SetWidth(300);
        g.Choose(command);
        QPointer<TPregledFrm> p = TPregledFrm::Last();
        ASSERT_TRUE(p);
        const TQRPrinter& store = *p->QRPregled->QRPrinter();
        ASSERT_EQ(store.PageCount(), 1);
        const TQRPage& page = *store.Page(1);
        auto item = [&](const std::string& text) {
            const auto at = std::find_if(page.Texts.begin(), page.Texts.end(), [&](const TQRTextItem& t) { return t.Text == text; });
            return at != page.Texts.end() ? *at : TQRTextItem{};
        };
        const TQRTextItem wide = item(value), tag = item("first"), next = item("2");
        const double line = LineHeight(store.Font(wide.Font));
        EXPECT_TRUE(wide.Wrap);
        EXPECT_FALSE(wide.Cut);
        EXPECT_NEAR(wide.W, width, 1);       // the width stays
        EXPECT_GE(wide.H, 10 * line);        // some 15 lines of 90 mm
        EXPECT_EQ(tag.Y, wide.Y);            // the record's other values on its first line
        EXPECT_GE(next.Y, wide.Y + wide.H);  // the band grew: the next record comes below

        const std::string text = PrintedText(*p, "wrapped.pdf");
        EXPECT_EQ(WordsMissing(text, 150), "") << text;
        EXPECT_EQ(text.find("\xE2\x80\xA6"), std::string::npos) << text;  // no value ends in "…"
        for (const char* v : {"first", "short", "second"})
            EXPECT_NE(text.find(v), std::string::npos) << v;
        // the exports keep the value whole in one cell
        const std::string csv = TempPath("wrapped.csv");
        Dialogs().AnswerText(csv);
        p->SpeedButton11->click();
        EXPECT_NE(ReadFile(csv).find("\r\n1," + value + ",first\r\n2,short,second\r\n"), std::string::npos)
            << ReadFile(csv);
    }
}

TEST(ReportTexts, ARecordTallerThanAPageGoesOnOverTheNextPages)
{
    // some 9,000 characters in a 90 mm column: more lines than a page holds
    const std::string value = Words(1500);
    PrintedGrid<TQvExRxDBGrid> g({{"ID", ftInteger, 0}, {"NOTE", ftString, 10000}},
                                 {{"1", "before"}, {"2", value}, {"3", "after"}}, {"ID", "NOTE"});
    g.data.FieldByName("NOTE")->SetDisplayWidth(90);
    g.Choose("Print DataSet");
    QPointer<TPregledFrm> p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    const TQRPrinter& store = *p->QRPregled->QRPrinter();
    ASSERT_GE(store.PageCount(), 3);
    for (int n = 1; n <= store.PageCount(); ++n) {
        SCOPED_TRACE(n);
        const TQRPage& page = *store.Page(n);
        const std::vector<std::string> texts = PageTexts(store, n);
        // every page has its title, headings and number, and no text reaches into the footer
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "NOTE"), 1);
        EXPECT_EQ(texts.back(), "Page: " + std::to_string(n));
        const TQRTextItem& footer = page.Texts.back();
        for (const TQRTextItem& t : page.Texts) {
            if (&t != &footer) {
                EXPECT_LE(t.Y + t.H, footer.Y + 0.5) << t.Text.substr(0, 20);
            }
        }
    }
    const std::string text = PrintedText(*p, "tall.pdf");
    EXPECT_EQ(WordsMissing(text, 1500), "");
    EXPECT_LT(text.find("before"), text.find("w0001"));
    EXPECT_GT(text.find("after"), text.find("w1500"));
    // exported once, where the record starts
    const std::string csv = TempPath("tall.csv");
    Dialogs().AnswerText(csv);
    p->SpeedButton11->click();
    const std::string exported = ReadFile(csv);
    EXPECT_NE(exported.find("\r\n2," + value + "\r\n"), std::string::npos);
    EXPECT_EQ(exported.find("w0001"), exported.rfind("w0001"));
}

// Chooses "Print to File" in the print dialog, with the file's name, and confirms it.
TDialogService::ModalScript PrintToFile(const std::string& file)
{
    return [file](QDialog& dialog) {
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_TRUE(printers && name);
        const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        name->setText(QString::fromStdString(file));
        dialog.accept();
    };
}

TEST(GridPrintCommands, PrintToFileOnAFullDiskKeepsTheOlderFileAndNamesIt)
{
    std::vector<std::vector<std::string>> rows;  // some forty pages: a PDF larger than the whole disk
    for (int i = 1; i <= 2000; ++i)
        rows.push_back({std::to_string(i), "Article " + std::to_string(i), std::to_string(i) + ".5"});
    PrintedGrid<TQvExRxDBGrid> g({{"ID", ftInteger, 0}, {"NAME", ftString, 30}, {"PRICE", ftFloat, 0}}, rows,
                                 {"NAME", "PRICE", "ID"});
    g.Choose("Print Grid");
    QPointer<TPregledFrm> p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    // the file does not fit on an almost empty disk, and a full one takes not a byte
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "full disk" : "almost empty disk");
        const std::string folder = TempPath(fill ? "full_print" : "small_print");
        testing_support::TFullFolder full(folder);
        const std::string file = folder + "/report.pdf";
        ReadWrite::Write(file, "older report");
        if (fill)
            full.FillUp();
        std::vector<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(folder)) before.push_back(e.path().filename());
        std::sort(before.begin(), before.end());
        Dialogs().History.clear();
        Dialogs().AnswerModal(PrintToFile(file));
        p->SpeedButton5->click();
        ASSERT_EQ(Dialogs().History.size(), 2u);  // the print dialog, then the message
        EXPECT_EQ(Dialogs().LastText(), "Cannot write " + file + ": " + full.FullReason());
        EXPECT_EQ(ReadWrite::Read(file), "older report");
        std::vector<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(folder)) after.push_back(e.path().filename());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);  // no part of the new file is left behind
    }
    // with room, the file replaces the older one whole
    const std::string file = TempPath("printed_to_file.pdf");
    ReadWrite::Write(file, "older report");
    Dialogs().History.clear();
    Dialogs().AnswerModal(PrintToFile(file));
    p->SpeedButton5->click();
    ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
    int status = 0;
    const std::string info = RunCommand("pdfinfo '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    const std::size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), p->QRPregled->QRPrinter()->PageCount()) << info;
    const std::string text = RunCommand("pdftotext '" + file + "' - 2>&1");
    for (const char* value : {"Article 1\n", "Article 2000\n", "2000.5"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
}

// A font may draw several characters with one glyph: 文 and the Kangxi radical ⽂, 金 and its
// compatibility ideograph. A PDF printed through "Print to File" by either print command reads back as
// the characters printed, whichever of them the font names for the glyph, so that a search finds them.
TEST(GridPrintCommands, PrintToFileReadsBackHanCharactersWhoseGlyphsTheFontShares)
{
    struct Row {
        const char* script;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87 \xE5\xB1\xB1\xE6\xB0\xB4"},  // 中文 山水
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE5\xAD\x97"},  // 日本語の文字
        // 대한민국 大韓民國 金龍: the Korean reading of a Hanja name, whose glyphs three characters share
        {"Korean", "\xEB\x8C\x80\xED\x95\x9C\xEB\xAF\xBC\xEA\xB5\xAD \xE5\xA4\xA7\xE9\x9F\x93\xE6\xB0\x91\xE5\x9C\x8B "
                   "\xE9\x87\x91\xE9\xBE\x8D"},
        // 李舜臣 with the compatibility ideograph of 李 that Korean text keeps for its reading 리
        {"Korean, a compatibility ideograph", "\xEF\xA7\xA1\xE8\x88\x9C\xE8\x87\xA3"},
    };
    std::vector<std::vector<std::string>> records;
    for (const Row& r : rows)
        records.push_back({std::to_string(records.size() + 1), r.value, "1.5"});
    for (const char* command : {"Print Grid", "Print DataSet"}) {
        SCOPED_TRACE(command);
        PrintedGrid<TQvExRxDBGrid> g({{"ID", ftInteger, 0}, {"NAME", ftString, 30, 4}, {"PRICE", ftFloat, 0}}, records,
                                     {"NAME", "PRICE", "ID"});
        g.Choose(command);
        QPointer<TPregledFrm> p = TPregledFrm::Last();
        ASSERT_TRUE(p);
        const std::string file = TempPath("han.pdf");
        Dialogs().History.clear();
        Dialogs().AnswerModal(PrintToFile(file));
        p->SpeedButton5->click();
        ASSERT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
        int status = 0;
        const std::string text = RunCommand("pdftotext '" + file + "' - 2>&1", &status);
        ASSERT_EQ(status, 0) << text;
        for (const Row& r : rows)
            EXPECT_NE(text.find(r.value), std::string::npos) << r.script << ": " << r.value << " in\n" << text;
    }
}

TEST(GridPrintCommands, TheSpreadsheetSaysHowManyTextsItCutToTheCellsLimit)
{
    const std::string longValue = Words(150) + "abcd", other = std::string(300, 'x');  // 903 and 300 characters
    PrintedGrid<TQvExRxDBGrid> g({{"ID", ftInteger, 0}, {"NOTE", ftString, 1000}},
                                 {{"1", longValue}, {"2", "short"}, {"3", other}}, {"ID", "NOTE"});
    g.Choose("Print DataSet");
    QPointer<TPregledFrm> p = TPregledFrm::Last();
    ASSERT_TRUE(p);
    const std::string file = TempPath("cut.xls");
    Dialogs().History.clear();
    Dialogs().AnswerText(file);
    p->SpeedButton11->click();
    ASSERT_EQ(Dialogs().History.size(), 2u);  // the file dialog, then the message
    EXPECT_EQ(Dialogs().LastText(),
              "A cell of the spreadsheet holds at most 255 characters: 2 longer texts were cut to fit. "
              "Export to .csv or .txt to keep them whole.");
    const std::vector<std::vector<std::string>> rows =
        ReadBack(file, "import xlrd; s = xlrd.open_workbook(F).sheet_by_index(0)\n"
                       "rows = [[str(v) for v in s.row_values(r)] for r in range(s.nrows)]");
    std::vector<std::string> notes;
    for (const auto& r : rows)
        if (r.size() >= 2)
            notes.push_back(r[1]);
    EXPECT_NE(std::find(notes.begin(), notes.end(), longValue.substr(0, 255)), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "short"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), other.substr(0, 255)), notes.end());
    // nothing to say when every text fits
    PrintedGrid<TQvExRxDBGrid> fits;
    fits.Choose("Print DataSet");
    Dialogs().History.clear();
    Dialogs().AnswerText(TempPath("fits.xls"));
    TPregledFrm::Last()->SpeedButton11->click();
    EXPECT_EQ(Dialogs().History.size(), 1u) << Dialogs().LastText();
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
