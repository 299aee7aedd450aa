/*
 * Holds the memo's lines and reports each change to the memo, and keeps the bounds of a text area.
 * A change runs in a fixed order: begin, alter the vector, send the message with the first and
 * last line, end; the memo therefore finds the new contents when the message arrives. Inside an
 * update block the single frames are left out, because SetUpdateState frames the block as a whole.
 * The area keeps Start no later than End, treats End as outside, and counts as empty when the two
 * are equal.
 */
#include "extlib/syntax_memo/memo_strings.h"

#include <algorithm>

#include "platform/core/exceptions.h"

void TDCMemoStrings::Send(int Msg, int First, int Last)
{
    if (memo_) memo_->MemoMessage(Msg, First, Last);
}

// A single change outside an update block is framed by begin and end, so it is re-tokenised at once.
void TDCMemoStrings::Begin()
{
    // Notify governs only the begin and end messages; the line messages are sent even when it is
    // off.
    if (!Updating() && Notify) Send(MM_BEGINUPDATE, 0, 0);
}

void TDCMemoStrings::End()
{
    if (!Updating() && Notify) Send(MM_ENDUPDATE, 0, 0);
}

void TDCMemoStrings::SetUpdateState(bool Updating)
{
    if (Notify) Send(Updating ? MM_BEGINUPDATE : MM_ENDUPDATE, 0, 0);
}

void TDCMemoStrings::CheckIndex(int Index, int Count) const
{
    if (Index < 0 || Index >= Count) Error(SListIndexError, Index);
}

std::string TDCMemoStrings::Get(int Index) const
{
    CheckIndex(Index, GetCount());
    return lines_[std::size_t(Index)].Text;
}

void TDCMemoStrings::Put(int Index, const std::string& S)
{
    CheckIndex(Index, GetCount());
    Begin();
    lines_[std::size_t(Index)].Text = S;
    Send(MM_LINECHANGED, Index, Index);
    End();
}

void TDCMemoStrings::Insert(int Index, const std::string& S)
{
    // One more than the count, so an index equal to the count is accepted and appends.
    CheckIndex(Index, GetCount() + 1);
    Begin();
    TDCMemoLine line;
    line.Text = S;
    lines_.insert(lines_.begin() + Index, std::move(line));
    Send(MM_LINESINSERTED, Index, Index);
    End();
}

// Refuses a bad index, whereas DeleteLines cuts its range to the lines that exist.
void TDCMemoStrings::Delete(int Index)
{
    CheckIndex(Index, GetCount());
    DeleteLines(Index, 1);
}

void TDCMemoStrings::Clear()
{
    Begin();
    lines_.clear();
    Send(MM_CLEARED, 0, 0);
    End();
}

namespace {

// Appends one line per piece of S between line breaks (no line for a final break, one for an empty S).
void AppendPieces(std::vector<TDCMemoLine>& lines, const std::string& S)
{
    // The loop body runs once even for an empty S, which gives the one empty line. "a\r\nb\n"
    // gives "a" and "b"; "a\n\nb" gives "a", an empty line and "b".
    std::size_t i = 0;
    do {
        const std::size_t start = i;
        while (i < S.size() && S[i] != '\r' && S[i] != '\n') ++i;
        lines.emplace_back().Text.assign(S, start, i - start);
        if (i < S.size()) {
            if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
            ++i;
        }
    } while (i < S.size());
}

}  // namespace

int TDCMemoStrings::Add(const std::string& S)
{
    const int first = GetCount();
    Begin();
    AppendPieces(lines_, S);
    Send(MM_LINESINSERTED, first, GetCount() - 1);
    End();
    return first;
}

void TDCMemoStrings::SetText(const std::string& Value)
{
    // One update block around both messages, so clearing and filling reach the memo as a single
    // change.
    BeginUpdate();
    lines_.clear();
    Send(MM_CLEARED, 0, 0);
    // AppendPieces would make one line of an empty text; the test leaves the list without lines
    // instead.
    if (!Value.empty()) {
        AppendPieces(lines_, Value);
        Send(MM_LINESINSERTED, 0, GetCount() - 1);
    }
    EndUpdate();
}

void TDCMemoStrings::DeleteLines(int Index, int Count)
{
    Index = std::max(Index, 0);
    // With 10 lines, Index 8 and Count 5 this leaves 2. An index at or past the end gives 0 or
    // less, and nothing is sent.
    Count = std::min(Count, GetCount() - Index);
    if (Count <= 0) return;
    Begin();
    lines_.erase(lines_.begin() + Index, lines_.begin() + Index + Count);
    Send(MM_LINESDELETED, Index, Index + Count - 1);
    End();
}

void TDCMemoStrings::InsertLines(int Index, int Count)
{
    Index = std::clamp(Index, 0, GetCount());
    if (Count <= 0) return;
    Begin();
    lines_.insert(lines_.begin() + Index, std::size_t(Count), TDCMemoLine{});
    Send(MM_LINESINSERTED, Index, Index + Count - 1);
    End();
}

// Appends empty lines until there are N and returns how many were added: 3 lines and N = 5 give 2.
// It never removes lines.
int TDCMemoStrings::EnsureCount(int N)
{
    const int added = N - GetCount();
    if (added <= 0) return 0;
    InsertLines(GetCount(), added);
    return added;
}

// ---------------------------------------------------------------------------------------------------------
void TDCTextArea::IncludeRange(TPoint P, TPoint Q)
{
    if (PointBefore(Q, P)) std::swap(P, Q);
    if (Empty) {
        Start = P, End = Q;
    } else {
        if (PointBefore(P, Start)) Start = P;
        if (PointBefore(End, Q)) End = Q;
    }
    Empty = Start == End;
}

// Moves the end that lies at Q to P while the other stays fixed. With columns 2 to 6 of one row,
// moving 6 to 1 crosses the fixed end, and the swap gives 1 to 2. When Q is neither end, the area
// is widened instead.
void TDCTextArea::MoveEnd(TPoint P, TPoint Q)
{
    if (Empty) {
        Start = P, End = Q;
    } else if (End == Q) {
        End = P;
    } else if (Start == Q) {
        Start = P;
    } else {
        IncludeRange(P, Q);
        return;
    }
    if (PointBefore(End, Start)) std::swap(Start, End);
    Empty = Start == End;
}

void TDCTextArea::SetBounds(const TRect& R)
{
    Start = {R.Left, R.Top};
    End = {R.Right, R.Bottom};
    if (PointBefore(End, Start)) std::swap(Start, End);
    Empty = Start == End;
}

bool TDCTextArea::Contains(int Col, int Row) const
{
    if (Empty) return false;
    const TPoint p{Col, Row};
    // Start itself is inside and End is not, so areas that touch share no position.
    return !PointBefore(p, Start) && PointBefore(p, End);
}

// Cuts a run of columns to the area's part of one row. For an area from column 5 of row 1 to
// column 3 of row 3, the run 0 to 10 gives 5 to 10, 0 to 10 and 0 to 3 on the three rows. From and
// To stay untouched when the row lies outside.
bool TDCTextArea::RowRun(int Row, int RunFrom, int RunTo, int& From, int& To) const
{
    if (Empty || Row < Start.Y || Row > End.Y) return false;
    int a = Row == Start.Y ? Start.X : 0;
    int b = Row == End.Y ? End.X : 0x7FFFFFFF;
    From = std::max(a, RunFrom);
    To = std::min(b, RunTo);
    return From < To;
}
