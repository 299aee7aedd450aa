#pragma once
// TfrmQueryEntering: the SQL editor window, a child of the main window's workspace. Its editor SyntaxMemo
// carries the MySQL highlighter, the completion list (Ctrl+Space, words of "mysql.dic") and the templates
// (Shift+Space, "mysql.ccm"). Run hands the text to the main window's query or script road; Save as keeps it
// as a saved query or script of the chosen host and database. Closing the window frees it.
#include "editor/completion.h"
#include "editor/edit_control.h"
#include "editor/mysql_highlighter.h"
#include "platform/core/string_list.h"

#include <QStatusBar>
#include <QToolButton>
#include <QWidget>

#include <string>
#include <vector>

class TMainfrm;
class QMdiSubWindow;

// The word lists beside the program.
inline const char* const CompletionWordsFile = "mysql.dic";
inline const char* const CompletionTemplatesFile = "mysql.ccm";

class TfrmQueryEntering : public QWidget {
public:
    // Created as a child window of Owner's workspace; a word list that cannot be read reaches the
    // application's handler and leaves that list empty, the window opens all the same.
    explicit TfrmQueryEntering(TMainfrm* Owner);
    ~TfrmQueryEntering() override;

    QWidget* Panel1;
    QToolButton* sbSave;
    QToolButton* sbRun;
    QToolButton* sbCut;
    QToolButton* sbCopy;
    QToolButton* sbPaste;
    QToolButton* sbUndo;
    QToolButton* sbRedo;
    QToolButton* sbHide;
    TzvEditControl* SyntaxMemo;
    TlbMySqlSyn lbMySqlSyn1;
    TZvCompletionProposal zvCompletionProposal1;
    TzvAutoComplete zvAutoComplete1;
    // The lines Save as writes, in order.
    TStringList SyntaxMemo1;
    QStatusBar* StatusBar1;

    QMdiSubWindow* SubWindow() const { return sub_; }
    void SetCaption(const std::string& Caption);
    std::string Caption() const;
    // The editor's lines, in order.
    std::vector<std::string> EditorLines() const;
    // Replaces the editor's text with Lines; the window counts as opened with that text (it came from a
    // file or from the program, nothing of the user's is in it).
    void SetEditorLines(const std::vector<std::string>& Lines);
    // The user typed or changed the text since the window was opened or last saved with Save as, and what
    // the editor holds now is neither that text nor blank: closing the window would lose it.
    bool HasUnsavedText() const;

    // Handlers.
    void FormCreate();
    void sbRunClick();
    void sbSaveClick();
    void sbUndoClick() { SyntaxMemo->Undo(); }
    void sbRedoClick() { SyntaxMemo->Redo(); }
    void sbCutClick() { SyntaxMemo->CutToClipboard(); }
    void sbCopyClick() { SyntaxMemo->CopyToClipboard(); }
    void sbPasteClick() { SyntaxMemo->PasteFromClipboard(); }
    void sbHideClick();
    void Panel1Resize();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Writes the editor's text to Path; false (after saying why) when it could not.
    bool saveText(const std::string& Path);
    std::string editorText() const;
    // Takes what the editor holds now as the text the window was opened with or saved as.
    void keepTextAsSaved();
    QMdiSubWindow* sub_ = nullptr;
    // Set by every change the user makes in the editor (typing, pasting, undo, a completion).
    bool changed_ = false;
    std::string savedText_;
};
