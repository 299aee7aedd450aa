/*
 * Checks how the lock-key panels of a status bar follow the keyboard: when the keyboard hook is
 * installed, how many panels a key event repaints, and in which colour the text is drawn. The
 * fixture feeds the lock state from a map instead of the real keyboard. Tests add panels to its
 * bar, then either call the hook procedure directly or paint a panel into an image.
 */
#include "controls/status/lock_key_panels.h"
#include "platform/ui/graphics/graphics.h"
#include "platform/ui/keys.h"
#include "platform/ui/window_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <map>

namespace {

struct LockFixture : ::testing::Test {
    std::map<int, bool> locks;
    TdfsStatusBar bar;
    LockFixture()
    {
        // A key missing from the map reads as false, because operator[] inserts it, so every lock
        // starts switched off.
        SetLockKeyReader([this](int vk) { return locks[vk]; });
        bar.resize(300, 19);
    }
    // The reader captures the fixture, so it is cleared here, before the map it reads is
    // destroyed.
    ~LockFixture() override { SetLockKeyReader({}); }
    TdfsStatusPanel& add(TdfsStatusPanelType type)
    {
        TdfsStatusPanel& p = bar.Panels().Add();
        p.SetPanelType(type);
        return p;
    }
};

TEST_F(LockFixture, TheWatchLivesExactlyWhileAnEnabledLockPanelDoes)
{
    EXPECT_FALSE(KeyboardHookInstalled());
    TdfsStatusPanel& caps = add(sptCapsLock);
    EXPECT_EQ(caps.Text(), " CAPS ");
    EXPECT_TRUE(caps.AutoFit());
    EXPECT_TRUE(KeyboardHookInstalled());
    caps.SetEnabled(false);
    EXPECT_FALSE(KeyboardHookInstalled());
    caps.SetEnabled(true);
    EXPECT_TRUE(KeyboardHookInstalled());
    caps.SetPanelType(sptNormal);
    EXPECT_FALSE(KeyboardHookInstalled());
    add(sptScrollLock);
    EXPECT_TRUE(KeyboardHookInstalled());
    bar.Panels().Clear();
    EXPECT_FALSE(KeyboardHookInstalled());
    bar.SetUseMonitorDLL(true);
    EXPECT_FALSE(bar.UseMonitorDLL()) << "no monitor library: the bar stays in its default mode";
}

TEST_F(LockFixture, KeysRepaintTheirPanelsOnceAndAllAfterTheApplicationWasLeft)
{
    add(sptCapsLock);
    add(sptNumLock);
    add(sptScrollLock);
    add(sptCapsLock);
    struct Case {
        const char* name;
        int key;
        bool down, repeat;
        int repainted;
    } cases[] = {
        {"caps down", VK_CAPITAL, true, false, 2},
        {"caps held: auto-repeat", VK_CAPITAL, true, true, 0},
        {"caps up", VK_CAPITAL, false, false, 0},
        {"num", VK_NUMLOCK, true, false, 1},
        {"scroll", VK_SCROLL, true, false, 1},
        {"another key", VK_A, true, false, 0},
    };
    // Two panels show Caps Lock, so its press repaints 2, while the auto-repeat, the release and a
    // key without a panel repaint none.
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardHookProc(c.key, c.down, c.repeat), c.repainted) << c.name;
    ApplicationActivationChanged(false);
    EXPECT_EQ(KeyboardHookProc(VK_A, true, false), 4) << "the next key after coming back repaints all";
    EXPECT_EQ(KeyboardHookProc(VK_A, true, false), 0);
}

TEST_F(LockFixture, TextIsGreyWhileTheLockIsOff)
{
    TdfsStatusPanel& caps = add(sptCapsLock);
    caps.SetWidth(80);
    // Counts the pixels of exactly this colour. Blended edge pixels do not match, so a result
    // above 0 needs some fully coloured ones.
    auto count = [&](QColor colour) {
        QImage img(80, 19, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        caps.DrawLockKeyPanel(p, img.rect());
        p.end();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
        return n;
    };
    const QColor text = bar.palette().color(QPalette::WindowText), grey = ColorToQColor(clGrayText);
    locks[VK_CAPITAL] = false;
    EXPECT_GT(count(grey), 0);
    EXPECT_EQ(count(text), 0);
    locks[VK_CAPITAL] = true;
    EXPECT_GT(count(text), 0);
    EXPECT_EQ(count(grey), 0);
}

}  // namespace
