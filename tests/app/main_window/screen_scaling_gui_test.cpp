// The small-screen rule: only a screen that is both narrower and lower than the design screen scales a window,
// its size by each side's share and every control by the width's share.
#include "app/main_window/screen_scaling.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

TEST(ScreenScaling, ScalesTheWindowItsPlacedControlsAndTheirFontsOnlyOnASmallScreen)
{
    struct Row {
        int w, h;
        bool scaled;
    } rows[] = {{640, 480, true}, {799, 599, true}, {800, 480, false}, {640, 600, false}, {1920, 1080, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        QWidget window;
        window.resize(400, 300);
        QFont base = window.font();
        base.setPointSize(10);
        window.setFont(base);
        auto* placed = new QLabel("placed", &window);
        placed->setGeometry(100, 50, 200, 20);
        QFont own = placed->font();
        own.setPointSize(20);
        placed->setFont(own);
        auto* panel = new QWidget(&window);
        panel->setGeometry(0, 100, 400, 200);
        auto* layout = new QVBoxLayout(panel);
        auto* laidOut = new QLabel("laid out", panel);
        layout->addWidget(laidOut);
        const QRect laidOutBefore = laidOut->geometry();

        EXPECT_EQ(ScaleForSmallScreen(window, r.w, r.h), r.scaled);
        if (r.scaled) {
            EXPECT_EQ(window.size(), QSize(r.w * 400 / 800, r.h * 300 / 600));
            EXPECT_EQ(placed->geometry(), QRect(100 * r.w / 800, 50 * r.w / 800, 200 * r.w / 800, 20 * r.w / 800));
            EXPECT_EQ(placed->font().pointSize(), 20 * r.w / 800);
            EXPECT_EQ(window.font().pointSize(), 10 * r.w / 800);
            EXPECT_EQ(laidOut->font().pointSize(), 10 * r.w / 800);  // inherited from the window
        } else {
            EXPECT_EQ(window.size(), QSize(400, 300));
            EXPECT_EQ(placed->geometry(), QRect(100, 50, 200, 20));
            EXPECT_EQ(placed->font().pointSize(), 20);
        }
        EXPECT_EQ(laidOut->geometry(), laidOutBefore);  // its layout places it, not the rule
    }
}
