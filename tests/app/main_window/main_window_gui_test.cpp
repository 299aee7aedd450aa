// Start-up, settings key, closing, shared routines and the watch window.
#include "tests/app/program_fixture.h"

#include "app/data_windows/data_windows.h"
#include "app/main_window/program_icons.h"
#include "data/components/screen_hooks.h"
#include "platform/core/exceptions.h"
#include "platform/os/program_folder.h"
#include "platform/ui/cursors.h"
#include "platform/ui/mdi.h"
#include "tests/common/full_folder.h"

#include <QMdiSubWindow>

#include <filesystem>

namespace {

using MainWindow = ProgramFixture;

TEST_F(MainWindow, FirstRunWritesTheDefaultsAndTheScriptsFolder)
{
    Start();
    const std::string key = ProductSettingsKey;
    // The numbers are given as text, because readValue() returns each value as a string, whatever
    // its type in the registry.
    const std::pair<const char*, const char*> expected[] = {
        {"Host", ""}, {"User", ""}, {"Friendly", "1"}, {"Top", "0"},
        {"Left", "0"}, {"Width", "800"}, {"Height", "580"}, {"Automail", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(readValue(key, name), value) << name;
    EXPECT_EQ(readValue(HostlistKey, "Count"), "0");
    EXPECT_TRUE(DirectoryExists(home_ + "/scripts"));
    // the first run applies none of the defaults: the friendly mark stays off
    EXPECT_FALSE(main().ByFriendlyName1->isChecked());
    // the start-up block in the exception log
    const std::string log = readFile(home_ + "/ExcMagic.Log");
    // rfind() with position 0 can match only at the very start, so this says that the log begins
    // with 27 dashes.
    EXPECT_EQ(log.rfind(std::string(27, '-'), 0), 0u);
    EXPECT_NE(log.find("\r\nComputer: "), std::string::npos);
    EXPECT_NE(log.find("\r\nUser    : "), std::string::npos);
    EXPECT_NE(log.find("Windows information:\r\n  version  "), std::string::npos);
    EXPECT_NE(log.find("\r\n  add.info "), std::string::npos);
}

TEST_F(MainWindow, FormsAreCreatedInOrderAndTheViewerIsAChild)
{
    Start();
    const auto& forms = app_->Forms();
    // The count is asserted and not merely expected, because the lines below index the list.
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0].data(), static_cast<QObject*>(Mainfrm));
    EXPECT_EQ(forms[1].data(), static_cast<QObject*>(DM1));
    // This form is known here only by its object name. It is created like the others but stays
    // hidden.
    EXPECT_EQ(forms[2]->objectName(), "QvExDBGridCtlsForm");
    EXPECT_FALSE(static_cast<QWidget*>(forms[2].data())->isVisible());
    EXPECT_EQ(forms[3].data(), static_cast<QObject*>(frmProjectViewer));
    EXPECT_EQ(app_->MainForm(), Mainfrm);
    EXPECT_EQ(app_->Title, "Quorvex");
    EXPECT_EQ(main().windowTitle(), "ADMIN form - freeware version");
    // Four forms exist, but only the project viewer sits inside the MDI area.
    ASSERT_EQ(main().MdiArea->subWindowList().size(), 1);
}

TEST_F(MainWindow, ClosingSavesHostUserFriendlyAndGeometryOnlyWhenNormal)
{
    Start();
    main().ByFriendlyName1->setChecked(true);
    viewer().Framehost1->eHost->setText("db.example");
    viewer().Framehost1->eUser->setText("admin");
    Stop();  // closed maximised: no geometry
    EXPECT_EQ(readValue(ProductSettingsKey, "Host"), "db.example");
    EXPECT_EQ(readValue(ProductSettingsKey, "User"), "admin");
    EXPECT_EQ(readValue(ProductSettingsKey, "Friendly"), "1");
    // 800 is the default from the first run, so the width of the maximised window was not written
    // over it.
    EXPECT_EQ(readValue(ProductSettingsKey, "Width"), "800");

    Start();
    EXPECT_TRUE(main().ByFriendlyName1->isChecked());  // read back at the second start
    main().ByFriendlyName1->setChecked(false);
    // The window has to leave the maximised state first, since geometry is saved only for a normal
    // window. The events are then processed so that state and size have settled before Stop().
    main().showNormal();
    main().setGeometry(30, 40, 700, 500);
    QApplication::processEvents();
    Stop();
    // The "1" above equals the first-run default. This "0" is what proves that the mark itself is
    // saved.
    EXPECT_EQ(readValue(ProductSettingsKey, "Friendly"), "0");
    EXPECT_EQ(readValue(ProductSettingsKey, "Width"), "700");
    EXPECT_EQ(readValue(ProductSettingsKey, "Height"), "500");
}

TEST_F(MainWindow, MissingFriendlyIsWrittenAsOne)
{
    {
        TRegistry reg;
        reg.OpenKey(ProductSettingsKey, true);
        // With Host present this is no longer a first run. There the program writes "1" and leaves
        // the mark off, while here the missing value is written and also applied. The block closes
        // the key before Start().
        reg.WriteString("Host", "x");
    }
    Start();
    EXPECT_EQ(readValue(ProductSettingsKey, "Friendly"), "1");
    EXPECT_TRUE(main().ByFriendlyName1->isChecked());
}

TEST_F(MainWindow, SplitByDelimiterPieces)
{
    // SplitByDelimiter is called on the class, so no program has to be started. Each delimiter
    // found adds one piece: "a;b;" has two and gives three, the last one empty. An empty delimiter
    // splits nothing.
    struct Row {
        const char* text;
        const char* delimiter;
        std::vector<std::string> pieces;
    } rows[] = {
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {"a;b", "", {"a;b"}},
        {"host;db;name.qry", ";", {"host", "db", "name.qry"}},
        {"aXYbxyc", "XY", {"a", "bxyc"}},  // case-sensitive
    };
    for (const auto& r : rows) {
        // The list starts with an entry of its own, to show that pieces are appended and the list
        // is not emptied first.
        std::vector<std::string> list{"kept"};
        TMainfrm::SplitByDelimiter(r.text, r.delimiter, list);
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), r.pieces.begin(), r.pieces.end());
        EXPECT_EQ(list, want) << r.text;
    }
    // texts are cut to 255 characters first
    std::vector<std::string> list;
    // The text is 300 letters and ";b", 302 characters in all. The cut at 255 removes the
    // delimiter as well, so one piece is left and "b" is lost.
    TMainfrm::SplitByDelimiter(std::string(300, 'a') + ";b", ";", list);
    EXPECT_EQ(list, std::vector<std::string>{std::string(255, 'a')});
}

TEST_F(MainWindow, StatusPanelsClearKeepsTheLastPanel)
{
    Start();
    // All six panels are filled first, so that the empty ones below were really cleared. Panels 0
    // to 4 are emptied and panel 5 keeps its text.
    for (int i = 0; i < 6; ++i) main().FRSB1->SetPanelText(i, "p" + std::to_string(i));
    main().ClearStatusPanels();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(main().FRSB1->PanelText(i), "") << i;
    EXPECT_EQ(main().FRSB1->PanelText(5), "p5");
    EXPECT_EQ(main().UrlLabel1->Caption(), "Visit our homepage   ");
}

TEST_F(MainWindow, WatchButtonPopupCloseAndMouseOver)
{
    Start();
    main().tbWatch->click();
    EXPECT_TRUE(WatchEnabled);
    EXPECT_TRUE(main().Memo1Dock->isVisible());
    main().Memo1->setPlainText("SELECT 1");
    // The menu entries are reached by position, and separators count as well. A new entry above
    // shifts these numbers.
    main().ppmWatch->actions().at(3)->trigger();  // "Clear"
    EXPECT_TRUE(main().Memo1->toPlainText().isEmpty());
    main().ppmWatch->actions().at(5)->trigger();  // "Close"
    // The flag, the pressed button and the dock describe one state, so closing from the menu has
    // to change all three.
    EXPECT_FALSE(WatchEnabled);
    EXPECT_FALSE(main().tbWatch->isChecked());
    EXPECT_FALSE(main().Memo1Dock->isVisible());
    // hidden some other way: the mouse over the button brings it back in step
    main().tbWatch->click();
    main().Memo1Dock->hide();
    // sendEvent() delivers the event at once and needs no real mouse, so the result can be checked
    // on the next line.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(main().tbWatch, &enter);
    EXPECT_FALSE(WatchEnabled);
    EXPECT_FALSE(main().tbWatch->isChecked());
}

TEST_F(MainWindow, SmallScreenScalingNeedsBothConditions)
{
    Start();
    // Only 640x480 is small in both directions. The other two rows are small in one direction each
    // and must not switch scaling on by themselves.
    struct Row {
        int w, h;
        bool scaled;
    } rows[] = {{640, 480, true}, {1024, 480, false}, {640, 768, false}};
    for (const auto& r : rows) {
        TMainfrm& m = main();
        m.showNormal();
        m.resize(790, 581);
        // Scaling stays on once it has happened, so what is expected is the earlier state or the
        // row's own result.
        const bool before = m.Scaled();
        // The screen size is passed in, so the result does not depend on the screen the test runs
        // on.
        m.ScaleForScreen(r.w, r.h);
        EXPECT_EQ(m.Scaled(), before || r.scaled) << r.w << "x" << r.h;
    }
}

TEST_F(MainWindow, HandlerExceptionsReachTheApplicationEvent)
{
    Start();
    viewer().Framehost1->eHost->setText("127.0.0.1");
    viewer().Framehost1->eUser->setText("u");
    // The third character is the letter o and not a zero, so turning the text into a number throws
    // EConvertError.
    viewer().Framehost1->eSocket->setText("33o6");
    main().Action("ActionConnectToServer")->trigger();  // through Qt, as a click does
    ASSERT_FALSE(Dialogs().History.empty());
    EXPECT_EQ(Dialogs().History.back().Kind, "modal");  // the exception dialog
    EXPECT_EQ(Dialogs().History.back().Caption, "Application Error");
    EXPECT_EQ(Dialogs().LastText(), "'33o6' is not a valid integer value");
    // the report went to the log with the custom lines of the main window
    const std::string log = readFile(home_ + "/ExcMagic.Log");
    EXPECT_NE(log.find("Exception 'EConvertError' in module "), std::string::npos) << log;
    EXPECT_NE(log.find("'33o6' is not a valid integer value"), std::string::npos);
    EXPECT_NE(log.find("If automatic send failed please e-mail me ExcMagic.Log file\r\nto "), std::string::npos);
}

TEST_F(MainWindow, AFailingMailStepIsReportedAndTheNextErrorIsMailedAgain)
{
    Start();
    {
        TRegistry reg;
        reg.OpenKey(ProductSettingsKey, true);
        reg.DeleteValue("Automail");  // the mail step writes it, and that write is made to fail
    }
    // the registry file can be replaced no more: it lies on a full disk
    testing_support::TFullFolder full(root_ + "/full");
    const std::string settings = full.Path() + "/registry.reg";
    // The order matters: the file is copied while there is room, then the variable points the
    // registry at the copy, and only then is the disk filled. Filled earlier, the copy itself
    // would fail.
    std::filesystem::copy_file(root_ + "/registry.reg", settings);
    setenv("QUORVEX_REGISTRY", settings.c_str(), 1);
    full.FillUp();
    viewer().Framehost1->eHost->setText("127.0.0.1");
    viewer().Framehost1->eUser->setText("u");
    viewer().Framehost1->eSocket->setText("33o6");
    Dialogs().History.clear();
    // Two errors in a row show that the mail step is tried again after its own failure. If it
    // still counted as running, the second round would show only the conversion error.
    for (int error = 0; error < 2; ++error) main().Action("ActionConnectToServer")->trigger();
    std::vector<std::string> shown;
    for (const auto& d : Dialogs().History) shown.push_back(d.Text);
    // each error, then the mail step's own error without a second mail step
    const std::string invalid = "'33o6' is not a valid integer value";
    const std::string registry = "Failed to set data for 'Automail': Cannot write " + settings + ": " + full.FullReason();
    EXPECT_EQ(shown, (std::vector<std::string>{invalid, registry, invalid, registry}));
    // The environment belongs to the whole process, so the variable is set back. Otherwise the
    // settings saved at closing, and later tests, would go to the full disk.
    setenv("QUORVEX_REGISTRY", (root_ + "/registry.reg").c_str(), 1);
}

TEST_F(MainWindow, ChildWindowsCarryTheProgramsPictures)
{
    Start();
    // The icons are compared by their pixels at size 16. The check for null keeps two empty
    // pictures from counting as equal.
    const auto same = [](const QIcon& a, const QIcon& b) {
        return !a.isNull() && a.pixmap(16).toImage() == b.pixmap(16).toImage();
    };
    EXPECT_TRUE(same(QApplication::windowIcon(), ProgramIcon())) << "windows without a picture of their own";
    newEditor("SELECT 1");
    auto* table = new TfrmTable(&main());
    auto* query = new TfrmQuery(&main());
    const std::pair<QWidget*, int> children[] = {{frmProjectViewer, 0}, {frmQueryEntering.data(), 3}, {table, 2},
                                                 {query, 4}};
    // The number beside each window is the position of its picture in the image list: 0 for the
    // project viewer, 3 for the editor, 2 for the table window and 4 for the query window.
    for (const auto& [form, picture] : children) {
        QMdiSubWindow* sub = MdiChildOf(form);
        // The pointer is used on the next line, so a form without an MDI window has to end the
        // test here.
        ASSERT_NE(sub, nullptr) << picture;
        EXPECT_TRUE(same(sub->windowIcon(), ImageListPicture(picture))) << picture;
    }
}

TEST_F(MainWindow, TerminateCancelledGoesOn)
{
    Start();
    bool closeDialog = false;
    // The answer is queued first, because OnTerminate() asks its question before it returns.
    Dialogs().Answer(mrCancel);
    ExcMagic().OnTerminate(closeDialog);  // the Terminate button of the exception dialog
    // The handler reports through its parameter: the exception dialog closes, but the cancelled
    // question leaves the program running.
    EXPECT_TRUE(closeDialog);
    EXPECT_EQ(Dialogs().LastText(), "Terminate application?");
    EXPECT_EQ(Dialogs().History.back().Kind, "confirm");
}

TEST_F(MainWindow, HelpAndHomePageGoThroughTheShell)
{
    Start();
    main().HelpClick();
    main().UrlLabel1->URL = "   ";
    // A URL of blanks counts as none, and the caption is used instead. ClickTarget() only returns
    // the target, so the log below holds the help call and nothing else.
    EXPECT_EQ(main().UrlLabel1->ClickTarget(), "Visit our homepage   ");
    const std::string log = readFile(root_ + "/shell.log");
    EXPECT_EQ(log, "help\tHelp/Quorvex.hlp\t1\t100\n");
}

} // namespace

TEST_F(MainWindow, DataLayerWaitsShowTheSqlCursorAndRestoreIt)
{
    Start();
    TCursor before = Screen().Cursor();
    try {
        // The cursor is set by the constructor and put back by the destructor. The throw leaves
        // the block early, so this checks that unwinding the stack restores it too.
        TSqlWaitCursor wait;
        EXPECT_EQ(Screen().Cursor(), crSQLWait);
        throw EDatabaseError("server gone");
    } catch (const EDatabaseError&) {
    }
    EXPECT_EQ(Screen().Cursor(), before);
}
