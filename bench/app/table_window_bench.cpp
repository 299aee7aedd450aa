// Opening a 1,000,000-row table in a table window, through to the first painted grid, beside opening the
// same table as a bare dataset of the same options in the same run: wall time of each and their ratio.
// Then "Select All" of the grid's own menu over the open window's million rows (its scroll handlers,
// record counter and BLOB panel all active), beside Ctrl+End in the same window, which moves the caret
// to the last record as Select All does; and the memory the selection adds.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "app/data_windows/data_windows.h"
#include "app/main_window/main_window.h"
#include "bench/app/program_bench.h"
#include "grids/qv_ex_rx_db_grid.h"
#include "platform/ui/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kRounds = 5;
const char* const kDatabase = "quorvex_bench_window";

using bench::Median;
using bench::Seconds;

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void Paint(QWidget* grid)
{
    QImage shot(grid->size(), QImage::Format_RGB32);
    QPainter p(&shot);
    grid->render(&p);
}

// Select All and UnSelect All of the grid's own menu in an open table window, Ctrl+End as the reference.
void SelectAllFigures()
{
    TfrmTable::BlobViewActive = true;  // scrolling refreshes the record counter and the BLOB panel
    auto* w = new TfrmTable(Mainfrm);
    w->MySqlTable1->SetTableName("bench_rows");
    w->MySqlTable1->Open();
    w->SetCaption("bench_rows");
    TQvExRxDBGrid* grid = w->ExDBGrid1;
    QAction* selectAll = grid->MenuItem(22);
    QAction* unselectAll = grid->MenuItem(23);
    std::vector<double> select, unselect, ctrlEnd, grown;
    for (int round = 0; round < kRounds; ++round) {
        w->MySqlTable1->First();
        QApplication::processEvents();
        ctrlEnd.push_back(Seconds([&] {
            std::uint16_t key = VK_END;
            grid->KeyDown(key, ssCtrl);
            Paint(grid);
        }));
        w->MySqlTable1->First();
        QApplication::processEvents();
        const double before = ResidentMb();
        select.push_back(Seconds([&] {
            selectAll->trigger();
            Paint(grid);
        }));
        grown.push_back(ResidentMb() - before);
        if (grid->SelectedRows().Count() != kRows) throw std::runtime_error("Select All selected another count");
        unselect.push_back(Seconds([&] {
            unselectAll->trigger();
            Paint(grid);
        }));
        if (!grid->SelectedRows().Empty()) throw std::runtime_error("UnSelect All left a selection");
    }
    std::printf("\n%-28s %9s %9s %7s\n", "grid menu", "ours s", "ref s", "ratio");
    std::printf("%-28s %9.3f %9.3f %7.2f   (reference: Ctrl+End in the same window)\n", "Select All",
                Median(select), Median(ctrlEnd), Median(select) / Median(ctrlEnd));
    std::printf("%-28s %9.3f %9.3f %7.2f\n", "UnSelect All", Median(unselect), Median(ctrlEnd),
                Median(unselect) / Median(ctrlEnd));
    std::printf("%-28s %+8.1f MB resident\n", "memory of the selection", Median(grown));
    std::printf("target: Select All of %d rows < 1 s\n", kRows);
    delete w->SubWindow();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::ProgramHome home("window");
    QApplication qt(argc, argv);
    bench::Server server;
    int status = 0;
    try {
        LoadMySqlLibrary();
        server = bench::FindServer();
        bench::PrepareBenchRows(server, kDatabase, kRows);
        TApplication app;
        bench::ConnectProgram(app, server, kDatabase);
        TZMySqlDatabase* db = DM1->MySQLDatabase1;

        std::vector<double> bare, window;
        for (int round = 0; round < kRounds; ++round) {
            bare.push_back(Seconds([&] {
                TZMySqlTable t;
                t.SetDatabase(db);
                t.SetTransaction(DM1->MySqlTransact1);
                t.Options = TZDatasetOptions{doHourGlass, doQueryAllRecords, doCalcDefault};
                t.ExtraOptions = TZMySqlOptions{moStoreResult};
                t.SetTableName("bench_rows");
                t.Open();
                if (t.RecordCount() != kRows) throw std::runtime_error("bare open read another row count");
            }));
            window.push_back(Seconds([&] {
                auto* w = new TfrmTable(Mainfrm);
                w->MySqlTable1->SetTableName("bench_rows");
                w->MySqlTable1->Open();
                w->SetCaption("bench_rows");
                // the first painted grid
                QImage shot(w->ExDBGrid1->size(), QImage::Format_RGB32);
                QPainter p(&shot);
                w->ExDBGrid1->render(&p);
                if (w->MySqlTable1->RecordCount() != kRows) throw std::runtime_error("window read another row count");
                delete w->SubWindow();
            }));
        }
        std::printf("%d rows, median of %d rounds (bare open and window alternate)\n", kRows, kRounds);
        std::printf("%-28s %9s %9s %7s\n", "open", "bare s", "window s", "ratio");
        std::printf("%-28s %9.3f %9.3f %7.2f\n", "table window to first paint", Median(bare), Median(window),
                    Median(window) / Median(bare));
        std::printf("target: window <= 1.2x the bare open\n");
        SelectAllFigures();
        bench::DropBenchDatabase(server, kDatabase);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    bench::StopServer(server);
    return status;
}
