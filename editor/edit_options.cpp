/*
 * Applies changes to the editor's painting options and works out the gutter's line number text and
 * width. The gutter keeps a configured digit count and an effective one; FitDigitCount widens the
 * latter for the line count, and LineNumberText and PixelWidth both use it, so text and width
 * agree.
 */
#include "editor/edit_options.h"

#include "platform/ui/graphics/image_list.h"

#include <algorithm>

void TzvGutter::SetDigitCount(int value)
{
    value = std::clamp(value, 2, 12);
    if (value != digitCount_) {
        digitCount_ = value;
        // Drops any widening until FitDigitCount runs again; setting the count already configured
        // leaves the widening alone.
        effectiveDigits_ = value;
        Changed();
    }
}

void TzvGutter::Assign(const TzvGutter& source)
{
    color_ = source.color_;
    visible_ = source.visible_;
    width_ = source.width_;
    showLineNumbers_ = source.showLineNumbers_;
    leadingZeros_ = source.leadingZeros_;
    zeroStart_ = source.zeroStart_;
    leftOffset_ = source.leftOffset_;
    digitCount_ = source.digitCount_;
    rightOffset_ = source.rightOffset_;
    autoSize_ = source.autoSize_;
    effectiveDigits_ = source.effectiveDigits_;
    Changed();
}

void TzvGutter::FitDigitCount(int lineCount)
{
    if (visible_ && autoSize_ && showLineNumbers_) {
        // 10000 lines end at number 9999 with ZeroStart and need 4 digits; otherwise they end at
        // 10000 and need 5.
        const int highest = zeroStart_ ? lineCount - 1 : lineCount;
        // An empty list with ZeroStart gives -1; raising it to 0 keeps the minus sign from
        // counting as a digit.
        const int digits = std::max(digitCount_, static_cast<int>(std::to_string(std::max(highest, 0)).size()));
        if (digits != effectiveDigits_) {
            effectiveDigits_ = digits;
            Changed();
        }
    } else {
        // Falls back without firing OnChange.
        effectiveDigits_ = digitCount_;
    }
}

std::string TzvGutter::LineNumberText(int line) const
{
    std::string digits = std::to_string(zeroStart_ ? line - 1 : line);
    // Keeps the unsigned subtraction below from wrapping; a number longer than the count is
    // returned whole.
    if (static_cast<int>(digits.size()) < effectiveDigits_)
        digits.insert(0, static_cast<std::size_t>(effectiveDigits_) - digits.size(), leadingZeros_ ? '0' : ' ');
    return digits;
}

int TzvGutter::PixelWidth(int charWidth) const
{
    if (!visible_)
        return 0;
    // With the default offsets, 4 digits and a charWidth of 8 this is 16 + 2 + 32 + 2 = 52.
    if (showLineNumbers_)
        return leftOffset_ + rightOffset_ + charWidth * effectiveDigits_ + 2;
    return width_;
}

void TzvSelectedColor::SetBackground(TColor value)
{
    if (value != background_) {
        background_ = value;
        if (OnChange)
            OnChange();
    }
}

void TzvSelectedColor::SetForeground(TColor value)
{
    if (value != foreground_) {
        foreground_ = value;
        if (OnChange)
            OnChange();
    }
}

TzvBookMarkOpt::~TzvBookMarkOpt()
{
    // The registered callback captures this object, so it must not outlive it.
    if (bookmarkImages_)
        bookmarkImages_->RemoveFreeNotification(this);
}

void TzvBookMarkOpt::SetBookmarkImages(TCustomImageList* value)
{
    if (value == bookmarkImages_)
        return;
    if (bookmarkImages_)
        bookmarkImages_->RemoveFreeNotification(this);
    bookmarkImages_ = value;
    if (value)
        value->FreeNotification(this, [this] {
            bookmarkImages_ = nullptr;
            Changed();
        });
    Changed();
}

void TzvBookMarkOpt::SetEnableKeys(bool value)
{
    if (value != enableKeys_) {
        enableKeys_ = value;
        Changed();
    }
}

void TzvBookMarkOpt::SetGlyphsVisible(bool value)
{
    if (value != glyphsVisible_) {
        glyphsVisible_ = value;
        Changed();
    }
}

void TzvBookMarkOpt::SetLeftMargin(int value)
{
    if (value != leftMargin_) {
        leftMargin_ = value;
        Changed();
    }
}

void TzvBookMarkOpt::SetXoffset(int value)
{
    if (value != xoffset_) {
        xoffset_ = value;
        Changed();
    }
}
