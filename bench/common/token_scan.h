#pragma once
// The highlighter walked over every line of an editor's text from the first line's range on, every token
// classified with the keyword look-up (what painting asks for): the number of tokens that are not blanks.
#include "editor/custom_edit.h"
#include "editor/mysql_highlighter.h"

#include <cstddef>

namespace bench {

inline std::size_t ScanTokens(TzvCustomEdit& edit, TlbMySqlSyn& syn)
{
    std::size_t tokens = 0;
    syn.ClearRange();
    for (int i = 0; i < edit.LineCount(); ++i) {
        syn.BeginLine(edit.Lines().CStr(i), i);
        while (!syn.AtLineEnd()) {
            tokens += syn.TokenKind() != mtkSpace;
            syn.NextToken();
        }
    }
    return tokens;
}

} // namespace bench
