#pragma once
// The colours and styles the SQL editor window gives its MySQL highlighter, so that a benchmark paints and
// scans what the window does.
#include "editor/mysql_highlighter.h"

inline void SqlWindowColours(TlbMySqlSyn& Syn)
{
    Syn.CommentAttri->SetForeground(clGreen);
    Syn.CommentAttri->SetStyle(fsItalic);
    Syn.IdentifierAttri->SetForeground(clNavy);
    Syn.KeyAttri->SetForeground(clMaroon);
    Syn.KeyAttri->SetStyle(fsBold);
    Syn.StringAttri->SetForeground(clRed);
    Syn.SymbolAttri->SetForeground(clBlack);
}
