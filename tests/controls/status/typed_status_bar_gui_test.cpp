/*
 * Checks a status bar whose panels show text, dates, times and gauges, with time under the test's
 * control. Panels that change by themselves register with one timer shared by the bar's panels; it
 * runs at the shortest interval a registered panel needs and is freed when the last one withdraws.
 * The fixture supplies a fake timer and a clock, so a test moves the clock, fires the timer by
 * hand and reads the text that results. The registration count is static and not tied to one bar,
 * so tests compare it with the value they started from. Other tests grab the painted bar and look
 * at single pixels.
 */
#include "controls/status/typed_status_bar.h"
#include "platform/core/exceptions.h"
#include "tests/common/fake_timer.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <QDir>

#include <cstdio>
#include <functional>
#include <string>

namespace {

struct BarFixture : ::testing::Test {
    BarFixture()
    {
        bar.resize(400, 19);
        // The factory has to be in place before a panel registers, because the timer is made at
        // that point and timer() casts it to FakeTimer.
        bar.TimerFactory = [] { return std::make_unique<FakeTimer>(); };
        bar.Clock = [this] { return now; };
    }
    // Null while no panel is registered; the cast holds only because the fixture's factory makes
    // nothing but FakeTimer objects.
    FakeTimer* timer() { return static_cast<FakeTimer*>(bar.Panels().Timer()); }
    // An interval of 0 stands for "no timer", which lets the tables below express both states in
    // one number.
    int interval() { return timer() ? timer()->interval : 0; }
    TdfsStatusPanel& add(TdfsStatusPanelType Type, int Width = 80)
    {
        TdfsStatusPanel& p = bar.Panels().Add();
        p.SetWidth(Width);
        p.SetPanelType(Type);
        return p;
    }
    // Two seconds before midnight, so two steps of one second reach a new day. Declared before the
    // bar, it also outlives the bar, whose Clock reads it.
    QDateTime now{QDate(2026, 12, 12), QTime(23, 59, 58)};
    TdfsStatusBar bar;
};

using TypedStatusBar = BarFixture;

TEST_F(TypedStatusBar, TimerRegistrationAndIntervalPerPanelType)
{
    struct Row {
        TdfsStatusPanelType type;
        TdfsGaugeStyle style;
        bool registered;
        int interval;
    } rows[] = {{sptNormal, gsPercent, false, 0},        {sptDate, gsPercent, true, 60000},
                {sptTime, gsPercent, true, 1000},        {sptDateTime, gsPercent, true, 1000},
                {sptTimeDate, gsPercent, true, 1000},    {sptEllipsisText, gsPercent, false, 0},
                {sptEllipsisPath, gsPercent, false, 0},  {sptGlyph, gsPercent, false, 0},
                {sptGauge, gsPercent, false, 0},         {sptGauge, gsIndeterminate, true, 50},
                {sptGauge, gsIndeterminate2, true, 50},  {sptOwnerDraw, gsPercent, false, 0}};
    const int base = TdfsStatusBar::TimerRegistrationCount();
    for (const Row& r : rows) {
        TdfsStatusPanel& p = add(r.type);
        // The type is set before the style on purpose: a panel that already has an animated style
        // when it becomes a gauge ends up disabled and would not register.
        p.GaugeAttrs().SetStyle(r.style);
        EXPECT_EQ(bar.Panels().IsRegistered(&p), r.registered) << r.type << "/" << r.style;
        EXPECT_EQ(interval(), r.interval) << r.type << "/" << r.style;
        EXPECT_EQ(FakeTimer::live, r.registered ? 1 : 0);
        // Each row removes its panel again, so index 0 is the row's own panel and the next row
        // starts without a timer.
        bar.Panels().Delete(0);
        EXPECT_EQ(timer(), nullptr) << "the last withdrawal frees the timer";
        EXPECT_EQ(TdfsStatusBar::TimerRegistrationCount(), base);
    }
}

TEST_F(TypedStatusBar, SharedTimerKeepsTheShortestIntervalItsPanelsNeed)
{
    TdfsStatusPanel& date = add(sptDate);
    EXPECT_EQ(interval(), 60000);
    TdfsStatusPanel& time = add(sptTime);
    EXPECT_EQ(interval(), 1000);
    TdfsStatusPanel& gauge = add(sptGauge);
    gauge.GaugeAttrs().SetStyle(gsIndeterminate2);
    EXPECT_EQ(interval(), 50);
    FakeTimer* first = timer();
    // Each step builds on the state the previous one left. With the gauge disabled, the time
    // panel's 1000 is the shortest left; once the time panel turns into a normal one, only the
    // date panel's 60000 remains. The last step leaves no registered panel, since the gauge has
    // the percent style by then.
    struct Step {
        std::function<void()> act;
        int interval;
    } steps[] = {{[&] { gauge.SetEnabled(false); }, 1000},
                 {[&] { gauge.SetEnabled(true); }, 50},
                 {[&] { gauge.GaugeAttrs().SetStyle(gsPercent); }, 1000},
                 {[&] { time.SetPanelType(sptNormal); }, 60000},
                 {[&] { time.SetPanelType(sptTimeDate); }, 1000},
                 {[&] { date.SetEnabled(false); }, 1000},
                 {[&] { time.SetEnabled(false); }, 0}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(interval(), steps[i].interval) << "step " << i;
    }
    EXPECT_EQ(timer(), nullptr);
    date.SetEnabled(true);
    EXPECT_NE(timer(), nullptr);
    EXPECT_EQ(interval(), 60000);
    (void)first;
    // Disabling the bar withdraws every panel; enabling registers them again.
    bar.setEnabled(false);
    EXPECT_EQ(timer(), nullptr);
    // Only the date panel comes back, because the time panel was disabled on its own and the gauge
    // is not animated, hence 60000.
    bar.setEnabled(true);
    EXPECT_EQ(interval(), 60000);
}

TEST_F(TypedStatusBar, GaugeStyleChangesRegisterOnlyAnEnabledAnimatedGauge)
{
    struct Row {
        bool enabled;
        TdfsGaugeStyle from, to;
        bool registered;
    } rows[] = {{true, gsPercent, gsIndeterminate, true},     {true, gsPercent, gsIndeterminate2, true},
                {true, gsIndeterminate, gsIndeterminate2, true}, {true, gsIndeterminate2, gsPercent, false},
                {true, gsIndeterminate, gsPercent, false},     {false, gsPercent, gsIndeterminate2, false},
                {false, gsIndeterminate2, gsPercent, false}};
    const int base = TdfsStatusBar::TimerRegistrationCount();
    for (const Row& r : rows) {
        TdfsStatusPanel& p = add(sptGauge);
        p.GaugeAttrs().SetStyle(r.from);
        // The enabled state is set between the two styles, so a disabled row meets its style
        // change while already withdrawn and must not register because of it.
        p.SetEnabled(r.enabled);
        p.GaugeAttrs().SetStyle(r.to);
        EXPECT_EQ(bar.Panels().IsRegistered(&p), r.registered) << r.from << "->" << r.to << " " << r.enabled;
        EXPECT_EQ(interval(), r.registered ? 50 : 0);
        bar.Panels().Delete(0);
        EXPECT_EQ(TdfsStatusBar::TimerRegistrationCount(), base);
    }
    // Turning a panel with an animated style into a gauge leaves it disabled and still until enabled.
    TdfsStatusPanel& p = bar.Panels().Add();
    p.GaugeAttrs().SetStyle(gsIndeterminate);
    p.SetPanelType(sptGauge);
    EXPECT_FALSE(p.Enabled());
    EXPECT_EQ(timer(), nullptr);
    EXPECT_EQ(p.Alignment(), paCenter);
    p.SetEnabled(true);
    EXPECT_EQ(interval(), 50);
}

TEST_F(TypedStatusBar, AnimationBouncesAndSpeedKeepsDirection)
{
    TdfsStatusPanel& p = add(sptGauge, 60);
    p.GaugeAttrs().SetStyle(gsIndeterminate);
    p.GaugeAttrs().SetSpeed(0);
    p.GaugeAttrs().SetSpeed(-3);
    EXPECT_EQ(p.GaugeAttrs().Speed(), 4) << "zero and negative speeds are ignored";
    p.SetEnabled(false);  // a disabled gauge rests: offset 0, step = Speed
    p.SetEnabled(true);
    EXPECT_EQ(p.AnimationStep(), 4);
    // Ball: 15 px high leaves D = 5; it turns back once offset + 6 reaches the width.
    int turnedAt = -1;
    for (int i = 0; i < 40 && turnedAt < 0; ++i) {
        p.AdvanceAnimation(40, 15);
        if (p.AnimationStep() < 0) turnedAt = p.AnimationOffset();
    }
    // From 0 in steps of 4 the ball reaches 32, where 32 + 6 = 38 is still short of the width 40;
    // at 36 the sum is 42, so the step turns negative there.
    EXPECT_EQ(turnedAt, 36);
    p.GaugeAttrs().SetSpeed(7);
    // A new speed replaces only the size of the step; the sign, and with it the direction, stays.
    EXPECT_EQ(p.AnimationStep(), -7);
    while (p.AnimationStep() < 0) p.AdvanceAnimation(40, 15);
    // From 36 in steps of 7 the offset passes 29, 22, 15, 8 and 1, so a ball that turned back any
    // earlier would fail here.
    EXPECT_LE(p.AnimationOffset(), 1);
    // Gradient: moving left it runs until the whole 100-pixel gradient is off the left edge.
    p.GaugeAttrs().SetStyle(gsIndeterminate2);
    p.SetEnabled(false);
    EXPECT_EQ(p.AnimationOffset(), 0);
    EXPECT_EQ(p.AnimationStep(), 7);
    int lowest = 0;
    // The gauge is still disabled, so no timer drives it; the direct calls move it. Sixty steps of
    // 7 are enough to run right, turn, and pass the left limit.
    for (int i = 0; i < 60; ++i) {
        p.AdvanceAnimation(40, 15);
        lowest = std::min(lowest, p.AnimationOffset());
    }
    EXPECT_LE(lowest, -100);
    // The offset moves in whole steps and may overshoot the limit by less than one of them, so the
    // lowest value lies between -106 and -100.
    EXPECT_GT(lowest, -100 - 7);
}

TEST_F(TypedStatusBar, TimerTicksUpdateTimeAlwaysAndDateOnANewDay)
{
    TdfsStatusPanel& time = add(sptTime);
    time.SetTimeFormat("hh:mm:ss");
    TdfsStatusPanel& date = add(sptDate);
    date.SetDateFormat("yyyy-MM-dd");
    EXPECT_EQ(time.Text(), "23:59:58");
    EXPECT_EQ(date.Text(), "2026-12-12");
    // The date panel alone would need only 60000, but it shares the time panel's timer and is
    // therefore ticked every second too.
    EXPECT_EQ(interval(), 1000);
    date.SetDateFormat("yyyy-MM-dd");
    now = now.addSecs(1);
    // A date panel's text is only refreshed by a tick on a new day; a changed format alone waits for that too.
    date.SetText("stale");
    timer()->Fire();
    EXPECT_EQ(time.Text(), "23:59:59");
    EXPECT_EQ(date.Text(), "stale");
    // This second step passes midnight, so the same kind of tick that left "stale" alone now
    // rewrites the date.
    now = now.addSecs(1);
    timer()->Fire();
    EXPECT_EQ(time.Text(), "00:00:00");
    EXPECT_EQ(date.Text(), "2026-12-13");
}

TEST_F(TypedStatusBar, EllipsisTypesShortenTextWhateverTheAlignment)
{
    const std::string path = "/var/lib/quorvex/projects/very/long/path/to/some/table_definition.sql";
    const QFontMetrics fm(bar.font());
    for (TdfsStatusPanelType type : {sptEllipsisText, sptEllipsisPath})
        for (TPanelAlignment a : {paLeftJustify, paCenter, paRightJustify}) {
            TdfsStatusPanel& p = add(type, 120);
            p.SetAlignment(a);
            p.SetText(path);
            // The text is measured against the 100 pixels passed in, not against the panel's width
            // of 120.
            const std::string shown = p.ShownText(fm, 100);
            EXPECT_NE(shown, path) << type << "/" << a;
            EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(shown)), 100);
            // A shortened path keeps its end, so the file extension stays readable.
            if (type == sptEllipsisPath) {
                EXPECT_EQ(shown.substr(shown.size() - 4), ".sql");
            }
            // Empty hint becomes "..." and the hint then shows the whole text.
            EXPECT_EQ(p.Hint(), "...");
            EXPECT_EQ(p.HintText(), path);
            bar.Panels().Delete(0);
        }
    TdfsStatusPanel& plain = add(sptNormal, 120);
    plain.SetText(path);
    EXPECT_EQ(plain.ShownText(fm, 100), path);
}

TEST_F(TypedStatusBar, PercentGaugePaintsBarAndRestAndRepaintChecksIndex)
{
    TdfsStatusPanel& text = add(sptNormal, 100);
    text.SetText("12 rows");
    TdfsStatusPanel& gauge = add(sptGauge, 200);
    gauge.GaugeAttrs().SetColor(QColor(128, 0, 0));
    gauge.GaugeAttrs().SetPosition(42);
    bar.show();
    const QImage img = bar.grab().toImage();
    const QRect r = bar.GetPanelRect(1);
    // Leaves out one pixel on each side, so the samples fall inside the panel's border.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    EXPECT_EQ(QColor(img.pixel(inner.left() + 2, inner.top() + 1)), QColor(128, 0, 0));
    // Integer division cuts the fraction: an inner width of 198 would give 83. The next sample is
    // taken 3 pixels past that edge, clear of rounding.
    const int filled = inner.width() * 42 / 100;
    EXPECT_EQ(QColor(img.pixel(inner.left() + filled + 3, inner.top() + 1)), bar.BarColor());
    EXPECT_EQ(QColor(img.pixel(inner.right() - 2, inner.top() + 1)), bar.BarColor());
    gauge.SetEnabled(false);
    const QImage off = bar.grab().toImage();
    EXPECT_EQ(QColor(off.pixel(inner.left() + 2, inner.top() + 1)), bar.BarColor()) << "disabled is empty";
    // With two panels the valid indexes are 0 and 1, so 2 is the first one too high.
    EXPECT_THROW(bar.RepaintPanel(2), EListError);
    EXPECT_THROW(bar.RepaintPanel(-1), EListError);
    EXPECT_EQ(TdfsStatusBar::Version(), "TdfsStatusBar v1.23");
}

TEST(TypedStatusBarLife, DestroyingABarBalancesItsRegistrations)
{
    const int base = TdfsStatusBar::TimerRegistrationCount();
    {
        TdfsStatusBar bar;
        bar.TimerFactory = [] { return std::make_unique<FakeTimer>(); };
        bar.Panels().Add().SetPanelType(sptTime);
        TdfsStatusPanel& g = bar.Panels().Add();
        g.SetPanelType(sptGauge);
        g.GaugeAttrs().SetStyle(gsIndeterminate2);
        // The time panel and the animated gauge count one each, although they share the bar's
        // timer.
        EXPECT_EQ(TdfsStatusBar::TimerRegistrationCount(), base + 2);
    }
    EXPECT_EQ(TdfsStatusBar::TimerRegistrationCount(), base);
    EXPECT_EQ(FakeTimer::live, 0);
}

TEST(TypedStatusBarLook, TableWindowBarWithGauges)
{
    QWidget window;
    window.resize(560, 19);
    TdfsStatusBar bar(&window);
    bar.resize(560, 19);
    bar.TimerFactory = [] { return std::make_unique<FakeTimer>(); };
    const char* texts[] = {"1,000 records", "Fetched in 0.12 s", "Read only"};
    for (const char* t : texts) {
        TdfsStatusPanel& p = bar.Panels().Add();
        p.SetWidth(110);
        p.SetText(t);
    }
    TdfsStatusPanel& percent = bar.Panels().Add();
    percent.SetWidth(90);
    percent.SetPanelType(sptGauge);
    percent.SetBevel(pbNone);
    percent.GaugeAttrs().SetColor(QColor(128, 0, 0));
    percent.GaugeAttrs().SetPosition(42);
    TdfsStatusPanel& moving = bar.Panels().Add();
    moving.SetPanelType(sptGauge);
    moving.GaugeAttrs().SetColor(QColor(128, 0, 0));
    moving.GaugeAttrs().SetStyle(gsIndeterminate2);
    // Of these panels only the moving gauge registers, so the timer exists here because of it.
    for (int i = 0; i < 12; ++i) static_cast<FakeTimer*>(bar.Panels().Timer())->Fire();
    window.show();
    const QImage img = window.grab().toImage();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("typed_status_bar_gauge.png"));
    // The picture is written to the working directory at twice its size, and a failure to save it
    // fails the test.
    ASSERT_TRUE(img.scaled(img.size() * 2).save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
    // The bar sits at the window's origin, so its panel rectangle fits the window's picture
    // directly. Three pixels in is well within the filled part, about 37 of 90 pixels.
    EXPECT_EQ(QColor(img.pixel(bar.GetPanelRect(3).left() + 3, 9)), QColor(128, 0, 0));
}

}  // namespace
