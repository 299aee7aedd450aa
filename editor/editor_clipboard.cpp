/*
 * Chooses the clipboard the editor works with, and packs copied text with its selection mode into
 * a private block that ParseEditorBlock checks and unpacks.
 */
#include "editor/editor_clipboard.h"

namespace {
TzvClipboard* installed = nullptr;
} // namespace

TzvClipboard& EditorClipboard()
{
    // Built on the first call and kept from then on, also while another is installed.
    static TzvMemoryClipboard memory;
    return installed ? *installed : memory;
}

void SetEditorClipboard(TzvClipboard* clipboard)
{
    installed = clipboard;
}

std::string MakeEditorBlock(unsigned char mode, const std::string& text)
{
    std::string block;
    block.reserve(text.size() + 2);
    block.push_back(static_cast<char>(mode));
    block += text;
    block.push_back('\0');
    return block;
}

std::optional<TzvEditorBlock> ParseEditorBlock(const std::string& block)
{
    if (block.size() < 2 || block.back() != '\0')
        return std::nullopt;
    const unsigned char mode = static_cast<unsigned char>(block[0]);
    if (mode > 2)
        return std::nullopt;
    // Leaves out the mode byte and the final NUL: a 4-byte block holds 2 bytes of text, a 2-byte
    // one none.
    std::string text = block.substr(1, block.size() - 2);
    // The text ends at its first NUL, as the block's reader always took it.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return TzvEditorBlock{mode, std::move(text)};
}

bool TzvMemoryClipboard::SetContents(const std::string& text, const std::optional<std::string>& block)
{
    text_ = text;
    // Without a block this drops the old one, which came with other text.
    block_ = block;
    return true;
}

void TzvMemoryClipboard::Clear()
{
    text_.reset();
    block_.reset();
}
