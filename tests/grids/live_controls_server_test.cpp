// The controls around the grid over a live table of the sandbox server: the navigator and a status bar whose
// gauge follows the dataset (screenshot navigator_live.png), the find dialog on both of its paths, and the
// filter dialog, all driven through scripted answers.
#include "controls/status/typed_status_bar.h"
#include "grids/db_navigator.h"
#include "grids/dialogs/filter_dialog.h"
#include "grids/dialogs/find_dialog.h"
#include "tests/common/fake_timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "data/components/mysql_dataset.h"
#include "platform/core/string_list.h"
#include "platform/db/data_source.h"
#include "platform/ui/dialogs.h"
#include "tests/data/driver/server_fixture.h"

namespace {

QApplication& App()
{
    // Static because QApplication holds on to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "live_controls";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // never destroyed: a QApplication torn down among the static destructors crashes the exit
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// 40 items: id 1..40, name as below (row 7 empty, row 8 NULL), qty = id mod 7, `unit price` = id * 1.5.
struct LiveTable {
    // The table must exist before the query opens, so createTable runs inside the initializer of
    // c, between creating the database and connecting to it; the comma operator then hands server
    // on.
    explicit LiveTable(const testing_support::ServerParams& server)
        : scratch(server, "ctl"), c((createTable(server, scratch.Name()), server), scratch.Name())
    {
        query.SetDatabase(&c.database);
        query.SetTransaction(&c.transaction);
        TStringList sql;
        sql.SetText("SELECT * FROM items ORDER BY id");
        query.SetSql(sql);
        // Asks for a result that can be edited; the navigator test deletes a record through it.
        query.RequestLive = true;
        query.Open();
        source.SetDataSet(&query);
    }
    static void createTable(const testing_support::ServerParams& server, const std::string& db)
    {
        driver_test::RawConnection raw(server, db);
        raw.Exec("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), qty INT, `unit price` DECIMAL(8,2))");
        for (int i = 1; i <= 40; ++i) {
            // Id 7 gets an empty string and id 8 a NULL, so searches on name meet both kinds of
            // missing text.
            const std::string name = i == 7 ? "''" : i == 8 ? "NULL" : "'" + nameOf(i) + "'";
            raw.Exec("INSERT INTO items VALUES (" + std::to_string(i) + "," + name + "," + std::to_string(i % 7) +
                     "," + std::to_string(i * 1.5) + ")");
        }
    }
    // The ten stems repeat, and from 11 on the id is added to keep names apart: 2 is "bolt", 12 is
    // "bolt 12" and 30 is "cap 30". The stems mix upper and lower case for the case-sensitive
    // searches.
    static std::string nameOf(int i)
    {
        static const char* stems[] = {"Anchor", "bolt", "Cable", "anvil", "Bracket", "a", "", "", "Abacus", "cap"};
        return std::string(stems[(i - 1) % 10]) + (i > 10 ? " " + std::to_string(i) : "");
    }
    int id() { return query.FieldByName("id")->AsInteger(); }
    // Destruction runs from the bottom up, so the source and the query go before the connection,
    // and the scratch database goes last.
    driver_test::ScratchDatabase scratch;
    driver_test::ConnectedComponents c;
    TZMySqlQuery query;
    TDataSource source;
};

TEST(LiveControls, NavigatorAndGaugeFollowTheDataset)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    // The bookmarks are shared beyond this navigator, so marks from an earlier test are cleared.
    NavBookmarks() = {};
    LiveTable t(server);
    Dialogs().SetScripted(true);

    QWidget host;
    host.resize(520, 300);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new TDBXNavigator(&host);
    nav->Aligned = true;
    nav->SetVisibleButtons(AllNavButtons().reset(nbEdit));
    // Larger than the 40 records, so a fast move has to stop at either end.
    nav->SetJump(50);
    nav->SetFlat(true);
    nav->setFixedHeight(25);
    nav->SetDataSource(&t.source);
    layout->addWidget(nav);
    layout->addStretch();
    auto* bar = new TdfsStatusBar(&host);
    // Set before a gauge animates, so that the timer made for it is one the test can tick by hand.
    bar->TimerFactory = [] { return std::make_unique<FakeTimer>(); };
    bar->setFixedHeight(20);
    for (int w : {120, 160, 80, 150}) bar->Panels().Add().SetWidth(w);
    TdfsStatusPanel& text = bar->Panels().Items(1);
    TdfsStatusPanel& gauge = bar->Panels().Items(3);
    gauge.SetPanelType(sptGauge);
    gauge.GaugeAttrs().SetColor(QColor(128, 0, 0));
    layout->addWidget(bar);
    // The table window's way: the bar shows where the dataset stands.
    t.query.AfterScroll = [&](TDataSet* ds) {
        text.SetText("Record " + std::to_string(ds->RecNo()) + " of " + std::to_string(ds->RecordCount()));
        // The maximum keeps an empty dataset from dividing by zero. Integer division rounds down:
        // record 5 of 40 gives 12.
        gauge.GaugeAttrs().SetPosition(ds->RecNo() * 100 / std::max(1, ds->RecordCount()));
    };
    host.show();

    nav->ButtonAction(nbNext);
    nav->ButtonAction(nbFF);
    EXPECT_EQ(t.id(), 40) << "a jump of 50 stops at the last record";
    EXPECT_FALSE(nav->Button(nbNext)->isEnabled());
    EXPECT_TRUE(nav->Button(nbPrior)->isEnabled());
    EXPECT_EQ(text.Text(), "Record 40 of 40");
    nav->ButtonAction(nbRW);
    EXPECT_EQ(t.id(), 1);
    EXPECT_FALSE(nav->Button(nbFirst)->isEnabled());

    // Bookmarks on the live table, then a delete confirmed through the dialog service.
    for (int step : {4, 10}) {
        // Starting from record 1, the steps of 4 and 10 mark ids 5 and 15.
        t.query.MoveBy(step);
        nav->ButtonAction(nbMark);
    }
    // Moves away from the marked records, so the ids below can come from the bookmarks alone;
    // successive presses visit them in turn.
    t.query.First();
    nav->ButtonAction(nbGoto);
    EXPECT_EQ(t.id(), 5);
    nav->ButtonAction(nbGoto);
    EXPECT_EQ(t.id(), 15);
    // The answer has to be waiting before the button acts, since the confirmation is asked during
    // the call. The current record is id 15.
    Dialogs().Answer(mrOk);
    nav->ButtonAction(nbDelete);
    EXPECT_EQ(t.query.RecordCount(), 39);
    EXPECT_EQ(Dialogs().LastText(), SDeleteRecordQuestion);
    // The deleted record's bookmark is refused; the other one still leads to its record.
    nav->ButtonAction(nbGoto);
    EXPECT_EQ(t.id(), 5);
    // Id 5 has the one bookmark that still works, so a second press must not move the dataset
    // elsewhere.
    nav->ButtonAction(nbGoto);
    EXPECT_EQ(t.id(), 5);

    // While the table is "fetching" the gauge animates on the bar's one timer, then shows the percentage.
    gauge.GaugeAttrs().SetStyle(gsIndeterminate2);
    // The cast holds because TimerFactory above makes nothing but FakeTimer objects.
    auto* timer = static_cast<FakeTimer*>(bar->Panels().Timer());
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->enabled);
    // Five ticks by hand advance the animation without waiting, so the picture does not depend on
    // timing.
    for (int i = 0; i < 5; ++i) timer->OnTimer();
    const QImage animated = host.grab().toImage();
    gauge.GaugeAttrs().SetStyle(gsPercent);
    // A percentage does not move by itself, so the shared timer is given up with the last animated
    // gauge.
    EXPECT_EQ(bar->Panels().Timer(), nullptr);
    // From record 5 this reaches record 20 of the 39 left, and 2000 / 39 gives 51. AfterScroll
    // sets the position during the move.
    t.query.MoveBy(15);
    EXPECT_EQ(gauge.GaugeAttrs().Position(), t.query.RecNo() * 100 / 39);

    QImage shot = host.grab().toImage().copy(0, 0, 520, 300);
    // Stacks two shots of 48 pixel rows each, the percentage state above the animated one. Each
    // joins the navigator at the top of the host with the status bar from its last 20 rows,
    // leaving out the empty middle.
    QImage both(520, 2 * 48, QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter p(&both);
        p.drawImage(0, 0, shot.copy(0, 0, 520, 25));
        p.drawImage(0, 24, shot.copy(0, 280, 520, 20));
        p.drawImage(0, 48, animated.copy(0, 0, 520, 25));
        p.drawImage(0, 72, animated.copy(0, 280, 520, 20));
    }
    ASSERT_TRUE(both.scaled(both.size() * 2).save(QDir::current().absoluteFilePath("navigator_live.png")));
    Dialogs().SetScripted(false);
}

TEST(LiveControls, FindAndFilterDialogsOnALiveTable)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    LiveTable t(server);
    Dialogs().SetScripted(true);
    Dialogs().ClearAnswers();

    // The lookup path (Locate) and the walk give the same answer for the same search.
    struct Search {
        const char* text;
        TZLocateSimile simile;
        bool caseSensitive;
    } searches[] = {{"a", lsPartialStart, false}, {"A", lsPartialStart, true},  {"an", lsPartialStart, false},
                    {"ab", lsPartialStart, false}, {"Anchor", lsExact, true},   {"anchor", lsExact, false},
                    {"anchor", lsExact, true},    {"zz", lsPartialStart, false}, {"cap 20", lsExact, false},
                    {"bolt 1", lsPartialStart, false}};
    for (const Search& s : searches) {
        // Starts the lookup at record 21, to show that searching all records finds the first match
        // in the table and not the next one below.
        t.query.MoveBy(20);
        const bool byLocate = SearchRecord(&t.query, "name", s.text, spAll, s.simile, false, s.caseSensitive, false);
        const int locateAt = t.query.RecNo();
        // The walk goes downwards, so it has to begin at the top to cover the same records.
        t.query.First();
        const bool byWalk = SearchRecord(&t.query, "name", s.text, spDown, s.simile, false, s.caseSensitive, false);
        EXPECT_EQ(byLocate, byWalk) << s.text;
        // Positions are compared just for hits; after a miss there is no found record to compare.
        if (byLocate && byWalk) {
            EXPECT_EQ(locateAt, t.query.RecNo()) << s.text;
        }
        // Returns to record 1, so the next lookup starts from record 21 again.
        t.query.First();
    }

    // The dialog, as the table window runs it from the navigator's locate button.
    TZFindDialog find;
    find.SetDataSet(&t.query);
    find.DataField = "name";
    find.IncrSearch = true;
    find.SelectFields = true;
    std::vector<int> ids;
    // Registers what to do when the dialog opens; it runs inside Execute below, so the captured
    // variables must still exist then.
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        for (const char* typed : {"b", "br", "bra"}) {
            f.edtSample->setText(typed);
            // No button has been pressed yet: the record moves as the text changes. "b" finds bolt
            // at 2, while "br" and "bra" find Bracket at 5.
            ids.push_back(t.id());
        }
        f.edtSample->setText("cap 3");
        f.btnFind->click();
    });
    find.Execute();
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 5}));
    // "cap 3" is the beginning of one name, "cap 30".
    EXPECT_EQ(t.id(), 30);

    // The filter dialog with a display name and the navigator's preset; then cleared again.
    t.query.FieldByName("qty")->SetDisplayLabel("Quantity");
    TZFilterDialog filter;
    filter.SetDataSet(&t.query);
    // The preset must be set before Execute, as it supplies the first line of the dialog's memo.
    FilterPreset = "[unit price] > 30";
    std::string memo;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        // Appending starts a new paragraph, hence the line break in the expected memo text.
        f.mmFilter->appendPlainText(" AND Quantity = 3");
        memo = f.mmFilter->toPlainText().toStdString();
        ASSERT_TRUE(f.grab().toImage().save(QDir::current().absoluteFilePath("filter_dialog_live.png")));
        f.btnSetFilter->Click();
    });
    EXPECT_TRUE(filter.Execute());
    EXPECT_EQ(memo, "[unit price] > 30\n AND Quantity = 3");
    // The display name Quantity has become the field name qty, and the line break has become a
    // space. The brackets stay because unit price contains a space.
    EXPECT_EQ(t.query.Filter(), "[unit price]>30 AND qty=3");
    EXPECT_TRUE(t.query.Filtered());
    std::vector<int> kept;
    for (t.query.First(); !t.query.Eof(); t.query.Next()) kept.push_back(t.id());
    // A price above 30 means id * 1.5 > 30, so ids from 21 on; of those, 24, 31 and 38 leave 3
    // when divided by 7. Id 17 also leaves 3, but its price is 25.50.
    EXPECT_EQ(kept, (std::vector<int>{24, 31, 38}));

    Dialogs().AnswerModal([&](QDialog& d) { static_cast<TfrmFilterDlg&>(d).btnDelFilter->Click(); });
    // Removing the filter counts as a confirmed dialog too, so Execute returns true.
    EXPECT_TRUE(filter.Execute());
    EXPECT_FALSE(t.query.Filtered());
    EXPECT_EQ(t.query.RecordCount(), 40);
    Dialogs().SetScripted(false);
}

}  // namespace
