#pragma once
// The class library's graphics: colours, canvas, graphics, bitmaps and pictures, over QPainter and QImage.
// A picture format registry maps file extensions and clipboard formats to graphic classes.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/core/exceptions.h"
#include "platform/core/object.h"
#include "platform/core/streams.h"

class QPainter;
class QPaintDevice;
class QMimeData;

// ---------------------------------------------------------------------------------------------------------
// Colours: $00BBGGRR for plain colours; $80 in the top byte marks a system colour (index in the low byte).
using TColor = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;     // 536870911: no colour
constexpr TColor clDefault = 0x20000000;  // the owner's default colour

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | unsigned(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor RGB(int r, int g, int b) { return TColor((r & 255) | ((g & 255) << 8) | ((b & 255) << 16)); }
constexpr int GetRValue(TColor c) { return c & 255; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 255; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 255; }

// The plain $00BBGGRR value of a colour: system colours resolve through the application palette
// (fixed Windows-like defaults without a QGuiApplication); clNone and clDefault give black.
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);       // clNone gives a fully transparent colour
TColor QColorToColor(const QColor& color);
// "clRed", "clBtnFace", ... and "$00BBGGRR" both ways; false/"" when unknown.
bool IdentToColor(const std::string& ident, TColor& color);
std::string ColorToString(TColor color);

// ---------------------------------------------------------------------------------------------------------
struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// ---------------------------------------------------------------------------------------------------------
// Drawing tools. Plain values: the canvas applies them to its painter before every drawing call.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;  // a set of TFontStyle bits
enum TFontPitch { fpDefault, fpVariable, fpFixed };

class TFont {
public:
    std::string Name = "MS Sans Serif";
    int Size = 8;  // points
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    TFontPitch Pitch = fpDefault;
    bool operator==(const TFont&) const = default;
    // The Qt font for this description; the family goes through FontFamilyResolver when one is set.
    QFont ToQFont() const;
    // Maps a font name of the original to an installed family (set by the font layer).
    static std::function<QFont(const std::string& name, TFontPitch pitch)> FontFamilyResolver;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
                pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Raster operations for CopyMode (the values of the Windows ROP codes).
constexpr std::uint32_t cmSrcCopy = 0x00CC0020;
constexpr std::uint32_t cmSrcAnd = 0x008800C6;
constexpr std::uint32_t cmSrcPaint = 0x00EE0086;
constexpr std::uint32_t cmSrcInvert = 0x00660046;
constexpr std::uint32_t cmNotSrcCopy = 0x00330008;
constexpr std::uint32_t cmBlackness = 0x00000042;
constexpr std::uint32_t cmWhiteness = 0x00FF0062;

class TGraphic;

// ---------------------------------------------------------------------------------------------------------
// A canvas over a QPainter: either borrowed (a widget's paint event) or opened on demand on a device
// (a bitmap's image). Drawing calls use the current Font, Pen and Brush.
class TCanvas {
public:
    TCanvas();
    explicit TCanvas(QPainter* painter);  // borrowed; the caller keeps it alive while the canvas draws
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont Font;
    TPen Pen;
    TBrush Brush;
    std::uint32_t CopyMode = cmSrcCopy;

    void SetPainter(QPainter* painter);    // borrow another painter (nullptr: none)
    QPainter* Painter();                   // the active painter with the tools applied; nullptr when none
    bool HandleAllocated() const;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    TPoint PenPos() const { return penPos_; }
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);         // with the brush, no outline
    void FrameRect(const TRect& r);        // one-pixel frame in the brush colour
    void Ellipse(int x1, int y1, int x2, int y2);
    void Polygon(std::span<const TPoint> points);
    void Polyline(std::span<const TPoint> points);
    void TextOut(int x, int y, const std::string& text);  // top-left at (x, y); brush fills behind unless bsClear
    void TextRect(const TRect& r, int x, int y, const std::string& text);  // clipped to r
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    // Copies part of another canvas's image (only canvases over an image can be read).
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    TColor GetPixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    void Lock() { ++lockCount_; }
    void Unlock() { if (lockCount_ > 0) --lockCount_; }
    int LockCount() const { return lockCount_; }

    std::function<void()> OnChange;  // after each drawing call

protected:
    // Canvases over a device open their painter here; the default has none.
    virtual QPainter* CreatePainter() { return nullptr; }
    virtual QImage* Image() { return nullptr; }  // the image drawn on, when the canvas can be read
    void Changed();
    void ReleasePainter();

private:
    void ApplyPen(QPainter& p);
    void ApplyBrush(QPainter& p);
    QPainter* borrowed_ = nullptr;
    std::unique_ptr<QPainter> own_;
    // Building a QFont is the costly part of applying the tools, so it is redone only on a change.
    QPainter* fontAppliedTo_ = nullptr;
    TFont appliedFont_;
    TPoint penPos_;
    int lockCount_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Graphics. Assign follows the class library's rule (TPersistent): the destination takes what it knows and
// otherwise asks the source's AssignTo, which raises EConvertError "Cannot assign a X to a Y".
// Invalid graphic operations (the class library's graphic errors raise it).
class EInvalidGraphicOperation : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TProgressStage stage, int percent, bool redrawNow, const TRect& r,
                                          const std::string& message)>;

class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual bool Empty() const = 0;
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    virtual std::vector<QRgb> Palette() const { return {}; }
    virtual bool Equals(const TGraphic* other) const;
    // Draws the whole graphic stretched into r.
    virtual void Draw(TCanvas& canvas, const TRect& r) = 0;
    // Reads the rest of data; bad data raises EInvalidGraphic with the format's texts.
    virtual void LoadFromBytes(std::span<const std::uint8_t> data) = 0;
    virtual std::vector<std::uint8_t> SaveToBytes() = 0;
    void LoadFromStream(TStream& stream);             // the rest of the stream
    void SaveToStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);   // EFOpenError when unreadable
    void SaveToFile(const std::string& fileName);     // EFCreateError when unwritable
    // The graphic's clipboard formats, read from or added to the clipboard's data (Unsupported clipboard
    // format when the graphic has none).
    virtual void LoadFromClipboardFormat(const QMimeData& data);
    virtual void SaveToClipboardFormat(QMimeData& data);

    bool Modified = false;
    std::function<void(TGraphic*)> OnChange;
    TProgressEvent OnProgress;

protected:
    virtual void Changed();
    void Progress(TProgressStage stage, int percent, bool redrawNow, const TRect& r, const std::string& msg);
    bool transparent_ = false;
};

// Pixel formats; pf4bit is held as an 8-bit indexed image whose indices stay below 16.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;

// A bitmap over a QImage. 1-bit images are QImage::Format_Mono, 4- and 8-bit Format_Indexed8, the rest
// Format_RGB32 (ARGB32 for pf32bit). Drawing on the canvas of an indexed bitmap keeps its pixel format: the
// drawn colours map to the nearest palette entries when the canvas's painter closes.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    void SetSize(int width, int height);
    bool Empty() const override;
    std::vector<QRgb> Palette() const override;
    void SetPalette(const std::vector<QRgb>& colors);  // indexed bitmaps only
    void Draw(TCanvas& canvas, const TRect& r) override;
    void LoadFromBytes(std::span<const std::uint8_t> data) override;  // a BMP file image
    std::vector<std::uint8_t> SaveToBytes() override;                 // a BMP file image of PixelFormat
    void LoadFromClipboardFormat(const QMimeData& data) override;
    void SaveToClipboardFormat(QMimeData& data) override;

    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat value);
    bool Monochrome() const { return pixelFormat_ == pf1bit; }
    void SetMonochrome(bool value);
    TBitmapHandleType HandleType = bmDIB;
    bool HandleAllocated() const { return !image_.isNull(); }
    TColor TransparentColor() const;  // tmAuto: the bottom-left pixel's colour
    void SetTransparentColor(TColor value);
    TTransparentMode TransparentMode = tmAuto;

    TCanvas* Canvas();
    const QImage& Image() const;       // the image as it stands (the canvas's painter is closed first)
    void SetImage(const QImage& image, TPixelFormat format);  // takes a copy (implicitly shared)
    void Dormant() {}
    void FreeImage() {}

private:
    friend class TBitmapCanvas;
    void ClosePainter() const;
    QImage image_;
    std::vector<QRgb> palette_;  // indexed formats: the colours the indices name
    TPixelFormat pixelFormat_ = pfDevice;
    TColor transparentColor_ = clDefault;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// Decodes an uncompressed BMP file image (1, 4, 8, 24 or 32 bits) into an image and its
// pixel format. Bad data raises EInvalidGraphic "Bitmap image is not valid".
QImage ReadBmpImage(std::span<const std::uint8_t> data, TPixelFormat& format);
// A BMP file image of the image at the given depth (1, 4, 8, 24 or 32), bottom-up, palette for ≤ 8 bits.
std::vector<std::uint8_t> WriteBmpImage(const QImage& image, int bitCount);

// ---------------------------------------------------------------------------------------------------------
// Picture formats: file extensions and clipboard formats with the graphic class that reads them.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// A clipboard format id for a name; registered names become custom MIME types (Qt's convention for
// Windows formats: application/x-qt-windows-mime;value="<name>"). The same name gives the same id.
unsigned RegisterClipboardFormat(const std::string& name);
std::string ClipboardFormatMimeType(unsigned format);
constexpr unsigned CF_BITMAP = 2;  // predefined: the image on the clipboard

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    void Assign(const TPersistent* source) override;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(const TGraphic* value);     // a copy of value of the same class (nullptr: none)
    void TakeGraphic(std::unique_ptr<TGraphic> value);
    TBitmap* Bitmap();                          // turns the picture into a bitmap when it holds another class
    int Width() const;
    int Height() const;
    // By extension, without regard to case; an unknown extension raises EInvalidGraphic
    // "Unknown picture file extension (.%s)".
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void LoadFromClipboardFormat(const QMimeData& data);  // EInvalidGraphic "Unsupported clipboard format"
    static bool SupportsClipboardFormat(const QMimeData& data);

    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const std::string& className, TGraphicFactory factory);
    static void RegisterClipboardFormat(unsigned format, const std::string& className, TGraphicFactory factory);
    static void UnregisterGraphicClass(const std::string& className);
    // "All (*.bmp;*.gif)|*.bmp;*.gif|Bitmaps (*.bmp)|*.bmp|..." in registration order.
    static std::string GraphicFilter();
    static std::string FileFormatDescription(const std::string& extension);  // "" when unknown
    static std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string& extension);

    std::function<void(TPicture*)> OnChange;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void Changed();
    std::unique_ptr<TGraphic> graphic_;
};

// The clipboard: a thin view over QGuiApplication's clipboard (needs a QGuiApplication).
namespace Clipboard {
bool HasFormat(unsigned format);
void Assign(TGraphic& graphic);        // the graphic writes its formats onto the clipboard
void AssignTo(TPicture& picture);      // the clipboard's picture into the picture
}
