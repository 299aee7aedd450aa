// Colour values: $00BBGGRR plain colours, system colours, names.
#include "platform/ui/graphics/graphics.h"

#include <array>
#include <charconv>
#include <cstring>

#include <QGuiApplication>
#include <QPalette>

namespace {

// Windows' classic scheme, used when no application palette is at hand.
constexpr std::array<TColor, 25> kClassicSystemColors = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF};

// Red goes into the lowest byte and alpha is dropped: red 255, green 128, blue 0 gives $000080FF.
TColor FromQ(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The index must lie within the classic table; ColorToRGB() checks this before calling.
TColor PaletteColor(int index)
{
    // A console program has no QGuiApplication and therefore no palette to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return kClassicSystemColors[size_t(index)];
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 4: case 15: return FromQ(pal.color(QPalette::Button));
    case 5: return FromQ(pal.color(QPalette::Base));
    case 7: case 18: return FromQ(pal.color(QPalette::ButtonText));
    case 8: return FromQ(pal.color(QPalette::Text));
    case 12: return FromQ(pal.color(QPalette::Mid));
    case 13: return FromQ(pal.color(QPalette::Highlight));
    case 14: return FromQ(pal.color(QPalette::HighlightedText));
    case 16: return FromQ(pal.color(QPalette::Dark));
    case 17: return FromQ(pal.color(QPalette::Disabled, QPalette::Text));
    case 20: return FromQ(pal.color(QPalette::Light));
    case 21: return FromQ(pal.color(QPalette::Shadow));
    case 22: return FromQ(pal.color(QPalette::Midlight));
    case 23: return FromQ(pal.color(QPalette::ToolTipText));
    case 24: return FromQ(pal.color(QPalette::ToolTipBase));
    // Indexes with no matching palette role keep their classic colour even in a GUI program; index
    // 6, for example, stays $646464.
    default: return kClassicSystemColors[size_t(index)];
    }
}

struct ColorName {
    TColor color;
    const char* name;
};
// Searched from the top in both directions, so if two names share a value, ColorToString() gives
// the earlier one.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"}};

// Ignores case, so "CLRED" matches "clRed". Equal lengths are established first, which keeps the
// loop inside both strings.
bool SameTextAscii(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    // The casts matter because std::tolower is undefined for negative char values, which bytes
    // above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Resolves any colour value to a plain one. The two special values are tested first, or they would
// be read as ordinary colour numbers.
TColor ColorToRGB(TColor color)
{
    if (color == clNone || color == clDefault)
        return clBlack;
    // System colours have the top bit set and carry their index in the low byte: $FF000005 is
    // negative and gives index 5. An index of 25 or more yields black.
    if (color < 0) {
        const int index = color & 0xFF;
        return index < int(kClassicSystemColors.size()) ? PaletteColor(index) : clBlack;
    }
    // The top byte is no part of the colour, so $020000FF becomes $000000FF.
    return color & 0xFFFFFF;
}

QColor ColorToQColor(TColor color)
{
    // Handled here because ColorToRGB() would turn clNone into opaque black; clDefault does end up
    // as that.
    if (color == clNone)
        return QColor(0, 0, 0, 0);
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Alpha is lost, so clNone does not survive the way to QColor and back: it returns as 0, black.
TColor QColorToColor(const QColor& color) { return FromQ(color); }

// Tries the names first, then a hexadecimal number after "$". On failure it returns false and
// leaves color untouched.
bool IdentToColor(const std::string& ident, TColor& color)
{
    for (const auto& entry : kColorNames)
        if (SameTextAscii(ident, entry.name)) {
            color = entry.color;
            return true;
        }
    if (ident.size() > 1 && ident[0] == '$') {
        // Parsed as unsigned because system colours such as $FF000005 exceed the signed range; the
        // cast below makes them negative again.
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(ident.data() + 1, ident.data() + ident.size(), value, 16);
        // The number must reach the end of the text and fit 32 bits, so "$FFx" and a nine-digit
        // "$100000000" are both refused.
        if (ec == std::errc() && end == ident.data() + ident.size()) {
            color = static_cast<TColor>(value);
            return true;
        }
    }
    return false;
}

std::string ColorToString(TColor color)
{
    for (const auto& entry : kColorNames)
        if (entry.color == color)
            return entry.name;
    char buf[16];
    // Eight digits keep the top byte, so IdentToColor() can read the value back: 0x123456 is
    // written as "$00123456".
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
    return buf;
}
