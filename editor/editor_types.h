#pragma once
// Small value types shared by the editor's parts: text positions, colours, font styles, events.
#include <bitset>
#include <cstdint>

#include "platform/ui/graphics/graphics.h"

// A text position: 1-based column (a byte of the line) and 1-based line.
struct TzvTextPos {
    int column = 1;
    int line = 1;
    friend bool operator==(const TzvTextPos&, const TzvTextPos&) = default;
};

// Colour as the class library stores it ($00BBGGRR, or a system colour constant).
using TzvColor = TColor;
constexpr TzvColor zvclNone = clNone;  // "no colour": the editor's own colour applies

// Font style bits (fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8); the same layout is the
// editor's style index (0..15).
using TzvFontStyles = std::uint8_t;

// A set of the 256 byte values.
using TzvCharSet = std::bitset<256>;

// A method of an object as one comparable value (code and data), as notify events are kept in chains
// and removed again by equality.
struct TzvNotifyEvent {
    void (*code)(void* data, void* sender) = nullptr;
    void* data = nullptr;

    explicit operator bool() const { return code != nullptr; }
    void operator()(void* sender) const { code(data, sender); }
    friend bool operator==(const TzvNotifyEvent&, const TzvNotifyEvent&) = default;
};

// Binds a member function `void C::M(void* sender)` of `object` into a TzvNotifyEvent.
template <class C, void (C::*Method)(void*)>
TzvNotifyEvent MakeNotifyEvent(C* object)
{
    return TzvNotifyEvent{[](void* data, void* sender) { (static_cast<C*>(data)->*Method)(sender); }, object};
}
