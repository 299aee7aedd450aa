#pragma once
// The stored part of the in-edit buttons: the "Data" block a button list writes into a form file, and
// the movement of a button when its owner is resized.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The fields of a button that the "Data" block keeps.
struct TDCEditButtonData {
    std::uint8_t Layout = 2;
    std::int32_t Tag = 0;
    std::uint8_t Style = 0, Kind = 0;
    std::int16_t Top = 0, Left = 0, Height = 0, Width = 0;
    std::int32_t ImageIndex = -1;
    bool Enabled = true, Grouped = true;
    std::uint8_t Anchor = 0, DisabledStyle = 1;
    bool WindowRelative = false, AutoRelease = false;
    std::string Caption, Hint;
    bool operator==(const TDCEditButtonData&) const = default;
};

// The longest caption or hint the block can keep: its length + 1 must fit 16 bits.
constexpr std::size_t kMaxStoredText = 0xFFFE;

// The block: int32 count, then per button int32 record size 30, uint32 lengths (caption + 1 low, hint + 1
// or 0 high), the 30-byte record, the caption and the hint with their terminating NULs. Little-endian.
// A caption or hint longer than kMaxStoredText bytes, or holding a NUL byte, would not read back as it
// was: it raises EWriteError naming the button, and nothing is written.
std::vector<std::uint8_t> EncodeEditButtons(const std::vector<TDCEditButtonData>& Buttons);
// Reads a block. A record size other than 30 skips the extra bytes (or reads the shorter record as
// zeros); a count or length that runs past the end of the block raises EReadError "Stream read error".
std::vector<TDCEditButtonData> DecodeEditButtons(std::span<const std::uint8_t> Data);

struct TButtonBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TButtonBounds&) const = default;
};
// Moves a button by its Anchor (0-10) for an owner resized by (DX, DY).
TButtonBounds ReanchorButton(TButtonBounds B, int Anchor, int DX, int DY);
// The resize delta of an owner from its old to its new size; a side that did not change (or that a
// one-sided resize leaves 0) gives no delta, never a negative one of the whole old size.
void ResizeDelta(int OldWidth, int OldHeight, int NewWidth, int NewHeight, int& DX, int& DY);
