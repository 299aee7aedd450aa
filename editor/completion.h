#pragma once
// The completion add-ons of the editor: a word list that pops up under the caret (Ctrl+Space) and
// replaces the word being typed with the chosen one, and templates that expand the word left of the
// caret (Shift+Space). Both attach to editors by chaining the editors' key events, and put everything
// into the text through editor commands, so it is undoable and auto-indented like typing.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/edit_control.h"

class QScrollBar;

// The borderless list window.
class TCompletionProposalForm : public QWidget {
public:
    explicit TCompletionProposalForm(QWidget* parent = nullptr);

    std::vector<std::string>& ItemList() { return items_; }
    void SetItemList(const std::vector<std::string>& items);
    int Position() const { return position_; }
    // Ignored above the last item or when unchanged; scrolls the row into view.
    void SetPosition(int value);
    int NbLinesInWindow() const { return rows_; }
    void SetNbLinesInWindow(int value);
    const std::string& CurrentString() const { return currentString_; }
    // Stores the prefix and moves to the first item that starts with it (no match: stays).
    void SetCurrentString(const std::string& value);
    TColor ClSelect() const { return clSelect_; }
    void SetClSelect(TColor value) { clSelect_ = value; }
    bool FfAnsi() const { return ffAnsi_; }
    void SetFfAnsi(bool value) { ffAnsi_ = value; }
    TzvEditControl* CurrentEditor() const { return currentEditor_; }
    void SetCurrentEditor(TzvEditControl* editor) { currentEditor_ = editor; }
    int RowHeight() const { return rowHeight_; }
    int FirstVisibleRow() const;

    std::function<void(const std::string& character)> OnKeyPress;
    std::function<void()> OnKeyDelete;
    std::function<void()> OnValidate;
    std::function<void()> OnCancel;
    // (item text, painter, x, y): true when it painted the row itself.
    std::function<bool(const std::string&, QPainter&, int, int)> OnPaintItem;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Relayout();
    void UpdateScrollRange();

    std::vector<std::string> items_;
    int position_ = 0;
    int rows_ = 6;
    int rowHeight_ = 13;
    std::string currentString_;
    TColor clSelect_ = clHighlight;
    bool ffAnsi_ = false;
    TzvEditControl* currentEditor_ = nullptr;
    QScrollBar* scrollBar_;
};

// The saved key handlers of one attached editor, restored when the add-on lets it go.
struct SavedKeyHandlers {
    TzvEditControl* editor = nullptr;
    std::function<void(TzvEditControl&, std::uint16_t&, TShiftState)> keyDown;
    std::function<void(TzvEditControl&, std::string&)> keyPress;
};

// Chaining of editors' key events, shared by both add-ons.
class TzvEditorKeyHook {
public:
    virtual ~TzvEditorKeyHook();
    // Chains this add-on in front of the editor's key handlers (nothing when attached already).
    void AttachEditor(TzvEditControl* editor);
    // Puts the editor's own key handlers back and forgets it.
    void DetachEditor(TzvEditControl* editor);
    TzvEditControl* Editor() const { return editors_.empty() ? nullptr : editors_.front().editor; }
    void SetEditor(TzvEditControl* editor) { AttachEditor(editor); }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value) { shortCut_ = value; }
    const std::string& EndOfTokenChr() const { return endOfTokenChr_; }
    void SetEndOfTokenChr(const std::string& value) { endOfTokenChr_ = value; }
    // The text running back from the caret over characters above the blank that are not end-of-token
    // characters; empty when the caret stands beyond the line.
    std::string CurrentToken(const TzvCustomEdit* editor) const;

protected:
    virtual void EditorKeyDown(TzvEditControl& editor, std::uint16_t& key, TShiftState shift) = 0;
    bool IsShortCut(std::uint16_t key, TShiftState shift) const;

    TShortCut shortCut_ = 0;
    std::string endOfTokenChr_ = "()[].";

private:
    SavedKeyHandlers* Saved(TzvEditControl* editor);
    std::vector<SavedKeyHandlers> editors_;
};

class TZvCompletionProposal : public TzvEditorKeyHook {
public:
    TZvCompletionProposal();
    ~TZvCompletionProposal() override;

    TCompletionProposalForm& Form() { return *form_; }
    std::vector<std::string>& ItemList() { return form_->ItemList(); }
    // Loads the word list, one word a line in file order ("mysql.dic"); raises EFOpenError.
    void LoadItemList(const std::string& fileName);
    void SetNbLinesInWindow(int rows) { form_->SetNbLinesInWindow(rows); }
    void SetAnsiStrings(bool value) { form_->SetFfAnsi(value); }
    // Shows the list at a screen point with the prefix `text`.
    void Execute(const std::string& text, int x, int y);
    std::function<void()> OnExecute;

    void TypeChar(const std::string& character);
    void DeleteLastChar();
    void ReturnToEditor();
    // Replaces the word being typed with the chosen item; an empty list only closes.
    void ApplyChoice();

protected:
    void EditorKeyDown(TzvEditControl& editor, std::uint16_t& key, TShiftState shift) override;

private:
    std::unique_ptr<TCompletionProposalForm> form_;
};

class TzvAutoComplete : public TzvEditorKeyHook {
public:
    TzvAutoComplete();
    ~TzvAutoComplete() override;

    std::vector<std::string>& AutoCompleteList() { return list_; }
    // Loads the templates ("mysql.ccm"); raises EFOpenError.
    void LoadAutoCompleteList(const std::string& fileName);
    // Types the template of `token` in place of the token; the caret ends at the template's last "|".
    void ExpandTemplate(const std::string& token, TzvCustomEdit& editor);

protected:
    void EditorKeyDown(TzvEditControl& editor, std::uint16_t& key, TShiftState shift) override;

private:
    std::vector<std::string> list_;
};
