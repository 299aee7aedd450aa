// The program while the server's answer comes slowly over the network (a slow link between the program and
// the server, which passes the rows on in small pieces): a command that reads many rows is one wait to the
// user. While the rows come the windows go on (timers run), the status bar counts the seconds, and Stop or
// Esc ends the command within a few seconds, and the statement on the server with it, however the rows
// come; the program's next command works.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/data_windows/data_windows.h"
#include "app/data_windows/query_entering.h"
#include "controls/server_wait_view.h"
#include "controls/status/friendly_status_bar.h"
#include "data/driver/server_wait.h"
#include "grids/db_navigator.h"
#include "tests/app/data_windows/table_window_fixture.h"
#include "tests/app/server_fixture.h"
#include "tests/common/error_of.h"
#include "tests/common/slow_link.h"
#include "tests/common/stop_clicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ShownStopWindow;
using testing_support::SlowLink;

const std::string Db = "quorvex_slow " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";

// A table of some 20 MB: 200,000 rows of about a hundred bytes.
constexpr int kRows = 200000;
// The link at full speed, for what a case does before its slow command.
const SlowLink::Pace kFullSpeed{1 << 20, 0};
// When the user presses Stop (or Esc), from the start of the command.
constexpr double kPressAfterSeconds = 3;
// How long a stopped command may go on after the press.
constexpr double kStopEndsWithinSeconds = 6;
// A command that the press did not end is cut off by the link this long after it began (the connection is
// closed under it), so that a case ends in any event.
constexpr double kCutAfterSeconds = 12;

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

enum class Command { OpenTable, RunStreamed, RunStored, Refresh };
enum class Press { StopButton, Esc };

struct Case {
    const char* name;
    Command command;
    SlowLink::Pace pace;
    Press press;
};

void PrintTo(const Case& C, std::ostream* Out) { *Out << C.name; }

// What the user saw while the command ran.
struct Watched {
    int ticks = 0;                       // of a timer of the program, every 25 ms
    double longestGap = 0;               // the longest time without a tick until the press (seconds)
    std::optional<Clock::time_point> pressedAt;
    std::string told;                    // the status bar's wait panel at the press
    bool stopOffered = false;            // the Stop window was shown at the press
    long long bytesAtPress = 0;          // of the rows passed on to the program by then
};

class SlowAnswers : public TableWindowTest {
protected:
    SlowAnswers() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        TableWindowTest::TearDown();
        link_.reset();
    }

    // The table t of kRows rows, and the program connected through a slow link (at full speed for now) to
    // its database, t chosen in the project viewer.
    void prepare(const testing_support::ServerParams& s)
    {
        // MyISAM fills it in half the time InnoDB takes.
        run(s, {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
                "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, pad VARCHAR(100) NOT NULL) ENGINE=MyISAM",
                "INSERT INTO " + QDb + ".t SELECT seq, REPEAT(CHAR(97 + seq % 26), 96) FROM " + QDb +
                    ".seq_1_to_" + std::to_string(kRows)});
        ASSERT_EQ(value(s, "SELECT COUNT(*) FROM " + QDb + ".t"), std::to_string(kRows));
        link_ = std::make_unique<SlowLink>(s.host, s.port, kFullSpeed);
        ASSERT_NE(link_->Port(), 0u);
        const testing_support::ServerParams through = testing_support::Through(*link_, s);
        chooseFirstTable(through, Db);
        Dialogs().History.clear();
    }

    static std::string programSession() { return DM1->MySqlTransact1->ExecuteFunction("CONNECTION_ID()"); }

    static TfrmTable* lastTableWindow()
    {
        const auto& open = TDataWindow::OpenWindows();
        return open.empty() ? nullptr : dynamic_cast<TfrmTable*>(open.back());
    }

    static TfrmQuery* lastQueryWindow()
    {
        const auto& open = TDataWindow::OpenWindows();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (auto* q = dynamic_cast<TfrmQuery*>(*it)) return q;
        return nullptr;
    }

    // How many statements the server runs on the test's database for others than the asking session.
    static int runningStatements(const testing_support::ServerParams& s)
    {
        return std::stoi(value(s, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + Db +
                                      "' AND COMMAND = 'Query' AND ID <> CONNECTION_ID()"));
    }

    // Runs Act with a timer of the program ticking; at kPressAfterSeconds the user presses Stop or Esc as
    // Press tells. Returns what Act raised or showed ("" when nothing).
    std::string runAndPress(Press How, const std::function<void()>& Act, Watched& Seen)
    {
        const Clock::time_point start = Clock::now();
        Clock::time_point lastTick = start;
        QTimer ticker;
        ticker.setInterval(25);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            ++Seen.ticks;
            if (!Seen.pressedAt) Seen.longestGap = std::max(Seen.longestGap, SecondsBetween(lastTick, now));
            lastTick = now;
            if (Seen.pressedAt || SecondsBetween(start, now) < kPressAfterSeconds) return;
            Seen.pressedAt = now;
            Seen.told = main().FRSB1->PanelText(5);
            Seen.bytesAtPress = link_->BytesToClients();
            QWidget* stopWindow = ShownStopWindow();
            Seen.stopOffered = stopWindow != nullptr;
            if (How == Press::Esc) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QWidget* focus = QApplication::focusWidget();
                QApplication::sendEvent(focus ? static_cast<QObject*>(focus) : &main(), &esc);
            } else if (stopWindow) {
                if (auto* stop = stopWindow->findChild<QPushButton*>("btnStop")) testing_support::ClickMiddle(stop);
            }
        });
        Dialogs().History.clear();
        link_->CutAfter(kCutAfterSeconds);
        ticker.start();
        std::string error = testing_support::ErrorOf(Act);
        ticker.stop();
        if (!Seen.pressedAt) Seen.longestGap = std::max(Seen.longestGap, SecondsBetween(lastTick, Clock::now()));
        link_->CutAt({});
        if (error == "no error") error = Dialogs().History.empty() ? std::string() : Dialogs().LastText();
        return error;
    }

    std::unique_ptr<SlowLink> link_;
};

// Each command reads the whole table through the link at the pace of its case: a fast trickle (4 KB every
// 2 ms, where no single read of rows waits long, so that the program used to freeze until the last row) or
// pieces far apart (16 KB every 80 ms, where a stop used to lose its own connection as soon as the read it
// came in ended, so that the statement went on to its last row). A table window's open and a query window's
// run with "Store results locally" unticked read the rows one by one, streamed; a Refresh reads them all in
// one go; with "Store results locally" ticked a query window's run reads them in one go too.
const SlowLink::Pace Trickle{4096, 2};
const SlowLink::Pace Apart{16384, 80};
const Case Cases[] = {
    {"TableOpenTrickleStop", Command::OpenTable, Trickle, Press::StopButton},
    {"TableOpenApartEsc", Command::OpenTable, Apart, Press::Esc},
    {"StreamedRunTrickleEsc", Command::RunStreamed, Trickle, Press::Esc},
    {"StreamedRunApartStop", Command::RunStreamed, Apart, Press::StopButton},
    {"TableRefreshApartStop", Command::Refresh, Apart, Press::StopButton},
    {"StoredRunApartEsc", Command::RunStored, Apart, Press::Esc},
};

class SlowCommands : public SlowAnswers, public ::testing::WithParamInterface<Case> {};

TEST_P(SlowCommands, AreCountedAndStoppedWhileTheRowsCome)
{
    QUORVEX_REQUIRE_SERVER(server);
    const Case& test = GetParam();
    prepare(server);
    if (HasFatalFailure()) return;
    viewer().cbStoreResult->setChecked(test.command != Command::RunStreamed);

    // The window that a Refresh works in, opened at full speed.
    TfrmTable* table = nullptr;
    if (test.command == Command::Refresh) {
        main().Action("ActionShowdata")->Execute();
        table = lastTableWindow();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->MySqlTable1->RecordCount(), kRows);
    }
    ASSERT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();

    link_->SetPace(test.pace);
    const long long bytesBefore = link_->BytesToClients();
    Watched seen;
    const std::string error = runAndPress(test.press, [&] {
        switch (test.command) {
        case Command::OpenTable: main().Action("ActionShowdata")->Execute(); break;
        case Command::RunStreamed:
        case Command::RunStored: newEditor("SELECT * FROM t").sbRunClick(); break;
        case Command::Refresh: table->DBXNavigator1->ButtonAction(nbRefresh); break;
        }
    }, seen);
    const Clock::time_point returned = Clock::now();
    const double megabytes = double(link_->BytesToClients() - bytesBefore) / 1e6;

    // The program's timers ran while the rows came, and the wait was counted and could be stopped.
    EXPECT_LT(seen.longestGap, 1.0) << "the program was frozen that long while the rows came (" << seen.ticks
                                    << " ticks in all, " << megabytes << " MB read)";
    ASSERT_TRUE(seen.pressedAt.has_value()) << "the command ended before the press: " << error;
    EXPECT_GT(seen.bytesAtPress, bytesBefore) << "no rows came in the first seconds";
    EXPECT_EQ(seen.told.rfind(ServerWaitingText, 0), 0u) << "the status bar said: " << seen.told;
    if (test.press == Press::StopButton) {
        EXPECT_TRUE(seen.stopOffered) << "no Stop was offered";
    }
    // The press ended the command, and the statement with it.
    EXPECT_LT(SecondsBetween(*seen.pressedAt, returned), kStopEndsWithinSeconds) << megabytes << " MB read";
    EXPECT_EQ(link_->Cut(), 0) << "the command went on until the test cut its connection: " << error;
    // Ended by the stop, or dropped after it: the server had answered the stop (the rows on their way outlived it).
    const std::string answeredDrop = ServerDropText(TStopDrop::Answered);
    EXPECT_TRUE(error.find(ServerStoppedText) != std::string::npos ||
                error.find(answeredDrop.substr(0, answeredDrop.find(". ") + 1)) != std::string::npos)
        << error;
    EXPECT_FALSE(ShownStopWindow());
    QApplication::processEvents();
    int running = runningStatements(server);
    for (int i = 0; running > 0 && i < 40; ++i, running = runningStatements(server)) usleep(50000);
    EXPECT_EQ(running, 0) << "the statement goes on on the server";
    // No window is left without rows to show: one whose open read none closed (a stored result is read whole
    // or not at all), as a stopped table open does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (TDataWindow* w : TDataWindow::OpenWindows()) EXPECT_TRUE(w->DataSet()->Active()) << w->Caption();
    if (test.command == Command::RunStreamed) {
        EXPECT_NE(lastQueryWindow(), nullptr);
    }

    // The user's next commands: one on the program's connection, and a query window's run.
    EXPECT_FALSE(programSession().empty());
    Dialogs().History.clear();
    newEditor("SELECT COUNT(*) AS n FROM t").sbRunClick();
    EXPECT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    TfrmQuery* next = lastQueryWindow();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->MySqlQuery1->Active());
    EXPECT_EQ(next->MySqlQuery1->FieldByName("n")->AsString(), std::to_string(kRows));
}

INSTANTIATE_TEST_SUITE_P(ThroughASlowLink, SlowCommands, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& Info) { return std::string(Info.param.name); });

} // namespace
