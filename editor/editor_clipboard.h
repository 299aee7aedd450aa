#pragma once
// The clipboard as the editor sees it: plain text beside the editor's private block, which keeps the
// selection mode of copied text. The control installs the system clipboard; without it (and in tests)
// a process-wide memory clipboard serves.
#include <optional>
#include <string>

#include "platform/core/exceptions.h"

inline constexpr const char* EditorBlockClipboardFormat = "zvEdit Control Block Type";
// MIME type under which the private block travels on the system clipboard.
inline constexpr const char* EditorBlockMimeType = "application/x-zvedit-control-block";

class EzvEditError : public Exception {
public:
    using Exception::Exception;
};
inline constexpr const char* SzvClipboardCopyFailed = "Clipboard copy operation failed";
inline constexpr const char* SzvClipboardPasteFailed = "Clipboard paste operation failed.";

class TzvClipboard {
public:
    virtual ~TzvClipboard() = default;
    virtual bool HasText() const = 0;
    virtual bool HasBlock() const = 0;
    virtual std::string Text() const = 0;
    // The raw private block (mode byte, text, NUL), unchecked.
    virtual std::optional<std::string> Block() const = 0;
    // Replaces the contents with the text and, when `block` is given, the private block beside it;
    // false when the clipboard refused them.
    virtual bool SetContents(const std::string& text, const std::optional<std::string>& block) = 0;
};

// The clipboard editors use; a memory clipboard until SetEditorClipboard installs another.
TzvClipboard& EditorClipboard();
// Installs `clipboard` (not owned; nullptr restores the memory clipboard).
void SetEditorClipboard(TzvClipboard* clipboard);

// The private block for a text copied in a selection mode (0..2).
std::string MakeEditorBlock(unsigned char mode, const std::string& text);
// Checks a private block (a mode byte 0..2, then the text and a final NUL) and splits it; nothing
// for a block that is too short, has an unknown mode or lacks its terminator.
struct TzvEditorBlock {
    unsigned char mode;
    std::string text;
};
std::optional<TzvEditorBlock> ParseEditorBlock(const std::string& block);

// A clipboard held in memory.
class TzvMemoryClipboard : public TzvClipboard {
public:
    bool HasText() const override { return text_.has_value(); }
    bool HasBlock() const override { return block_.has_value(); }
    std::string Text() const override { return text_.value_or(std::string()); }
    std::optional<std::string> Block() const override { return block_; }
    bool SetContents(const std::string& text, const std::optional<std::string>& block) override;
    void Clear();
    // Replaces only the private block (a test may put a damaged one there).
    void SetBlock(const std::optional<std::string>& block) { block_ = block; }

private:
    std::optional<std::string> text_;
    std::optional<std::string> block_;
};
