// The export filters over a page store: the spreadsheet filter byte for byte and read back by xlrd, the
// HTML, text and CSV filters in their standard forms; export kinds and zoom steps of the preview.
#include <gtest/gtest.h>

#include <functional>

#include "grids/reports/print_preview.h"
#include "grids/reports/report_builder.h"
#include "grids/reports/xls_filter.h"
#include "platform/report/export_filters.h"
#include "platform/report/report.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

// The loop variable is unsigned so that a byte such as 0xE4 prints as two digits and not
// sign-extended. The buffer holds exactly two digits, the space and the terminator.
std::string Hex(const std::string& s)
{
    std::string o;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        o += b;
    }
    if (!o.empty())
        o.pop_back();
    return o;
}

// A store of pages built by hand: each page a list of (x, y, text).
struct Cell { float x, y; std::string text; };
// Each text gets the same 60 x 15 box whatever its length, so placement in these tests depends on
// x and y alone.
void AddPage(TQRPrinter& p, const std::vector<Cell>& cells)
{
    TQRPage& page = p.NewPage(800, 1100);
    for (const Cell& c : cells) {
        TQRTextItem t;
        t.X = c.x;
        t.Y = c.y;
        t.W = 60;
        t.H = 15;
        t.Text = c.text;
        page.Texts.push_back(t);
    }
}

std::string ExportXls(const TQRPrinter& p)
{
    const std::string name = TempPath("sheet.xls");
    TQRXLSFilter f(name);
    ExportToFilter(p, f);
    // The file is read while the filter still exists, so ExportToFilter must have finished writing
    // it by the time it returns.
    return ReadFile(name);
}

TEST(SpreadsheetFilter, WritesTheBiffRecordsByteForByte)
{
    // Numbers are low byte first: record type 4, then length 11 = 2 for the row, 2 for the column,
    // 3 attribute bytes, 1 text length and 3 characters.
    EXPECT_EQ(Hex(XlsLabel(2, 1, "abc")), "04 00 0B 00 02 00 01 00 00 00 00 03 61 62 63");
    const std::string longLabel = XlsLabel(0, 0, std::string(300, 'x'));
    // The text length is a single byte, so 300 characters are cut to 255. The body is 8 + 255 =
    // 263 bytes, written 07 01, after a 4-byte record header.
    EXPECT_EQ(longLabel.size(), 4u + 263u);
    EXPECT_EQ(Hex(longLabel.substr(0, 12)), "04 00 07 01 00 00 00 00 00 00 00 FF");

    // BOF, CODEPAGE 1252, DIMENSIONS, EOF
    TQRPrinter empty;
    AddPage(empty, {});
    // BOF takes 10 bytes and CODEPAGE 6, so DIMENSIONS starts at offset 16; it takes 14, so cells
    // start at 30. The tests below rely on these offsets.
    EXPECT_EQ(Hex(ExportXls(empty)), "09 08 06 00 00 00 10 00 00 00 42 00 02 00 E4 04 "
                                     "00 02 0A 00 00 00 00 00 00 00 00 00 00 00 0A 00 00 00");

    // line 1: a, (gap), c; line 2: d under the gap column
    TQRPrinter one;
    // The columns come from the x positions of the whole page: 10, 100 and 200 give 0, 1 and 2. So
    // "c" lands in column 2 although it is only the second text of its line.
    AddPage(one, {{10, 10, "a"}, {200, 10, "c"}, {100, 40, "d"}});
    const std::string bytes = ExportXls(one);
    // First row 0, end row 2, first column 0, end column 3; the end values are one past the last
    // used.
    EXPECT_EQ(Hex(bytes.substr(16, 14)), "00 02 0A 00 00 00 02 00 00 00 03 00 00 00");
    EXPECT_EQ(bytes.substr(30), XlsLabel(0, 0, "a") + XlsLabel(0, 2, "c") + XlsLabel(1, 1, "d") +
                                    std::string("\x0A\x00\x00\x00", 4));
}

// Runs python3 on a script that reads the file F; returns what it printed.
std::string Python(const std::string& file, const std::string& script)
{
    int status = 0;
    // The script stands inside double quotes for the shell, so scripts passed in must use single
    // quotes and no characters that the shell expands there. Error output is merged in so that a
    // Python failure shows in the message.
    const std::string out = RunCommand("/usr/bin/python3 -c \"F = '" + file + "'\n" + script + "\" 2>&1", &status);
    // EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST(SpreadsheetFilter, TextsInTheirCodePageReadBackWhateverTheirCharacters)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int codePage;
        std::string readBack;  // the cells xlrd reads, "|" between them
    };
    const std::string e300 = [] { std::string s; for (int i = 0; i < 300; ++i) s += "\xC3\xA9"; return s; }();
    // Each of these characters takes two bytes in UTF-8, so 255 of them are 510 bytes.
    const std::string e255 = e300.substr(0, 510);
    // One page must serve the whole sheet: Croatian letters call for 1250 and Cyrillic for 1251.
    // When no page holds every character, the sheet stays at 1252 and only the missing one turns
    // into "?". In the broken text the stray lead byte becomes "?" and the "(" after it survives.
    const std::vector<Case> cases = {
        {"ASCII", {"abc", "12.5"}, 1252, "abc|12.5"},
        {"Western", {"caf\xC3\xA9", "\xE2\x82\xAC 5"}, 1252, "caf\xC3\xA9|\xE2\x82\xAC 5"},
        {"Croatian", {"\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91", "Zagreb"}, 1250,
         "\xC4\x8D\xC4\x87\xC5\xBE\xC5\xA1\xC4\x91|Zagreb"},
        {"Cyrillic", {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"}, 1251,
         "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {"a character no page holds", {"\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"}, 1252, "\xC3\xA9\xE2\x82\xAC?"},
        {"broken UTF-8", {"a\xC3(b"}, 1252, "a?(b"},
        {"cut at 255 characters, not bytes", {e300}, 1252, e255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQRPrinter p;
        std::vector<Cell> cells;
        // Steps of 100 in x put each text in its own column of the first row, which is the row
        // read back.
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            cells.push_back({float(i * 100), 10, c.texts[i]});
        AddPage(p, cells);
        const std::string name = TempPath("codepage.xls");
        TQRXLSFilter f(name);
        ExportToFilter(p, f);
        // Asked after the export, because the page depends on the texts that were exported.
        EXPECT_EQ(f.CodePage(), c.codePage);
        EXPECT_EQ(Python(name, "import xlrd; s = xlrd.open_workbook(F).sheet_by_index(0); "
                               "print('|'.join(s.row_values(0)))"),
                  c.readBack + "\n");
    }
}

TEST(SpreadsheetFilter, TextsPastTheLastRowOrColumnAreCountedNotWritten)
{
    TQRPrinter p;
    std::vector<Cell> cells;
    for (int line = 0; line < 20000; ++line)
        cells.push_back({0, float(line * 20), "r" + std::to_string(line)});
    // Starts at 1 because column 0 of the first line already holds "r0".
    for (int col = 1; col < 300; ++col)
        cells.push_back({float(col * 10), 0, "c" + std::to_string(col)});
    AddPage(p, cells);
    const std::string name = TempPath("full.xls");
    TQRXLSFilter f(name);
    ExportToFilter(p, f);
    // Rows 16384 to 19999 give 3616 texts and columns 256 to 299 give 44, so 3660 in all.
    EXPECT_EQ(f.CellsLeftOut(), (20000 - 16384) + (300 - 256));
    const std::string bytes = ReadFile(name);
    // Offset 20 skips the 4-byte header of DIMENSIONS. The bounds are clamped to what was written:
    // 00 40 is 16384 and 00 01 is 256, both one past the last.
    EXPECT_EQ(Hex(bytes.substr(20, 10)), "00 00 00 40 00 00 00 01 00 00");  // rows 0..16383, columns 0..255
    // Reads the last permitted row and column, to show that the limit cuts nothing too early.
    EXPECT_EQ(Python(name, "import xlrd; s = xlrd.open_workbook(F).sheet_by_index(0); "
                           "print(s.nrows, s.ncols, s.cell_value(16383, 0), s.cell_value(0, 255))"),
              "16384 256 r16383 c255\n");
}

TEST(SpreadsheetFilter, PagesContinueDownTheSheetAndXlrdReadsThemBack)
{
    TQRPrinter p;
    for (int page = 0; page < 3; ++page) {
        // The title shares its x with the first column, so it adds a row to the page but no
        // column.
        std::vector<Cell> cells = {{0, 0, "Title"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                cells.push_back({float(c * 100), float(30 + r * 15), "p" + std::to_string(page) + "r" +
                                                                          std::to_string(r) + "c" + std::to_string(c)});
        AddPage(p, cells);
    }
    const std::string name = TempPath("pages.xls");
    TQRXLSFilter f(name);
    ExportToFilter(p, f);
    const std::string bytes = ReadFile(name);
    // Each page fills 5 rows, the title and 4 lines, so three pages make 15 = 0F rows, still 3
    // columns wide.
    EXPECT_EQ(Hex(bytes.substr(16, 14)), "00 02 0A 00 00 00 0F 00 00 00 03 00 00 00");
    int status = 0;
    const std::string out = RunCommand(
        "/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + name +
            "').sheet_by_index(0); print(s.nrows, s.ncols); "
            "print('|'.join(str(s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols)))\" 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "15 3");
    // The title row has two empty cells after it, which gives the three bars before the first cell
    // of the next row.
    EXPECT_NE(out.find("Title|||p0r0c0|p0r0c1|p0r0c2|"), std::string::npos) << out;
    EXPECT_NE(out.find("|p2r3c2"), std::string::npos) << out;
    EXPECT_NE(out.find("p1r0c0"), std::string::npos) << out;
}

TEST(TextFilters, ExportAReportAsHtmlTextAndCsv)
{
    // Declared before the report, which is given only a raw pointer to it, so the data set is
    // destroyed last.
    auto d = PeopleDataSet(3);
    TBuiltReport b = MakeReport(d.get(), nullptr, "People & Co");
    // Fills the page store that all three filters then read; the report is not run again for each
    // format.
    b.Report->Prepare();
    const TQRPrinter& p = *b.Report->QRPrinter();

    const std::string csv = TempPath("r.csv");
    TQRCommaSeparatedFilter c(csv);
    ExportToFilter(p, c);
    // Every line is padded to the three columns of the table, so a lone title or page number is
    // followed by two commas. The "&" is written as it is here but escaped in HTML.
    EXPECT_EQ(ReadFile(csv), "People & Co,,\r\nID,NAME,PRICE\r\n1,Name 1,1.5\r\n2,Name 2,2.5\r\n3,Name 3,3.5\r\n"
                             "Page: 1,,\r\n");

    const std::string html = TempPath("r.htm");
    TQRHTMLDocumentFilter h(html);
    ExportToFilter(p, h);
    const std::string doc = ReadFile(html);
    // A reverse search limited to position 0 matches only at the very start of the file.
    EXPECT_EQ(doc.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(doc.find("<title>People &amp; Co</title>"), std::string::npos);
    // A text alone on its line, centred, spans the full width of the table instead of sitting in
    // the first column.
    EXPECT_NE(doc.find("<tr><td colspan=\"3\" class=\"c\">People &amp; Co</td></tr>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<tr><td class=\"r\">2</td><td>Name 2</td><td class=\"r\">2.5</td></tr>"), std::string::npos)
        << doc;

    const std::string txt = TempPath("r.txt");
    TQRAsciiExportFilter t(txt);
    ExportToFilter(p, t);
    const std::string text = ReadFile(txt);
    // Columns are as wide as their longest text, with two spaces between them. "Name 1" is 6 wide,
    // so NAME is followed by 4 spaces, and 1.5 is right-aligned under the 5 letters of PRICE.
    EXPECT_NE(text.find("\nID  NAME    PRICE\n 1  Name 1    1.5\n"), std::string::npos) << text;
}

TEST(TextFilters, TextsSnappedToOnePlaceShareTheirCell)
{
    // "a" and "b" fall into one place; "c" has its own; "d" opens the second line under "c"
    TQRPrinter p;
    // "b" is 2 to the right of "a" and 1 below it, and comes after "c" in the page's list, yet it
    // must join "a" and not follow "c". Likewise "d" at 101 counts as the column at 100.
    AddPage(p, {{10, 10, "a"}, {100, 10, "c"}, {12, 11, "b"}, {101, 40, "d"}});
    struct Case {
        std::string ext;
        std::function<std::unique_ptr<TQRExportFilter>(const std::string&)> make;
        std::string expected;  // a part of the file
    };
    // In the text form "a b" is 3 wide and 2 spaces follow, so "c" and the "d" below it both start
    // after 5 characters.
    const std::vector<Case> cases = {
        {"csv", [](const std::string& n) { return std::make_unique<TQRCommaSeparatedFilter>(n); }, "a b,c\r\n,d\r\n"},
        {"htm", [](const std::string& n) { return std::make_unique<TQRHTMLDocumentFilter>(n); },
         "<tr><td>a b</td><td>c</td></tr>\n<tr><td></td><td>d</td></tr>"},
        {"txt", [](const std::string& n) { return std::make_unique<TQRAsciiExportFilter>(n); }, "a b  c\n     d\n"},
    };
    for (const Case& c : cases) {
        const std::string name = TempPath("place." + c.ext);
        auto f = c.make(name);
        ExportToFilter(p, *f);
        EXPECT_NE(ReadFile(name).find(c.expected), std::string::npos) << c.ext << ": " << ReadFile(name);
    }
    const std::string xls = TempPath("place.xls");
    TQRXLSFilter x(xls);
    ExportToFilter(p, x);
    // The joined text is one label. Two labels for the same cell would not match these bytes.
    const std::string labels = XlsLabel(0, 0, "a b") + XlsLabel(0, 1, "c") + XlsLabel(1, 1, "d");
    EXPECT_EQ(ReadFile(xls).substr(30, labels.size()), labels);
}

TEST(PreviewRules, ExportKindByLastExtensionWithoutRegardToCase)
{
    // The dot in "/d.ir/noext" belongs to the directory and must not count as an extension, and
    // "a.csv.bak" is judged by "bak" alone.
    const std::vector<std::pair<std::string, TExportKind>> cases = {
        {"/tmp/a.htm", TExportKind::Html}, {"/tmp/DATA.HTM", TExportKind::Html},
        {"report.old.CSV", TExportKind::Csv}, {"x.txt", TExportKind::Text},
        {"/d.ir/x.Xls", TExportKind::Xls}, {"/d.ir/noext", TExportKind::None},
        {"a.pdf", TExportKind::None}, {"a.csv.bak", TExportKind::None}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(ExportKindForFile(name), kind) << name;
}

TEST(PreviewRules, ZoomStepsStopAtTheirBounds)
{
    // The results agree with ten ninths and nine tenths, rounded: 100 gives 111 and 90. The bounds
    // are tested on the zoom before the step, so 359 may still go to 399 while 360 stays, and 12
    // goes down to 11 while 11 stays.
    const std::vector<std::array<int, 3>> cases = {
        // zoom, after zoom in, after zoom out
        {360, 360, 324}, {359, 399, 323}, {100, 111, 90}, {12, 13, 11}, {11, 12, 11}, {45, 50, 40}};
    for (const auto& [z, in, out] : cases) {
        EXPECT_EQ(ZoomInStep(z), in) << z;
        EXPECT_EQ(ZoomOutStep(z), out) << z;
    }
}

}  // namespace
