#pragma once
// Lock-key panels of the typed status bar: what Caps Lock, Num Lock and Scroll Lock are, and the keyboard
// watch that repaints the panels when one of those keys goes down or the application comes back to the
// front. The desktop offers no portable call for the lock state; it is read from the keyboard LEDs the
// kernel exposes under /sys/class/leds (any keyboard whose LED is lit counts as on).
#include <functional>
#include <string>
#include <vector>

#include "controls/status/typed_status_bar.h"

// Virtual keys by panel type: Caps Lock 20, Num Lock 144, Scroll Lock 145; 0 for other types.
int LockKeyOf(TdfsStatusPanelType Type);
// The panel texts " CAPS ", " NUM " and " SCROLL " (the blanks belong to them); empty for other types.
std::string LockKeyText(TdfsStatusPanelType Type);
// Whether the lock of a virtual key is on. Tests put in their own reader; an empty function restores the
// LED reader.
bool LockKeyOn(int VirtualKey);
void SetLockKeyReader(std::function<bool(int VirtualKey)> Reader);

// The message a bar gets when the application is activated or deactivated: repaint every lock panel.
constexpr unsigned WM_LOCKKEYCHANGE = 32998;

// The keyboard watch: an application-wide event filter that exists exactly while some enabled lock-key
// panel exists.
void HookKeyboardPanel(TdfsStatusPanel* Panel);
void UnhookKeyboardPanel(TdfsStatusPanel* Panel);
bool KeyboardHookInstalled();
// One key event as the watch sees it; repaints the panels of the key (not on auto-repeat), or every panel
// after the application was left. Returns the panels repainted.
int KeyboardHookProc(int VirtualKey, bool Down, bool AutoRepeat);
// Per bar: the panels that want to hear of application activation.
void AddMainWinHookPanel(TdfsStatusBar* Bar, TdfsStatusPanel* Panel);
void RemoveMainWinHookPanel(TdfsStatusBar* Bar, TdfsStatusPanel* Panel);
// What the application's activation change does: leaving marks every panel for repainting at the next
// key, and each bar with lock panels is sent WM_LOCKKEYCHANGE.
void ApplicationActivationChanged(bool Active);
