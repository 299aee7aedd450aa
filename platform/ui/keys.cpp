/*
 * Packs a key code and shift state into a 16-bit shortcut and back, spells a shortcut as menu
 * text, and turns Qt key events into the same key codes. An event passes through TranslateKeyEvent
 * to TranslateQtKey, which tries the keypad, the digit-row scan code, plain letters and digits,
 * shifted digit symbols and then the table of other keys. The first of these that knows the key
 * decides, and a helper answers 0 when it does not. The functions share no changing state, so they
 * can be called in any order.
 */
#include "platform/ui/keys.h"

#include <QKeyEvent>

TShortCut ShortCut(std::uint16_t key, TShiftState shift)
{
    // A larger code would run into the modifier bits: 0x2041 would read back as Shift with key
    // 0x41.
    if (key > 0xFF)
        return 0;
    TShortCut result = key;
    if (shift & ssShift)
        result |= scShift;
    if (shift & ssCtrl)
        result |= scCtrl;
    if (shift & ssAlt)
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut shortCut, std::uint16_t& key, TShiftState& shift)
{
    // Both outputs are overwritten, whatever they held before. For example 0x6041 splits into key
    // 0x41 and shift 5, which is ssShift | ssCtrl.
    key = shortCut & ~(scShift | scCtrl | scAlt);
    shift = 0;
    if (shortCut & scShift)
        shift |= ssShift;
    if (shortCut & scCtrl)
        shift |= ssCtrl;
    if (shortCut & scAlt)
        shift |= ssAlt;
}

namespace {

std::string KeyName(unsigned key)
{
    // The order must follow the codes VK_SPACE (0x20) to VK_DOWN (0x28), since the code is the
    // index: VK_LEFT is 0x25, entry 5, "Left".
    static const char* const navigation[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    if (key == VK_BACK)
        return "BkSp";
    if (key == VK_TAB)
        return "Tab";
    if (key == VK_RETURN)
        return "Enter";
    if (key == VK_ESCAPE)
        return "Esc";
    if (key >= VK_SPACE && key <= VK_DOWN)
        return navigation[key - VK_SPACE];
    if (key == VK_INSERT)
        return "Ins";
    if (key == VK_DELETE)
        return "Del";
    // These codes equal the ASCII characters, so the code itself is the name.
    if ((key >= VK_0 && key <= VK_9) || (key >= VK_A && key <= VK_Z))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return "Num " + std::string(1, static_cast<char>('0' + key - VK_NUMPAD0));
    if (key >= VK_F1 && key <= VK_F24)
        return "F" + std::to_string(key - VK_F1 + 1);
    // The empty name for any other code makes ShortCutToText return empty text.
    switch (key) {
    case VK_MULTIPLY: return "Num *";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    case VK_DECIMAL: return "Num Del";
    case VK_DIVIDE: return "Num /";
    case VK_OEM_1: return ";";
    case VK_OEM_PLUS: return "=";
    case VK_OEM_COMMA: return ",";
    case VK_OEM_MINUS: return "-";
    case VK_OEM_PERIOD: return ".";
    case VK_OEM_2: return "/";
    case VK_OEM_3: return "`";
    case VK_OEM_4: return "[";
    case VK_OEM_5: return "\\";
    case VK_OEM_6: return "]";
    case VK_OEM_7: return "'";
    default: return {};
    }
}

// X keycodes of the digit row ('1'..'9', then '0'); they name the physical key on every layout.
constexpr std::uint32_t kFirstDigitRowScanCode = 10;
constexpr std::uint32_t kLastDigitRowScanCode = 19;

// What Shift+digit types on the US layout, for platforms that give no scan code.
std::uint16_t DigitOfShiftedSymbol(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

std::uint16_t KeypadKey(int qtKey)
{
    // Both ranges run without gaps, so the distance from 0 carries over: Qt::Key_7 gives 0x60 + 7
    // = 0x67.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    // A keypad's decimal key types a point or a comma depending on the layout; both mean the same
    // key.
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;  // navigation keys of the keypad (NumLock off) are the ordinary ones
    }
}

std::uint16_t SpecialKey(int qtKey)
{
    // The two symbols of a US-layout key share one code, because a code names the key and not the
    // character. Plus means the main keyboard's key here; the keypad's plus has already been taken
    // by KeypadKey.
    switch (qtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    return 0;
}

} // namespace

std::string ShortCutToText(TShortCut shortCut)
{
    // The name is looked up first, so modifiers without a named key, such as 0x4000 alone, give no
    // text instead of "Ctrl+".
    const std::string name = KeyName(shortCut & 0xFF);
    if (name.empty())
        return {};
    std::string result;
    // The order of the prefixes is fixed: 0x6025 gives "Shift+Ctrl+Left".
    if (shortCut & scShift)
        result += "Shift+";
    if (shortCut & scCtrl)
        result += "Ctrl+";
    if (shortCut & scAlt)
        result += "Alt+";
    return result + name;
}

TKeyStrokeInfo TranslateQtKey(int qtKey, unsigned qtModifiers, std::uint32_t nativeScanCode)
{
    TKeyStrokeInfo info;
    if (qtModifiers & Qt::ShiftModifier)
        info.shift |= ssShift;
    if (qtModifiers & Qt::ControlModifier)
        info.shift |= ssCtrl;
    if (qtModifiers & Qt::AltModifier)
        info.shift |= ssAlt;
    // Backtab already means Shift+Tab, and SpecialKey maps it to plain VK_TAB, so Shift has to be
    // recorded even if the modifiers lack it.
    if (qtKey == Qt::Key_Backtab)
        info.shift |= ssShift;

    // The keypad goes first: otherwise its digits would become digit-row keys, and its * under
    // Shift would become '8'. Keypad keys that KeypadKey does not know, such as Enter, go on to
    // the tests below.
    if (qtModifiers & Qt::KeypadModifier) {
        if (const std::uint16_t key = KeypadKey(qtKey)) {
            info.key = key;
            return info;
        }
    } else if (nativeScanCode >= kFirstDigitRowScanCode && nativeScanCode <= kLastDigitRowScanCode) {
        // Scan code 10 gives '1' and 18 gives '9'; 19 is the exception, as 0 stands after 9 on the
        // row.
        info.key = nativeScanCode == kLastDigitRowScanCode ? '0' : '1' + (nativeScanCode - kFirstDigitRowScanCode);
        return info;
    }

    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        info.key = static_cast<std::uint16_t>(qtKey);  // Qt's codes for these are ASCII, as are the VKs
        return info;
    }
    // Reached for a digit only when the scan code did not settle it. Without Shift such a symbol
    // has a key of its own on some layouts, so it is not taken for a digit.
    if (info.shift & ssShift) {
        if (const std::uint16_t digit = DigitOfShiftedSymbol(qtKey)) {
            info.key = digit;
            return info;
        }
    }
    // An unknown key leaves 0 here, while the shift state is still reported.
    info.key = SpecialKey(qtKey);
    return info;
}

TKeyStrokeInfo TranslateKeyEvent(const QKeyEvent& event)
{
    return TranslateQtKey(event.key(), static_cast<unsigned>(event.modifiers()), event.nativeScanCode());
}
