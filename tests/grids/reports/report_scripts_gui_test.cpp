// Reports of texts beyond Western letters, through the grid's "Print DataSet" and the preview's print and
// export buttons: the PDF reads back as the values printed (no ligatures, Han from a fallback font),
// wide characters wrapped inside a narrow column, the text export lined up in display columns, and the
// spreadsheet in the code page that holds Hebrew or Vietnamese, saying what it could not hold.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <sstream>

#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "platform/core/display_width.h"
#include "platform/db/data_source.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

const std::string Han = "\xE6\xBC\xA2\xE5\xAD\x97";         // 漢字
const std::string Smile = "\xF0\x9F\x98\x80";               // 😀
const std::string Zofie = "\xC5\xBD" "ofie";                // Žofie: "fi" is a ligature of the font
const std::string Shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // שלום
const std::string Vietnamese = "Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t";  // Tiếng Việt
const std::string Korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";        // 한국어
const std::string KoreanBackwards = "\xEC\x96\xB4\xEA\xB5\xAD\xED\x95\x9C";  // 어국한

// A query window's grid over rows of (id, name, tag), printed with "Print DataSet" from its menu.
struct PrintedDataSet {
    explicit PrintedDataSet(const std::vector<std::vector<std::string>>& rows, int tagSize = 3)
    {
        data.SetName("Tags");
        // the server counts a VARCHAR's size in characters; utf8mb4 keeps four bytes for each
        data.columns = {{"id", ftInteger, 0}, {"name", ftString, 30, 4}, {"tag", ftString, tagSize, 4}};
        data.seed = rows;
        data.Open();
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        grid.resize(500, 200);
        grid.show();
        grid.MouseUp(mbLeft, TShiftState(), 2, 2);  // the corner cell opens the grid's menu
        for (QAction* a : grid.GridMenu()->actions())
            if (a->text() == "Print DataSet") {
                grid.GridMenu()->close();
                a->trigger();
            }
        preview = TPregledFrm::Last();
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
    }
    ~PrintedDataSet()
    {
        if (preview)
            preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs().SetScripted(false);
        Dialogs().ClearAnswers();
    }
    const TQRPrinter& Store() const { return *preview->QRPregled->QRPrinter(); }
    // Prints through the print button into a PDF file; its text as pdftotext reads it (with options).
    std::string PrintedText(const std::string& name, const std::string& options = "")
    {
        const std::string pdf = TempPath(name + ".pdf");
        std::remove(pdf.c_str());
        preview->Report()->PrinterSettings.OutputFileName = pdf;
        preview->CBW95->setChecked(true);
        preview->SpeedButton5->click();
        RunCommand("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf + "' '" + TempPath(name) + "'");
        int status = 0;
        const std::string text = RunCommand("pdftotext " + options + " '" + pdf + "' - 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        return text;
    }
    // Exports through the export button; the file's bytes.
    std::string Exported(const std::string& name)
    {
        const std::string file = TempPath(name);
        Dialogs().AnswerText(file);
        preview->SpeedButton11->click();
        return ReadFile(file);
    }
    FakeDataSet data;
    TDataSource source;
    TQvExRxDBGrid grid;
    QPointer<TPregledFrm> preview;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportsOfManyScripts, ThePdfReadsBackAsTheValuesPrinted)
{
    PrintedDataSet r({{"1", Zofie, "office"}, {"2", "waffle fluff", Han}, {"3", Vietnamese, "x"}}, 12);
    ASSERT_TRUE(r.preview);
    const std::string text = r.PrintedText("scripts");
    for (const std::string& value : {Zofie, std::string("office"), std::string("waffle fluff"), Han, Vietnamese})
        EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
    // no ligature glyph came back in place of its letters
    for (const char* ligature : {"\xEF\xAC\x80", "\xEF\xAC\x81", "\xEF\xAC\x82", "\xEF\xAC\x83", "\xEF\xAC\x84"})
        EXPECT_EQ(text.find(ligature), std::string::npos) << text;
}

TEST(ReportsOfManyScripts, KoreanIsDrawnInTheGridThePreviewAndThePdf)
{
    // A character no font holds is drawn as the same box whatever it is: a text drawn the same forwards
    // and backwards is boxes.
    struct Drawn {
        QImage grid, preview;
    };
    auto draw = [](const std::string& value) {
        PrintedDataSet r({{"1", value, "a"}, {"2", "b", value}});
        Drawn d;
        EXPECT_TRUE(r.preview);
        if (!r.preview)
            return d;
        d.grid = r.grid.grab().toImage();
        r.preview->resize(900, 700);
        r.preview->Zoom100Click();
        QCoreApplication::processEvents();
        d.preview = r.preview->QRPregled->grab().toImage();
        return d;
    };
    const Drawn forwards = draw(Korean), backwards = draw(KoreanBackwards);
    ASSERT_FALSE(forwards.grid.isNull());
    EXPECT_EQ(forwards.grid.size(), backwards.grid.size());
    EXPECT_NE(forwards.grid, backwards.grid);
    EXPECT_NE(forwards.preview, backwards.preview);
    forwards.preview.save(QString::fromStdString(TempPath("korean_preview.png")));

    // printed: the text reads back, in the face that holds it
    PrintedDataSet r({{"1", Korean + " " + "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4", "a"}, {"2", "b", Korean}}, 6);
    ASSERT_TRUE(r.preview);
    const std::string text = r.PrintedText("korean");
    EXPECT_NE(text.find(Korean + " \xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4"), std::string::npos) << text;  // 한국어 가나다
    const std::string fonts = RunCommand("pdffonts '" + TempPath("korean.pdf") + "' 2>&1");
    EXPECT_NE(fonts.find("NanumGothic"), std::string::npos) << fonts;
}

TEST(ReportsOfManyScripts, TheNarrowestColumnWrapsWideCharactersInsideIt)
{
    // SELECT id, name, '漢字😀' AS tag: a column of three characters, three millimetres of display width,
    // printed as the narrowest column (a full-width character and the 3 mm between columns)
    PrintedDataSet r({{"1", "Ana", Han + Smile}, {"2", "Bob", Han + Smile}});
    ASSERT_TRUE(r.preview);
    const TQRPrinter& store = r.Store();
    const TQRPage& page = *store.Page(1);
    const auto heading = std::find_if(page.Texts.begin(), page.Texts.end(), [](const TQRTextItem& t) { return t.Text == "tag"; });
    ASSERT_NE(heading, page.Texts.end());
    std::vector<const TQRTextItem*> tags = {&*heading};
    for (const TQRTextItem& t : page.Texts)
        if (t.Text == Han + Smile)
            tags.push_back(&t);
    ASSERT_EQ(tags.size(), 3u);
    for (const TQRTextItem* t : tags) {
        SCOPED_TRACE(t->Text);
        EXPECT_NEAR(t->W, 8 * 96.0 / 72 + 3 * ReportPixelsPerMM, 1e-3);
        // the values wrapped: each line inside the column
        const TQRFont& font = store.Font(t->Font);
        const std::vector<std::string> lines = WrapText(font, t->Text, t->W);
        EXPECT_EQ(lines.size(), t == tags[0] ? 1u : 2u);
        EXPECT_GE(t->H, lines.size() * LineHeight(font) - 1e-3);
        for (const std::string& line : lines)
            EXPECT_LE(TextWidth(font, line), t->W) << line;
    }
    // the heading band and its rule stand above the first record, which stands above the second
    double rule = 0;
    for (const TQRLineItem& l : page.Lines)
        rule = std::max<double>(rule, l.Y1);
    EXPECT_LE(heading->Y + heading->H, rule);
    EXPECT_GE(tags[1]->Y, rule);
    EXPECT_GE(tags[2]->Y, tags[1]->Y + tags[1]->H);
    // printed: every character reads back, the emoji too
    const std::string text = r.PrintedText("tags");
    auto count = [&](const std::string& has) {
        std::size_t n = 0;
        for (std::size_t at = text.find(has); at != std::string::npos; at = text.find(has, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(Han.substr(0, 3)), 2u) << text;
    EXPECT_EQ(count(Han.substr(3)), 2u) << text;
    EXPECT_EQ(count(Smile), 2u) << text;
}

TEST(ReportsOfManyScripts, TheTextExportLinesColumnsUpByDisplayWidth)
{
    PrintedDataSet r({{"1", Han + Han + Han, "a"}, {"22", "abc", Han}, {"333", "d", "bb"}});
    ASSERT_TRUE(r.preview);
    const std::vector<std::string> lines = Lines(r.Exported("aligned.txt"));
    // the column of each text of a record line is where its heading's column starts
    auto start = [](const std::string& line, const std::string& text) {
        const std::size_t at = line.find(text);
        return at == std::string::npos ? -1 : DisplayWidth(line.substr(0, at));
    };
    const auto titles = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("name") != std::string::npos; });
    ASSERT_NE(titles, lines.end());
    const int nameAt = start(*titles, "name"), tagAt = start(*titles, "tag");
    struct Row { std::string name, tag; };
    for (const Row& row : {Row{Han + Han + Han, "a"}, Row{"abc", Han}, Row{"d", "bb"}}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(" " + row.name + " ") != std::string::npos;
        });
        ASSERT_NE(line, lines.end()) << row.name;
        EXPECT_EQ(start(*line, row.name), nameAt) << *line;
        EXPECT_EQ(start(*line, row.tag), tagAt) << *line;
    }
}

// The cells of an exported sheet as xlrd reads them, a line per row, cells joined by "|" (text put in
// Unicode's composed form, as a reader shows it).
std::string SheetCells(const std::string& file)
{
    int status = 0;
    const std::string out = RunCommand(
        "/usr/bin/python3 -c \"import sys, unicodedata, xlrd\n"
        "b = xlrd.open_workbook('" + file + "')\n"
        "s = b.sheet_by_index(0)\n"
        "print(b.codepage)\n"
        "for r in range(s.nrows): print('|'.join(unicodedata.normalize('NFC', str(v)) for v in s.row_values(r)))\n"
        "\" 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST(ReportsOfManyScripts, TheSpreadsheetKeepsHebrewAndVietnameseAndSaysWhatItCouldNotHold)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::string codePage;
        std::vector<std::string> values;  // texts that come back as they were
        std::string message;              // what the preview then says ("" for nothing)
    };
    const std::string pointed = "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D";  // שָׁלוֹם with its points
    const std::vector<Case> cases = {
        {"Hebrew", {{"1", Shalom, "a"}, {"2", pointed, "b"}}, "1255", {Shalom, pointed}, ""},
        {"Vietnamese", {{"1", Vietnamese, "a"}, {"2", "\xC4\x90\xC6\xB0\xE1\xBB\x9D" "ng", "b"}}, "1258",
         {Vietnamese, "\xC4\x90\xC6\xB0\xE1\xBB\x9D" "ng"}, ""},
        {"Hebrew beside Han", {{"1", Shalom, "a"}, {"2", Han, "b"}, {"3", Shalom + " " + Han, "c"}}, "1255", {Shalom},
         "The spreadsheet stores its texts in one code page (1255 here), which lacks characters of 2 texts: they "
         "were written with \"?\" in their place. Export to .csv or .txt to keep them all."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintedDataSet r(c.rows, 20);
        ASSERT_TRUE(r.preview);
        Dialogs().History.clear();
        r.Exported("scripts.xls");
        const std::string cells = SheetCells(TempPath("scripts.xls"));
        EXPECT_EQ(cells.substr(0, cells.find('\n')), c.codePage);
        for (const std::string& v : c.values)
            EXPECT_NE(cells.find("|" + v + "|"), std::string::npos) << v << " in\n" << cells;
        const auto said = std::count_if(Dialogs().History.begin(), Dialogs().History.end(),
                                        [](const auto& h) { return h.Kind == "message"; });
        if (c.message.empty()) {
            EXPECT_EQ(said, 0) << Dialogs().LastText();
        } else {
            ASSERT_EQ(said, 1);
            EXPECT_EQ(Dialogs().LastText(), c.message);
            EXPECT_NE(cells.find("|??|"), std::string::npos) << cells;
        }
    }
}

}  // namespace
