// The MySQL highlighter's scanner: every line of the input is scanned into tokens. Invariants: the tokens
// follow one another without gap or overlap and together are the line; each step moves on; the range
// after a full scan is the one the quick scan to the line's end gives, and the one the range-only step
// answers; a line that the step says leaves ranges as it found them ends a full scan from every range
// where it began.
#include <cstring>

#include "editor/mysql_highlighter.h"
#include "fuzz/fuzz_targets.h"

void FuzzHighlighter(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Lines as the editor holds them: no line breaks, and a line ends at a NUL for the scanner.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    TlbMySqlSyn syn;
    TlbMySqlSyn quick;
    TlbMySqlSyn rangeOnly;
    syn.ClearRange();
    quick.ClearRange();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const std::string scanned = line.substr(0, std::strlen(line.c_str()));
        quick.RestoreRange(syn.CurrentRange());
        rangeOnly.RestoreRange(syn.CurrentRange());
        syn.BeginLine(line.c_str(), static_cast<int>(index));
        std::string joined;
        int expected = 0;
        for (std::size_t steps = 0; !syn.AtLineEnd(); ++steps) {
            FuzzCheck(steps <= scanned.size(), "each token moves on: " + scanned);
            FuzzCheck(syn.TokenStart() == expected, "tokens follow one another: " + scanned);
            std::string token;
            syn.TokenText(token);
            FuzzCheck(!token.empty(), "no token is empty: " + scanned);
            FuzzCheck(syn.TokenAttribute() != nullptr || syn.TokenKind() >= 0, "a token has a kind: " + scanned);
            joined += token;
            expected += static_cast<int>(token.size());
            syn.NextToken();
        }
        FuzzCheck(joined == scanned, "the tokens are the line: " + scanned);
        quick.BeginLine(line.c_str(), static_cast<int>(index));
        quick.ScanToLineEnd();
        FuzzCheck(quick.CurrentRange() == syn.CurrentRange(), "the quick scan ends in the same range: " + scanned);
        TzvRangeFlow flow = TzvRangeFlow::unknown;
        FuzzCheck(rangeOnly.RangeAfterLine(line.c_str(), static_cast<int>(index), &flow) == syn.CurrentRange(),
                  "the range-only step gives the same range: " + scanned);
        if (flow == TzvRangeFlow::through)
            for (const TzvRange from : {kMySqlRangeStart, kMySqlRangeAfterCommentEnd}) {
                TlbMySqlSyn through;
                through.RestoreRange(from);
                through.BeginLine(line.c_str(), static_cast<int>(index));
                while (!through.AtLineEnd())
                    through.NextToken();
                FuzzCheck(through.CurrentRange() == from, "a line that lets ranges through keeps them: " + scanned);
            }
    }
}
