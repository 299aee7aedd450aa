#pragma once
// The class library's DrawText over a canvas: formatted text in a rectangle, with the DT_* flags of the
// original (alignment, word break, single line, tab expansion, prefix handling, end ellipsis, measuring).
#include <string>

#include "platform/ui/graphics/graphics.h"

constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000,
                   DT_RTLREADING = 0x20000;

// Draws Text in the canvas's font and font colour into R (clipped unless DT_NOCLIP); the brush is not used.
// "&" marks the next character as an accelerator (underlined) and "&&" is one "&" unless DT_NOPREFIX.
// With DT_CALCRECT nothing is drawn: R keeps its left and top and takes the text's width and height
// (R's width is the wrap limit with DT_WORDBREAK). Returns the height of the text.
int DrawText(TCanvas& Canvas, const std::string& Text, TRect& R, unsigned Flags);

// The accelerator character of a caption ("&File" gives 'f', lower-cased ASCII); 0 when none.
char AcceleratorOf(const std::string& Caption);
