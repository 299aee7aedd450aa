// The saved-server list: adding, changing and removing servers, renumbering, the limits and the dialogs.
#include "tests/app/program_fixture.h"

#include <QActionGroup>
#include <QMdiSubWindow>
#include <QScreen>

namespace {

using HostList = ProgramFixture;

// Servers are numbered from 1, so hostKey(1) names the first entry. No range is checked, which
// lets a test ask for H0 or H256 to prove that no such key was made.
std::string hostKey(int i) { return HostlistKey + "\\H" + std::to_string(i); }

TEST_F(HostList, TheHostDialogIsOfFixedSizeAndCentredOnTheScreen)
{
    Start();
    // the main window away from the screen's middle: the dialog still opens in the middle of the screen
    main().setWindowState(Qt::WindowNoState);
    main().setGeometry(10, 10, 400, 300);
    // The expectations live inside the answer, so without this mark the test would also pass if
    // the dialog never opened.
    bool shown = false;
    // The answer is queued before the action runs, because the dialog is modal and has to be dealt
    // with while Execute() is still under way.
    Dialogs().AnswerModal([&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "the user cannot resize it";
        EXPECT_GE(d.width(), 234);
        EXPECT_GE(d.height(), 201);
        const QRect area = d.screen()->availableGeometry();
        // manhattanLength() adds the horizontal and the vertical distance, so 2 allows one pixel
        // each way. QRect::center() works in whole pixels and can be off by a rounding step.
        EXPECT_LE((d.frameGeometry().center() - area.center()).manhattanLength(), 2);
        // The cast to a reference throws std::bad_cast if some other dialog came up, so a wrong
        // dialog cannot pass unnoticed.
        dynamic_cast<TConnectFrm&>(d).BitBtn2->click();
    });
    main().Action("ActionAddhost")->Execute();
    EXPECT_TRUE(shown);
    Stop();
}

TEST_F(HostList, AddModifyDeleteRenumbersAndSurvivesARestart)
{
    Start();
    // The arguments are host, user, friendly name, password and the remember mark. The call only
    // queues an answer, and the Execute() after it opens the dialog that uses it.
    answerHostDialog("10.0.0.1", "root", "alpha", "pw1", true);
    main().Action("ActionAddhost")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Host root>10.0.0.1 added to the list!");
    answerHostDialog("10.0.0.2", "bob");  // empty friendly name: the host name is stored
    main().Action("ActionAddhost")->Execute();
    answerHostDialog("10.0.0.3", "carol", "gamma");
    main().Action("ActionAddhost")->Execute();
    answerHostDialog("10.0.0.1", "root", "again");  // the same user and host again
    main().Action("ActionAddhost")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "User/Host combination root>10.0.0.1 allready exists!");

    EXPECT_EQ(readValue(HostlistKey, "Count"), "3");
    EXPECT_EQ(readValue(hostKey(1), "Password"), "pw1");
    EXPECT_EQ(readValue(hostKey(1), "Rememberpwd"), "1");
    EXPECT_EQ(readValue(hostKey(2), "Friendly"), "10.0.0.2");
    EXPECT_EQ(readValue(hostKey(2), "Password"), "<none>");  // not remembered: not written
    EXPECT_EQ(readValue(hostKey(2), "TCPSocket"), "3306");
    // The position follows the key number: index 0 belongs to H1, index 1 to H2 and so on.
    EXPECT_EQ(HostsByAddress, (std::vector<std::string>{"root>10.0.0.1", "bob>10.0.0.2", "carol>10.0.0.3"}));
    EXPECT_EQ(captions(viewer().LVHosts), HostsByAddress);

    // choose bob's server, then change it
    viewer().LVHosts->setCurrentRow(1);
    // Rows count from 0 and keys from 1, so row 1 is bob's key H2. The choice fills the fields of
    // Framehost1 and locks the list.
    main().Action("ActionSelecthost")->Execute();
    EXPECT_EQ(CurrentHost, "10.0.0.2");
    EXPECT_EQ(StdStr(viewer().Framehost1->eUser->text()), "bob");
    EXPECT_FALSE(viewer().LVHosts->isEnabled());
    EXPECT_EQ(TfrmProjectViewer::ItemImage(viewer().LVHosts->item(1)), 9);
    // The dialog comes up with the stored values. Only host and friendly name are changed here, so
    // the user stays bob, as the list shows after the restart.
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TConnectFrm&>(d);
        EXPECT_EQ(StdStr(f.eFriendly->text()), "10.0.0.2");  // filled from the found key
        f.eHost->setText("10.0.0.22");
        f.eFriendly->setText("beta");
        f.BitBtn1->click();
    });
    main().Action("ActionModifyhost")->Execute();
    EXPECT_EQ(readValue(hostKey(2), "Host"), "10.0.0.22");
    EXPECT_EQ(readValue(hostKey(2), "Friendly"), "beta");
    EXPECT_EQ(readValue(hostKey(2), "Rememberpwd"), "0");
    // A changed server gets an empty Password value, while a newly added one without the remember
    // mark has no such value at all.
    EXPECT_EQ(readValue(hostKey(2), "Password"), "");
    EXPECT_EQ(readValue(hostKey(1), "Host"), "10.0.0.1");

    // remove the first: the others move up one number, in their order
    viewer().Framehost1->eHost->setText("10.0.0.1");
    viewer().Framehost1->eUser->setText("root");
    // Host, user and CurrentHost are set together, so that all three name the server in H1 when
    // the removal starts.
    CurrentHost = "10.0.0.1";
    Dialogs().AnswerModal([](QDialog& d) { dynamic_cast<TConnectFrm&>(d).BitBtn1->click(); });
    main().Action("ActionDeletehost")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Host 10.0.0.1 removed from the list!");
    EXPECT_EQ(CurrentHost, "");
    // Before the removal H1 is root, H2 is beta and H3 is gamma. Afterwards beta is H1, gamma is
    // H2 and the key H3 is gone, so the numbers run from 1 to Count without a gap.
    EXPECT_EQ(readValue(HostlistKey, "Count"), "2");
    EXPECT_EQ(readValue(hostKey(1), "Host"), "10.0.0.22");
    EXPECT_EQ(readValue(hostKey(2), "Friendly"), "gamma");
    EXPECT_EQ(readValue(hostKey(3), "Host"), "<no key>");

    Stop();
    // The restart proves that the list comes back from the registry file and not from what the
    // first run held in memory.
    Start();
    EXPECT_EQ(captions(viewer().LVHosts), (std::vector<std::string>{"bob>10.0.0.22", "carol>10.0.0.3"}));
    main().ByFriendlyName1->setChecked(true);
    // ActionGethosts fills the list again, now with the kind of caption the menu item asks for.
    main().Action("ActionGethosts")->Execute();
    EXPECT_EQ(captions(viewer().LVHosts), (std::vector<std::string>{"bob>beta", "carol>gamma"}));
    main().Action("ActionViewFriendly")->Execute();
    // Each line ends with "\n\r", the line feed first, and the last entry has this ending too.
    EXPECT_EQ(Dialogs().LastText(), "Hosts(friendly names):\n\rbob>beta\n\rcarol>gamma\n\r");
    main().Action("ActionViewbyip")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Hosts:\n\rbob>10.0.0.22\n\rcarol>10.0.0.3\n\r");

    // select by friendly name fills host and port from the key
    viewer().LVHosts->setCurrentRow(1);
    main().Action("ActionSelecthost")->Execute();
    // The row was listed as carol>gamma, yet CurrentHost has to hold the address. It can only come
    // from the saved key, not from the caption.
    EXPECT_EQ(CurrentHost, "10.0.0.3");
    EXPECT_EQ(StdStr(viewer().Framehost1->eFriendly->text()), "gamma");
}

// The server list keeps the kind of caption it was filled with (user>friendly name or user>host), and a
// double click chooses the server the user clicked, whichever way "By friendly name" was turned since: the
// host, friendly name and TCP socket fields hold that server's saved values.
TEST_F(HostList, SelectHostChoosesTheClickedServerWhicheverWayByFriendlyNameWasTurnedSince)
{
    // The inner lambda copies the pointers, since it runs later, inside Execute(). The user is
    // fixed as root, so the servers differ by host, friendly name and socket.
    const auto addServer = [this](const char* host, const char* friendly, const char* socket) {
        Dialogs().AnswerModal([=](QDialog& d) {
            auto& f = dynamic_cast<TConnectFrm&>(d);
            f.eHost->setText(host);
            f.eUser->setText("root");
            f.eFriendly->setText(friendly);
            f.eSocket->setText(socket);
            f.BitBtn1->click();
        });
        main().Action("ActionAddhost")->Execute();
    };
    // trigger() flips the menu item as a click does, so it is called only when the state differs.
    // Called each time, it would turn off a mark that is already right.
    const auto turnMenu = [this](bool friendly) {
        if (main().ByFriendlyName1->isChecked() != friendly) main().ByFriendlyName1->trigger();
    };
    Start();
    addServer("10.0.0.1", "alpha", "3307");
    addServer("10.0.0.2", "beta", "3308");
    struct Case {
        bool listedByFriendly;  // the menu item when the list was filled (at start)
        const char* added;      // a server added after the menu item was turned, or nothing
        bool selectedByFriendly;
        int row;
        const char* host;
        const char* friendly;
        const char* socket;
    };
    const Case cases[] = {
        {true, nullptr, false, 1, "10.0.0.2", "beta", "3308"},
        {false, nullptr, true, 0, "10.0.0.1", "alpha", "3307"},
        {true, nullptr, true, 1, "10.0.0.2", "beta", "3308"},
        {false, "10.0.0.3", false, 2, "10.0.0.3", "gamma", "3309"},  // listed by address, added by friendly name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", listed by friendly name " << c.listedByFriendly
                                        << ", selected by friendly name " << c.selectedByFriendly);
        turnMenu(c.listedByFriendly);
        Stop();  // the menu item is kept at exit and fills the list at the next start
        Start();
        if (c.added) {
            turnMenu(true);
            addServer(c.added, "gamma", "3309");
        }
        // This turn comes after the list was filled and a server was added, so the mark and the
        // captions may disagree when the double click arrives.
        turnMenu(c.selectedByFriendly);
        doubleClick(viewer().LVHosts, c.row);
        TFramehost* f = viewer().Framehost1;
        EXPECT_EQ(f->Text(f->eHost), c.host);
        EXPECT_EQ(f->Text(f->eFriendly), c.friendly);
        EXPECT_EQ(f->Text(f->eSocket), c.socket);
        EXPECT_EQ(f->Text(f->eUser), "root");
        EXPECT_EQ(CurrentHost, c.host);
    }
}

TEST_F(HostList, DifferingPasswordsKeepTheDialogOpen)
{
    Start();
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TConnectFrm&>(d);
        f.eHost->setText("h");
        f.eUser->setText("u");
        f.ePassword->setText("secret");
        // The two passwords differ only in the case of the last letter, so a comparison that
        // ignores case would let them through.
        f.MaskEdit1->setText("secreT");
        f.BitBtn1->click();
        // These checks have to run inside the answer, while the dialog is still open. The message
        // about the passwords has already been shown and answered by then.
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Dialogs().LastText(), PasswordsDifferText);
        EXPECT_TRUE(f.ePassword->text().isEmpty());
        EXPECT_TRUE(f.MaskEdit1->text().isEmpty());
        // The refused BitBtn1 left the dialog open, so it has to be left this way. Otherwise
        // Execute() would not return.
        f.BitBtn2->click();
    });
    main().Action("ActionAddhost")->Execute();
    EXPECT_EQ(readValue(HostlistKey, "Count"), "0");
    EXPECT_TRUE(HostsByAddress.empty());
}

TEST_F(HostList, ModifyWithoutMatchingEntryOverwritesNothing)
{
    Start();
    answerHostDialog("a", "u1");
    main().Action("ActionAddhost")->Execute();
    answerHostDialog("b", "u2");
    main().Action("ActionAddhost")->Execute();
    viewer().Framehost1->eHost->setText("nowhere");
    // The user u2 does exist, but with host b. A search by user alone would wrongly find H2.
    viewer().Framehost1->eUser->setText("u2");
    CurrentHost = "nowhere";
    Dialogs().AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TConnectFrm&>(d);
        EXPECT_TRUE(f.eFriendly->text().isEmpty());  // only host and user filled
        f.BitBtn1->click();
    });
    main().Action("ActionModifyhost")->Execute();
    // The message comes only after the dialog was accepted. Both entries must keep their host,
    // which shows that a failed search does not fall back to some key number.
    EXPECT_EQ(Dialogs().LastText(), "Invalid host name!");
    EXPECT_EQ(readValue(hostKey(1), "Host"), "a");
    EXPECT_EQ(readValue(hostKey(2), "Host"), "b");
    EXPECT_EQ(readValue(HostlistKey, "Count"), "2");
}

TEST_F(HostList, CountRepairAndTheLimitOf255)
{
    // a damaged list: "Count" 0 while H1 to H4 exist, and one that is full
    {
        // The block closes the stream, so the whole file is on disk before Start() reads it.
        std::ofstream reg(root_ + "/registry.reg");
        // A dword is written in hexadecimal: 00000100 is 256, whose lowest byte is 0.
        reg << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor]\r\n"
               "\"Friendly\"=dword:00000000\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist]\r\n"
               "\"Count\"=dword:00000100\r\n";
        for (int i = 1; i <= 4; ++i)
            reg << "\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist\\H" << i << "]\r\n\"Host\"=\"h" << i
                << "\"\r\n\"User\"=\"u\"\r\n\"Friendly\"=\"f" << i << "\"\r\n";
    }
    Start();  // 256 has low 8 bits 0: the reader counts the keys
    // The counted number replaces the damaged one at start, before anything in the list is
    // changed.
    EXPECT_EQ(readValue(HostlistKey, "Count"), "4");
    EXPECT_EQ(HostsByAddress.size(), 4u);
    Stop();

    // a full list: 255 servers
    {
        // Opening the stream empties the file of the first part. The program has to be stopped by
        // now, because closing it saves settings as well.
        std::ofstream reg(root_ + "/registry.reg");
        // 000000ff is 255, the largest number one byte can hold. The entries below have no
        // friendly name, since captions of the kind user>host do not need it.
        reg << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor]\r\n"
               "\"Friendly\"=dword:00000000\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist]\r\n"
               "\"Count\"=dword:000000ff\r\n";
        for (int i = 1; i <= 255; ++i)
            reg << "\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist\\H" << i << "]\r\n\"Host\"=\"h" << i
                << "\"\r\n\"User\"=\"u\"\r\n";
    }
    Start();
    EXPECT_EQ(HostsByAddress.size(), 255u);
    answerHostDialog("one-too-many", "u");
    main().Action("ActionAddhost")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "The server list is full: it holds at most 255 servers!");
    EXPECT_EQ(readValue(HostlistKey, "Count"), "255");
    // In a single byte 255 + 1 wraps round to 0, so a missed limit could show up as H0 as well as
    // H256. Both keys are checked.
    EXPECT_EQ(readValue(hostKey(0), "Host"), "<no key>");
    EXPECT_EQ(readValue(hostKey(256), "Host"), "<no key>");
    EXPECT_EQ(Dialogs().PendingAnswers(), 1u);  // the dialog never opened
}

// A count that says more than the list holds (a damaged value): only the servers that exist are listed,
// and no blank entry is written back, not even at exit.
TEST_F(HostList, ACountBeyondTheEntriesListsOnlyThoseThatExist)
{
    // 7fffffff is the largest signed 32-bit number, ffffffff is -1 when read as signed, and 3 is a
    // believable count that is merely too high. Each has to end in one listed server.
    for (const char* count : {"7fffffff", "ffffffff", "00000003"}) {
        SCOPED_TRACE(count);
        {
            // The file is written anew in each round, because the round before left a corrected
            // count in it.
            std::ofstream reg(root_ + "/registry.reg");
            reg << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor]\r\n"
                   "\"Friendly\"=dword:00000000\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist]\r\n"
                   "\"Count\"=dword:" << count << "\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Norvane\\Pellmoor\\Hostlist\\H1]\r\n\"Host\"=\"only\"\r\n\"User\"=\"u\"\r\n";
        }
        Start();
        EXPECT_EQ(HostsByAddress, std::vector<std::string>{"u>only"});
        EXPECT_EQ(captions(viewer().LVHosts), HostsByAddress);
        viewer().LVHosts->setCurrentRow(0);
        main().Action("ActionSelecthost")->Execute();
        EXPECT_EQ(CurrentHost, "only");
        Stop();
        EXPECT_EQ(readValue(HostlistKey, "Count"), "1");
        TRegistry reg;
        // With false the key is not created when it is missing, so this check does not itself add
        // what it looks for.
        ASSERT_TRUE(reg.OpenKey(HostlistKey, false));
        EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"H1"});
        // The text of the file is searched too. "H2]" is the end of a section heading, so even an
        // empty H2 would be found.
        EXPECT_EQ(readFile(root_ + "/registry.reg").find("H2]"), std::string::npos);
    }
}

// A settings file that cannot be read (the zeros a crash leaves) is kept beside as
// registry.reg.damaged-<date>, and the user is told once; the program starts with new settings.
TEST_F(HostList, ADamagedSettingsFileIsKeptBesideAndToldOnce)
{
    const std::string file = root_ + "/registry.reg";
    // The string is built from a length, so all 3000 zero bytes are written and the first one does
    // not end it. The temporary stream closes at the end of the statement, before Start().
    std::ofstream(file, std::ios::binary) << std::string(3000, '\0');
    char date[16];
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The date takes ten characters and a closing zero, which fits the 16 bytes. It is local time,
    // matching the name the program gives the kept file.
    strftime(date, sizeof date, "%Y-%m-%d", &local);
    const std::string kept = file + ".damaged-" + date;

    Start();
    QApplication::processEvents();
    std::vector<std::string> shown;
    for (const auto& h : Dialogs().History) shown.push_back(h.Text);
    // The whole list of messages is compared, so a second message would fail the test as much as a
    // wrong text.
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot read the settings file " + file + ". It is kept as " + kept +
                                              ", and the program starts with new settings: the server list and the "
                                              "saved passwords are empty."});
    EXPECT_EQ(readFile(kept), std::string(3000, '\0'));
    EXPECT_EQ(readValue(HostlistKey, "Count"), "0");
    Stop();
    // The first run left a readable file behind. The history is emptied so that only messages of
    // the second start count.
    Dialogs().History.clear();
    Start();
    // Without this a message still waiting in the event queue would be missed, and the check for
    // silence would prove nothing.
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
}

TEST_F(HostList, ClearEnablesTheListAndShowsHostWithoutUser)
{
    Start();
    answerHostDialog("srv", "me");
    main().Action("ActionAddhost")->Execute();
    viewer().LVHosts->setCurrentRow(0);
    main().Action("ActionSelecthost")->Execute();
    viewer().Framehost1->eHost->setText("me>srv");
    auto* other = new QWidget;
    other->setWindowTitle("Table: t");
    main().MdiArea->addSubWindow(other)->show();
    viewer().AddItem(viewer().LVDB, "db", 1);
    main().Action("ActionClear")->Execute();
    QApplication::processEvents();
    int open = 0;
    // Only visible windows are counted, so it does not matter whether a closed child is still in
    // the list or already deleted.
    for (QMdiSubWindow* w : main().MdiArea->subWindowList()) open += w->isVisible();
    EXPECT_EQ(open, 1);  // every child but the project viewer is closed
    EXPECT_EQ(viewer().LVDB->count(), 0);
    EXPECT_TRUE(viewer().LVHosts->isEnabled());
    // The host field held "me>srv"; the panel shows only what follows the ">".
    EXPECT_EQ(main().FRSB1->PanelText(0), "srv");
    EXPECT_EQ(main().FRSB1->PanelText(1), "me");
    EXPECT_EQ(viewer().ActivePage(), TfrmProjectViewer::TSServers);
}

TEST_F(HostList, RegistryFileIsOwnerOnly)
{
    Start();
    answerHostDialog("h", "u", "", "plain-pw", true);
    main().Action("ActionAddhost")->Execute();
    // The word struct is needed here, because a function of the same name hides the type.
    struct stat st {};
    ASSERT_EQ(stat((root_ + "/registry.reg").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readValue(hostKey(1), "Password"), "plain-pw");
}

} // namespace

namespace {

TEST_F(HostList, MessagesFollowTheLanguageMark)
{
    Start();
    answerHostDialog("h", "u");
    main().Action("ActionAddhost")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Host u>h added to the list!");
    // The language items share one action group and carry their language number as data. Checking
    // one unchecks English, which the ASSERT below confirms before any text is compared.
    for (QAction* a : main().English1->actionGroup()->actions())
        if (a->data().toInt() == 1050) a->setChecked(true);  // "Croatian"
    ASSERT_FALSE(main().English1->isChecked());
    answerHostDialog("h", "u");
    main().Action("ActionAddhost")->Execute();
    // The same server is offered again and refused, now in the other language. No restart lies
    // between, so the text is picked when the message is shown.
    EXPECT_EQ(Dialogs().LastText(), "Korisnik/Host kombinacija u>h već postoji!");
    main().Action("ActionViewbyip")->Execute();
    EXPECT_EQ(Dialogs().LastText(), "Hostovi:\n\ru>h\n\r");
}

} // namespace
