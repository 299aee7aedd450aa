/*
 * Builds QFonts from font names, preferring two pinned families and falling back to the platform's
 * fonts where those are not installed. MakeFont goes through ResolveFontFamily, which asks
 * Installed before it settles on a family. UsePinnedDefaultFont applies the same sans family to
 * the application's default font, so it has an effect only once the application object exists.
 */
#include "platform/ui/graphics/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <strings.h>

bool IsFixedPitchName(const std::string& name)
{
    for (const char* fixed : {"Courier New", "Lucida Console", "Fixedsys", "Courier", "Terminal"})
        if (strcasecmp(name.c_str(), fixed) == 0)
            return true;
    return false;
}

namespace {

// The families that setup installs (fonts-dejavu-core): the editor's cell size, column widths and
// screenshots are then the same on every machine, whatever other font packages it has.
constexpr const char* PinnedFixedFamily = "DejaVu Sans Mono";
constexpr const char* PinnedSansFamily = "DejaVu Sans";

bool Installed(const char* family)
{
    // The application test comes first because Qt's font database needs a QGuiApplication; without
    // one the answer is false and callers take their fallbacks.
    return QGuiApplication::instance() && QFontDatabase::hasFamily(QString::fromLatin1(family));
}

} // namespace

QString ResolveFontFamily(const std::string& name)
{
    if (IsFixedPitchName(name)) {
        if (Installed(PinnedFixedFamily))
            return QString::fromLatin1(PinnedFixedFamily);
        if (QGuiApplication::instance())
            return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        return QStringLiteral("Monospace");
    }
    for (const char* sans : {"MS Sans Serif", "Tahoma", "MS Shell Dlg", "Arial"})
        if (strcasecmp(name.c_str(), sans) == 0) {
            if (Installed(PinnedSansFamily))
                return QString::fromLatin1(PinnedSansFamily);
            return QGuiApplication::instance() ? QGuiApplication::font().family() : QStringLiteral("Sans Serif");
        }
    // Other names pass through unchanged, and Qt picks a substitute if the family is missing.
    return QString::fromUtf8(name.c_str());
}

void UsePinnedDefaultFont()
{
    if (!Installed(PinnedSansFamily))
        return;
    // Starting from the current font keeps its size and style; only the family changes.
    QFont font = QGuiApplication::font();
    font.setFamily(QString::fromLatin1(PinnedSansFamily));
    QGuiApplication::setFont(font);
}

QFont MakeFont(const std::string& name, int size, unsigned style)
{
    QFont font(ResolveFontFamily(name));
    // Tests the requested name, not the resolved family, which is not in the list.
    if (IsFixedPitchName(name)) {
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
    }
    if (size < 0)
        font.setPixelSize(-size);
    else if (size > 0)
        font.setPointSize(size);
    // The style is a set of bits: 5 gives bold and underlined.
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    // Without kerning, a character's advance does not depend on its neighbour.
    font.setKerning(false);
    return font;
}

bool IsFixedPitch(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Each pair sets a narrow character against a wide one; the two pairs are not compared with
    // each other.
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('M')) &&
           metrics.horizontalAdvance(QLatin1Char('.')) == metrics.horizontalAdvance(QLatin1Char('W'));
}
