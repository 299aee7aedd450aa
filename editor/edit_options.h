#pragma once
// The painting options the editor publishes: gutter, selection colours and bookmark glyphs. Every
// setter stores a changed value only (within its limits) and then fires OnChange.
#include <functional>
#include <string>

#include "platform/ui/cursors.h"
#include "platform/ui/graphics/graphics.h"

class TCustomImageList;

class TzvGutter {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor value) { Set(color_, value); }
    int Width() const { return width_; }
    void SetWidth(int value) { Set(width_, value < 0 ? 0 : value); }
    bool ShowLineNumbers() const { return showLineNumbers_; }
    void SetShowLineNumbers(bool value) { Set(showLineNumbers_, value); }
    int DigitCount() const { return digitCount_; }
    // Limited to 2..12; also resets the effective digit count.
    void SetDigitCount(int value);
    bool LeadingZeros() const { return leadingZeros_; }
    void SetLeadingZeros(bool value) { Set(leadingZeros_, value); }
    bool ZeroStart() const { return zeroStart_; }
    void SetZeroStart(bool value) { Set(zeroStart_, value); }
    int LeftOffset() const { return leftOffset_; }
    void SetLeftOffset(int value) { Set(leftOffset_, value < 0 ? 0 : value); }
    int RightOffset() const { return rightOffset_; }
    void SetRightOffset(int value) { Set(rightOffset_, value < 0 ? 0 : value); }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { Set(visible_, value); }
    // Line numbers in the editor font's style (bold, italic, ...) instead of the plain style.
    bool UseFontStyle() const { return useFontStyle_; }
    void SetUseFontStyle(bool value) { Set(useFontStyle_, value); }
    // The mouse cursor over the gutter.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value) { Set(cursor_, value); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value) { Set(autoSize_, value); }
    int EffectiveDigitCount() const { return effectiveDigits_; }

    // Copies everything but UseFontStyle and Cursor; fires OnChange once.
    void Assign(const TzvGutter& source);
    // With AutoSize and line numbers shown, widens the digit count to the line count's digits.
    void FitDigitCount(int lineCount);
    // The number right-aligned in the effective digit count (blanks, or zeros with LeadingZeros).
    std::string LineNumberText(int line) const;
    // 0 when hidden; with line numbers the offsets, the digits and 2; otherwise Width.
    int PixelWidth(int charWidth) const;

    std::function<void()> OnChange;

private:
    template <class T>
    void Set(T& field, T value)
    {
        if (field != value) {
            field = value;
            Changed();
        }
    }
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    TColor color_ = clBtnFace;
    int width_ = 30;
    bool showLineNumbers_ = false;
    int digitCount_ = 4;
    bool leadingZeros_ = false;
    bool zeroStart_ = false;
    int leftOffset_ = 16;
    int rightOffset_ = 2;
    bool visible_ = true;
    bool useFontStyle_ = false;
    TCursor cursor_ = crDefault;
    bool autoSize_ = false;
    int effectiveDigits_ = 4;
};

class TzvSelectedColor {
public:
    TColor Background() const { return background_; }
    TColor Foreground() const { return foreground_; }
    void SetBackground(TColor value);
    void SetForeground(TColor value);
    std::function<void()> OnChange;

private:
    TColor background_ = clHighlight;
    TColor foreground_ = clHighlightText;
};

class TzvBookMarkOpt {
public:
    TzvBookMarkOpt() = default;
    ~TzvBookMarkOpt();
    TzvBookMarkOpt(const TzvBookMarkOpt&) = delete;
    TzvBookMarkOpt& operator=(const TzvBookMarkOpt&) = delete;

    // The pictures of marks that do not ask for the internal glyphs; none by default. Not owned: when the
    // list is destroyed first, it is dropped here (back to none) and OnChange fires.
    TCustomImageList* BookmarkImages() const { return bookmarkImages_; }
    void SetBookmarkImages(TCustomImageList* value);
    bool EnableKeys() const { return enableKeys_; }
    void SetEnableKeys(bool value);
    bool GlyphsVisible() const { return glyphsVisible_; }
    void SetGlyphsVisible(bool value);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int value);
    int Xoffset() const { return xoffset_; }
    void SetXoffset(int value);
    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    TCustomImageList* bookmarkImages_ = nullptr;
    bool enableKeys_ = true;
    bool glyphsVisible_ = true;
    int leftMargin_ = 2;
    int xoffset_ = 12;
};
