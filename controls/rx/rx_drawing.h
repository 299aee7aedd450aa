#pragma once
// Small drawing and utility routines shared by the RX controls and the data grids: rectangle sizes,
// keyed (one colour transparent) bitmap drawing, embossed "disabled" images, grid cell text with
// alignment, vertical placement, word wrap and right-to-left reading, and text shortening with "...".
#include <QImage>

#include <cstddef>
#include <string>

#include "platform/db/db_types.h"
#include "platform/ui/graphics/graphics.h"

class QObject;
class QWidget;

enum TTextLayout { tlTop, tlCenter, tlBottom };

inline int MaxOf(int A, int B) { return A > B ? A : B; }
inline int MinOf(int A, int B) { return A < B ? A : B; }
inline int WidthOfRect(const TRect& R) { return R.Right - R.Left; }
inline int HeightOfRect(const TRect& R) { return R.Bottom - R.Top; }

// The system beep. Each call is counted, so that a test can see that a control beeped.
void DefaultBeep();
int DefaultBeepCount();
// Texts read from the resource strings pass through unchanged.
inline const std::string& ResourceText(const std::string& Text) { return Text; }
// A zero-filled block of Size bytes, nullptr for Size <= 0; FreeGlobalBlock frees it and clears the pointer.
void* AllocGlobalBlock(std::ptrdiff_t Size);
void FreeGlobalBlock(void*& Block);
// The plain RGB value of Color with the palette-relative flag $02000000.
TColor PaletteRelativeColor(TColor Color);
// Removes the queued events of EventType for Receiver (nullptr: for every receiver).
void DiscardMessage(QObject* Receiver, int EventType);
// True when one of this application's windows is the active window.
bool OwnsActiveWindow();

// Text followed by "..." shortened until it fits MaxWidth on the canvas; "..." alone when nothing fits.
std::string ShortenTextToWidth(const std::string& Text, TCanvas& Canvas, int MaxWidth);

// Copies cell Index of a Cols x Rows image grid of Source into Dest (Dest takes the cell's size).
void CopyBitmapCell(TGraphic* Source, TBitmap* Dest, int Cols, int Rows, int Index);
// Draws Bitmap with TransparentColor left out (clDefault: the bitmap's bottom-left pixel; clNone: opaque;
// a monochrome bitmap keys on white). DstW/DstH < 1 take the bitmap's size; SrcW or SrcH < 1 the whole bitmap.
void DrawBitmapKeyed(TCanvas* Dest, int X, int Y, TBitmap* Bitmap, TColor TransparentColor);
void DrawBitmapRectKeyed(TCanvas* Dest, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap, int SrcX,
                         int SrcY, int SrcW, int SrcH, TColor TransparentColor);
// The keyed copy on images: Source's pixels of the key colour (plain RGB) leave Dest's pixels as they are.
void MaskedStretchCopy(QImage& Dest, const QRect& DstRect, const QImage& Source, const QRect& SrcRect,
                       TColor TransparentColor);
// An embossed image of Original's shape: pixels of OutlineColor are drawn in ShadowColor (and one pixel
// right and down in HighlightColor with DrawHighlight) on BackColor. The caller owns the result.
TBitmap* BuildGrayedBitmap(TBitmap* Original, TColor OutlineColor, TColor BackColor, TColor HighlightColor,
                           TColor ShadowColor, bool DrawHighlight);
TBitmap* BuildDisabledBitmap(TBitmap* Original, TColor OutlineColor);
// Paints what Control's parent (and the siblings below it) show under Control onto Canvas, in Control's
// coordinates.
void PaintParentBackground(QWidget* Control, TCanvas& Canvas);

// Cell text flags: the alignment with DT_EXPANDTABS and DT_NOPREFIX, DT_WORDBREAK, DT_RTLREADING.
unsigned CellTextFlags(TAlignment Alignment, bool WordWrap, bool RightToLeft);
// Where the direct path writes a line of TextWidth pixels in R: x by alignment (left: R.Left + DX; right:
// R.Right - TextWidth - 3; centre: R.Left + width div 2 - TextWidth div 2), y = R.Top + DY.
TPoint CellTextOrigin(const TRect& R, int DX, int DY, int TextWidth, TAlignment Alignment);
// Vertical offset of cell text: tlTop 2; tlCenter max(1, (height - text height) div 2); tlBottom
// max(2, height - text height).
int CellTextOffsetY(int CellHeight, int TextHeight, TTextLayout VertAlignment);
// Grid cell text. The plain writers wrap (through the off-screen bitmap) only centred text; the Ex forms
// take WordWrap. ACol and ARow are accepted for the original's signature and not used.
void WriteCellText(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text, const TRect& Rect,
                   TAlignment Alignment, TTextLayout VertAlignment);
void WriteCellTextBiDi(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text,
                       const TRect& Rect, TAlignment Alignment, TTextLayout VertAlignment, bool RightToLeft);
void WriteCellTextEx(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text, const TRect& Rect,
                     TAlignment Alignment, TTextLayout VertAlignment, bool WordWrap);
void WriteCellTextExBiDi(QWidget* Grid, TCanvas& Canvas, int ACol, int ARow, const std::string& Text,
                         const TRect& Rect, TAlignment Alignment, TTextLayout VertAlignment, bool WordWrap,
                         bool RightToLeft);
// Writes Text at offset (DX, DY) in Rect: directly for one plain line, through the shared off-screen cell
// bitmap for wrapped text or text holding a carriage return.
void WriteCellTextCore(TCanvas& Canvas, const TRect& Rect, int DX, int DY, const std::string& Text,
                       TAlignment Alignment, bool WordWrap, bool RightToLeft);
// The shared off-screen cell bitmap (made on first use; it only grows).
QImage& AcquireCellBitmap();
void ReleaseCellBitmap();
// Times the off-screen path was taken (for tests of the path choice).
int CellBitmapUses();

enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
// Draws Text in ShadowColor moved by ShadowSize towards ShadowPos, then in the canvas's font colour at R;
// R becomes the union of both. Returns the shadow drawing's height plus ShadowSize (that height when <= 0).
int DrawTextWithShadow(TCanvas& Canvas, const std::string& Text, TRect& R, unsigned Flags, int ShadowSize,
                       TColor ShadowColor, TShadowPosition ShadowPos);
