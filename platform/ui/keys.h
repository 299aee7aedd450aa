#pragma once
// Virtual key codes, shift states and shortcuts of the class library, and the translation of Qt key
// events into them. A key code names a physical key (the digit row, a letter, a keypad digit), not the
// character it types, so Shift+1 is the key '1' with Shift even though Qt reports '!'.
#include <cstdint>
#include <string>

class QKeyEvent;

using TShortCut = std::uint16_t;
using TShiftState = std::uint16_t;

// Members of a shift state; the first three are what a key binding stores.
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;
constexpr TShiftState ssKeyMask = ssShift | ssAlt | ssCtrl;

// Modifier bits of a TShortCut; the key code is in the low byte.
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

enum : std::uint16_t {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A,
    VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
    VK_0 = 0x30, VK_9 = 0x39, VK_A = 0x41, VK_Z = 0x5A,
    VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// Key and shift state as one shortcut value; a key code above 255 gives 0.
TShortCut ShortCut(std::uint16_t key, TShiftState shift);
// Splits a shortcut into its key code and its Shift/Ctrl/Alt state.
void ShortCutToKey(TShortCut shortCut, std::uint16_t& key, TShiftState& shift);
// The menu text of a shortcut, e.g. "Ctrl+A", "Shift+Ctrl+Left"; empty for 0 or a key without a name.
std::string ShortCutToText(TShortCut shortCut);

// A key event in the class library's terms.
struct TKeyStrokeInfo {
    std::uint16_t key = 0;  // virtual key code, 0 when the event names no key we know
    TShiftState shift = 0;  // ssShift, ssAlt, ssCtrl
};

// Translates a Qt key, its modifiers and the platform scan code (0 when unknown) into a virtual key and
// shift state. Digits of the main keyboard keep their code under Shift (Qt reports the shifted symbol);
// Backtab is Tab with Shift; keypad digits are VK_NUMPAD0..9, never the digit-row keys.
TKeyStrokeInfo TranslateQtKey(int qtKey, unsigned qtModifiers, std::uint32_t nativeScanCode = 0);
TKeyStrokeInfo TranslateKeyEvent(const QKeyEvent& event);
