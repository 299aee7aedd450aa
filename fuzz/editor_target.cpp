// The SQL editor's text model: a start text and a sequence of commands from the input (typing, input-method
// strings, deletes, tabs, block indent, the three selection modes, clipboard with plain text and with private
// blocks of any content, drag and drop, undo and redo, options and tab widths changing in between).
// Invariants: no command raises (but a refused clipboard); no line ever holds a line break; after
// everything, undoing all gives the start text and redoing all gives the end text again.
#include "editor/custom_edit.h"
#include "fuzz/fuzz_targets.h"

namespace {

constexpr TzvEditorCommand kCommands[] = {
    ecLeft, ecRight, ecUp, ecDown, ecWordLeft, ecWordRight, ecLineStart, ecLineEnd, ecPageUp, ecPageDown,
    ecEditorTop, ecEditorBottom, ecSelLeft, ecSelRight, ecSelUp, ecSelDown, ecSelWordLeft, ecSelWordRight,
    ecSelLineStart, ecSelLineEnd, ecSelEditorTop, ecSelEditorBottom, ecSelectAll, ecDeleteLastChar,
    ecDeleteChar, ecDeleteWord, ecDeleteLastWord, ecDeleteBOL, ecDeleteEOL, ecDeleteLine, ecLineBreak,
    ecInsertLine, ecUndo, ecRedo, ecCut, ecCopy, ecPaste, ecToggleMode, ecBlockIndent, ecBlockUnindent,
    ecNormalSelect, ecColumnSelect, ecLineSelect, ecTab, ecShiftTab, ecMatchBracket, ecSetMarker0,
    ecGotoMarker0,
};

constexpr TzvEditorOptions kOptionBits[] = {zveoAutoIndent, zveoNoSelection, zveoScrollPastEol, zveoTabsToSpaces,
                                            zveoSmartTabs};

std::string Shown(const TzvCustomEdit& edit)
{
    std::string text;
    for (int i = 0; i < edit.LineCount(); ++i) {
        if (i > 0)
            text += '\n';
        text += edit.Lines().Strings(i);
    }
    return text;
}

void CheckLines(const TzvCustomEdit& edit, const std::string& when)
{
    FuzzCheck(edit.LineCount() >= 1, "the text has a line " + when);
    for (int i = 0; i < edit.LineCount(); ++i)
        FuzzCheck(edit.Lines().Strings(i).find_first_of("\r\n") == std::string_view::npos,
                  "no line holds a line break " + when);
}

} // namespace

void FuzzEditor(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    TzvMemoryClipboard clipboard;
    SetEditorClipboard(&clipboard);
    struct Restore {
        ~Restore() { SetEditorClipboard(nullptr); }
    } restore;

    TzvCustomEdit edit;
    edit.SetMaxUndo(100000);
    edit.SetTabWidth(in.Int(0, 9));
    edit.SetVisibleCounts(in.Int(1, 12), in.Int(1, 40));
    edit.SetText(in.Text(160));
    const std::string start = Shown(edit);
    for (int step = 0; step < 160 && !in.Empty(); ++step) {
        const int op = in.Byte() % 8;
        try {
            switch (op) {
            case 0:
            case 1:
                edit.ExecuteEditorCommand(kCommands[in.Int(0, std::size(kCommands) - 1)]);
                break;
            case 2:
                edit.ExecuteEditorCommand(ecChar, static_cast<char>(in.Byte()));
                break;
            case 3: {
                const std::string text = in.Text(in.Int(1, 8));
                edit.ExecuteEditorCommand(ecImeStr, 0, text.c_str());
                break;
            }
            case 4: {
                const TzvTextPos pos{in.Int(0, 24), in.Int(0, 12)};
                edit.ExecuteEditorCommand(in.Byte() % 2 ? ecSelGotoXY : ecGotoXY, 0, &pos);
                break;
            }
            case 5: {
                const TzvTextPos drop{in.Int(1, 24), in.Int(1, 12)};
                edit.DropSelectedText(drop, in.Byte() % 2 == 1, edit.SelectionFirst(), edit.SelectionLast());
                break;
            }
            case 6: {
                // The top few values change the tab width, which changes what later indents insert.
                const int pick = in.Byte();
                if (pick < 250)
                    edit.SetOptions(edit.Options() ^ kOptionBits[pick % std::size(kOptionBits)]);
                else
                    edit.SetTabWidth(in.Int(0, 9));
                break;
            }
            case 7: {
                const std::string text = in.Text(in.Int(0, 8));
                const int how = in.Byte();
                if (how % 2) {
                    edit.SetSelectedTextWithUndo(text);
                } else if (how % 4 == 0) {
                    clipboard.SetContents(text, std::nullopt);
                } else {
                    // A private block as any program may leave it: any mode byte, NULs inside, the final NUL
                    // missing.
                    std::string block(1, static_cast<char>(in.Byte() % 4));
                    block += text;
                    const int tail = in.Byte();
                    if (tail & 1) {
                        block += '\0';
                        block += in.Text(4);
                    }
                    if (!(tail & 2))
                        block += '\0';
                    clipboard.SetContents(text, block);
                }
                break;
            }
            }
        } catch (const EzvEditError&) {
            // A refused clipboard changes nothing that the checks below rely on.
        }
        CheckLines(edit, "after a command");
    }
    for (int i = 0; i < 100000 && edit.CanRedo(); ++i)
        edit.Redo();
    const std::string end = Shown(edit);
    for (int i = 0; i < 100000 && edit.CanUndo(); ++i)
        edit.Undo();
    CheckLines(edit, "after undoing everything");
    FuzzCheck(Shown(edit) == start, "undoing everything gives the start text\nstart: " + start + "\nnow:   " + Shown(edit));
    for (int i = 0; i < 100000 && edit.CanRedo(); ++i)
        edit.Redo();
    FuzzCheck(Shown(edit) == end, "redoing everything gives the end text\nend: " + end + "\nnow: " + Shown(edit));
}
