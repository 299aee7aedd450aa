#pragma once
// A small script harness: drives an editor with commands and shows its text for comparisons.
#include <optional>
#include <string>
#include <vector>

#include "editor/custom_edit.h"

namespace editor_test {

// One scripted step: a command, typed text (each character an ecChar, "\n" a line break), or a
// caret placement (ecGotoXY / ecSelGotoXY).
struct Step {
    TzvEditorCommand command = ecNone;
    std::string text{};
    TzvTextPos pos{};
    bool drop = false;  // drag the selection to `pos` and drop it there (text "copy": a copy)
    std::optional<int> tabWidth{};         // the tab width changes to this
    std::optional<std::string> clipboard{};  // the clipboard holds `text` as plain text and this private block
    std::optional<std::string> replacement{};  // the selection is replaced by this, with undo (as completion does)
};

inline Step C(TzvEditorCommand command)
{
    return Step{.command = command};
}
inline Step Type(std::string text)
{
    return Step{.command = ecChar, .text = std::move(text)};
}
inline Step Ime(std::string text)
{
    return Step{.command = ecImeStr, .text = std::move(text)};
}
inline Step Go(int column, int line)
{
    return Step{.command = ecGotoXY, .pos = {column, line}};
}
inline Step Drop(int column, int line, bool copy)
{
    return Step{.text = copy ? "copy" : "", .pos = {column, line}, .drop = true};
}
inline Step Sel(int column, int line)
{
    return Step{.command = ecSelGotoXY, .pos = {column, line}};
}
inline Step TabWidth(int width)
{
    return Step{.tabWidth = width};
}
// The clipboard as another editor (or any program) may leave it: plain text beside a raw private block.
inline Step Clip(std::string plain, std::string block)
{
    return Step{.text = std::move(plain), .clipboard = std::move(block)};
}

inline Step Replace(std::string text)
{
    return Step{.replacement = std::move(text)};
}

inline void Play(TzvCustomEdit& edit, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (step.tabWidth) {
            edit.SetTabWidth(*step.tabWidth);
        } else if (step.replacement) {
            edit.SetSelectedTextWithUndo(*step.replacement);
        } else if (step.clipboard) {
            EditorClipboard().SetContents(step.text, *step.clipboard);
        } else if (step.drop) {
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
