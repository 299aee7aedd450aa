// What the caret's blink costs on Qt's offscreen platform: the timer's tick and the repaint it asks for,
// with the caret at the start and at the end of a 10 MB single-line INSERT, side by side, and as the
// reference the same blink in an editor that holds one short line. Beside the time: the bytes of line
// text measured per blink.
//
// Goal: a blink at the end of the long line costs what it costs at its start and on a short line.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimerEvent>
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/edit_control.h"
#include "editor/mysql_highlighter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double ms = 0;
    double bytes = 0;
};

// Blinks the caret `count` times as its timer does, each time with the repaint it asks for.
Figures Blinks(TzvEditControl& edit, int count)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers = QAbstractEventDispatcher::instance()->registeredTimers(&edit);
    if (timers.isEmpty())
        return {};
    const std::uint64_t measured = edit.BytesMeasured();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        QTimerEvent tick(timers.front().timerId);
        QApplication::sendEvent(&edit, &tick);
        QApplication::processEvents();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms / count, static_cast<double>(edit.BytesMeasured() - measured) / count};
}

// An editor set up as the SQL editor window sets up its own, with the caret at `column` of line 1.
Figures BlinkAt(const std::string& text, int column, int count)
{
    TlbMySqlSyn syn;
    TzvEditControl edit;
    edit.SetEditorFont("Lucida Console", -12);
    edit.SetHighLighter(&syn);
    edit.Gutter().SetShowLineNumbers(true);
    edit.resize(1200, 700);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    edit.SetText(text);
    const TzvTextPos at{column, 1};
    edit.ExecuteEditorCommand(ecGotoXY, 0, &at);
    QApplication::processEvents();
    Blinks(edit, 2);  // the first repaints after the move
    return Blinks(edit, count);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string insert = "INSERT INTO `big` (`id`, `label`, `amount`) VALUES ";
    for (int row = 1; insert.size() < 10u * 1024 * 1024; ++row)
        insert.append("(").append(std::to_string(row)).append(", 'label ").append(std::to_string(row * 7))
            .append("', ").append(std::to_string(row % 997)).append(".50),");
    insert.back() = ';';
    const int count = 40;
    const Figures start = BlinkAt(insert, 1, count);
    const Figures end = BlinkAt(insert, static_cast<int>(insert.size()) + 1, count);
    const Figures reference = BlinkAt("SELECT 1;", 10, count);
    std::printf("Caret blink, %d blinks each (tick + repaint), 10 MB single-line INSERT\n", count);
    std::printf("%-34s %9.4f ms per blink, %12.0f bytes measured per blink\n", "caret at the line's start", start.ms,
                start.bytes);
    std::printf("%-34s %9.4f ms per blink, %12.0f bytes measured per blink\n", "caret at the line's end", end.ms,
                end.bytes);
    std::printf("%-34s %9.4f ms per blink, %12.0f bytes measured per blink\n", "reference: one short line",
                reference.ms, reference.bytes);
    std::printf("end / reference: %.2fx; goal (no more than twice the reference): %s\n", end.ms / reference.ms,
                end.ms <= 2 * reference.ms ? "met" : "MISSED");
    return 0;
}
