// The RTF template generator over a suite of small templates: each output compared with its expected
// text and read by unrtf without errors.
#include <gtest/gtest.h>

#include <QImage>

#include "grids/pictures/gif_image.h"
#include "grids/reports/rtf_report.h"
#include "platform/core/sysutils.h"
#include "platform/ui/graphics/graphics.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

// Header of the templates that Body builds. Two of its details change on the way to OutHead: the
// charset 238 and the CRLF between the font and colour tables. It ends in \pard and a blank, so a
// body starts behind a finished control word.
const std::string Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}\r\n"
                         "{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title T}}\\pard ";
// Sixteen colours that the generator appends to a template's colour table. They go behind the
// template's own entries, so a \cf number already used in the template still points at the same
// colour.
const std::string Standard =
    "\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red0\\green255\\blue0;"
    "\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green255\\blue255;"
    "\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0\\blue128;"
    "\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;\\red192\\green192\\blue192;";
// What Head must turn into: charset 238 becomes 1, the CRLF is gone and Standard follows the
// template's red. With the empty entry 0 and red at 1, the appended black gets index 2.
const std::string OutHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset1 Arial;}}{\\colortbl;"
                            "\\red255\\green0\\blue0;" + Standard + "}{\\info{\\title T}}\\pard ";

// Two open datasets and a generator. Run passes them in the order a, b, which ties the marker
// letters A and B to them; the dataset name, in either case of letters, is the other way to
// address a field.
struct Fixture {
    std::unique_ptr<FakeDataSet> a, b;
    TEkRTF rtf;
    // Row i gets the price i * 1000 plus .5, so row 1 holds 1000.5, and OK is True for odd i. With
    // rowsA 0 the dataset is opened all the same but stays empty, which the cases on empty scans
    // and rows need.
    Fixture(int rowsA = 3)
    {
        a = std::make_unique<FakeDataSet>();
        a->SetName("Customers");
        a->columns = {{"NAME", ftString, 20}, {"PRICE", ftFloat, 0}, {"OK", ftBoolean, 0}};
        for (int i = 1; i <= rowsA; ++i)
            a->seed.push_back({"Name " + std::to_string(i), std::to_string(i * 1000) + ".5", i % 2 ? "True" : "False"});
        a->Open();
        b = std::make_unique<FakeDataSet>();
        b->SetName("Towns");
        b->columns = {{"CITY", ftString, 20}};
        b->seed = {{"Zagreb"}, {"Split"}};
        b->Open();
        rtf.OutFile = TempPath("out.rtf");
    }
    // The output of a template; "ERROR: <inner message>" when the run failed.
    std::string Run(const std::string& tmpl)
    {
        const std::string in = TempPath("in.rtf");
        // Binary mode writes the template byte for byte; a text mode that translates line ends
        // could alter the \r\n that some cases contain.
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(tmpl.data(), 1, tmpl.size(), f);
        std::fclose(f);
        rtf.SetInfile(in);
        try {
            rtf.Generate({a.get(), b.get()});
        } catch (const std::exception&) {
            // A failure becomes ordinary text, so a test can compare it like any output. The text
            // comes from LastError and not from the caught exception.
            return "ERROR: " + rtf.LastError();
        }
        return ReadFile(rtf.OutFile);
    }
    // Runs a body inside the fixed header and returns its translated part alone. The 6 taken off
    // the end is the length of the appended "\par }", so that tail has to reach the output
    // unchanged. A wrong header or a failed run comes back as HEADER: and the whole output, which
    // then fails the caller's comparison with the full text in view.
    std::string Body(const std::string& body)
    {
        const std::string out = Run(Head + body + "\\par }");
        if (out.rfind(OutHead, 0) != 0)
            return "HEADER: " + out;
        return out.substr(OutHead.size(), out.size() - OutHead.size() - 6);
    }
};

// Reads the output with a second RTF reader. Its messages are merged into the text by 2>&1, and
// "rror" matches both Error and error. With an empty list of texts the exit status and the
// messages are still checked.
void ExpectUnrtfReads(const std::string& file, const std::vector<std::string>& texts)
{
    int status = 0;
    const std::string out = RunCommand("unrtf --text '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    for (const std::string& t : texts)
        EXPECT_NE(out.find(t), std::string::npos) << t << " in\n" << out;
}

TEST(RtfTemplates, MarkersVariablesFieldsAndScanBlocks)
{
    // The expected text is the exact RTF of the body; the readable texts are what must be left of
    // it once unrtf has removed the control words.
    struct Case {
        const char* name;
        int rowsA;
        std::string body, expected;
        std::vector<std::string> readable;
    };
    // It stands behind an opening pair of backslashes and brings no closing pair, so all 210
    // characters must come out as they are.
    const std::string x210(210, 'x');
    // In the three-row scan the \par behind SCAN and the one behind ENDSCAN are dropped, so one
    // record gives a blank, the name, a comma and \par; three of these are followed by the blank
    // before End. An empty dataset still writes the block once, with a blank for the field: [ ].
    // In FEXP, 4:2 means four significant digits and two exponent digits: 1000.5 is 1.0005E+3,
    // which rounds to 1.001E+03.
    const std::vector<Case> cases = {
        {"unknown marker stays", 3, "\\\\NAME\\\\ and \\\\Q.NOPE\\\\", "\\\\NAME\\\\ and \\\\Q.NOPE\\\\", {"and"}},
        {"over-long marker", 3, "\\\\" + x210, "\\\\" + x210, {}},
        {"variable with codes", 3, "\\\\TITLE\\b\\\\!", "\\lang0 Hello \\{World\\}\\b!", {"Hello {World}"}},
        {"field by letter and by name", 3, "\\\\A.NAME\\\\/\\\\customers.PRICE\\\\/\\\\a.OK\\\\",
         "\\lang0 Name 1/\\lang0 1000.5/\\lang0 Yes", {"Name 1/1000.5/Yes"}},
        {"scan over three rows", 3, "\\\\SCAN(A)\\\\ \\par \\\\A.NAME\\\\, \\par \\\\ENDSCAN\\\\ \\par End",
         " \\lang0 Name 1, \\par  \\lang0 Name 2, \\par  \\lang0 Name 3, \\par  End", {"Name 1,", "Name 3,", "End"}},
        {"scan by dataset name over an empty dataset", 0,
         "\\\\Scan(customers)\\\\ \\par [\\\\A.NAME\\\\] \\par \\\\ENDSCAN\\\\ \\par End", " [ ] \\par  End", {"[ ]"}},
        {"stray and unknown scans are literal", 3, "\\\\ENDSCAN\\\\ \\\\SCAN(Q)\\\\",
         "\\\\ENDSCAN\\\\ \\\\SCAN(Q)\\\\", {}},
        {"format functions", 3, "\\\\FNUM(A.PRICE,10:2)\\\\|\\\\FFIX(A.PRICE,:2)\\\\|\\\\FEXP(A.PRICE,4:2)\\\\|\\\\FNU(A.PRICE)\\\\",
         "\\lang0 1,000.50|\\lang0 1000.50|\\lang0 1.001E+03|\\\\FNU(A.PRICE)\\\\", {"1,000.50|1000.50"}},
        {"an exponent's width stops at four digits", 3, "\\\\FEXP(A.PRICE,4:90000000)\\\\", "\\lang0 1.001E+0003",
         {"1.001E+0003"}},
        {"escaping in the code page, Unicode beyond it", 3, "\\\\ESC\\\\",
         "\\lang0 a\\{b\\}c\\\\d\\tab e\\par f\\'E8\\u937?", {}},
        {"table row per record", 3,
         "\\trowd\\cellx1000\\cellx2000\\intbl \\\\A.NAME\\\\\\cell \\\\B:CITY\\\\\\cell\\row\r\n\\pard after",
         "\\trowd\\cellx1000\\cellx2000\\intbl \\lang0 Name 1\\cell \\lang0 Zagreb\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\intbl \\lang0 Name 2\\cell \\lang0 Zagreb\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\intbl \\lang0 Name 3\\cell \\lang0 Zagreb\\cell\\row\\pard after",
         {"Name 2", "Zagreb", "after"}},
        {"table row over an empty dataset", 0,
         "\\trowd\\cellx1000\\intbl \\\\A.NAME\\\\\\cell\\row\\pard after",
         "\\trowd\\cellx1000\\intbl  \\cell\\row\\pard after", {"after"}},
    };
    // The row cases repeat the text from \trowd to \row for each record of A, while B stays on
    // Zagreb. Without records the row is written once, with a blank in the cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx(c.rowsA);
        // Row 1 has OK set to True, so the a.OK marker must print this text.
        fx.rtf.TrueValue = "Yes";
        fx.rtf.VarList().Add("TITLE=Hello {World}");
        fx.rtf.VarList().Add("ESC=a{b}c\\d\te\rf\xC3\xA8\xCE\xA9");
        const std::string body = fx.Body(c.body);
        std::string expected = c.expected;
        // line breaks of the template never reach the output outside captured rows
        EXPECT_EQ(body, expected);
        ExpectUnrtfReads(fx.rtf.OutFile, c.readable);
    }
}

// Whether the braces that no backslash escapes balance: never below 0, 0 at the end.
bool Balanced(const std::string& rtf)
{
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        // Skipping the next byte covers \{ and \} and also the escaped backslash: in \\{ the first
        // two bytes are a pair, and the brace behind them counts.
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

TEST(RtfTemplates, TemplatesWhoseBracesBalanceGiveBalancedOutput)
{
    struct Case {
        const char* name;
        std::string body, expected;
        std::vector<std::string> readable;
        // It comes last and has a default, so a case that needs three rows can leave it out.
        int rowsA = 3;
    };
    // A repeated block may hold an uneven number of braces. One that closes a group has a net
    // depth of -1, so a { is written before records 2 and 3; one that opens a group gets a } there
    // instead, and the last group is closed by the template's own brace behind ENDSCAN.
    const std::vector<Case> cases = {
        {"a backslash at a line end is a paragraph mark", "a\\\r\n{\\b b}", "a\\\n{\\b b}", {"a", "b"}},
        {"an escaped backslash after SCAN is text, not the paragraph mark to drop", "\\\\SCAN(A)\\\\\\\\par}{x",
         "\\\\par}{x", {"x"}},
        {"a brace among the formatting of a SCAN marker stays", "{\\b \\\\SCAN(A)}\\\\ \\\\A.NAME\\\\\\par \\\\ENDSCAN\\\\\\par",
         "{\\b } \\lang0 Name 1 \\lang0 Name 2 \\lang0 Name 3\\par", {"Name 1 Name 2 Name 3"}},
        {"a block that closes a group reopens it for each further record",
         "{\\b \\\\SCAN(A)\\\\ \\\\A.NAME\\\\}\\par \\\\ENDSCAN\\\\\\par",
         "{\\b  \\lang0 Name 1}\\par { \\lang0 Name 2}\\par { \\lang0 Name 3}\\par \\par", {"Name 1", "Name 3"}},
        {"a block that opens a group closes it before each further record",
         "\\\\SCAN(A)\\\\{\\b \\\\A.NAME\\\\\\par \\\\ENDSCAN\\\\}\\par",
         "{\\b \\lang0 Name 1}{\\b \\lang0 Name 2}{\\b \\lang0 Name 3}", {"Name 1", "Name 3"}},
        {"a table row that closes a group reopens it for each copy",
         "{\\trowd\\cellx1000\\intbl \\\\A.NAME\\\\\\cell}\\row\\pard after",
         "{\\trowd\\cellx1000\\intbl \\lang0 Name 1\\cell}\\row{\\trowd\\cellx1000\\intbl \\lang0 Name 2\\cell}\\row"
         "{\\trowd\\cellx1000\\intbl \\lang0 Name 3\\cell}\\row\\pard after", {"Name 2", "after"}},
        {"a table row over an empty dataset keeps a brace among a field's codes",
         "\\trowd\\cellx1000\\cellx2000\\intbl \\\\A.NAME\\cell {\\\\ \\\\B:CITY\\\\}\\cell\\row\\pard after",
         "\\trowd\\cellx1000\\cellx2000\\intbl  \\cell { \\lang0 Zagreb}\\cell\\row\\pard after", {"Zagreb", "after"}, 0},
        {"a tab after a backslash in a row's marker keeps the brace after it unescaped",
         "\\trowd\\cellx1000\\intbl \\\\A.NAMX\\\t{\\\\ \\\\A.NAME\\\\}\\cell\\row\\pard after",
         "\\trowd\\cellx1000\\intbl \\\\A.NAMX\\\t{\\\\ \\lang0 Name 1}\\cell\\row\\pard after", {"Name 1", "after"}, 1},
    };
    // In the last case the backslash and the tab form one control symbol. The { behind them
    // therefore opens a real group, which the } after the name closes; taken as escaped, it would
    // leave that } without a partner.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx(c.rowsA);
        const std::string body = fx.Body(c.body);
        EXPECT_EQ(body, c.expected);
        // The whole file is checked, not the body: a body such as "\par}{x" falls below 0 by
        // itself and balances only inside the header's opening brace and the final one.
        EXPECT_TRUE(Balanced(ReadFile(fx.rtf.OutFile)));
        ExpectUnrtfReads(fx.rtf.OutFile, c.readable);
    }
}

// These templates bring their own headers, so they go through Run, and the expected text is the
// complete output. A font without \fcharset gets none added, while an existing one is set to 1.
TEST(RtfTemplates, HeaderTablesAreRewritten)
{
    Fixture fx;
    // no colour table and no information group: the standard colours alone
    EXPECT_EQ(fx.Run("{\\rtf1{\\fonttbl{\\f0\\froman\\fcharset238\\fprq2 Times New Roman;}}\\pard x\\par}"),
              "{\\rtf1{\\fonttbl{\\f0\\froman\\fcharset1\\fprq2 Times New Roman;}}{\\colortbl;" + Standard +
                  "}\\pard x\\par}");
    // a font entry without braces of its own is dropped
    EXPECT_EQ(fx.Run("{\\rtf1{\\fonttbl\\f0\\fswiss Arial;}\\pard x}"),
              "{\\rtf1{\\fonttbl}{\\colortbl;" + Standard + "}\\pard x}");
    // a colour part past 255, however long, is 255
    EXPECT_EQ(fx.Run("{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red5555555555\\green256\\blue7;}x}"),
              "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red255\\green255\\blue7;" + Standard + "}x}");
    // a table without the empty entry 0 keeps its indexes: \cf0 stays red
    EXPECT_EQ(fx.Run("{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl\\red255\\green0\\blue0;}\\cf0 x}"),
              "{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl\\red255\\green0\\blue0;" + Standard + "}\\cf0 x}");
}

TEST(RtfTemplates, BrokenTemplatesEndWithTheirErrors)
{
    // The tables must be found in the order fonts, colours, and each must be closed before the
    // text ends. "Can't read font table" stands for a table that is absent, "Can not read font
    // table" for one that is cut off.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\\rtf1\\pard no font table}", "Can't read font table from input file"},
        {"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}{\\fonttbl{\\f0 A;}}x}", "Can't read color table from input file"},
        {"{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red1", "Can't read color table from input file"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset A;}}x}", "Can't define font charset in input file"},
        {"{\\rtf1{\\fonttbl{\\f0 A;", "Can not read font table from input file"},
        {"{\\rtf1{\\fonttbl{\\f0 A;}}\\trowd\\intbl \\\\A.NAME\\\\\\cell", "Table row not closed before the end of the template"},
    };
    for (const auto& [tmpl, error] : cases) {
        // A new generator per template, so that the error of an earlier one can't pass for the
        // error expected here.
        Fixture fx;
        EXPECT_EQ(fx.Run(tmpl), "ERROR: " + error) << tmpl;
    }
}

TEST(RtfTemplates, PicturesAreEmbeddedAsEnhancedMetafiles)
{
    Fixture fx;
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    TBitmap bmp;
    bmp.SetImage(img, pf24bit);
    const std::string bmpFile = TempPath("logo.bmp"), gifFile = TempPath("logo.gif");
    bmp.SaveToFile(bmpFile);
    RegisterGifImage();
    TGIFImage gif;
    gif.Assign(&bmp);
    gif.SaveToFile(gifFile);
    fx.rtf.VarList().Add("LOGO=" + bmpFile);
    fx.rtf.VarList().Add("PHOTO=" + gifFile);
    fx.rtf.VarList().Add("NONE=/no/such.bmp");
    int formatIndex = -1;
    // The index comes from the second argument of FIMG, here 3 for LOGO. The two later markers
    // name no index and must not overwrite it, and the untouched pointer leaves the format as it
    // was.
    fx.rtf.OnImageFormat = [&](int index, TEkImageFormat*&) { formatIndex = index; };
    const std::string body = fx.Body("[\\\\FIMG(LOGO,3)\\\\][\\\\FIMG(PHOTO)\\b\\\\][\\\\FIMG(NONE)\\\\]");
    EXPECT_EQ(formatIndex, 3);
    // The size is that of 100 by 50 pixels at 96 per inch, in hundredths of a millimetre: 100 *
    // 2540 / 96 = 2645.8 gives 2646, and 50 * 2540 / 96 = 1322.9 gives 1323.
    const std::string head = "[{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
                             "\\picw2646\\pich1323\\emfblip\\brdrw0\\brdrcf2\\bin";
    ASSERT_EQ(body.substr(0, head.size()), head);
    // The number behind \bin ends at a blank, and exactly that many raw bytes follow. They may
    // include braces, blanks and backslashes, so the end of the picture is found by the count and
    // not by a search.
    const std::size_t space = body.find(' ', head.size());
    const int count = std::stoi(body.substr(head.size(), space - head.size()));
    const std::string emf = body.substr(space + 1, static_cast<std::size_t>(count));
    // A row takes 100 * 3 = 300 bytes, a multiple of 4 that needs no padding, so the pixels fill
    // 15000 bytes and the metafile 15248.
    EXPECT_EQ(count, 108 + 80 + 40 + 300 * 50 + 20);
    EXPECT_EQ(emf.substr(40, 4), " EMF");
    // The metafile header repeats its total size, low byte first, at offset 48; 15248 is 0x3B90,
    // so the two low bytes hold all of it.
    EXPECT_EQ(static_cast<unsigned char>(emf[48]) | static_cast<unsigned char>(emf[49]) << 8, count & 0xFFFF);
    // Behind the data the picture group is closed. The GIF variable leaves no picture, just the \b
    // of its marker, and a file that can't be loaded puts its error into the text without stopping
    // the run.
    EXPECT_EQ(body.substr(space + 1 + static_cast<std::size_t>(count)),
              "\r}][\\b][#Can't load file /no/such.bmp]");
    // unrtf does not implement \bin and stops reading at the picture: it reads what comes before
    fx.Body("[\\\\FIMG(NONE)\\\\][\\\\FIMG(LOGO)\\\\]");
    ExpectUnrtfReads(fx.rtf.OutFile, {"#Can't load file"});
}

TEST(RtfTemplates, RunReportOpensTheOutputOnlyOnSuccess)
{
    const std::string log = TempPath("shell.log");
    setenv("QUORVEX_SHELL_LOG", log.c_str(), 1);
    // The log must not exist at the start, since its absence after the failed run is the proof
    // that nothing was opened.
    std::remove(log.c_str());
    Fixture fx;
    int finished = 0;
    fx.rtf.OnFinished = [&](TEkRTF*) { ++finished; };
    // The missing template makes the run fail inside RunReport, which must not let the exception
    // out: the call below has no handler.
    fx.rtf.SetInfile(TempPath("missing.rtf"));
    fx.a->DisableControls();  // stays disabled after the run
    fx.rtf.RunReport({fx.a.get(), fx.b.get()}, 3);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(FileExists(log));
    EXPECT_TRUE(fx.a->ControlsDisabled());
    EXPECT_FALSE(fx.b->ControlsDisabled());
    // Run leaves a valid template as the input file. It calls Generate directly, and the count of
    // 1 below shows that this does not raise OnFinished.
    fx.Run(Head + "x\\par }");
    fx.rtf.RunReport({fx.a.get(), fx.b.get()}, 3);
    EXPECT_EQ(finished, 1);
    EXPECT_NE(ReadFile(log).find(fx.rtf.OutFile), std::string::npos);
    unsetenv("QUORVEX_SHELL_LOG");
}

TEST(RtfValues, FormatFunctionsAndImageBorders)
{
    struct Case { std::string name, inner; int kind, digits, decimals; };
    // The name is cut down to what stands in the brackets, and the numbers behind the comma are
    // digits:decimals. An absent or zero digit count becomes 18, absent decimals 2. For FIMG the
    // first number is the picture index and the part behind the colon is ignored. An unknown
    // function or empty brackets leave the name whole, with kind 0.
    const std::vector<Case> cases = {
        {"FNUM(A.PRICE)", "A.PRICE", 3, 18, 2}, {"FNUM(A.PRICE,10:2)", "A.PRICE", 3, 10, 2},
        {"FFIX(A.PRICE,:2)", "A.PRICE", 2, 18, 2}, {"FCUR(A.PRICE)", "A.PRICE", 4, 18, 2},
        {"fexp(X,0:3)", "X", 1, 18, 3}, {"FIMG(LOGO,3)", "LOGO", 5, 3, 2}, {"FIMG(LOGO,4:1)", "LOGO", 5, 4, 2},
        {"FNU(X)", "FNU(X)", 0, 18, 2}, {"FNUM()", "FNUM()", 0, 18, 2}, {"OTHER(X)", "OTHER(X)", 0, 18, 2}};
    for (const Case& c : cases) {
        // A copy, because the parser writes the shortened name back into its argument.
        std::string name = c.name;
        TEkValueFormat f;
        TEkRTF::ParseValueFormat(name, f);
        EXPECT_EQ(name, c.inner) << c.name;
        EXPECT_EQ(f.Kind, c.kind) << c.name;
        EXPECT_EQ(f.Digits, c.digits) << c.name;
        EXPECT_EQ(f.Decimals, c.decimals) << c.name;
    }
    std::string bad = "FNUM(X,ab)";
    TEkValueFormat f;
    EXPECT_THROW(TEkRTF::ParseValueFormat(bad, f), EConvertError);

    TEkImageFormat img(10, 10);
    // The width is given in points of 20 twips, so 1.0 gives 20. At 9.0 the result would be 180,
    // but it stops at 70, and a width of 0 switches the border style off.
    img.SetBorder(1, 1.0f, 3);
    EXPECT_EQ(img.BorderTwips, 20);
    img.SetBorder(2, 9.0f, 3);
    EXPECT_EQ(img.BorderTwips, 70);
    img.SetBorder(1, 0.0f, 3);
    EXPECT_EQ(img.BorderStyle, 0);
}

}  // namespace
