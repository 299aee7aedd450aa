// What the grid offers over the rows of a streamed query whose reading was stopped, which are not the whole
// result: the menu items that need the whole result, a search that runs past the rows read and a click on a
// column title refuse with the failure's text before they change anything (no preview or file, no "No more
// records", no sort arrow), and a match among the rows read is still found.
#include "tests/app/data_windows/table_window_fixture.h"
#include "tests/app/data_windows/rows_apart.h"

#include "app/data_windows/query_entering.h"
#include "data/driver/server_wait.h"
#include "grids/dialogs/find_dialog.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "grids/reports/print_preview.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "tests/common/sent_input.h"
#include "tests/common/stop_clicker.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing_support::idleFor;
using testing_support::StopClicker;

const std::string Db = "quorvex_partial " + std::to_string(getpid());
const std::string QDb = "`" + Db + "`";
constexpr int kRows = testing_support::kRowsApart;
using testing_support::RowsApartSql;

class PartialResults : public TableWindowTest {
protected:
    PartialResults() : TableWindowTest(QDb) {}

    void TearDown() override
    {
        QApplication::processEvents();
        if (Application) Application->ShowExceptionHook = nullptr;
        TableWindowTest::TearDown();
    }

    // The query window of RowsApartSql, its rows read as they come, 0.2 s apart, whose open the user stopped
    // after a few of them; the box that told of it is not counted among boxes().
    TfrmQuery* openStoppedQuery(const testing_support::ServerParams& s)
    {
        run(s, testing_support::RowsApartTables(QDb, "0.2"));
        chooseFirstTable(s, Db);
        viewer().cbStoreResult->setChecked(false);
        main().showNormal();
        main().resize(1000, 640);
        idleFor(20);
        Application->ShowExceptionHook = [this](const std::exception& e) { errors_.push_back(e.what()); };
        {
            StopClicker clicker;
            newEditor(RowsApartSql).sbRunClick();
            EXPECT_TRUE(clicker.clickedAt.has_value()) << "no Stop was offered";
        }
        idleFor(20);
        EXPECT_EQ(boxes().size(), 1u);
        errors_.clear();
        Dialogs().History.clear();
        const auto& open = TDataWindow::OpenWindows();
        TfrmQuery* q = open.empty() ? nullptr : dynamic_cast<TfrmQuery*>(open.back());
        EXPECT_NE(q, nullptr);
        if (q) {
            EXPECT_GT(q->MySqlQuery1->RecordCount(), 3);
            EXPECT_LT(q->MySqlQuery1->RecordCount(), 30);
        }
        return q;
    }

    // The messages and exceptions shown so far.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> all = errors_;
        for (const auto& shown : Dialogs().History)
            if (shown.Kind != "modal") all.push_back(shown.Text);
        return all;
    }

    // The grid's menu item as the user picks it: a click on the corner cell opens the menu.
    static void pick(TfrmQuery& Q, const char* Item)
    {
        click(Q, 0, 0);
        Q.ExDBGrid1->GridMenu()->close();
        for (QAction* a : Q.ExDBGrid1->GridMenu()->actions())
            if (a->text() == Item) a->trigger();
        idleFor(50);
    }

    // A click in the grid's cell at raw column Col and row Row (0 the titles).
    static void click(TfrmQuery& Q, int Col, int Row)
    {
        const TRect r = Q.ExDBGrid1->CellRect(Col, Row);
        const QPointF at((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, Q.ExDBGrid1->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Q.ExDBGrid1->viewport(), &e);
        }
        QApplication::processEvents();
    }

    static int previews()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += dynamic_cast<TPregledFrm*>(w) != nullptr;
        return n;
    }

    static std::string markers(TfrmQuery& Q)
    {
        std::string out;
        for (int i = 0; i < Q.ExDBGrid1->Columns().Count(); ++i) {
            TSortMarker m = smNone;
            Q.ExDBGrid1GetBtnParams(Q.ExDBGrid1->Columns()[i]->Field(), m);
            out += m == smDown ? "^" : m == smUp ? "v" : ".";
        }
        return out;
    }

    static int currentId(TfrmQuery& Q) { return Q.MySqlQuery1->FieldByName("id")->AsInteger(); }

    std::vector<std::string> errors_;
};

// The grid's menu items that need the whole result, on the rows of a stopped read: each is refused with the
// failure's text before it changes anything: no preview (so no report, export or printed file of the rows
// read passes for the whole result), no export file, no selection, the same current row.
TEST_F(PartialResults, TheGridsMenuRefusesWhatNeedsTheWholeResultBeforeItChangesAnything)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmQuery* q = openStoppedQuery(server);
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    const std::string exported = ProgramFolder() + "DataExport.Dat";
    std::filesystem::remove(exported);
    q->MySqlQuery1->Locate("id", Variant(2), {});
    for (const char* item : {"Print Grid", "Print DataSet", "Export Grid", "Select All"}) {
        SCOPED_TRACE(item);
        const std::size_t before = boxes().size();
        pick(*q, item);
        ASSERT_EQ(boxes().size(), before + 1);
        EXPECT_NE(boxes().back().find(ServerStoppedText), std::string::npos) << boxes().back();
        EXPECT_EQ(previews(), 0);
        EXPECT_FALSE(std::filesystem::exists(exported));
        EXPECT_FALSE(q->ExDBGrid1->Options().Contains(dgMultiSelect));
        EXPECT_EQ(currentId(*q), 2);
        EXPECT_EQ(q->MySqlQuery1->RecordCount(), rows);
    }
}

// Report > "Open and Run report" over the rows of a stopped read: refused with the failure's text before a
// template is asked for, and no report file of the rows read.
TEST_F(PartialResults, TheRtfReportRefusesTheRowsOfAStoppedRead)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmQuery* q = openStoppedQuery(server);
    ASSERT_NE(q, nullptr);
    const std::string report = home_ + "/rows.rtf";
    {
        std::ofstream(report) << "{\\rtf1 \\\\A:id\\\\ }";
    }
    Dialogs().AnswerText(report);
    QAction* item = nullptr;
    for (QAction* a : q->findChildren<QAction*>())
        if (a->text() == "Open and Run report") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    idleFor(50);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find(ServerStoppedText), std::string::npos) << boxes()[0];
    EXPECT_EQ(Dialogs().PendingAnswers(), 1u) << "a template asked for";
    EXPECT_FALSE(std::filesystem::exists(home_ + "/outfile.rtf"));
}

// The Find dialog (the navigator's Locate button) over the rows of a stopped read: a search that runs out
// of the rows read tells the failure, not "No more records was found", and stays where it started; one
// whose match is among the rows read finds it; one back toward the first row has searched them all.
TEST_F(PartialResults, TheFindDialogTellsASearchPastTheRowsReadIsNotOfTheWholeResult)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmQuery* q = openStoppedQuery(server);
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    q->ExDBGrid1->SetSelectedIndex(q->MySqlQuery1->FieldByName("name")->Index());
    ASSERT_EQ(q->ExDBGrid1->SelectedField()->FieldName(), "name");
    enum Answer { Failure, NotFound, Found };
    const struct {
        const char* text;
        TZStartPos startPos;
        TZLocateSimile simile;
        bool pattern;
        bool findNext;  // Find Next, else Find
        int fromId;
        Answer answer;
        int foundId;
    } searches[] = {
        {"row 5?", spAll, lsExact, true, false, 1, Failure, 0},
        {"59", spDown, lsPartialAny, false, false, 1, Failure, 0},
        {"row 3", spDown, lsPartialStart, false, true, 3, Failure, 0},
        {"*2", spAll, lsPartialAny, true, false, 1, Found, 2},
        {"row 3", spDown, lsPartialAny, false, true, 2, Found, 3},
        {"59", spUp, lsPartialAny, false, false, 3, NotFound, 0},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(std::string(s.text) + (s.findNext ? " (Find Next)" : " (Find)"));
        q->MySqlQuery1->Locate("id", Variant(s.fromId), {});
        const std::size_t before = boxes().size();
        Dialogs().AnswerModal([&](QDialog& d) {
            auto& f = static_cast<TfrmFindDlg&>(d);
            f.cmbStartPos->setCurrentIndex(s.startPos);
            f.cmbSimile->setCurrentIndex(s.simile);
            f.cbxPattern->setChecked(s.pattern);
            f.cbxIncSearch->setChecked(false);
            f.edtSample->setText(QString::fromUtf8(s.text));
            (s.findNext ? f.btnFindNext : f.btnFind)->click();
        });
        testing_support::ClickMiddle(q->DBXNavigator1->Button(nbLocat));
        idleFor(20);
        const std::vector<std::string> now = boxes();
        if (s.answer == Found) {
            EXPECT_EQ(now.size(), before) << now.back();
            EXPECT_EQ(currentId(*q), s.foundId);
        } else {
            ASSERT_EQ(now.size(), before + 1);
            EXPECT_NE(now.back().find(s.answer == Failure ? ServerStoppedText : FindTexts::NotFound),
                      std::string::npos)
                << now.back();
            EXPECT_EQ(currentId(*q), s.fromId);
        }
        EXPECT_EQ(q->MySqlQuery1->RecordCount(), rows);
    }
}

// A click on a column title of the rows of a stopped read, again and again: each is refused with the
// failure's text, and the title shows no sort arrow for an order the rows do not have.
TEST_F(PartialResults, ARefusedSortLeavesNoSortArrow)
{
    QUORVEX_REQUIRE_SERVER(server);
    TfrmQuery* q = openStoppedQuery(server);
    ASSERT_NE(q, nullptr);
    const int rows = q->MySqlQuery1->RecordCount();
    const std::string unsorted = markers(*q);
    ASSERT_EQ(unsorted.find_first_not_of('.'), std::string::npos) << unsorted;
    const int idColumn = q->ExDBGrid1->DataToRawColumn(q->MySqlQuery1->FieldByName("id")->Index());
    q->MySqlQuery1->Locate("id", Variant(2), {});
    for (int clicks = 1; clicks <= 2; ++clicks) {
        SCOPED_TRACE(clicks);
        click(*q, idColumn, 0);
        ASSERT_EQ(boxes().size(), std::size_t(clicks));
        EXPECT_NE(boxes().back().find(ServerStoppedText), std::string::npos) << boxes().back();
        EXPECT_EQ(markers(*q), unsorted);
        EXPECT_EQ(currentId(*q), 2);
        EXPECT_EQ(q->MySqlQuery1->RecordCount(), rows);
    }
}

} // namespace
