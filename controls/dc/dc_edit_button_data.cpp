/*
 * Turns a list of button records into one flat little-endian block and back, and does the
 * arithmetic that moves a button when its owner changes size. Encoding appends the fields in an
 * order that the decoder's fixed offsets mirror, so the two must change together. Decoding pulls
 * bounds-checked pieces through a Reader whose position only moves forward. The resize helpers
 * share nothing with the block: ResizeDelta yields the DX and DY that ReanchorButton takes.
 */
#include "controls/dc/dc_edit_button_data.h"

#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

// The sum of the Put widths from Layout to AutoRelease; the offsets in DecodeEditButtons count
// from the first of these bytes.
constexpr int kRecordSize = 30;

// Appends the low bytes of v, lowest first: 0x1234 in 2 bytes goes out as 34 12.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t Get(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> d) : d_(d) {}
    const std::uint8_t* take(std::size_t n)
    {
        // Comparing n with what is left cannot wrap, because pos_ never passes the end.
        if (n > d_.size() - pos_) throw EReadError("Stream read error");
        const std::uint8_t* p = d_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint32_t u32() { return Get(take(4), 4); }
    // n bytes ending in the terminating NUL: at most n - 1 of them are text
    std::string text(std::size_t n)
    {
        if (n == 0) return {};
        const char* p = reinterpret_cast<const char*>(take(n));
        // The search stops after n - 1 bytes, so a piece without a NUL is not read past its end.
        return std::string(p, strnlen(p, n - 1));
    }

private:
    std::span<const std::uint8_t> d_;
    std::size_t pos_ = 0;
};

// The block keeps a text's length + 1 in 16 bits and ends the text at its NUL, so a text that could not
// come back as it went in is refused rather than cut short.
void CheckStorable(const std::string& Text, const char* What, std::size_t Button)
{
    if (Text.size() > kMaxStoredText)
        throw EWriteError(Format("The %s of button %d is too long to store: %d bytes, at most %d", What,
                                 int(Button), int(Text.size()), int(kMaxStoredText)));
    if (Text.find('\0') != std::string::npos)
        throw EWriteError(Format("The %s of button %d holds a NUL byte and cannot be stored", What, int(Button)));
}

}  // namespace

std::vector<std::uint8_t> EncodeEditButtons(const std::vector<TDCEditButtonData>& Buttons)
{
    std::vector<std::uint8_t> out;
    Put(out, std::uint32_t(Buttons.size()), 4);
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        const TDCEditButtonData& b = Buttons[i];
        CheckStorable(b.Caption, "caption", i);
        CheckStorable(b.Hint, "hint", i);
        Put(out, kRecordSize, 4);
        const std::uint32_t captionLen = std::uint32_t(b.Caption.size() + 1);
        // An empty hint takes no bytes, while an empty caption still writes its NUL. Caption "OK"
        // with hint "Go" gives 3 | (3 << 16) = 0x00030003.
        const std::uint32_t hintLen = b.Hint.empty() ? 0 : std::uint32_t(b.Hint.size() + 1);
        Put(out, captionLen | (hintLen << 16), 4);
        Put(out, b.Layout, 2);
        Put(out, std::uint32_t(b.Tag), 4);
        Put(out, b.Style, 2);
        Put(out, b.Kind, 2);
        // The casts keep the sign bits: Left -1 is written as FF FF, and the decoder's int16 cast
        // makes it -1 again.
        Put(out, std::uint16_t(b.Top), 2);
        Put(out, std::uint16_t(b.Left), 2);
        Put(out, std::uint16_t(b.Height), 2);
        Put(out, std::uint16_t(b.Width), 2);
        Put(out, std::uint32_t(b.ImageIndex), 4);
        Put(out, b.Enabled, 1);
        Put(out, b.Grouped, 1);
        Put(out, b.Anchor, 2);
        Put(out, b.DisabledStyle, 2);
        Put(out, b.WindowRelative, 1);
        Put(out, b.AutoRelease, 1);
        out.insert(out.end(), b.Caption.begin(), b.Caption.end());
        out.push_back(0);
        if (hintLen) {
            out.insert(out.end(), b.Hint.begin(), b.Hint.end());
            out.push_back(0);
        }
    }
    return out;
}

std::vector<TDCEditButtonData> DecodeEditButtons(std::span<const std::uint8_t> Data)
{
    Reader in(Data);
    const std::uint32_t count = in.u32();
    std::vector<TDCEditButtonData> buttons;
    // Nothing is reserved from count, since it comes from the data; each pass takes at least 8
    // bytes, so too large a count ends in EReadError.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = in.u32();
        const std::uint32_t lengths = in.u32();
        std::uint8_t r[kRecordSize] = {};
        const std::uint8_t* record = in.take(size);
        // The whole record is taken but at most 30 bytes are copied, so the caption is found
        // whatever the size. Fields beyond a short record become 0 or false, not the struct's
        // defaults.
        std::memcpy(r, record, std::min<std::uint32_t>(size, kRecordSize));
        TDCEditButtonData b;
        b.Tag = std::int32_t(Get(r + 2, 4));
        b.ImageIndex = std::int32_t(Get(r + 18, 4));
        b.Enabled = r[22] != 0;
        b.Top = std::int16_t(Get(r + 10, 2));
        b.Left = std::int16_t(Get(r + 12, 2));
        b.Width = std::int16_t(Get(r + 16, 2));
        b.Height = std::int16_t(Get(r + 14, 2));
        b.Layout = r[0];
        b.Style = r[6];
        b.Kind = r[8];
        b.Grouped = r[23] != 0;
        b.Anchor = r[24];
        b.DisabledStyle = r[26];
        b.WindowRelative = r[28] != 0;
        b.AutoRelease = r[29] != 0;
        b.Caption = in.text(lengths & 0xFFFF);
        b.Hint = in.text(lengths >> 16);
        buttons.push_back(std::move(b));
    }
    return buttons;
}

TButtonBounds ReanchorButton(TButtonBounds B, int Anchor, int DX, int DY)
{
    switch (Anchor) {
    case 1: B.Left += DX; break;
    case 2: B.Top += DY; break;
    case 3: B.Left += DX; B.Top += DY; break;
    case 4: B.Width += DX; break;
    case 5: B.Top += DY; B.Width += DX; break;
    case 6: B.Height += DY; break;
    case 7: B.Left += DX; B.Height += DY; break;
    case 8: B.Width += DX; B.Height += DY; break;
    // Halving rounds toward zero: DX 5 moves Left by 2, DX -5 by -2.
    case 9: B.Left += DX / 2; break;
    case 10: B.Left += DX; B.Top += DY / 2; break;
    default: break;
    }
    return B;
}

// A new side of 0 counts as not given: 100 x 20 resized to 150 x 0 yields DX 50 and DY 0.
void ResizeDelta(int OldWidth, int OldHeight, int NewWidth, int NewHeight, int& DX, int& DY)
{
    DX = NewWidth > 0 ? NewWidth - OldWidth : 0;
    DY = NewHeight > 0 ? NewHeight - OldHeight : 0;
}
