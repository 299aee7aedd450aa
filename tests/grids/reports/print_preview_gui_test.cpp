// The print preview over prepared reports: paging, zoom, the program-wide key handling, closing during
// preparation, printing to PDF (read back with pdftotext) and exports by extension (read back).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "grids/reports/print_preview.h"
#include "grids/reports/report_builder.h"
#include "platform/report/report.h"
#include "platform/report/report_preview.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "tests/common/sent_input.h"
#include "tests/grids/reports/report_fixture.h"

namespace {

// Builds previews over in-memory datasets and drives them from outside: handlers called directly,
// buttons clicked, or key and wheel events sent to an unrelated edit box. Results are read from
// the page number, the zoom and the status panels, or from files that external tools read back. An
// open preview takes keys meant for other windows, so it and the dialog scripting are state shared
// between tests, and TearDown closes and resets them. Preparation gives the program event turns,
// which is how zero-delay timers get to act in the middle of a build.
std::string OutDir() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

// Offers one report column per dataset field. The dataset is borrowed from the test and must be
// set before ReportColumns runs, which dereferences it without a check.
class Grid : public TReportColumnSource {
public:
    TDataSet* data = nullptr;
    TDataSet* ReportDataSet() const override { return data; }
    std::vector<TReportColumn> ReportColumns() const override
    {
        std::vector<TReportColumn> cols;
        int widths[] = {50, 160, 90};
        // Widths repeat every three fields: fields 0, 1 and 2 get 50, 160 and 90, and a fourth
        // would get 50 again.
        for (int i = 0; i < data->FieldCount(); ++i) {
            TField* f = data->Fields()[i];
            cols.push_back({f, f->FieldName(), widths[i % 3], f->Alignment, "Tahoma"});
        }
        return cols;
    }
};

// processEvents alone does not carry out deleteLater, so the deferred deletions are sent
// explicitly first. Without that a closed window would still exist and the QPointer checks would
// fail.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// sendEvent delivers synchronously and passes through the application's event filters, so the
// preview has reacted by the time this returns. The event may live on the stack because sendEvent
// takes no ownership.
void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &e);
}

class PreviewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // topLevelWidgets returns a list of its own, so closing windows inside the loop does not
        // disturb it. This also covers tests that a failed ASSERT ended early.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TPregledFrm*>(w))
                w->close();
        FlushDeletes();
        Dialogs().SetScripted(false);
        Dialogs().ClearAnswers();
    }
};

TEST_F(PreviewTest, PagesZoomAndKeysOfAGridReport)
{
    auto d = PeopleDataSet(200);
    Grid g;
    g.data = d.get();
    QPointer<TPregledFrm> p = BuildGridReport(g, "Data Printout");
    ASSERT_TRUE(p);
    EXPECT_EQ(TPregledFrm::Last(), p.data());
    const int pages = p->QRPregled->QRPrinter()->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(p->Panel[3]->text(), "Finished");
    EXPECT_EQ(p->Panel[2]->text(), "1/" + QString::number(pages));

    p->SpeedButton7Click();  // on page 1: nothing, not even the status
    // A marker that any rewrite of the status would replace with "1/n"; it survives only if the
    // next click leaves the panel alone.
    p->Panel[2]->setText("x");
    p->SpeedButton7Click();
    EXPECT_EQ(p->Panel[2]->text(), "x");
    p->SpeedButton8Click();
    EXPECT_EQ(p->QRPregled->PageNumber(), 2);
    EXPECT_EQ(p->Panel[2]->text(), "2/" + QString::number(pages));
    p->SpeedButton9Click();
    EXPECT_EQ(p->QRPregled->PageNumber(), pages);
    p->SpeedButton6Click();
    EXPECT_EQ(p->Panel[2]->text(), "1/" + QString::number(pages));

    // Fixes the zoom at 100 first, so the steps that follow have a known start: one in gives 111,
    // one out returns to exactly 100.
    p->Zoom100Click();
    p->SpeedButton1Click();
    EXPECT_EQ(p->QRPregled->Zoom(), 111);
    p->SpeedButton2Click();
    EXPECT_EQ(p->QRPregled->Zoom(), 100);

    // keys go to the preview whatever window they are for; Alt combinations pass
    QLineEdit other;
    other.show();
    Key(&other, Qt::Key_PageDown);
    EXPECT_EQ(p->QRPregled->PageNumber(), 2);
    Key(&other, Qt::Key_PageUp);
    // The first PageUp goes from page 2 to 1; this second one must stop there.
    Key(&other, Qt::Key_PageUp);
    EXPECT_EQ(p->QRPregled->PageNumber(), 1);
    EXPECT_EQ(p->Panel[2]->text(), "1/" + QString::number(pages));
    Key(&other, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(p->QRPregled->Zoom(), 111);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // The send counts as handled although the edit box stays empty: the letter is swallowed, not
    // passed on.
    EXPECT_TRUE(QApplication::sendEvent(&other, &a));
    EXPECT_EQ(other.text(), "");
    // An angle delta of -120 is one wheel notch towards the user; it undoes the keypad step, from
    // 111 to 100.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &wheel);
    EXPECT_EQ(p->QRPregled->Zoom(), 100);

    p->resize(1000, 760);
    p->Zoom100Click();
    // Lets the resize and the new zoom take effect before the window is grabbed.
    QCoreApplication::processEvents();
    const std::string shot = OutDir() + "print_preview.png";
    EXPECT_TRUE(p->grab().save(QString::fromStdString(shot)));
}

TEST_F(PreviewTest, OpensMaximisedOverTheWholeWorkAreaWithoutAWindowManager)
{
    TApplication app;  // as in the program: it keeps new windows on the screen
    auto d = PeopleDataSet(5);
    Grid g;
    g.data = d.get();
    QPointer<TPregledFrm> p = BuildGridReport(g, "Data Printout");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(p->frameGeometry().size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    // TearDown runs only after the locals of the test body are destroyed, so the window is closed
    // here, while the application object and the dataset still exist.
    p->close();
    FlushDeletes();
}

TEST_F(PreviewTest, ClosingOnePreviewLeavesTheOthersKeys)
{
    auto d = PeopleDataSet(100);
    QPointer<TPregledFrm> first = BuildDataSetReport(d.get(), "One");
    QPointer<TPregledFrm> second = BuildDataSetReport(d.get(), "Two");
    EXPECT_EQ(TPregledFrm::HookOwner(), second.data());
    // Closes the older preview, which no longer owns the key hook; its closing must not clear the
    // owner set by the newer one.
    first->close();
    FlushDeletes();
    EXPECT_FALSE(first);
    EXPECT_EQ(TPregledFrm::HookOwner(), second.data());
    QLineEdit other;
    Key(&other, Qt::Key_PageDown);
    EXPECT_EQ(second->QRPregled->PageNumber(), 2);
    second->close();
    FlushDeletes();
    EXPECT_EQ(TPregledFrm::HookOwner(), nullptr);
}

TEST_F(PreviewTest, ClosingDuringPreparationStopsItAndFreesTheReport)
{
    auto d = PeopleDataSet(20000);
    QPointer<TPregledFrm> p;
    int closesAtPage = 0;
    // Nothing processes events between here and the build, so this fires in an event turn inside
    // BuildDataSetReport. The window has to be fetched through Last because the build has not
    // returned it yet.
    QTimer::singleShot(0, [&] {
        p = TPregledFrm::Last();
        closesAtPage = p->QRPregled->QRPrinter()->PageCount();
        p->close();
    });
    BuildDataSetReport(d.get(), "Big");
    FlushDeletes();
    EXPECT_FALSE(p);  // the window and with it the report are gone
    // Stays 0 if the timer never fired, in which case the null pointer above would prove nothing.
    EXPECT_GE(closesAtPage, 1);
    // the dataset outlives no report: freeing it now touches nothing freed
    EXPECT_FALSE(d->ControlsDisabled());
    d.reset();
}

// The user clicks the preview's own close button while a long report is still being prepared: the preview
// goes at once, and no further page is made.
TEST_F(PreviewTest, ItsCloseButtonClickedWhilePreparingClosesItAtOnceAndStopsThePreparation)
{
    auto d = PeopleDataSet(20000);
    QPointer<TPregledFrm> p;
    // Starts as true so that the test fails if the click never happens.
    bool shownAfterClick = true;
    int pagesAtClick = 0;
    int pagesAfterClick = 0;
    QTimer pumps;  // steps in the turns the preparation gives the program after each page
    QObject::connect(&pumps, &QTimer::timeout, [&] {
        if (p && p->QRPregled->QRPrinter()) pagesAfterClick = p->QRPregled->QRPrinter()->PageCount();
    });
    QTimer::singleShot(0, [&] {
        p = TPregledFrm::Last();
        pagesAtClick = p->QRPregled->QRPrinter()->PageCount();
        testing_support::clickMiddle(p->SpeedButton10);
        // The click may already have deleted the window; a null pointer counts as not shown.
        shownAfterClick = p && p->isVisible();
        // Started only after the click, so every sample of the page count is taken after the
        // close.
        pumps.start(0);
    });
    BuildDataSetReport(d.get(), "Big");
    pumps.stop();
    EXPECT_GE(pagesAtClick, 1);
    EXPECT_FALSE(shownAfterClick);
    // One page of slack covers the page in progress: a click at page 3 allows 4, not 5.
    EXPECT_LE(pagesAfterClick, pagesAtClick + 1) << "pages made after the close";
    FlushDeletes();
    EXPECT_FALSE(p);
    d.reset();
}

TEST_F(PreviewTest, PrintsToPdfAndExportsByExtension)
{
    auto d = PeopleDataSet(120);
    QPointer<TPregledFrm> p = BuildDataSetReport(d.get(), "Price List");
    ASSERT_TRUE(p);
    const std::string pdf = OutDir() + "printed_report.pdf";
    // Removes the file of an earlier run, which could otherwise pass for this one's output. A
    // missing file is no error here.
    std::remove(pdf.c_str());
    p->Report()->PrinterSettings.OutputFileName = pdf;
    p->CBW95->setChecked(true);
    p->SpeedButton5Click();
    int status = 0;
    // Error output is merged into the text so that a failed run explains itself in the assertion
    // message.
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>&1", &status);
    ASSERT_EQ(status, 0) << text;
    // The blank after "Name 1 " keeps it from matching "Name 10" or "Name 120". The last row and
    // "Page: 2" show that the print goes through to the end.
    for (const char* s : {"Price List", "NAME", "PRICE", "Name 1 ", "1.5", "Name 120", "120.5", "Page: 1", "Page: 2"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + pdf + "' '" + OutDir() + "printed_report_page1'", &status);
    EXPECT_EQ(status, 0);

    Dialogs().SetScripted(true);
    // Already has a dot, so the names become "export.old.CSV" and so on: the last extension must
    // decide the format, in capitals too.
    const std::string base = OutDir() + "export.old";
    struct Case { std::string ext, check; };
    // Each check is a Python script that finds the file name in F and prints a short summary. The
    // scripts travel inside a double-quoted shell argument, so they use single quotes only.
    const std::vector<Case> cases = {
        {".CSV", "import csv; r = list(csv.reader(open(F, newline=''))); print(r[1], r[2], len(r))"},
        {".htm", "import html.parser\nclass P(html.parser.HTMLParser):\n  cells=[]; td=False\n"
                 "  def handle_starttag(s, t, a): s.td = t == 'td'\n  def handle_endtag(s, t): s.td = False\n"
                 "  def handle_data(s, d):\n    if s.td: s.cells.append(d)\n"
                 "p = P(); p.feed(open(F).read()); print(p.cells[0:7], len(p.cells))"},
        {".txt", "t = open(F).read().split('\\f'); print(len(t), [l.split() for l in t[0].splitlines()[1:3]])"},
        {".xls", "import xlrd; s = xlrd.open_workbook(F).sheet_by_index(0); "
                 "print(s.row_values(1), s.row_values(2), s.nrows)"},
    };
    std::vector<std::string> results;
    for (const Case& c : cases) {
        const std::string file = base + c.ext;
        // The answer is queued before the click, because the export asks for its file name while
        // the click is being handled.
        Dialogs().AnswerText(file);
        p->SpeedButton11Click();
        EXPECT_EQ(p->Panel[3]->text(), "Ne");
        results.push_back(RunCommand("/usr/bin/python3 -c \"F = '" + file + "'\n" + c.check + "\" 2>&1"));
    }
    EXPECT_EQ(results[0], "['ID', 'NAME', 'PRICE'] ['1', 'Name 1', '1.5'] 126\n");
    // Counted in cells: 120 * 3 values, plus a title, three headings and a footer on each of two
    // pages, 360 + 10 = 370.
    EXPECT_EQ(results[1], "['Price List', 'ID', 'NAME', 'PRICE', '1', 'Name 1', '1.5'] 370\n");
    // Form feeds separate the pages, hence 2 parts. Splitting at blanks breaks "Name 1" into two
    // words.
    EXPECT_EQ(results[2], "2 [['ID', 'NAME', 'PRICE'], ['1', 'Name', '1', '1.5']]\n");
    EXPECT_EQ(results[3], "['ID', 'NAME', 'PRICE'] ['1', 'Name 1', '1.5'] 126\n");

    EXPECT_FALSE(p->ExportTo(OutDir() + "report.pdf"));
    EXPECT_NE(Dialogs().LastText().find("report.pdf"), std::string::npos);
}

TEST_F(PreviewTest, APrintThatCannotStartSaysSo)
{
    auto d = PeopleDataSet(3);
    QPointer<TPregledFrm> p = BuildDataSetReport(d.get(), "Price List");
    ASSERT_TRUE(p);
    Dialogs().SetScripted(true);
    // The folder does not exist, so the file cannot be created.
    const std::string pdf = OutDir() + "no such folder/report.pdf";
    p->Report()->PrinterSettings.OutputFileName = pdf;
    p->CBW95->setChecked(true);
    p->SpeedButton5->click();
    // Must be an ASSERT: back() on an empty history is undefined.
    ASSERT_FALSE(Dialogs().History.empty());
    EXPECT_EQ(Dialogs().History.back().Kind, "message");
    const std::string said = "The report could not be printed to \"" + pdf + "\": the file cannot be written.";
    EXPECT_EQ(Dialogs().LastText(), said);
    // the report engine's own preview says the same
    Dialogs().History.clear();
    {
        // Shares the report and so its unwritable file name. The inner scope destroys this preview
        // while the report is still alive.
        TQRStandardPreview engine(*p->Report());
        engine.Print->click();
    }
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().LastText(), said);
}

TEST_F(PreviewTest, ASpreadsheetExportPastTheSheetsLastRowSaysWhatItLeftOut)
{
    auto d = PeopleDataSet(17000);  // more lines than the worksheet format's 16,384 rows
    QPointer<TPregledFrm> p = BuildDataSetReport(d.get(), "Price List");
    ASSERT_TRUE(p);
    Dialogs().SetScripted(true);
    const std::string file = OutDir() + "past_the_last_row.xls";
    Dialogs().AnswerText(file);
    // The export is cut short, not refused: a message appears and the file is written all the
    // same.
    p->SpeedButton11Click();
    ASSERT_FALSE(Dialogs().History.empty());
    EXPECT_EQ(Dialogs().History.back().Kind, "message");
    EXPECT_NE(Dialogs().LastText().find("16384 rows and 256 columns"), std::string::npos) << Dialogs().LastText();
    // what was written opens, up to the last row
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import xlrd; s = xlrd.open_workbook('" + file +
                         "').sheet_by_index(0); print(s.nrows)\" 2>&1"),
              "16384\n");
}

}  // namespace
