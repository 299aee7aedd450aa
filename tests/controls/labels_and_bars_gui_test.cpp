/*
 * Checks a link label and a status bar on real widgets, with mouse events delivered synchronously
 * and the click's result read back from a log file. The label cases follow the text a click opens,
 * the font colour while the left button is down, what the popup menu copies and the cursor shape.
 * The log path travels in an environment variable, so it is set before the click and removed once
 * the log has been read.
 */
#include "controls/status/friendly_status_bar.h"
#include "controls/url_label.h"
#include "platform/core/exceptions.h"
#include "platform/ui/cursors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// On a press the button also counts as held; on a release none does, as Qt reports it. sendEvent
// returns after delivery, so the stack event lives long enough and the effects can be checked on
// the next line.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF at(5, 5);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(UrlLabel, TargetRuleColoursAndCopy)
{
    TUrlLabel label;
    label.SetCaption("Visit us");
    // A URL of three spaces counts as none, so the target falls back to the caption "Visit us".
    struct Row {
        const char* url;
        const char* caption;
        const char* target;
    } rows[] = {{"http://x.example/", "Visit us", "http://x.example/"},
                {"   ", "Visit us", "Visit us"},
                {"", "  ", ""},
                {"", "http://caption.example/", "http://caption.example/"}};
    for (const auto& r : rows) {
        label.URL = r.url;
        label.SetCaption(r.caption);
        EXPECT_EQ(label.ClickTarget(), r.target) << r.url << "|" << r.caption;
    }
    EXPECT_EQ(label.FontColor(), clBlue);
    EXPECT_EQ(label.ActiveColor(), clPurple);
    EXPECT_TRUE(label.font().underline());

    // a click opens the target through the shell (logged here instead)
    char tmpl[] = "/tmp/quorvex-shell-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not a
    // literal.
    const std::string dir = mkdtemp(tmpl);
    setenv("QUORVEX_SHELL_LOG", (dir + "/shell.log").c_str(), 1);
    label.URL = "http://x.example/";
    label.SetCaption("Visit us");
    label.SetActiveColor(clMaroon);
    label.resize(100, 20);
    mouse(&label, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(label.FontColor(), clMaroon);
    mouse(&label, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(label.FontColor(), clBlue);
    mouse(&label, QEvent::MouseButtonPress, Qt::RightButton);  // no colour change on the right button
    EXPECT_EQ(label.FontColor(), clBlue);
    mouse(&label, QEvent::MouseButtonRelease, Qt::RightButton);
    std::ifstream in(dir + "/shell.log");
    std::stringstream ss;
    ss << in.rdbuf();
    // A single entry proves that press and release together open the target once and that the
    // right button opens nothing.
    EXPECT_EQ(ss.str(), "open\thttp://x.example/\t\n");
    unsetenv("QUORVEX_SHELL_LOG");
    std::system(("rm -rf " + dir).c_str());

    ASSERT_EQ(label.PopupMenu()->actions().size(), 1);
    EXPECT_EQ(label.PopupMenu()->actions()[0]->text(), "Copy");
    label.PopupMenu()->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Visit us");  // the caption, not the URL
}

TEST(FriendlyStatusBar, PanelsAndChildControls)
{
    TFriendlyStatusBar bar;
    bar.AddPanel(100);
    bar.AddPanel(150, Qt::AlignHCenter);
    // Created without a parent. AddControl makes the bar its parent, so Qt deletes it with the bar
    // and the test must not.
    auto* child = new QLabel("child");
    bar.AddControl(child);
    EXPECT_EQ(child->parentWidget(), &bar);
    bar.SetPanelText(1, "text");
    EXPECT_EQ(bar.PanelText(1), "text");
    EXPECT_EQ(bar.PanelWidth(1), 150);
    // Two panels make 0 and 1 the valid indexes, so 2 and -1 are the nearest misses on either
    // side.
    EXPECT_THROW(bar.SetPanelText(2, "x"), EListError);
    EXPECT_THROW(bar.PanelText(-1), EListError);
}

} // namespace

namespace {

TEST(UrlLabel, ShowsThePointingHand)
{
    TUrlLabel label;
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(CursorShape(crHandUrl), Qt::PointingHandCursor) << "screen cursor 5 is the hand, not the arrow";
    EXPECT_EQ(CursorShape(crHandPoint), Qt::PointingHandCursor);
}

}  // namespace
