// Clicking a memo cell in a table window, through to the painted BLOB side panel: a cell holding one line of
// a megabyte beside a cell holding a short note (the reference) in the same window and run. Target: the
// megabyte line within 100 ms.
//
// Uses the server named by QUORVEX_TEST_HOST/PORT/USER/PASSWORD, or starts a sandbox server of its own.
#include "app/data_windows/data_windows.h"
#include "app/main_window/main_window.h"
#include "bench/app/program_bench.h"
#include "platform/ui/long_text_view.h"

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRounds = 7;
// 1 << 20 is 1,048,576. The result table prints that figure as fixed text, so a change here needs
// one there too.
constexpr int kLineBytes = 1 << 20;
// Goes into the SQL unquoted, so it must stay a plain identifier.
const char* const kDatabase = "quorvex_bench_blob_panel";

using bench::Median;
using bench::Milliseconds;

// sendEvent delivers at once, so the handlers for both press and release have run when this
// returns, and a caller can time them.
void Click(QWidget* viewport, QPoint at)
{
    // A release reports no button as still held, hence NoButton in its button state.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. It must come before
    // QApplication, which reads the variable when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::ProgramHome home("blob");
    QApplication qt(argc, argv);
    // Declared outside the try block so that StopServer can still reach it after a failure.
    bench::Server server;
    int status = 0;
    try {
        LoadMySqlLibrary();
        server = bench::FindServer();
        {
            MYSQL* m = bench::RawConnect(server, nullptr);
            // Clears what a run that threw before its final drop left on the server.
            bench::Exec(m, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
            bench::Exec(m, std::string("CREATE DATABASE ") + kDatabase);
            bench::Exec(m, std::string("CREATE TABLE ") + kDatabase + ".notes (id INT PRIMARY KEY, note LONGTEXT)");
            // REPEAT builds the long value on the server, so the statement itself stays short.
            bench::Exec(m, std::string("INSERT INTO ") + kDatabase + ".notes VALUES (1, 'a short note'), (2, REPEAT('x', " +
                               std::to_string(kLineBytes) + "))");
            MySqlApi.mysql_close(m);
        }
        TApplication app;
        bench::ConnectProgram(app, server, kDatabase);
        Mainfrm->showNormal();
        Mainfrm->resize(1600, 1000);
        Mainfrm->show();

        auto* w = new TfrmTable(Mainfrm);
        w->MySqlTable1->SetTableName("notes");
        w->MySqlTable1->Open();
        w->SubWindow()->move(0, 0);
        // Lets pending layout and paint events run before cell positions are asked for.
        QApplication::processEvents();
        QWidget* cells = w->ExDBGrid1->viewport();
        auto cellOf = [&](int row) {
            // Grid row 0 is the title row, so rows 1 and 2 are the records with those ids. The 5
            // pixels put the click inside the cell, off its border.
            const TRect r = w->ExDBGrid1->CellRect(2, row);  // the indicator, id, note
            return QPoint(r.Left + 5, r.Top + 5);
        };
        // a click on a cell, then the panel as it is painted
        auto clickAndPaint = [&](int row) {
            Click(cells, cellOf(row));
            // Rendering into an image paints the panel within the timed call instead of waiting
            // for a later paint event.
            QImage shot(w->Panel2->size(), QImage::Format_RGB32);
            QPainter p(&shot);
            w->Panel2->render(&p);
        };
        std::vector<double> shortNote, longLine;
        for (int round = 0; round < kRounds; ++round) {
            shortNote.push_back(Milliseconds([&] { clickAndPaint(1); }));
            // Both checks sit outside the timed lambdas, so they add nothing to the samples.
            if (w->MySqlTable1->FieldByName("id")->AsInteger() != 1) throw std::runtime_error("the click missed row 1");
            longLine.push_back(Milliseconds([&] { clickAndPaint(2); }));
            // Each 'x' is one byte, so the size must equal kLineBytes exactly; a truncated text
            // ends the run.
            if (w->MemoView->Text().size() != size_t(kLineBytes))
                throw std::runtime_error("the panel does not hold the whole megabyte line");
        }
        std::printf("median of %d rounds, clicks alternate between the two cells\n", kRounds);
        std::printf("%-44s %12s %12s %7s\n", "click on a memo cell to the painted panel", "short ms", "1 MB ms",
                    "ratio");
        std::printf("%-44s %12.2f %12.2f %7.2f\n", "one line of 1,048,576 characters", Median(shortNote),
                    Median(longLine), Median(longLine) / Median(shortNote));
        std::printf("target: the 1 MB line < 100 ms\n");
        // Closes the window while the program's forms and the table's database still exist.
        delete w->SubWindow();
        MYSQL* m = bench::RawConnect(server, nullptr);
        bench::Exec(m, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        MySqlApi.mysql_close(m);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    // Reached after success and failure alike; app has already been destroyed with the try block.
    bench::StopServer(server);
    return status;
}
