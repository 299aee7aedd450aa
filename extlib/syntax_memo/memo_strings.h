#pragma once
// The syntax memo's text: a list of line records (text, comment states, tokens) that tells its memo of
// every change, and the text areas (selection, rows to repaint, rows to re-tokenise) the memo keeps.
#include <string>
#include <vector>

#include "extlib/syntax_memo/syntax_data.h"
#include "platform/core/string_list.h"
#include "platform/ui/graphics/graphics.h"

// Change notifications of the line list, with the rows concerned.
enum TDCMemoMessage {
    MM_LINECHANGED = 0x700,
    MM_LINESINSERTED = 0x701,
    MM_LINESDELETED = 0x702,
    MM_BEGINUPDATE = 0x703,
    MM_ENDUPDATE = 0x704,
    MM_CLEARED = 0x705,
};

class TDCMemoListener {
public:
    virtual ~TDCMemoListener() = default;
    virtual void MemoMessage(int Msg, int First, int Last) = 0;
};

class TDCMemoStrings : public TStrings {
public:
    explicit TDCMemoStrings(TDCMemoListener* Memo) : memo_(Memo) {}

    std::string Get(int Index) const override;
    int GetCount() const override { return int(lines_.size()); }
    void Put(int Index, const std::string& S) override;
    void Insert(int Index, const std::string& S) override;  // one line, line breaks kept in it
    void Delete(int Index) override;
    void Clear() override;
    // Splits S at every CR, LF or CR LF and appends one line per piece (none for a final line break, one
    // empty line for an empty S); the index of the first appended line.
    int Add(const std::string& S) override;
    // Replaces all lines by the lines of Value (split as Add splits) in one change.
    void SetText(const std::string& Value) override;

    TDCMemoLine& Line(int Index) { return lines_[std::size_t(Index)]; }
    const TDCMemoLine& Line(int Index) const { return lines_[std::size_t(Index)]; }
    int LastLine() const { return int(lines_.size()) - 1; }
    // Internal operations of the memo.
    void DeleteLines(int Index, int Count);
    void InsertLines(int Index, int Count);  // empty lines
    int EnsureCount(int N);                  // appends empty lines up to N; the number appended
    bool Updating() const { return UpdateCount() > 0; }

    bool Notify = true;  // off while the memo re-tokenises: no begin and end messages then

protected:
    void SetUpdateState(bool Updating) override;

private:
    void Send(int Msg, int First, int Last);
    void Begin();
    void End();
    void CheckIndex(int Index, int Count) const;
    TDCMemoListener* memo_;
    std::vector<TDCMemoLine> lines_;
};

// A range of text positions (column, row), Start never after End in row-then-column order.
class TDCTextArea {
public:
    bool Empty = true;
    TPoint Start, End;

    void Clear() { Empty = true; Start = End = {}; }
    void IncludeRange(TPoint P, TPoint Q);
    // The end that was at Q moves to P; an empty area becomes [P, Q].
    void MoveEnd(TPoint P, TPoint Q);
    void GetBounds(int& Left, int& Top, int& Right, int& Bottom) const
    {
        Left = Start.X, Top = Start.Y, Right = End.X, Bottom = End.Y;
    }
    TRect Bounds() const { return {Start.X, Start.Y, End.X, End.Y}; }
    void SetBounds(const TRect& R);
    // Whether (Col, Row) lies inside [Start, End).
    bool Contains(int Col, int Row) const;
    // The byte columns [From, To) of the row that the area covers within [RunFrom, RunTo); false when none.
    bool RowRun(int Row, int RunFrom, int RunTo, int& From, int& To) const;
};

inline bool PointBefore(TPoint a, TPoint b) { return a.Y < b.Y || (a.Y == b.Y && a.X < b.X); }
