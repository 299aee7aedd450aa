// The exception dialog, shown offscreen through the dialog service: tabs, compact and detailed sizes,
// Terminate.
#include "excreport/exception_dialog.h"

#include "excreport/exc_magic.h"
#include "platform/core/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QApplication>
#include <QIcon>
#include <QTabBar>

#include <thread>

namespace {

// Runs the dialog without a user: report() queues a script and raises a real exception, and the
// script inspects and closes the form while it is up. The reporter is one object for the whole
// process, so what a test sets on it lasts until TearDown.
class ExceptionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        TExcMagic& m = ExcMagic();
        savedLog_ = m.LogFile;
        // With an empty name no report reaches a log file.
        m.LogFile = "";
        m.CustomTab = "E-mail";
        m.OnCustomInfo = [](std::vector<std::string>& l) {
            l.push_back("If automatic send failed please e-mail me ExcMagic.Log file");
            l.push_back("to support@example.org");
        };
    }
    // Clears the events too: a test's lambda may hold references to its local variables, which are
    // gone once the test body has returned.
    void TearDown() override
    {
        TExcMagic& m = ExcMagic();
        m.LogFile = savedLog_;
        m.OnCustomInfo = nullptr;
        m.OnTerminate = nullptr;
        m.Icon = {};
        m.Options = excDlgCallStack | excDlgRegisters | excShowDialog;
        Dialogs().SetScripted(false);
    }
    // Raises an exception and reports it as the application does; Script runs while the dialog shows.
    void report(unsigned options, TDialogService::ModalScript script)
    {
        ExcMagic().Options = options;
        // The script must be queued before the throw, because the dialog is shown from inside the
        // catch block and needs its answer by then.
        Dialogs().AnswerModal(std::move(script));
        try {
            throw EConvertError("'33o6' is not a valid integer value");
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
    }
    static void shot(QDialog& d, const char* name)
    {
        const QString path = QDir::current().absoluteFilePath(name);
        ASSERT_TRUE(d.grab().save(path, "PNG"));
        std::printf("screenshot: %s\n", path.toUtf8().constData());
    }
    std::string savedLog_;
};

constexpr unsigned AllOptions = excDlgDetailed | excDlgCallStack | excDlgRegisters | excDlgCustomInfo |
                                excDlgTerminate | excShowDialog;

TEST_F(ExceptionDialog, DetailedWithEveryTabThenCompact)
{
    // The checks sit inside the script, so without this flag a dialog that never appeared would
    // pass unnoticed.
    bool ran = false;
    report(AllOptions, [&](QDialog& form) {
        auto& d = dynamic_cast<TExcDialog&>(form);
        ran = true;
        EXPECT_EQ(StdStr(d.windowTitle()), "Application Error");
        // rfind from position 0 can match only at the start, so this checks the prefix and leaves
        // out the module name and address that vary.
        EXPECT_EQ(StdStr(d.MessageText->text()).rfind("Exception 'EConvertError' in module ", 0), 0u);
        ASSERT_EQ(d.Tabs->count(), 3);
        EXPECT_EQ(StdStr(d.Tabs->tabText(0)), "Call Stack");
        EXPECT_EQ(StdStr(d.Tabs->tabText(1)), "Registers");
        EXPECT_EQ(StdStr(d.Tabs->tabText(2)), "E-mail");
        EXPECT_TRUE(d.Detailed());
        EXPECT_EQ(d.height(), d.FullHeight());
        EXPECT_EQ(StdStr(d.DetailsButton->text()), "Compact <<");
        // isVisibleTo asks whether the widget would show whenever the dialog does, so a hidden
        // button or a page behind another tab gives false.
        EXPECT_TRUE(d.TerminateButton->isVisibleTo(&d));
        EXPECT_TRUE(d.CallStackText->isVisibleTo(&d));
        EXPECT_EQ(StdStr(d.CallStackText->toPlainText()).rfind("Call stack:\n:", 0), 0u);
        shot(d, "exception_dialog_detailed.png");
        d.Tabs->setCurrentIndex(1);
        EXPECT_FALSE(d.CallStackText->isVisibleTo(&d));
        EXPECT_TRUE(d.RegisterText->isVisibleTo(&d));
        EXPECT_EQ(StdStr(d.RegisterText->toPlainText()).rfind("Registers:\nRAX = ", 0), 0u);
        d.Tabs->setCurrentIndex(2);
        EXPECT_EQ(StdStr(d.CustomText->toPlainText()),
                  "If automatic send failed please e-mail me ExcMagic.Log file\nto support@example.org");
        shot(d, "exception_dialog_custom_tab.png");
        // The same button works in both directions, and its caption names the size it leads to,
        // not the current one.
        d.DetailsButton->click();
        EXPECT_FALSE(d.Detailed());
        EXPECT_EQ(d.height(), d.CompactHeight());
        EXPECT_EQ(StdStr(d.DetailsButton->text()), "Details >>");
        shot(d, "exception_dialog_compact.png");
        d.OkButton->click();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Dialogs().History.back().Kind, "modal");
    EXPECT_EQ(Dialogs().History.back().Result, mrOk);
    // The service records the exception's own text, not the longer message in the dialog that
    // starts with type and module.
    EXPECT_EQ(Dialogs().LastText(), "'33o6' is not a valid integer value");
}

TEST_F(ExceptionDialog, WithoutDetailTabsItOpensCompactWithoutDetailsButton)
{
    report(excShowDialog, [&](QDialog& form) {
        auto& d = dynamic_cast<TExcDialog&>(form);
        EXPECT_FALSE(d.Tabs->isVisibleTo(&d));
        EXPECT_FALSE(d.DetailsButton->isVisibleTo(&d));
        EXPECT_FALSE(d.TerminateButton->isVisibleTo(&d));
        EXPECT_FALSE(d.Detailed());
        EXPECT_EQ(d.height(), d.CompactHeight());
        d.OkButton->click();
    });
    // without excShowDialog nothing is shown at all
    const size_t before = Dialogs().History.size();
    // Clears only the show bit, so the tabs are still asked for. The throw is written out here
    // because report() would queue a script that no dialog takes.
    ExcMagic().Options = AllOptions & ~excShowDialog;
    try {
        throw EConvertError("quiet");
    } catch (const std::exception& e) {
        ShowApplicationException(e);
    }
    EXPECT_EQ(Dialogs().History.size(), before);
    Dialogs().ClearAnswers();
}

TEST_F(ExceptionDialog, TheReportersIconReplacesTheErrorIcon)
{
    // The folder and its picture are deleted when this goes out of scope, so it has to outlive the
    // loop that shows the picture.
    QTemporaryDir folder;
    const QString picture = folder.filePath("bug.png");
    QImage magenta(32, 32, QImage::Format_ARGB32);
    magenta.fill(Qt::magenta);
    ASSERT_TRUE(magenta.save(picture));
    const QStyle& style = *QApplication::style();
    // Each row pairs a setting with the icon expected for it. A file name selects that picture;
    // without a name the number selects a system icon, 0 falls back to the error icon, and an
    // unknown number such as 7 leaves the label empty.
    const struct {
        const char* name;
        TExcIcon icon;
        QIcon shown;
    } cases[] = {
        {"none: the error icon", {}, style.standardIcon(QStyle::SP_MessageBoxCritical)},
        {"system icon by number", {"", IDI_ASTERISK}, style.standardIcon(QStyle::SP_MessageBoxInformation)},
        {"another system icon", {"", IDI_QUESTION}, style.standardIcon(QStyle::SP_MessageBoxQuestion)},
        {"a picture by name", {picture.toStdString(), 0}, QIcon(picture)},
        {"a number that names no icon", {"", 7}, QIcon()},
    };
    for (const auto& c : cases) {
        ExcMagic().Icon = c.icon;
        report(excShowDialog, [&](QDialog& form) {
            auto& d = dynamic_cast<TExcDialog&>(form);
            // Bounding the size by its own transpose gives a square of the shorter side: a label
            // of 48 by 32 gives 32 by 32.
            const QSize size = d.Icon->size().boundedTo(QSize(d.Icon->height(), d.Icon->width()));
            const QImage expected = c.shown.pixmap(size).toImage();
            // QImage treats images of different formats as unequal, so both sides are converted
            // before the pixels are compared.
            EXPECT_EQ(d.Icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                      expected.convertToFormat(QImage::Format_ARGB32))
                << c.name;
            d.OkButton->click();
        });
    }
}

TEST_F(ExceptionDialog, TerminateAsksTheApplication)
{
    int calls = 0;
    bool keepOpen = true;
    // The flag arrives as true, and the handler vetoes closing by setting it to false. The first
    // click finds keepOpen true and the dialog stays; the second finds it false and the dialog
    // closes, so the script needs no click on OK.
    ExcMagic().OnTerminate = [&](bool& close) {
        ++calls;
        EXPECT_TRUE(close);
        close = !keepOpen;
    };
    report(AllOptions, [&](QDialog& form) {
        auto& d = dynamic_cast<TExcDialog&>(form);
        d.TerminateButton->click();  // the handler keeps the dialog open
        EXPECT_TRUE(d.isVisible());
        keepOpen = false;
        d.TerminateButton->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(calls, 2);
}

TEST_F(ExceptionDialog, ReportRaisedOnAnotherThreadIsNotShownThere)
{
    ExcMagic().Options = AllOptions;
    const size_t before = Dialogs().History.size();
    // The exception is caught inside the thread, since one that escaped it would end the process.
    // The history is read only after the join, when the worker can no longer add to it.
    std::thread worker([] {
        try {
            throw EConvertError("on a worker");
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
    });
    worker.join();
    EXPECT_EQ(Dialogs().History.size(), before);
}

} // namespace
