// The SQL editor's text model: a start text and a sequence of every editing step the editor offers (typing,
// input-method strings, every editor command, caret placements, drops moved and copied anywhere, replacements
// with undo, block indent and unindent, pastes of plain text and of private blocks of any content, undo and
// redo), with options, tab width and selection modes changing in between. Half of the inputs (the first byte
// 0x80 or above) keep the editor's own ten undo steps, so the oldest steps are dropped on the way; half (bit
// 0x40 of it) have the MySQL highlighter attached, as the SQL window has it.
// Invariants: no step raises (but a refused clipboard), and undo and redo never do; no line ever holds a line
// break; every step that changes the text is recorded, in at most two undo steps (a selection removed before
// what is typed in its place); each undo gives back the text, caret and selection from before the one step it
// takes back and each redo those from after it, and every line's range read after an undo or redo is that of
// a full scan; after everything, undoing all gives the start text (when no step was dropped) and redoing all
// gives the end text again.
#include <string>
#include <vector>

#include "editor/custom_edit.h"
#include "editor/mysql_highlighter.h"
#include "fuzz/fuzz_targets.h"

namespace {

// Every command but those that take data (given with their data below), the user commands and ClearAll,
// which forgets the undo history on purpose.
constexpr TzvEditorCommand kCommands[] = {
    ecLeft, ecRight, ecUp, ecDown, ecWordLeft, ecWordRight, ecLineStart, ecLineEnd, ecPageUp, ecPageDown,
    ecPageLeft, ecPageRight, ecPageTop, ecPageBottom, ecEditorTop, ecEditorBottom, ecSelLeft, ecSelRight, ecSelUp,
    ecSelDown, ecSelWordLeft, ecSelWordRight, ecSelLineStart, ecSelLineEnd, ecSelPageUp, ecSelPageDown,
    ecSelPageLeft, ecSelPageRight, ecSelPageTop, ecSelPageBottom, ecSelEditorTop, ecSelEditorBottom, ecSelectAll,
    ecDeleteLastChar, ecDeleteChar, ecDeleteWord, ecDeleteLastWord, ecDeleteBOL, ecDeleteEOL, ecDeleteLine,
    ecLineBreak, ecInsertLine, ecUndo, ecRedo, ecCut, ecCopy, ecPaste, ecScrollUp, ecScrollDown, ecScrollLeft,
    ecScrollRight, ecInsertMode, ecOverwriteMode, ecToggleMode, ecBlockIndent, ecBlockUnindent, ecNormalSelect,
    ecColumnSelect, ecLineSelect, ecTab, ecShiftTab, ecMatchBracket, ecSetMarker0, ecSetMarker0 + 5, ecSetMarker9,
    ecGotoMarker0, ecGotoMarker0 + 5, ecGotoMarker9,
};

constexpr TzvEditorOptions kOptionBits[] = {zveoAutoIndent, zveoNoSelection, zveoScrollPastEol, zveoTabsToSpaces,
                                            zveoSmartTabs, zveoHalfPageScroll};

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

// With a highlighter attached (as the SQL window has one), every line's range read from the editor is the one
// a scan of the whole text from its start gives.
void CheckRanges(TzvCustomEdit& edit, const std::string& when)
{
    if (!edit.HighLighter())
        return;
    TlbMySqlSyn reference;
    reference.ClearRange();
    for (int i = 0; i < edit.LineCount(); ++i) {
        FuzzCheck(edit.LineRange(i) == reference.CurrentRange(),
                  "line " + std::to_string(i + 1) + " keeps the range a full scan gives " + when);
        reference.BeginLine(edit.Lines().CStr(i), i);
        reference.ScanToLineEnd();
    }
}

// What the user sees of the editor: the text, the caret and the selection.
struct View {
    std::string text;
    TzvTextPos caret;
    TzvTextPos blockBegin;
    TzvTextPos blockEnd;
    TSelectionMode mode = smNormal;
};

View Seen(const TzvCustomEdit& edit)
{
    return {Shown(edit), edit.CaretPos(), edit.BlockBegin(), edit.BlockEnd(), edit.SelectionMode()};
}

std::string Describe(const View& view)
{
    const auto pos = [](TzvTextPos p) { return "(" + std::to_string(p.column) + "," + std::to_string(p.line) + ")"; };
    return Printable(view.text) + " caret " + pos(view.caret) + " block " + pos(view.blockBegin) + ".." +
           pos(view.blockEnd) + " mode " + std::to_string(view.mode);
}

// What the editor and the user see before and after each step, as the editor's undo and redo lists should
// hold the steps.
struct Step {
    View before;
    View after;
};

class History {
public:
    explicit History(TzvCustomEdit& edit) : edit_(edit)
    {
        // Every push onto either list passes here: what the user sees at that moment is what the step left.
        edit_.OnChange = [this](TzvCustomEdit& e) { pushed_.push_back(Seen(e)); };
    }

    // Plays one step that is no undo or redo and checks that it is recorded as one or two undo steps exactly
    // when needed.
    template <class F>
    void Edit(F&& step, const char* what)
    {
        const View before = Seen(edit_);
        const int redos = edit_.RedoList().Count();
        pushed_.clear();
        try {
            step();
        } catch (const EzvEditError& e) {
            // A refused clipboard; whatever the step did before is checked as any change.
            if (e.Message() != SzvClipboardCopyFailed)
                throw;
        }
        const std::string after = Shown(edit_);
        FuzzCheck(pushed_.size() <= 2, std::string(what) + " records at most two undo steps, not " +
                                           std::to_string(pushed_.size()));
        if (!pushed_.empty()) {
            FuzzCheck(pushed_.back().text == after,
                      std::string(what) + " changed the text after its last undo step\nrecorded: " +
                          Printable(pushed_.back().text) + "\nnow:      " + Printable(after));
            View from = before;
            for (const View& to : pushed_) {
                Push(undo_, {from, to});
                from = to;
            }
            redo_.clear();
            FuzzCheck(!edit_.CanRedo(), std::string(what) + " empties the redo list");
        } else {
            FuzzCheck(after == before.text, std::string(what) + " changed the text without an undo step\nbefore: " +
                                                Printable(before.text) + "\nafter:  " + Printable(after));
            FuzzCheck(edit_.RedoList().Count() == redos, std::string(what) + " keeps the redo list");
        }
        FuzzCheck(edit_.UndoList().Count() == static_cast<int>(undo_.size()),
                  std::string(what) + " leaves as many steps to undo as were recorded");
    }

    void Undo(bool command) { Play(undo_, redo_, true, command); }
    void Redo(bool command) { Play(redo_, undo_, false, command); }

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Whether the oldest steps went at the limit (undoing everything then stops short of the start).
    bool Dropped() const { return dropped_; }

private:
    // As the editor's lists do: at the limit the oldest step goes (a limit of 0 still keeps one).
    void Push(std::vector<Step>& steps, Step step)
    {
        while (!steps.empty() && static_cast<int>(steps.size()) >= edit_.MaxUndo()) {
            steps.erase(steps.begin());
            dropped_ = true;
        }
        steps.push_back(std::move(step));
    }

    void Play(std::vector<Step>& from, std::vector<Step>& to, bool undo, bool command)
    {
        const char* what = undo ? "undo" : "redo";
        const std::string before = Shown(edit_);
        FuzzCheck((undo ? edit_.CanUndo() : edit_.CanRedo()) == !from.empty(),
                  std::string("the editor has a step to ") + what + " when one was recorded");
        try {
            if (command)
                edit_.ExecuteEditorCommand(undo ? ecUndo : ecRedo);
            else if (undo)
                edit_.Undo();
            else
                edit_.Redo();
        } catch (const std::exception& e) {
            throw FuzzFailure(std::string(what) + " raised " + e.what());
        }
        CheckLines(edit_, std::string("after ") + what);
        CheckRanges(edit_, std::string("after ") + what);
        if (from.empty()) {
            FuzzCheck(Shown(edit_) == before, std::string(what) + " with nothing to " + what + " changes nothing");
            return;
        }
        const Step step = from.back();
        from.pop_back();
        View expected = undo ? step.before : step.after;
        FuzzCheck(before == (undo ? step.after : step.before).text,
                  std::string(what) + " starts from the text the step left");
        // Where the user may select nothing, the selection is the caret.
        if (edit_.Options() & zveoNoSelection)
            expected.blockBegin = expected.blockEnd = expected.caret;
        const View now = Seen(edit_);
        FuzzCheck(now.text == expected.text, std::string(what) + " changes what one step changed\nexpected: " +
                                                 Printable(expected.text) + "\nnow:      " + Printable(now.text));
        FuzzCheck(now.caret == expected.caret && now.blockBegin == expected.blockBegin &&
                      now.blockEnd == expected.blockEnd && now.mode == expected.mode,
                  std::string(what) + " puts caret and selection where the step found or left them\nexpected: " +
                      Describe(expected) + "\nnow:      " + Describe(now));
        Push(to, step);
    }

    TzvCustomEdit& edit_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    std::vector<View> pushed_;  // what the user saw at each push of the step being played
    bool dropped_ = false;
};

// A private block as any program may leave it: any mode byte, NULs inside, the final NUL missing.
std::string AnyBlock(FuzzBytes& in, const std::string& text)
{
    std::string block(1, static_cast<char>(in.Byte() % 4));
    block += text;
    const int tail = in.Byte();
    if (tail & 1) {
        block += '\0';
        block += in.Text(4);
    }
    if (!(tail & 2))
        block += '\0';
    return block;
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

    TlbMySqlSyn syn;
    TzvCustomEdit edit;
    const std::uint8_t first = in.Byte();
    if (first & 0x40)
        edit.SetHighLighter(&syn);
    if (first < 0x80)
        edit.SetMaxUndo(100000);
    edit.SetTabWidth(first % 10);
    edit.SetVisibleCounts(in.Int(1, 12), in.Int(1, 40));
    edit.SetText(in.Text(160));
    const std::string start = Shown(edit);
    History history(edit);
    for (int step = 0; step < 160 && !in.Empty(); ++step) {
        const int op = in.Byte() % 12;
        switch (op) {
        case 0:
        case 1: {
            const TzvEditorCommand command = kCommands[in.Int(0, std::size(kCommands) - 1)];
            if (command == ecUndo)
                history.Undo(true);
            else if (command == ecRedo)
                history.Redo(true);
            else
                history.Edit([&] { edit.ExecuteEditorCommand(command); }, "a command");
            break;
        }
        case 2: {
            const char ch = static_cast<char>(in.Byte());
            history.Edit([&] { edit.ExecuteEditorCommand(ecChar, ch); }, "typing");
            break;
        }
        case 3: {
            const std::string text = in.Text(in.Int(1, 8));
            history.Edit([&] { edit.ExecuteEditorCommand(ecImeStr, 0, text.c_str()); }, "an input-method string");
            break;
        }
        case 4: {
            const TzvTextPos pos{in.Int(0, 24), in.Int(0, 12)};
            const TzvEditorCommand command = in.Byte() % 2 ? ecSelGotoXY : ecGotoXY;
            history.Edit([&] { edit.ExecuteEditorCommand(command, 0, &pos); }, "a caret placement");
            break;
        }
        case 5: {
            const TzvTextPos drop{in.Int(1, 24), in.Int(1, 12)};
            const bool copy = in.Byte() % 2 == 1;
            history.Edit([&] { edit.DropSelectedText(drop, copy, edit.SelectionFirst(), edit.SelectionLast()); },
                         copy ? "a copy dropped" : "a move dropped");
            break;
        }
        case 6: {
            // The top few values change the tab width, which changes what later indents and tabs insert.
            const int pick = in.Byte();
            history.Edit(
                [&] {
                    if (pick < 240)
                        edit.SetOptions(edit.Options() ^ kOptionBits[pick % std::size(kOptionBits)]);
                    else
                        edit.SetTabWidth(in.Int(0, 9));
                },
                "an option or tab width");
            break;
        }
        case 7: {
            const std::string text = in.Text(in.Int(0, 8));
            history.Edit([&] { edit.SetSelectedTextWithUndo(text); }, "a replacement with undo");
            break;
        }
        case 8: {
            // What the clipboard holds for the next paste; half of the time it is pasted right away.
            const std::string text = in.Text(in.Int(0, 8));
            const int how = in.Byte();
            if (how % 2)
                clipboard.SetContents(text, std::nullopt);
            else
                clipboard.SetContents(text, AnyBlock(in, text));
            if (how & 4)
                history.Edit([&] { edit.ExecuteEditorCommand(ecPaste); }, "a paste");
            break;
        }
        case 9: {
            const TzvEditorCommand command = in.Byte() % 2 ? ecBlockIndent : ecBlockUnindent;
            history.Edit([&] { edit.ExecuteEditorCommand(command); }, "a block indent or unindent");
            break;
        }
        case 10: {
            const TzvTextPos pos{in.Int(0, 24), in.Int(0, 12)};
            history.Edit([&] { edit.SelectWordAt(pos); }, "a word selected");
            break;
        }
        case 11:
            if (in.Byte() % 2)
                history.Undo(false);
            else
                history.Redo(false);
            break;
        }
        CheckLines(edit, "after a step");
    }
    // What is left to redo is redone first: the end text is the one with every step made.
    while (history.CanRedo())
        history.Redo(false);
    const std::string end = Shown(edit);
    while (history.CanUndo())
        history.Undo(false);
    FuzzCheck(!edit.CanUndo(), "nothing is left to undo after every recorded step");
    FuzzCheck(history.Dropped() || Shown(edit) == start,
              "undoing everything gives the start text\nstart: " + Printable(start) + "\nnow:   " + Printable(Shown(edit)));
    while (history.CanRedo())
        history.Redo(false);
    FuzzCheck(!edit.CanRedo(), "nothing is left to redo after every recorded step");
    FuzzCheck(Shown(edit) == end,
              "redoing everything gives the end text\nend: " + Printable(end) + "\nnow: " + Printable(Shown(edit)));
}
