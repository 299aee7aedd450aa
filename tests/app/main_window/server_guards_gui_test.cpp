// Which server commands run, say "NOT CONNECTED!" or stay silent, by the project viewer's fields and lists.
// The fields point at a port where nothing listens, so a command that gets past its guard shows the
// client library's connection error.
#include "tests/app/program_fixture.h"

#include "app/direct_connection.h"
#include "platform/ui/cursors.h"

namespace {

// Runs main-window server actions by name against a table of viewer states and judges each by the
// dialogs it leaves behind. A row rebuilds the database list and the host and user fields, empties
// the dialog history, then executes one action. The history gives the outcome: empty for Silent,
// one fixed text for NotConnected, a connection error as first entry for Tried. After each outcome
// the shared connection and the cursor must be back at rest.
class ServerGuards : public ProgramFixture {};

TEST_F(ServerGuards, EachCommandByItsGuard)
{
    Start();
    enum Outcome { Silent, NotConnected, Tried };
    struct Row {
        const char* action;
        bool listed;    // the database list has an item
        bool selected;  // and it is selected
        const char* host;
        const char* user;
        Outcome outcome;
    } rows[] = {
        {"ActionPingServer", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionPingServer", true, false, "", "u", Silent},
        {"ActionPingServer", true, false, "127.0.0.1", "u", Tried},
        {"ActionShowStatus", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionShowProcesses", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionKillProcess", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionKillProcess", true, false, "127.0.0.1", "", Silent},
        {"ActionFlushHosts", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionFlushPrivileges", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionShutdown", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionShutdown", true, false, "127.0.0.1", "u", Tried},
        {"ActionShowActiveUsers", false, false, "127.0.0.1", "u", NotConnected},
        {"ActionShowActiveUsers", true, false, "", "u", Tried},  // host or user is enough
        {"ActionShowActiveUsers", true, false, "", "", Silent},
        {"ActionCreateDB", false, false, "127.0.0.1", "", Tried},  // no list needed
        {"ActionCreateDB", false, false, "", "", Silent},
        {"ActionDropDB", true, false, "127.0.0.1", "u", Silent},  // nothing selected
        {"ActionDumpDBStruct", true, false, "127.0.0.1", "u", Silent},
        {"ActionDumpDBStruct", true, true, "127.0.0.1", "u", Tried},
        {"ActionDumpDBData", true, false, "127.0.0.1", "u", Silent},
        {"ActionCreateTable", true, false, "127.0.0.1", "u", Silent},
    };
    for (const Row& r : rows) {
        // Clearing drops the item and the selection of the row before, so an unlisted row really
        // starts from an empty list.
        viewer().LVDB->clear();
        if (r.listed) viewer().AddItem(viewer().LVDB, "shop", 1);
        if (r.selected) viewer().LVDB->setCurrentRow(0);
        TFramehost* f = viewer().Framehost1;
        f->eHost->setText(r.host);
        f->eUser->setText(r.user);
        f->eSocket->setText("1");
        // Kept the same for each row, also where the host field is empty, so a Silent outcome
        // there comes from the fields and not from an empty CurrentHost.
        CurrentHost = "127.0.0.1";
        Dialogs().History.clear();
        main().Action(r.action)->Execute();
        const std::string what = std::string(r.action) + " listed=" + std::to_string(r.listed) + " host=" + r.host +
                                 " user=" + r.user;
        switch (r.outcome) {
        case Silent: EXPECT_TRUE(Dialogs().History.empty()) << what << ": " << Dialogs().LastText(); break;
        case NotConnected:
            // Exactly one dialog: a command that showed its message and still went on to connect
            // would add a second.
            ASSERT_EQ(Dialogs().History.size(), 1u) << what;
            EXPECT_EQ(Dialogs().LastText(), "NOT CONNECTED!") << what;
            break;
        case Tried:
            ASSERT_FALSE(Dialogs().History.empty()) << what;
            // The first entry is read, not the last, since a command may show more boxes after the
            // connection error.
            EXPECT_NE(Dialogs().History.front().Text.find("Can't connect"), std::string::npos)
                << what << ": " << Dialogs().History.front().Text;
            break;
        }
        // A failed attempt must leave neither a connection behind nor a busy cursor.
        EXPECT_EQ(DirectConnection, nullptr) << what;
        EXPECT_EQ(Screen().Cursor(), crDefault) << what;
    }
}

} // namespace
