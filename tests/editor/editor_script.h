#pragma once
// A small script harness: drives an editor with commands and shows its text for comparisons.
#include <string>
#include <vector>

#include "editor/custom_edit.h"

namespace editor_test {

// One scripted step: a command, typed text (each character an ecChar, "\n" a line break), or a
// caret placement (ecGotoXY / ecSelGotoXY).
struct Step {
    TzvEditorCommand command = ecNone;
    std::string text;
    TzvTextPos pos;
    bool drop = false;  // drag the selection to `pos` and drop it there (text "copy": a copy)
};

inline Step C(TzvEditorCommand command)
{
    return Step{command, {}, {}};
}
inline Step Type(std::string text)
{
    return Step{ecChar, std::move(text), {}};
}
inline Step Ime(std::string text)
{
    return Step{ecImeStr, std::move(text), {}};
}
inline Step Go(int column, int line)
{
    return Step{ecGotoXY, {}, {column, line}};
}
inline Step Drop(int column, int line, bool copy)
{
    return Step{ecNone, copy ? "copy" : "", {column, line}, true};
}
inline Step Sel(int column, int line)
{
    return Step{ecSelGotoXY, {}, {column, line}};
}

inline void Play(TzvCustomEdit& edit, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (step.drop) {
            edit.DropSelectedText(step.pos, step.text == "copy", edit.SelectionFirst(), edit.SelectionLast());
        } else if (step.command == ecChar) {
            for (const char ch : step.text) {
                if (ch == '\n')
                    edit.ExecuteEditorCommand(ecLineBreak);
                else
                    edit.ExecuteEditorCommand(ecChar, ch);
            }
        } else if (step.command == ecImeStr) {
            edit.ExecuteEditorCommand(ecImeStr, 0, step.text.c_str());
        } else if (step.command == ecGotoXY || step.command == ecSelGotoXY) {
            edit.ExecuteEditorCommand(step.command, 0, &step.pos);
        } else {
            edit.ExecuteEditorCommand(step.command);
        }
    }
}

// The text with LF line ends (easier to read in expectations).
inline std::string Shown(const TzvCustomEdit& edit)
{
    std::string result;
    for (int i = 0; i < edit.Lines().Count(); ++i) {
        if (i > 0)
            result += '\n';
        result += edit.Lines().Strings(i);
    }
    return result;
}

inline std::string ShowPos(TzvTextPos p)
{
    return "(" + std::to_string(p.column) + "," + std::to_string(p.line) + ")";
}

} // namespace editor_test
