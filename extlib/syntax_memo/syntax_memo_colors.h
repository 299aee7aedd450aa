#pragma once
// The syntax memo's colour table: background, foreground and font style per token kind.
#include "extlib/syntax_memo/syntax_data.h"
#include "platform/ui/graphics/graphics.h"

struct TDCSyntaxColor {
    TColor Background = clWindow;
    TColor Foreground = clBlack;
    TFontStyles Style = 0;
    bool operator==(const TDCSyntaxColor&) const = default;
};

class TDCSyntaxMemoColors {
public:
    TDCSyntaxMemoColors() { Reset(); }
    // Every entry {clWindow, clBlack, []}, then numbers blue bold, strings red bold, comments green italic,
    // system words navy and keywords bold.
    void Reset()
    {
        for (auto& e : Entries) e = {};
        Entries[tkNumber] = {clWindow, clBlue, fsBold};
        Entries[tkString] = {clWindow, clRed, fsBold};
        Entries[tkComment] = {clWindow, clGreen, fsItalic};
        Entries[tkSystemWord].Foreground = clNavy;
        Entries[tkKeyword].Style = fsBold;
    }
    TDCSyntaxColor& operator[](int Kind) { return Entries[Kind & 7]; }
    const TDCSyntaxColor& operator[](int Kind) const { return Entries[Kind & 7]; }
    TDCSyntaxColor Entries[kTokenKindCount];
};
