// The in-edit buttons' "Data" block: (0) a block from the input that decodes is written again and reads
// back the same, and its second writing equals its first; (1) buttons made from the input, with captions
// and hints up to a few bytes past the 16-bit limit, are written and read back as they were, or refused
// with the writer's error exactly when a text is too long or holds a NUL byte.
#include "controls/dc/dc_edit_button_data.h"
#include "fuzz/fuzz_targets.h"
#include "platform/core/exceptions.h"

namespace {

void DecodedBlockIsStable(std::span<const std::uint8_t> block)
{
    std::vector<TDCEditButtonData> buttons;
    try {
        buttons = DecodeEditButtons(block);
    } catch (const EReadError&) {
        return;
    }
    std::vector<std::uint8_t> written;
    try {
        written = EncodeEditButtons(buttons);
    } catch (const EWriteError& e) {
        FuzzCheck(false, std::string("a block that was read can be written: ") + e.what());
    }
    FuzzCheck(DecodeEditButtons(written) == buttons, "a written block reads back as it was read");
    FuzzCheck(EncodeEditButtons(DecodeEditButtons(written)) == written, "a block is written the same twice");
}

// A text of `length` bytes: its first 64 count up from `fill`, the rest are `fill`; long texts from a few
// input bytes.
std::string MadeText(std::size_t length, std::uint8_t fill)
{
    std::string text(length, static_cast<char>(fill));
    for (std::size_t i = 0; i < length && i < 64; ++i)
        text[i] = static_cast<char>(fill + i);
    return text;
}

bool Storable(const std::string& text)
{
    return text.size() <= kMaxStoredText && text.find('\0') == std::string::npos;
}

void MadeButtonsComeBack(FuzzBytes& in)
{
    std::vector<TDCEditButtonData> buttons(static_cast<std::size_t>(in.Int(0, 3)));
    bool storable = true;
    for (TDCEditButtonData& b : buttons) {
        b.Layout = in.Byte();
        b.Tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Int(0, 65535)) << 16 |
                                         static_cast<std::uint32_t>(in.Int(0, 65535)));
        b.Style = in.Byte();
        b.Kind = in.Byte();
        b.Top = static_cast<std::int16_t>(in.Int(0, 65535));
        b.Left = static_cast<std::int16_t>(in.Int(0, 65535));
        b.Height = static_cast<std::int16_t>(in.Int(0, 65535));
        b.Width = static_cast<std::int16_t>(in.Int(0, 65535));
        b.ImageIndex = in.Int(-1, 1000);
        const std::uint8_t flags = in.Byte();
        b.Enabled = flags & 1;
        b.Grouped = flags & 2;
        b.WindowRelative = flags & 4;
        b.AutoRelease = flags & 8;
        b.Anchor = in.Byte();
        b.DisabledStyle = in.Byte();
        // Lengths up to 65,538: the two-byte part reaches 65,535, one more byte steps past it.
        const std::size_t captionLength = static_cast<std::size_t>(in.Int(0, 65535)) + in.Byte() % 4;
        b.Caption = MadeText(captionLength, in.Byte());
        const std::size_t hintLength = static_cast<std::size_t>(in.Int(0, 65535)) + in.Byte() % 4;
        b.Hint = MadeText(hintLength, in.Byte());
        storable = storable && Storable(b.Caption) && Storable(b.Hint);
    }
    std::vector<std::uint8_t> written;
    try {
        written = EncodeEditButtons(buttons);
    } catch (const EWriteError&) {
        FuzzCheck(!storable, "only a text too long or holding a NUL byte is refused");
        return;
    }
    FuzzCheck(storable, "a text too long or holding a NUL byte is refused");
    FuzzCheck(DecodeEditButtons(written) == buttons, "written buttons read back as they were");
}

}  // namespace

void FuzzEditButtons(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    if (in.Byte() % 2 == 0) {
        DecodedBlockIsStable(std::span<const std::uint8_t>(data, size).subspan(size ? 1 : 0));
        return;
    }
    MadeButtonsComeBack(in);
}
