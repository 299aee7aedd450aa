/*
 * Keeps lock-key panels in step with the keyboard. The first hooked panel installs an event filter
 * on the application, which passes key events to KeyboardHookProc and activation changes to
 * ApplicationActivationChanged. The former repaints hooked panels directly; the latter messages
 * each listed bar and, on leaving, sets refreshAll, which the next key event uses up. Both lists
 * hold plain pointers, so a panel must be taken out of them before it is destroyed.
 */
#include "controls/status/lock_key_panels.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <map>

#include "platform/ui/keys.h"
#include "platform/ui/window_message.h"

namespace {

std::function<bool(int)>& reader()
{
    static std::function<bool(int)> r;
    return r;
}

bool ledOn(int VirtualKey)
{
    // LED entries carry a device prefix, as in input3::capslock, so only the end of the name is
    // compared.
    const char* suffix = VirtualKey == VK_CAPITAL ? "::capslock" : VirtualKey == VK_NUMLOCK ? "::numlock"
                         : VirtualKey == VK_SCROLL ? "::scrolllock" : nullptr;
    if (!suffix) return false;
    const QDir leds("/sys/class/leds");
    for (const QString& name : leds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(QLatin1String(suffix))) continue;
        QFile f(leds.filePath(name + "/brightness"));
        // The file holds a number as text, so "1" with a line break reads as 1. An unreadable file
        // or other text counts as 0 and the search goes on with the next keyboard.
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toInt() > 0) return true;
    }
    return false;
}

std::vector<TdfsStatusPanel*> hookPanels;
bool refreshAll = false;
std::map<TdfsStatusBar*, std::vector<TdfsStatusPanel*>> mainWinPanels;

// The keyboard watch of the GUI thread: sees every key before the program's windows do.
class KeyboardWatch : public QObject {
public:
    KeyboardWatch() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(Event);
            const TKeyStrokeInfo info = TranslateKeyEvent(*k);
            KeyboardHookProc(info.key, Event->type() == QEvent::KeyPress, k->isAutoRepeat());
            break;
        }
        case QEvent::ApplicationStateChange:
            ApplicationActivationChanged(QGuiApplication::applicationState() == Qt::ApplicationActive);
            break;
        default: break;
        }
        // False lets the event travel on to its receiver; true would swallow the key.
        return false;
    }
};

std::unique_ptr<KeyboardWatch>& watch()
{
    static std::unique_ptr<KeyboardWatch> w;
    return w;
}

void repaint(TdfsStatusPanel* Panel) { Panel->Repaint(); }

}  // namespace

int LockKeyOf(TdfsStatusPanelType Type)
{
    switch (Type) {
    case sptCapsLock: return VK_CAPITAL;
    case sptNumLock: return VK_NUMLOCK;
    case sptScrollLock: return VK_SCROLL;
    default: return 0;
    }
}

std::string LockKeyText(TdfsStatusPanelType Type)
{
    switch (Type) {
    case sptCapsLock: return " CAPS ";
    case sptNumLock: return " NUM ";
    case sptScrollLock: return " SCROLL ";
    default: return {};
    }
}

bool LockKeyOn(int VirtualKey) { return reader() ? reader()(VirtualKey) : ledOn(VirtualKey); }

void SetLockKeyReader(std::function<bool(int)> Reader) { reader() = std::move(Reader); }

void HookKeyboardPanel(TdfsStatusPanel* Panel)
{
    // Without an application object there is nothing to filter. The panel is still listed, and a
    // later call creates the watch.
    if (!watch() && QCoreApplication::instance()) watch() = std::make_unique<KeyboardWatch>();
    if (std::find(hookPanels.begin(), hookPanels.end(), Panel) == hookPanels.end()) hookPanels.push_back(Panel);
}

void UnhookKeyboardPanel(TdfsStatusPanel* Panel)
{
    std::erase(hookPanels, Panel);
    // The last panel to go takes the filter with it.
    if (hookPanels.empty()) watch().reset();
}

bool KeyboardHookInstalled() { return watch() != nullptr; }

int KeyboardHookProc(int VirtualKey, bool Down, bool AutoRepeat)
{
    int repainted = 0;
    const auto panels = hookPanels;  // a repaint may not change the list, but a handler might
    // After the application was left, a lock may have changed unseen, so whichever key event comes
    // first, even a release, repaints all hooked panels.
    if (refreshAll) {
        for (TdfsStatusPanel* p : panels) repaint(p), ++repainted;
        refreshAll = false;
    } else if ((VirtualKey == VK_CAPITAL || VirtualKey == VK_NUMLOCK || VirtualKey == VK_SCROLL) && Down &&
               !AutoRepeat) {
        for (TdfsStatusPanel* p : panels)
            if (LockKeyOf(p->PanelType()) == VirtualKey) repaint(p), ++repainted;
    }
    return repainted;
}

void AddMainWinHookPanel(TdfsStatusBar* Bar, TdfsStatusPanel* Panel)
{
    auto& list = mainWinPanels[Bar];
    if (std::find(list.begin(), list.end(), Panel) == list.end()) list.push_back(Panel);
}

void RemoveMainWinHookPanel(TdfsStatusBar* Bar, TdfsStatusPanel* Panel)
{
    auto it = mainWinPanels.find(Bar);
    if (it == mainWinPanels.end()) return;
    std::erase(it->second, Panel);
    // An empty entry must go, or its bar would still be messaged on activation, even after its
    // destruction.
    if (it->second.empty()) mainWinPanels.erase(it);
}

void ApplicationActivationChanged(bool Active)
{
    if (!Active) refreshAll = true;
    for (auto& [bar, panels] : mainWinPanels) PostMessage(bar, WM_LOCKKEYCHANGE, 0, 0);
}
