/*
 * Runs a popup word list and a template expander, both started from hooked key-down events of an
 * editor. When a key matches an add-on's shortcut, its EditorKeyDown reads the token left of the
 * caret, acts on it and zeroes the key. The popup then holds the keyboard: it changes its own
 * prefix and calls back so that the same edit is made in the editor. This keeps the prefix equal
 * to the text before the caret, and ApplyChoice uses its length to know how many bytes to replace.
 * Templates are played into the text as editor commands, line by line.
 */
#include "editor/completion.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <fstream>
#include <strings.h>

#include "editor/text_columns.h"

namespace {

constexpr int kFormWidth = 262;

// The file is read as bytes and a CR before the LF is dropped here, so both kinds of line ends
// give the same strings. Empty lines are kept. When the file cannot be opened, the throw comes
// before a caller has touched its list, so the old list stays.
std::vector<std::string> ReadLines(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An empty prefix matches every item, so opening the list with no word before the caret selects
// the first row.
bool StartsWith(const std::string& item, const std::string& prefix, bool ignoreCase)
{
    if (item.size() < prefix.size())
        return false;
    return ignoreCase ? strncasecmp(item.c_str(), prefix.c_str(), prefix.size()) == 0
                      : item.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---- TCompletionProposalForm ----

TCompletionProposalForm::TCompletionProposalForm(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), scrollBar_(new QScrollBar(Qt::Vertical, this))
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    scrollBar_->setFocusPolicy(Qt::NoFocus);  // the keyboard stays with the list
    // With 6 rows and a first row of 4, a position of 2 becomes 4 and a position of 12 becomes 9.
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int first) {
        // The position follows into the visible rows.
        if (position_ < first)
            position_ = first;
        else if (position_ > first + rows_ - 1)
            position_ = first + rows_ - 1;
        update();
    });
    rowHeight_ = QFontMetrics(font()).height();
    Relayout();
}

void TCompletionProposalForm::Relayout()
{
    // One pixel of frame lies above and below the rows: 6 rows of 13 pixels give a height of 80.
    // paintEvent and mousePressEvent count from the same offset of 1, so the three must change
    // together.
    const int height = rows_ * rowHeight_ + 2;
    resize(kFormWidth, height);
    const int barWidth = scrollBar_->sizeHint().width();
    scrollBar_->setGeometry(kFormWidth - barWidth - 2, 2, barWidth, height - 4);
    UpdateScrollRange();
}

void TCompletionProposalForm::UpdateScrollRange()
{
    const int count = static_cast<int>(items_.size());
    // The bar's value is the index of the first visible item: 20 items in 6 rows scroll over 0 to
    // 14, and a list that fits gets 0 to 0.
    scrollBar_->setRange(0, std::max(0, count - rows_));
    scrollBar_->setPageStep(rows_);
}

int TCompletionProposalForm::FirstVisibleRow() const
{
    return scrollBar_->value();
}

void TCompletionProposalForm::SetItemList(const std::vector<std::string>& items)
{
    items_ = items;
    UpdateScrollRange();
}

void TCompletionProposalForm::SetNbLinesInWindow(int value)
{
    rows_ = std::max(1, value);
    Relayout();
}

void TCompletionProposalForm::SetPosition(int value)
{
    // On an empty list -1 is still accepted, and the Down key produces it; ApplyChoice therefore
    // checks the position before using it.
    if (value > static_cast<int>(items_.size()) - 1 || value == position_)
        return;
    // Stored before the bar moves, so the valueChanged handler finds the position inside the new
    // rows and leaves it alone. With 6 rows from item 0, position 8 scrolls to 3, which shows
    // items 3 to 8.
    position_ = value;
    if (value < scrollBar_->value())
        scrollBar_->setValue(value);
    else if (value > scrollBar_->value() + rows_ - 1)
        scrollBar_->setValue(value + 1 - rows_);
    update();
}

void TCompletionProposalForm::SetCurrentString(const std::string& value)
{
    currentString_ = value;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (StartsWith(items_[i], value, ffAnsi_)) {
            SetPosition(static_cast<int>(i));
            return;
        }
    }
}

// Printable keys and Backspace change the prefix first and then call back for the same edit in the
// editor. Both halves are needed, or the prefix length would no longer match the word in the text.
void TCompletionProposalForm::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int last = static_cast<int>(items_.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            !currentString_.empty()) {
            // The last character goes whole, however many bytes it has; the 1-based column size +
            // 1 stands for the end of the string. With an empty prefix Backspace does nothing, so
            // text before the word cannot be deleted from here.
            std::string shorter = currentString_;
            shorter.resize(shorter.size() - static_cast<std::size_t>(CharLengthBefore(shorter, static_cast<int>(shorter.size()) + 1)));
            SetCurrentString(shorter);
            if (OnKeyDelete)
                OnKeyDelete();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnValidate)
            OnValidate();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Space:
        if (OnCancel)
            OnCancel();
        break;
    case Qt::Key_PageUp:
        for (int i = 0; i < rows_; ++i)
            SetPosition(std::max(0, position_ - 1));
        break;
    case Qt::Key_PageDown:
        for (int i = 0; i < rows_; ++i)
            SetPosition(std::min(last, position_ + 1));
        break;
    case Qt::Key_Up:
        SetPosition(ctrl ? 0 : std::max(0, position_ - 1));
        break;
    case Qt::Key_Down:
        SetPosition(ctrl ? last : std::min(last, position_ + 1));
        break;
    case Qt::Key_Home:
        if (ctrl)
            SetPosition(0);
        break;
    case Qt::Key_End:
        if (ctrl)
            SetPosition(last);
        break;
    default: {
        const QString text = event->text();
        if (text.isEmpty())
            break;
        const char16_t c = text.at(0).unicode();
        // Codes 33 to 122, from '!' to 'z', extend the prefix. Other text, such as '{' or an
        // accented letter, closes the list without being typed, while a key that carries no text
        // leaves it open.
        if (c >= 33 && c <= 122) {
            const std::string character(1, static_cast<char>(c));
            SetCurrentString(currentString_ + character);
            if (OnKeyPress)
                OnKeyPress(character);
        } else if (OnCancel) {
            OnCancel();
        }
        break;
    }
    }
    repaint();
}

void TCompletionProposalForm::mousePressEvent(QMouseEvent* event)
{
    // With rows of 13 pixels a click at y = 30 gives (30 - 1) / 13 = 2 rows below the first
    // visible one. A click below the last item gives a value that SetPosition ignores.
    SetPosition((static_cast<int>(event->position().y()) - 1) / std::max(1, rowHeight_) + FirstVisibleRow());
    repaint();
}

void TCompletionProposalForm::paintEvent(QPaintEvent*)
{
    // ItemList() hands out the list itself, so it can change without SetItemList; the range is
    // brought up to date before the first row is read.
    UpdateScrollRange();
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(clWindow));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int listWidth = scrollBar_->x() - 2;
    const int first = FirstVisibleRow();
    for (int row = 0; row < rows_ && first + row < static_cast<int>(items_.size()); ++row) {
        const int y = 1 + row * rowHeight_;
        if (first + row == position_)
            painter.fillRect(QRect(1, y, listWidth, rowHeight_), ColorToQColor(clSelect_));
        const std::string& item = items_[static_cast<std::size_t>(first + row)];
        if (OnPaintItem && OnPaintItem(item, painter, 1, y))
            continue;
        painter.setPen(first + row == position_ ? ColorToQColor(clHighlightText) : ColorToQColor(clWindowText));
        painter.drawText(QRect(3, y, listWidth - 2, rowHeight_), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromUtf8(item.c_str()));
    }
}

// ---- key hooks ----

TzvEditorKeyHook::~TzvEditorKeyHook()
{
    // The hooked handlers hold a pointer to this object, so they must be gone before it is.
    // DetachEditor writes to the editor, which therefore has to be alive still, and erases the
    // front entry, which ends the loop.
    while (!editors_.empty())
        DetachEditor(editors_.front().editor);
}

SavedKeyHandlers* TzvEditorKeyHook::Saved(TzvEditControl* editor)
{
    for (SavedKeyHandlers& saved : editors_)
        if (saved.editor == editor)
            return &saved;
    return nullptr;
}

void TzvEditorKeyHook::AttachEditor(TzvEditControl* editor)
{
    if (!editor || Saved(editor))
        return;
    // When two add-ons share an editor, the later one saves the earlier one's handlers and runs
    // first, so they have to be detached in reverse order.
    editors_.push_back(SavedKeyHandlers{editor, editor->OnKeyDown, editor->OnKeyPress});
    editor->OnKeyDown = [this](TzvEditControl& e, std::uint16_t& key, TShiftState shift) {
        EditorKeyDown(e, key, shift);
        // Looked up at each key and not captured, because adding or removing editors moves the
        // vector's entries. The saved handler runs after a match too, but then sees the key as 0.
        if (const SavedKeyHandlers* saved = Saved(&e); saved && saved->keyDown)
            saved->keyDown(e, key, shift);
    };
    editor->OnKeyPress = [this](TzvEditControl& e, std::string& character) {
        if (const SavedKeyHandlers* saved = Saved(&e); saved && saved->keyPress)
            saved->keyPress(e, character);
    };
}

void TzvEditorKeyHook::DetachEditor(TzvEditControl* editor)
{
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
        if (it->editor == editor) {
            // The editor gets its own handlers back, so it keeps working without the add-on.
            editor->OnKeyDown = std::move(it->keyDown);
            editor->OnKeyPress = std::move(it->keyPress);
            editors_.erase(it);
            return;
        }
    }
}

bool TzvEditorKeyHook::IsShortCut(std::uint16_t key, TShiftState shift) const
{
    std::uint16_t shortKey;
    TShiftState shortShift;
    ShortCutToKey(shortCut_, shortKey, shortShift);
    // A key zeroed by an add-on earlier in the chain no longer matches, so one press starts only
    // one of them. The masked modifiers must be equal, not merely included.
    return key != 0 && key == shortKey && (shift & ssKeyMask) == shortShift;
}

std::string TzvEditorKeyHook::CurrentToken(const TzvCustomEdit* editor) const
{
    if (!editor)
        return {};
    const std::string line = editor->CurrentLineText();
    // Turns the 1-based caret column into the number of bytes before the caret. For "select fo"
    // with the caret at column 10, i starts at 9, steps back to 7 and stops at the blank, which
    // yields "fo".
    int i = editor->CaretColumn() - 1;
    if (static_cast<int>(line.size()) < i)
        return {};
    const int end = i;
    while (i > 0) {
        const unsigned char c = static_cast<unsigned char>(line[static_cast<std::size_t>(i - 1)]);
        if (c <= 32 || endOfTokenChr_.find(static_cast<char>(c)) != std::string::npos)
            break;
        --i;
    }
    return line.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
}

// ---- TZvCompletionProposal ----

TZvCompletionProposal::TZvCompletionProposal() : form_(std::make_unique<TCompletionProposalForm>())
{
    // The global function needs the :: because the inherited ShortCut() getter hides it here.
    shortCut_ = ::ShortCut(VK_SPACE, ssCtrl);
    form_->OnKeyPress = [this](const std::string& c) { TypeChar(c); };
    form_->OnKeyDelete = [this] { DeleteLastChar(); };
    form_->OnValidate = [this] { ApplyChoice(); };
    form_->OnCancel = [this] { ReturnToEditor(); };
}

TZvCompletionProposal::~TZvCompletionProposal() = default;

void TZvCompletionProposal::LoadItemList(const std::string& fileName)
{
    form_->SetItemList(ReadLines(fileName));
}

void TZvCompletionProposal::Execute(const std::string& text, int x, int y)
{
    form_->move(x, y);
    // The prefix is in place before OnExecute runs, so the handler can read it.
    form_->SetCurrentString(text);
    if (OnExecute)
        OnExecute();
    form_->show();
    form_->activateWindow();
    form_->setFocus();
}

void TZvCompletionProposal::EditorKeyDown(TzvEditControl& editor, std::uint16_t& key, TShiftState shift)
{
    if (editor.GetReadOnly() || !IsShortCut(key, shift))
        return;
    QPoint at = editor.TextPosToPixel(editor.CaretPos());
    at.ry() += editor.LineHeight();
    at = editor.viewport()->mapToGlobal(at);
    // Set before Execute, since the form's callbacks find their target editor through it.
    form_->SetCurrentEditor(&editor);
    Execute(CurrentToken(&editor), at.x(), at.y());
    key = 0;  // the key's own character is not typed either: both arrive in one key event
}

void TZvCompletionProposal::TypeChar(const std::string& character)
{
    if (TzvEditControl* editor = form_->CurrentEditor())
        editor->ExecuteEditorCommand(ecChar, character.empty() ? 0 : character[0]);
}

void TZvCompletionProposal::DeleteLastChar()
{
    if (TzvEditControl* editor = form_->CurrentEditor())
        editor->ExecuteEditorCommand(ecDeleteLastChar);
}

void TZvCompletionProposal::ReturnToEditor()
{
    form_->hide();
    if (TzvEditControl* editor = form_->CurrentEditor()) {
        if (QWidget* window = editor->window())
            window->activateWindow();
        editor->setFocus();
    }
}

void TZvCompletionProposal::ApplyChoice()
{
    TzvEditControl* editor = form_->CurrentEditor();
    const int position = form_->Position();
    if (editor && position >= 0 && position < static_cast<int>(form_->ItemList().size())) {
        const int length = static_cast<int>(form_->CurrentString().size());
        // With the caret at column 10 and the prefix "fo", columns 8 to 10 are selected and those
        // 2 bytes replaced. Setting the anchor does not move the caret, so CaretPos() is still the
        // word's end.
        editor->SetSelectionAnchor({editor->CaretColumn() - length, editor->CaretLine()});
        editor->SetSelectionEnd(editor->CaretPos());
        editor->SetSelectedTextWithUndo(form_->ItemList()[static_cast<std::size_t>(position)]);
    }
    // An empty list has nothing to choose: Enter only closes it.
    ReturnToEditor();
}

// ---- TzvAutoComplete ----

TzvAutoComplete::TzvAutoComplete()
{
    shortCut_ = ::ShortCut(VK_SPACE, ssShift);
}

TzvAutoComplete::~TzvAutoComplete() = default;

void TzvAutoComplete::LoadAutoCompleteList(const std::string& fileName)
{
    list_ = ReadLines(fileName);
}

void TzvAutoComplete::EditorKeyDown(TzvEditControl& editor, std::uint16_t& key, TShiftState shift)
{
    if (editor.GetReadOnly() || !IsShortCut(key, shift))
        return;
    // The key is consumed even when no template matches the token.
    ExpandTemplate(CurrentToken(&editor), editor);
    key = 0;
}

void TzvAutoComplete::ExpandTemplate(const std::string& token, TzvCustomEdit& editor)
{
    std::size_t keyLine = 0;
    // A template is a line with its name followed by lines that begin with '='. The first name
    // that matches wins, and an unknown token leaves the text as it is.
    while (keyLine < list_.size() && strcasecmp(list_[keyLine].c_str(), token.c_str()) != 0)
        ++keyLine;
    if (keyLine >= list_.size())
        return;
    const auto isTemplateLine = [&](std::size_t i) { return i < list_.size() && !list_[i].empty() && list_[i][0] == '='; };
    // One delete command for each character, not each byte: the token "añ" has 3 bytes but takes 2
    // commands.
    for (int n = CharLengthAt(token, 1), i = 0; i < static_cast<int>(token.size()); i += n) {
        n = CharLengthAt(token, i + 1);
        editor.ExecuteEditorCommand(ecDeleteLastChar);
    }
    // Line -1 means that no '|' has been typed; real lines count from 1.
    TzvTextPos caretMark{-1, -1};
    int previousIndent = 0;
    for (std::size_t i = keyLine + 1; isTemplateLine(i); ++i) {
        // Remove exactly the indentation the line break copied from the previous template line, one
        // blank at a time and never past the line's start (so lines are never joined).
        const std::string_view current = editor.LineText(editor.CaretLine());
        int copied = 0;
        while (copied < editor.CaretColumn() - 1 && copied < static_cast<int>(current.size()) &&
               (current[static_cast<std::size_t>(copied)] == ' ' || current[static_cast<std::size_t>(copied)] == '\t'))
            ++copied;
        if (editor.CaretColumn() - 1 > static_cast<int>(current.size()))
            copied = editor.CaretColumn() - 1;  // the caret stands in virtual blanks
        // Only the template's own share of the indentation is taken back. In a block indented by
        // 4, a template line with 2 blanks leaves 6 copied ones; removing 2 starts the next line
        // at 4 again.
        const int remove = std::min(previousIndent, copied);
        if (remove > 0) {
            // Blanks beyond the line's end are only a caret position; the real ones are deleted as a
            // selection, so no backspace rule (unindenting, joining) can take more.
            const int line = editor.CaretLine();
            int column = editor.CaretColumn();
            // With 4 real blanks, the caret at column 7 and 3 to remove, 2 are virtual: the caret
            // goes to column 5 and the 1 real blank at column 4 is deleted.
            const int virtualBlanks = std::min(remove, std::max(0, column - 1 - editor.LineLength(line)));
            if (virtualBlanks > 0) {
                const TzvTextPos target{column - virtualBlanks, line};
                editor.ExecuteEditorCommand(ecGotoXY, 0, &target);
                column = target.column;
            }
            if (const int realBlanks = remove - virtualBlanks; realBlanks > 0) {
                editor.SetSelectionAnchor({column - realBlanks, line});
                editor.SetSelectionEnd({column, line});
                editor.ExecuteEditorCommand(ecDeleteChar);
            }
        }
        const std::string& line = list_[i];
        previousIndent = 0;
        while (1 + static_cast<std::size_t>(previousIndent) < line.size() &&
               static_cast<unsigned char>(line[1 + static_cast<std::size_t>(previousIndent)]) <= 32)
            ++previousIndent;
        for (std::size_t k = 1; k < line.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(line[k]);
            if (c >= 0x80) {
                // A multi-byte character is typed whole.
                std::size_t n = 1;
                while (k + n < line.size() && IsTrailByte(static_cast<unsigned char>(line[k + n])))
                    ++n;
                const std::string piece = line.substr(k, n);
                editor.ExecuteEditorCommand(ecImeStr, 0, piece.c_str());
                k += n - 1;
                continue;
            }
            editor.ExecuteEditorCommand(ecChar, static_cast<char>(c));
            // A later '|' replaces the noted position, and only the noted one is deleted at the
            // end: "a|b|c" becomes "a|bc" with the caret before the c.
            if (c == '|')
                caretMark = editor.CaretPos();
        }
        // Breaks go only between template lines, so text that followed the token stays on the
        // template's last line.
        if (isTemplateLine(i + 1))
            editor.ExecuteEditorCommand(ecLineBreak);
    }
    if (caretMark.line > 0) {
        editor.MoveCaretTo(caretMark);
        editor.ExecuteEditorCommand(ecDeleteLastChar);
    }
}
