#pragma once
// TQvExDBGridCtlsForm: the popup editor in which the application grid shows one BLOB cell at full size: a
// plain memo for text memos, a read-only rich-text view for formatted memos and the picture control for
// every other BLOB. The opener sets CaptionText, Field and DataSource before showing it modally.
#include <string>

#include <QDialog>

class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QToolButton;
class TAdvStatusBar;
class TDataSource;
class TField;
class TLongTextView;
class TZDbImage;

class TQvExDBGridCtlsForm : public QDialog {
public:
    explicit TQvExDBGridCtlsForm(QWidget* Parent = nullptr);
    ~TQvExDBGridCtlsForm() override;

    std::string CaptionText;
    TField* Field = nullptr;
    TDataSource* DataSource = nullptr;

    QPlainTextEdit* Memo1;
    QTextEdit* RichEdit1;
    // A memo or formatted memo too long for the text editors to lay out at once: shown whole, read-only.
    TLongTextView* MemoView;
    TZDbImage* DbImage;
    TAdvStatusBar* AdvStatusBar1;
    QToolButton* Okbtn;
    QToolButton* Cancelbtn;
    QMenu* PopupMenu;

    // On every activation: the caption, then the editor that fits the field.
    void FormActivate();
    // Writes the memo's text (or the rich text or long memo as it was) into the field in edit mode and
    // closes with Yes; without a data source raises "Datasource Not Assigned" and the form stays open.
    void OkbtnClick();
    void CancelbtnClick();
    // The picture menu's cut (1), copy (2), paste (3) and clear (4).
    void MenuClick(int Tag);
    // "Open...": loads a picture file chosen in the open dialog as an edit of the field.
    void FileOpen();
    // "Save...": saves the picture to the file chosen in the save dialog, in the picture's own format.
    void SaveBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    std::string richText_;  // the formatted memo as it was read, written back unchanged
    // Shows Text whole and read-only when the text editors cannot hold it; false otherwise.
    bool showLong(std::string& Text);
};
