/*
 * Builds a QFont from a font name, a size and style bits, replacing a few Windows family names by
 * the platform's own fixed-width or general font. MakeFont resolves the family first and then
 * tests the requested name again for the fixed-pitch hints, so the list in IsFixedPitchName steers
 * both steps. IsFixedPitch stands apart: it measures a finished font and ignores its name.
 */
#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <strings.h>

bool IsFixedPitchName(const std::string& name)
{
    // The whole name must match, in any letter case: "courier new" does, "Courier New Bold" does
    // not.
    for (const char* fixed : {"Courier New", "Lucida Console", "Fixedsys", "Courier", "Terminal"})
        if (strcasecmp(name.c_str(), fixed) == 0)
            return true;
    return false;
}

QString ResolveFontFamily(const std::string& name)
{
    if (IsFixedPitchName(name)) {
        if (QGuiApplication::instance())
            return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        return QStringLiteral("Monospace");
    }
    for (const char* sans : {"MS Sans Serif", "Tahoma", "MS Shell Dlg", "Arial"})
        if (strcasecmp(name.c_str(), sans) == 0)
            return QGuiApplication::instance() ? QGuiApplication::font().family() : QStringLiteral("Sans Serif");
    return QString::fromUtf8(name.c_str());
}

QFont MakeFont(const std::string& name, int size, unsigned style)
{
    QFont font(ResolveFontFamily(name));
    if (IsFixedPitchName(name)) {
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
    }
    // Zero sets no size, so the font keeps Qt's default.
    if (size < 0)
        font.setPixelSize(-size);
    else if (size > 0)
        font.setPointSize(size);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    font.setKerning(false);
    return font;
}

bool IsFixedPitch(const QFont& font)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('M')) &&
           metrics.horizontalAdvance(QLatin1Char('.')) == metrics.horizontalAdvance(QLatin1Char('W'));
}
