// How the editor follows changes of its line list: repaint requests, the selection collapsing at the
// caret, and the highlighter ranges stored with each line.
#include <algorithm>

#include "editor/custom_edit.h"

namespace {

// Lines scanned at once after an edit before the rest of a changed range run is left to be brought
// up to date when somebody needs it (painting, the next edit further down). One keystroke that opens
// or closes a comment near the top of a long text thus costs a few hundred lines, not the whole text.
constexpr int kEagerRescanLines = 256;

} // namespace

// ---- line list notifications ----

void TzvCustomEdit::HandleLinesChanging()
{
    stateFlags_ |= zvsfLinesChanging;
}

void TzvCustomEdit::HandleLinesChanged()
{
    stateFlags_ &= ~zvsfLinesChanging;
    UpdateScrollBars();
    SetSelectionAnchor(CaretPos());  // every change of the lines collapses the selection at the caret
    LinesChangedInView();
}

void TzvCustomEdit::HandleLineAdded()
{
    const int count = lines_->Count();
    if (highLighter_) {
        if (count < 2) {
            highLighter_->ClearRange();
            lines_->SetObjects(0, highLighter_->CurrentRange());
            RangesAllValid();
        } else if (rangesValidTo_ >= count - 1) {
            highLighter_->RestoreRange(lines_->Objects(count - 2));
            lines_->SetObjects(count - 1, highLighter_->RangeAfterLine(lines_->CStr(count - 2), count - 2));
            RangesAllValid();
        } else {
            rangesChainFrom_ = std::max(rangesChainFrom_, count - 1);  // the new line's range is not scanned
        }
    } else {
        RangesAllValid();
    }
    InvalidateWholeLine(count);
}

void TzvCustomEdit::HandleLinesClearing()
{
    SetSelectionAnchor({1, 1});
    blockBegin_ = blockEnd_ = TzvTextPos{1, 1};
    SetCaretXDirect(1);
    SetCaretYDirect(1);
    topLine_ = 0;
    leftChar_ = 0;
    rangesValidTo_ = 0;
    rangesChainFrom_ = 0;
    InvalidateTextLines(-1, -1);
    InvalidateGutterLines(-1, -1);
}

void TzvCustomEdit::HandleLineInserted(int index)
{
    RescanAroundLines(index, 1, true);
}

void TzvCustomEdit::HandleLineDeleted(int index)
{
    RescanAroundLines(index, 1, false);
}

void TzvCustomEdit::RescanAroundLines(int index, int count, bool inserted)
{
    if (inserted) {
        if (index < rangesValidTo_)
            rangesValidTo_ += count;
        // The chain shifts with the lines below the change and breaks where the lines came.
        if (rangesChainFrom_ > index)
            rangesChainFrom_ += count;
        rangesChainFrom_ = std::max(rangesChainFrom_, index + count);
    } else {
        if (index < rangesValidTo_)
            rangesValidTo_ -= std::min(count, rangesValidTo_ - index);
        // ... and breaks where the lines went.
        if (rangesChainFrom_ > index)
            rangesChainFrom_ -= std::min(count, rangesChainFrom_ - index);
        rangesChainFrom_ = std::max(rangesChainFrom_, index);
    }
    if (highLighter_ && lines_->Count() > 0) {
        // New lines hold no range yet, so the scan must reach past them before it may stop.
        const int rewriteThrough = inserted ? std::max(index + count - 1, 1) : -1;
        if (index <= 0) {
            highLighter_->ClearRange();
            lines_->SetObjects(0, highLighter_->CurrentRange());
            if (rangesValidTo_ < 1)
                ValidUpTo(1);
            if (lines_->Count() > 1)
                RescanRangesFrom(0, rewriteThrough);
        } else if (index - 1 < rangesValidTo_) {
            highLighter_->RestoreRange(lines_->Objects(index - 1));
            RescanRangesFrom(index - 1, rewriteThrough);
        }
    } else if (!highLighter_) {
        RangesAllValid();
    }
    InvalidateGutterLines(index + 1, FirstVisibleLine() + visibleLines_);
    InvalidateTextLines(index + 1, FirstVisibleLine() + visibleLines_);
}

void TzvCustomEdit::HandleLineReplaced(int index)
{
    if (!highLighter_) {
        InvalidateTextLines(index + 1, index + 1);
        return;
    }
    if (index >= rangesValidTo_) {
        rangesChainFrom_ = std::max(rangesChainFrom_, index + 1);
        InvalidateTextLines(index + 1, index + 1);
        return;
    }
    highLighter_->RestoreRange(lines_->Objects(index));
    const int last = RescanRangesFrom(index);
    InvalidateTextLines(index + 1, last < 0 ? FirstVisibleLine() + visibleLines_ : last + 1);
}

void TzvCustomEdit::HandleTextAssigned()
{
    if (lines_->Count() == 0)
        lines_->Add("");
    ClearUndoHistory();
    // Ranges of a replaced text are worked out when first needed (a load rescans them all at once).
    rangesValidTo_ = 0;
    rangesChainFrom_ = lines_->Count();
}

void TzvCustomEdit::RangesAllValid()
{
    rangesValidTo_ = rangesChainFrom_ = lines_->Count();
}

void TzvCustomEdit::ValidUpTo(int index)
{
    // The chain is only relied on below the valid lines: the last rewritten line may no longer lead
    // into the range stored on the line after it.
    rangesValidTo_ = index;
    rangesChainFrom_ = std::max(rangesChainFrom_, index);
}

void TzvCustomEdit::RescanAllRanges()
{
    const int count = lines_->Count();
    if (!highLighter_ || count == 0) {
        RangesAllValid();
        return;
    }
    highLighter_->ClearRange();
    // The scanner's range after each line is already current for the next; restoring it would change
    // nothing.
    // Whatever was known of what the lines do to ranges belonged to the highlighter before.
    const char* previous = nullptr;
    TzvRangeFlow* previousFlow = nullptr;
    lines_->VisitRanges(0, [&](int i, const char* text, TzvRange& range, TzvRangeFlow& flow) {
        flow = TzvRangeFlow::unknown;
        range = previous == nullptr ? highLighter_->CurrentRange()
                                    : highLighter_->RangeAfterLine(previous, i - 1, previousFlow);
        previous = text;
        previousFlow = &flow;
        return true;
    });
    RangesAllValid();
}

// Rescans from line `index` (whose range the caller restored) until a line's stored range matches
// again. The last line is included, so its range is never left stale. Returns the last line whose
// range was rewritten, or -1 when the scan stopped early and later lines are left to EnsureRangesUpTo.
int TzvCustomEdit::RescanRangesFrom(int index, int rewriteThrough)
{
    const int count = lines_->Count();
    if (!highLighter_ || index >= count)
        return index;
    TzvRange current = highLighter_->RangeAfterLine(lines_->CStr(index), index);
    int i = index + 1;
    for (; i < count; ++i) {
        if (i > rewriteThrough && (i < rangesValidTo_ || i >= rangesChainFrom_) && lines_->Objects(i) == current) {
            if (i >= rangesValidTo_)
                RangesAllValid();  // the scan met the chain with its own range
            break;
        }
        if (i - index > kEagerRescanLines) {
            // Up to this edit every range held, so the lines left behind still follow one another (past the
            // new lines, which hold none yet).
            if (rangesValidTo_ == count)
                rangesChainFrom_ = std::max(i, rewriteThrough + 1);
            rangesValidTo_ = std::min(rangesValidTo_, i);
            return -1;
        }
        lines_->SetObjects(i, current);
        if (i >= rangesValidTo_)
            ValidUpTo(i + 1);
        current = highLighter_->RangeAfterLine(lines_->CStr(i), i);
    }
    return i - 1;
}

void TzvCustomEdit::EnsureRangesUpTo(int index)
{
    const int count = lines_->Count();
    if (!highLighter_ || rangesValidTo_ > index || rangesValidTo_ >= count)
        return;
    if (rangesValidTo_ == 0) {
        highLighter_->ClearRange();
        lines_->SetObjects(0, highLighter_->CurrentRange());
        ValidUpTo(1);
    }
    // The range is carried from line to line. A line known to leave every range as it found it (most
    // lines of a long text) is not scanned again until its text changes.
    const char* previous = nullptr;  // the line before the one visited
    TzvRangeFlow* previousFlow = nullptr;
    TzvRange carried = 0;
    int reached = rangesValidTo_;
    bool chainMet = false;
    lines_->VisitRanges(rangesValidTo_ - 1, [&](int i, const char* text, TzvRange& range, TzvRangeFlow& flow) {
        if (previous == nullptr) {
            carried = range;
        } else {
            if (*previousFlow != TzvRangeFlow::through) {
                highLighter_->RestoreRange(carried);
                carried = highLighter_->RangeAfterLine(previous, i - 1, previousFlow);
            }
            if (i >= rangesChainFrom_ && range == carried) {
                chainMet = true;
                return false;
            }
            range = carried;
            reached = i + 1;
        }
        previous = text;
        previousFlow = &flow;
        return i < index;
    });
    if (chainMet)
        RangesAllValid();
    else
        ValidUpTo(reached);
}

TzvRange TzvCustomEdit::LineRange(int index)
{
    EnsureRangesUpTo(index);
    return lines_->Objects(index);
}

