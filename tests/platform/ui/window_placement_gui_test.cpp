// Where windows appear: a message box as wide as its title, a window opened near the screen's bottom
// moved inside the screen, a maximised window given the whole work area when no window manager does it.
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text_file_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <fstream>

namespace {

QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Runs `look` on the message box that `show` opens, then closes the box.
void WithShownBox(const std::function<void()>& show, const std::function<void(QMessageBox&)>& look)
{
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look(*box);
        looked = true;
        box->done(QMessageBox::Ok);
    });
    show();
    EXPECT_TRUE(looked);
}

// Counts the resizes of one widget.
class ResizeCount : public QObject {
public:
    explicit ResizeCount(QWidget& w) { w.installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) ++Count;
        return false;
    }
};

TEST(WindowPlacement, AMessageBoxIsAsWideAsItsTitleAndItsTextEveryTime)
{
    TApplication app;
    Dialogs().SetScripted(false);
    struct Case {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Query executed successfully", "OK"},
        {"Lindqor", "A"},
        {"Lindqor", "GRANTOR pass!"},
        {"A caption long enough to be cut short in any title bar", "Done."},
        {"Confirm", "You are about to insert records in USER table! Proceed?"},
    };
    for (const Case& c : cases) {
        WithShownBox([&] { Dialogs().MessageBox(c.text, c.caption, MB_OK | MB_ICONINFORMATION); },
                     [&](QMessageBox& box) {
                         QFont bold = box.font();
                         bold.setBold(true);
                         const QFontMetrics fm(bold);
                         // a title bar centres its caption: the buttons' room is taken on both sides
                         const int title = fm.horizontalAdvance(QString::fromUtf8(c.caption));
                         EXPECT_GE(box.width(), title + 2 * 3 * fm.height()) << c.caption;
                         auto* text = box.findChild<QLabel*>("qt_msgbox_label");
                         ASSERT_NE(text, nullptr);
                         // the whole text shows: on its line, or wrapped (a narrow screen) in lines that fit
                         const bool fits = text->wordWrap()
                                               ? text->height() >= text->heightForWidth(text->width())
                                               : text->width() >= QFontMetrics(text->font()).horizontalAdvance(text->text());
                         EXPECT_TRUE(fits) << c.text;
                         EXPECT_TRUE(WorkArea().contains(box.frameGeometry())) << c.caption;
                         // later layout requests leave the size alone: no second size for a window manager
                         const QSize shown = box.size();
                         ResizeCount resizes(box);
                         for (int i = 0; i < 3; ++i) {
                             QCoreApplication::postEvent(&box, new QEvent(QEvent::LayoutRequest));
                             QCoreApplication::processEvents();
                         }
                         EXPECT_EQ(resizes.Count, 0) << c.caption;
                         EXPECT_EQ(box.size(), shown) << c.caption;
                     });
    }
    // a box whose text is wider than its title keeps the width its text gives it
    const std::string longText(200, 'x');
    int textWidth = 0;
    WithShownBox([&] { Dialogs().MessageBox(longText, "Hi", MB_OK); },
                 [&](QMessageBox& box) { textWidth = box.width(); });
    EXPECT_GT(textWidth, QFontMetrics(QApplication::font()).horizontalAdvance("Hi") + 96);
    Dialogs().History.clear();
}

TEST(WindowPlacement, AWindowOpenedNearTheBottomIsMovedInsideTheScreen)
{
    TApplication app;
    const QRect area = WorkArea();
    // Which edge of the window (its frame included) ends on which edge of the work area.
    enum Edge { none, bottom, right, topLeft, left };
    struct Case {
        QPoint at;
        QSize size;
        Edge edge;
    } cases[] = {
        {{100, area.bottom() - 200}, {400, 300}, bottom},
        {{area.right() - 50, 40}, {300, 200}, right},
        {{-30, -20}, {300, 200}, topLeft},
        {{60, 50}, {300, 200}, none},  // inside already: left alone
        {{10, 10}, {area.width() + 100, 200}, left},  // larger than the screen: its left edge shows
    };
    for (const Case& c : cases) {
        QWidget window(nullptr, Qt::Window);
        window.resize(c.size);
        window.move(c.at);
        window.show();
        const QRect frame = window.frameGeometry();
        const std::string label = std::to_string(c.at.x()) + "," + std::to_string(c.at.y());
        EXPECT_EQ(window.size(), c.size) << label;
        switch (c.edge) {
        case none: EXPECT_EQ(window.pos(), c.at) << label; break;
        case bottom: EXPECT_EQ(frame.bottom(), area.bottom()) << label; break;
        case right: EXPECT_EQ(frame.right(), area.right()) << label; break;
        case topLeft: EXPECT_EQ(frame.topLeft(), area.topLeft()) << label; break;
        case left: EXPECT_EQ(frame.left(), area.left()) << label; break;
        }
        if (c.edge != left) {
            EXPECT_TRUE(area.contains(frame)) << label;
        }
    }
    // the analysis file's text window, opened over a main form that sits low on the screen
    auto* main = new QWidget;
    app.AdoptForm(main);  // the main form, which the text window belongs to
    main->setGeometry(area.left() + 20, area.bottom() - 150, 600, 140);
    main->show();
    const std::string path = "window_placement_text.txt";
    std::ofstream(path) << "line one\nline two\n";
    QWidget* text = ShowTextFile(path);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(area.contains(text->frameGeometry())) << text->x() << "," << text->y();
    app.DestroyForms();
    std::remove(path.c_str());
}

TEST(WindowPlacement, AMaximisedWindowTakesTheWorkArea)
{
    TApplication app;
    QWidget window(nullptr, Qt::Window);
    window.resize(782, 563);
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    // the work area's size (a test screen may still draw a frame around it)
    EXPECT_EQ(window.size(), WorkArea().size());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

} // namespace
