#pragma once
// What every control of the DC family shares: the caption markup renderer (bold, italic, underline,
// strike-out, colour, face, size, rules, pen moves, inline pictures, line breaks, literal blocks), text and
// font metrics, bitmap effects, clamping a popup to the desktop and a few small types.
#include <string>
#include <string_view>

#include "platform/ui/graphics/graphics.h"

class QWidget;
class TCustomImageList;

enum TControlStyle { fcsNormal, fsFlat, fsNone, fsSingle };

// Three strings the DC edits carry for their users; nothing in the system reads them.
struct TDCDBObject {
    std::string Node, Code, Caption;
};

enum TBitmapEffect { beDisabled, beShaded, beCopy, beInverted, beRecolored, beHighlighted };

// Stands for the target's top-left pixel as the key colour of ApplyBitmapEffect.
constexpr TColor kEffectKeyTopLeft = 0xFFFF;

// Draws (Draw true) or measures (Draw false) a markup caption in Bounds. Flags are the DrawText flags
// used when drawing; Images (may be null) supplies numbered pictures. Extent receives the right edge of
// the widest line and the total height. A null Text gives (0, 0). The canvas font is restored; the
// background mode stays transparent and the pen keeps the colour of the last rule.
void DrawMarkupText(TCanvas& Canvas, const char* Text, const TRect& Bounds, bool Draw, unsigned Flags,
                    TCustomImageList* Images, TPoint& Extent);
// The size a caption needs, measured from (0, 0).
TPoint MarkupTextExtent(TCanvas& Canvas, const std::string& Text, TCustomImageList* Images = nullptr);

int GetTextHeight(TCanvas& Canvas, const std::string& Text);
int GetTextWidth(TCanvas& Canvas, const std::string& Text);
// Text height in Font; on Canvas when given, else on a screen-compatible measuring canvas.
int GetFontTextHeight(const TFont& Font, const std::string& Text, TCanvas* Canvas);
int GetMaxCharWidth(QWidget* Window, const TFont& Font);
int GetFontHeight(QWidget* Window, const TFont& Font);

// Keeps a Width x Height box at P inside Desktop. Overflowing the bottom puts it at bottom - Height -
// Shift.Y (bit 0 of the result), overflowing the right edge at right - Width - Shift.X (bit 1).
int ClampToDesktop(TPoint& P, int Width, int Height, TPoint Shift, const TRect& Desktop);
int ClampToDesktop(TPoint& P, int Width, int Height, TPoint Shift);  // all monitors together
// The control whose drag is under way: a drag's source names itself here when the drag starts and
// nullptr when it ends. A control that is destroyed meanwhile no longer counts.
void SetDragControl(QWidget* Control);
QWidget* DragControl();
// True while a drag started by one of the program's controls is under way (Qt's drags and the drags the
// program runs with the mouse itself alike).
bool IsAnyControlDragging();

// Draws Bitmap (nothing for null) stretched into Rect, or at Rect's top-left corner in its own size.
void DrawBitmapAt(TCanvas& Canvas, TBitmap* Bitmap, const TRect& Rect, bool Stretch, bool Transparent);
// Target takes Source's picture with Effect applied (Source and Target may be one bitmap).
// TransparentColor kEffectKeyTopLeft keys on the target's top-left pixel before the copy.
void ApplyBitmapEffect(TBitmap* Source, TBitmap* Target, int Effect, TColor TransparentColor);
TColor ShadeColor(TColor Color);
TColor RecolorColor(TColor Color);
// An optional sign and decimal digits that fit a signed 32-bit integer, nothing else.
bool IsIntegerText(std::string_view S);
// A colour constant name, a decimal number or a $-hexadecimal number; false when none of them.
bool ReadColorText(const std::string& Text, TColor& Color);
