// libLindqor.so as the program binds it: loaded by its bare name, each export making its form, the program
// showing and releasing it and freeing the library; the progress dialog's messages; the mail settings.
#include "app/main_window/lindqor_binding.h"
#include "platform/core/sysutils.h"
#include "platform/ui/actions.h"
#include "platform/ui/window_message.h"
#include "tests/app/program_fixture.h"
#include "tests/extlib/lindqor/lindqor_support.h"
#include "tests/extlib/lindqor/unmade_form_library.h"

#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Exercises the extension library from the program's side: raw load, export lookup, form and
// unload first, then the program's own binding, menu, buttons and registry values. Tests that need
// the library's forms directly either load it themselves or take a LindqorHold, while the others
// let the program load and free it. Modal forms are driven by callbacks given to Dialogs() before
// the command that opens them, since that command returns only once the form has closed. What a
// callback sees is kept in locals and checked afterwards, along with the dialog history, the
// registry and the files under home_.
const char* const Exports[] = {"CreateForm",    "CreateFormPr", "CreateFormBr",
                               "CreateFormTp",  "CreateFormEMS", "CreateFormGr"};

class LindqorLibraryTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the log below goes under home_, which belongs to the
        // base fixture.
        ProgramFixture::SetUp();
        // A log, so that the error-mail form packs it without asking anything.
        std::ofstream(home_ + "/ExcMagic.Log") << "----- log -----\r\n";
    }
};

TEST_F(LindqorLibraryTest, EveryExportMakesItsFormTenTimesAndTheLibraryGoesAway)
{
    // Without this starting point, the unmapped check after each round could fail because of an
    // earlier load rather than the round's own.
    ASSERT_FALSE(LindqorMapped());
    // The count of top-level widgets before any form exists; a form or helper window left behind
    // by a round makes the later count differ.
    const int topLevelBefore = QApplication::topLevelWidgets().size();
    for (const char* name : Exports) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            HMODULE lib = LoadLibrary(LindqorLibraryName);
            ASSERT_NE(lib, nullptr) << LastModuleError();
            // The exports take no arguments and return a form that the caller owns, so the cast
            // must match that signature exactly; nothing checks it at run time.
            auto factory = reinterpret_cast<QDialog* (*)()>(GetProcAddress(lib, name));
            ASSERT_NE(factory, nullptr);
            QDialog* form = factory();
            ASSERT_NE(form, nullptr);
            form->show();
            // Delivers the show and paint events while the form still exists, so its drawing code
            // really runs.
            QApplication::processEvents();
            // The form must go before FreeLibrary: its destructor is reached through code in the
            // library, and calling it after the unload would jump into unmapped memory.
            delete form;
            // Clears events still pending after the deletion while the library's code is still
            // mapped.
            QApplication::processEvents();
            EXPECT_TRUE(FreeLibrary(lib));
            EXPECT_FALSE(LindqorMapped()) << "the library stayed loaded";
            EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelBefore);
        }
    }
}

TEST_F(LindqorLibraryTest, TwoExportsInOneLoadGiveIndependentForms)
{
    // Declared before the forms, so it is destroyed after them and the library outlives both.
    LindqorHold hold;
    ASSERT_TRUE(hold.Loaded());
    std::unique_ptr<QDialog> a(hold.Create("CreateForm"));
    std::unique_ptr<QDialog> b(hold.Create("CreateForm"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    a.reset();
    // the second form keeps working after the first is gone
    auto* ok = Child<QPushButton>(*b, "OKButton");
    b->show();
    // The form is shown, not executed, so the click sets the result directly and no nested loop
    // has to end first.
    ok->click();
    EXPECT_EQ(b->result(), QDialog::Accepted);
}

TEST_F(LindqorLibraryTest, BindingWithoutLibraryDoesNothingAndWithoutExportRaises)
{
    // The second argument replaces the library's name; a library that cannot be loaded is passed
    // over silently, with no exception and no dialog.
    EXPECT_NO_THROW(CallLindqor("CreateForm", "libLindqorMissing.so"));
    EXPECT_TRUE(Dialogs().History.empty());

    try {
        // Here the library does load and only the lookup fails, so the exception has to leave the
        // binding without skipping the release that is checked below.
        CallLindqor("CreateFormNoSuchWindow");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "[GetProcAddress Fail]");
    }
    EXPECT_FALSE(LindqorMapped()) << "the library was not freed";
    EXPECT_TRUE(Dialogs().History.empty());
}

// A form the library cannot make (its constructor fails) is a fault of the program: the command that asked for
// it ends in the exception report, with its log entry, which names the form and says why the library could not
// make it - never in nothing at all. The library is freed all the same.
TEST_F(LindqorLibraryTest, AFormThatCannotBeMadeReachesTheExceptionReport)
{
    Start();
    const std::string library = QUORVEX_UNMADE_FORM_LIB;
    TAction action("ActionProbe", "", "Probe", &main());
    action.OnExecute = [&] { CallLindqor(UnmadeFormExport, library); };
    const std::string log = home_ + "/ExcMagic.Log";
    // The log already holds the line written in SetUp, so only what is appended after this length
    // counts as the new entry.
    const size_t logged = readFile(log).size();
    action.trigger();  // through Qt, as a click on a menu item does
    const std::string text = FormNotMadeText + std::string(UnmadeFormExport) + " (" + library + "): " + UnmadeFormReason;
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_NE(Dialogs().History[0].Text.find(text), std::string::npos) << Dialogs().History[0].Text;
    EXPECT_EQ(Dialogs().History[0].Caption, "Application Error");
    EXPECT_NE(readFile(log).substr(logged).find(text), std::string::npos);
    // LindqorMapped looks only for libLindqor.so; this test loads a different library, so the
    // process map is searched for that one's path.
    std::ifstream maps("/proc/self/maps");
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find(library), std::string::npos) << "the library was not freed";
}

TEST_F(LindqorLibraryTest, AboutBoxOpensFromTheMenuWithItsLink)
{
    Start();
    std::string caption, link;
    // Runs inside about->trigger(), while the box is open; the OK click at its end is what lets
    // the trigger return.
    Dialogs().AnswerModal([&](QDialog& form) {
        caption = StdStr(form.windowTitle());
        link = StdStr(Child<QLabel>(form, "UrlLabel1")->text());
        QApplication::processEvents();
        const QString shot = QCoreApplication::applicationDirPath() + "/lindqor_about_box.png";
        EXPECT_TRUE(form.grab().save(shot, "PNG"));
        Child<QPushButton>(form, "OKButton")->click();
    });
    QAction* about = nullptr;
    for (QAction* a : main().menuBar()->actions())
        if (a->text() == "About") about = a;
    ASSERT_NE(about, nullptr);
    about->trigger();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Kind, "modal");
    EXPECT_EQ(Dialogs().History[0].Result, mrOk);
    EXPECT_EQ(caption, "About");
    EXPECT_NE(link.find("https://"), std::string::npos);
    // No hold is taken in this test, so the binding's own release must have unloaded the library
    // once the box closed.
    EXPECT_FALSE(LindqorMapped());
}

TEST_F(LindqorLibraryTest, ProgressDialogFollowsItsMessages)
{
    LindqorHold hold;
    ASSERT_TRUE(hold.Loaded());
    std::unique_ptr<QDialog> form(hold.Create("CreateFormPr"));
    ASSERT_TRUE(form);
    // Unlike the other forms made here, this one gets no show() call; its export has already shown
    // it.
    EXPECT_TRUE(form->isVisible()) << "visible on creation";
    auto* label = Child<QLabel>(*form, "Label1");
    auto* bar = Child<QProgressBar>(*form, "ProgressBar1");
    auto* animation = Child<QTimer>(*form, "AnimateTimer");
    EXPECT_EQ(StdStr(label->text()), "Preparing");
    EXPECT_TRUE(animation->isActive());

    struct Row {
        unsigned msg;
        uintptr_t code;
        intptr_t position;
        const char* label;
        int bar;
        bool animated;
    };
    // The rows are sent in order to one dialog, so each starts from the state the last one left.
    // The bar stays at 100 for positions 101 and -1 because the second row put it there. Codes 20
    // and 21 show the position and stop the animation; 10, 11, 30 and 31 ignore it, so code 10
    // with position 7 gives 0 and a running timer. The rows for code 99 and message 0x4DC each
    // follow an animated row, so that the stop can be seen.
    const Row rows[] = {
        {0x46E, 20, 40, "Fetching data...", 40, false},
        {0x46E, 21, 100, "Closing dataset...", 100, false},
        {0x46E, 20, 101, "Fetching data...", 100, false}, // 101 and above keep the bar
        {0x46E, 20, -1, "Fetching data...", 100, false},  // as unsigned: far above
        {0x46E, 10, 7, "Preparing to fetch...", 0, true},
        {0x46E, 21, 55, "Closing dataset...", 55, false},
        {0x46E, 11, 0, "Preparing to close...", 0, true},
        {0x46E, 30, 0, "Ending fetch...", 0, true},
        {0x46E, 20, 12, "Fetching data...", 12, false},
        {0x46E, 31, 0, "Ending close...", 0, true},
        {0x46E, 99, 50, "", 0, false}, // an unknown code stops and empties
        {0x46E, 10, 0, "Preparing to fetch...", 0, true},
        {0x4DC, 0, 0, "", 0, false},
        {0x4DD, 20, 70, "", 0, false}, // not one of its messages
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.msg) + "/" + std::to_string(r.code) + "/" + std::to_string(r.position));
        // The message is handled before the call returns, so the label, bar and timer can be
        // checked at once.
        SendMessage(form.get(), r.msg, r.code, r.position);
        EXPECT_EQ(StdStr(label->text()), r.label);
        EXPECT_EQ(bar->value(), r.bar);
        EXPECT_EQ(animation->isActive(), r.animated);
    }
}

TEST_F(LindqorLibraryTest, MailSettingsWriteDefaultsOnFirstRunAndSaveOnExit)
{
    Start();
    const std::string key = "\\SOFTWARE\\NORVANE\\Pellmoor\\Mailsettings";
    // Proves a first run: were the key already there, the defaults read below could be left from
    // earlier.
    ASSERT_EQ(readValue(key, "OgServer"), "<no key>");
    std::map<std::string, std::string> shown;
    // The values are read before any field is edited, which shows that opening the form writes the
    // defaults, not closing it.
    Dialogs().AnswerModal([&](QDialog& form) {
        EXPECT_EQ(StdStr(form.windowTitle()), "Settings for automatic error mailing");
        for (const char* name : {"OgServer", "UID", "FromA", "FromN", "Port", "Encode"})
            shown[name] = readValue(key, name);
        shown["ePort"] = StdStr(Child<QLineEdit>(form, "ePort")->text());
        Child<QLineEdit>(form, "eServer")->setText("smtp.example.net");
        Child<QLineEdit>(form, "eFromA")->setText("dba@example.net");
        Child<QLineEdit>(form, "ePort")->setText("2525");
        // The buttons are picked by their order among the form's children; the second one is saved
        // as Encode 1, so adding or reordering radio buttons changes what this selects.
        form.findChildren<QRadioButton*>()[1]->setChecked(true);
        Child<QPushButton>(form, "btnExit")->click();
    });
    viewer().sbEmailset->click();
    for (const char* name : {"OgServer", "UID", "FromA", "FromN", "Port"}) EXPECT_EQ(shown[name], "") << name;
    EXPECT_EQ(shown["Encode"], "0");
    EXPECT_EQ(shown["ePort"], "25") << "a missing value leaves the field's own text";
    EXPECT_EQ(readValue(key, "OgServer"), "smtp.example.net");
    EXPECT_EQ(readValue(key, "FromA"), "dba@example.net");
    EXPECT_EQ(readValue(key, "Port"), "2525");
    EXPECT_EQ(readValue(key, "Encode"), "1");

    // opened again, it shows what was saved
    std::string server;
    bool uuCode = false;
    // A second callback for the second opening; it only reads, so what it finds must have come
    // from the saved values.
    Dialogs().AnswerModal([&](QDialog& form) {
        server = StdStr(Child<QLineEdit>(form, "eServer")->text());
        uuCode = form.findChildren<QRadioButton*>()[1]->isChecked();
    });
    viewer().sbEmailset->click();
    EXPECT_EQ(server, "smtp.example.net");
    EXPECT_TRUE(uuCode);
}

TEST_F(LindqorLibraryTest, AutomaticMailSwitch)
{
    Start();
    const std::string key = "\\Software\\Norvane\\Pellmoor";
    TRegistry reg;
    reg.OpenKey(key, true);
    // Removed after Start, so the value is surely missing when the mail routine reads it.
    reg.DeleteValue("Automail");
    main().SendErrorReportMail();
    EXPECT_EQ(readValue(key, "Automail"), "0") << "a missing value is written as 0";
    EXPECT_TRUE(Dialogs().History.empty()) << "no error mail while it is off";

    // The click writes the switch at once, and the next SendErrorReportMail call then opens the
    // mail form, answered by the scripted mrOk.
    viewer().cbAutoEmail->click();
    EXPECT_EQ(readValue(key, "Automail"), "1");
    Dialogs().Answer(mrOk);
    main().SendErrorReportMail();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Caption, "Send exception log");
    viewer().cbAutoEmail->click();
    EXPECT_EQ(readValue(key, "Automail"), "0");
}

// Covers the files through which the program and library exchange lines. Host entries have the
// form user>host and only the part after the sign is kept: Zeta.lan, ZETA.lan and zeta.LAN become
// one entry, Zeta.lan, which sorts after alpha.
TEST_F(LindqorLibraryTest, ExchangeFilesAreCrLfLinesAndPrivateWhenTheyHoldAPassword)
{
    const std::string path = home_ + "/fprops.txt";
    // an older file readable by everyone is replaced, not reused
    std::ofstream(path) << "old";
    // Sets the wide mode outright, so the test does not depend on the process's umask.
    chmod(path.c_str(), 0644);
    // The final true asks for a private file. The last line is 300 characters long to show the
    // cut: 255 of them reach the file, followed by the line end.
    WriteExchangeFile(path, {"db.example.net", "3306", "root", "s3cret", "shop", std::string(300, 't')}, true);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path), "db.example.net\r\n3306\r\nroot\r\ns3cret\r\nshop\r\n" + std::string(255, 't') + "\r\n");

    {
        // The object writes its file on construction and removes it on destruction, hence the
        // inner block: the content is read inside it and the absence checked after it.
        TExchangeFile hosts(HostListFile, HostListLines({}), false);
        EXPECT_EQ(readFile(hosts.Path()), "") << "no saved server: an empty file";
    }
    EXPECT_FALSE(FileExists(home_ + "/fhost.txt")) << "removed when the call is over";

    // hosts that differ only in letter case: the first one's spelling, sorted without regard to case
    EXPECT_EQ(HostListLines({"root>Zeta.lan", "admin>alpha", "bob>ZETA.lan", "x>zeta.LAN"}),
              (std::vector<std::string>{"alpha", "Zeta.lan"}));

    // before any database selection the main connection's values are the component's defaults
    Start();
    EXPECT_EQ(MainDatabaseLines(), (std::vector<std::string>{"", "0", "root", "", ""}));
}

TEST_F(LindqorLibraryTest, ViewTableStructureNeedsHostUserDatabaseAndTable)
{
    Start();
    TFramehost* f = viewer().Framehost1;
    // A leftover report serves as a marker: if the action got as far as clearing old output, this
    // file would be gone.
    std::ofstream(home_ + "/struct.txt") << "old report";
    struct Case {
        const char* host;
        const char* user;
        bool database;
        bool table;
    };
    // Each case leaves out exactly one of the four needed values, so a check dropped from the
    // action shows up in its own case.
    for (const Case& c : {Case{"", "root", true, true}, Case{"db", "", true, true}, Case{"db", "root", false, true},
                          Case{"db", "root", true, false}}) {
        f->SetText(f->eHost, c.host);
        f->SetText(f->eUser, c.user);
        // Both lists are emptied each time; otherwise the selection of the previous case would
        // stand in for the one left out here.
        viewer().LVDB->clear();
        viewer().LVTables->clear();
        if (c.database) viewer().LVDB->setCurrentItem(viewer().AddItem(viewer().LVDB, "shop", 1));
        if (c.table) viewer().LVTables->setCurrentItem(viewer().AddItem(viewer().LVTables, "orders", 2));
        main().Action("ActionViewTableStructure")->Execute();
        EXPECT_TRUE(Dialogs().History.empty());
        EXPECT_TRUE(FileExists(home_ + "/struct.txt")) << "nothing happens, nothing is deleted";
        // The exchange file must not be written either, so the action has to stop before it
        // prepares the call.
        EXPECT_FALSE(FileExists(home_ + "/fprops.txt"));
    }
}

} // namespace
