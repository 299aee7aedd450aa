#pragma once
// Named fonts of the class library mapped to installed ones: the fixed-pitch names ("Courier New",
// "Lucida Console", "Fixedsys", "Courier") become "DejaVu Sans Mono", "MS Sans Serif" and "Tahoma"
// "DejaVu Sans" (both installed by setup); only where such a family is missing do they fall back to the
// system's fixed-pitch and default sans families. Other names are asked for as they are.
#include <QFont>
#include <string>

#include "platform/ui/graphics/graphics.h"

// A QFont for a class-library font description. `size` in points (a negative size is a pixel height,
// as the class library's Height); `style` bits 1 bold, 2 italic, 4 underline, 8 strike-out.
QFont MakeFont(const std::string& name, int size, unsigned style = 0);
// The family an original font name resolves to.
QString ResolveFontFamily(const std::string& name);
// Makes the pinned sans family the application's default font (its size stays); nothing when it is missing.
void UsePinnedDefaultFont();
// True when the name is one of the fixed-pitch names of the original.
bool IsFixedPitchName(const std::string& name);
// True when the font's glyphs all advance by the same width.
bool IsFixedPitch(const QFont& font);
