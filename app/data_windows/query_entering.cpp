/*
 * Builds the child window in which a query or script is typed, run and saved, and tracks whether
 * its text would be lost on closing. The constructor puts a button strip, the editor and a status
 * bar together, hooks each button to its handler, places the form in the main window's workspace
 * and ends with FormCreate. Running hands over to the main window's actions, chosen by the active
 * page of the project viewer. Saving copies the editor's lines into SyntaxMemo1, asks for a name
 * and writes the file. The changed_ flag and the savedText_ snapshot decide together what counts
 * as unsaved.
 */
#include "app/data_windows/query_entering.h"

#include "app/main_window/main_window.h"
#include "app/main_window/program_icons.h"
#include "app/main_window/project_viewer.h"
#include "app/saved_files.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "platform/ui/mdi.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The strip becomes the parent and so owns the button. Caption and hint may be empty but not null,
// as their first character is read: an empty caption leaves a picture-only button. Top 2 and
// height 30 fit the strip's fixed height of 34.
QToolButton* button(QWidget* strip, const char* name, const char* caption, const char* hint, int left, int width,
                    QStyle::StandardPixmap picture)
{
    auto* b = new QToolButton(strip);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setGeometry(left, 2, width, 30);
    if (*caption) {
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setIcon(QApplication::style()->standardIcon(picture));
    if (*hint) b->setToolTip(hint);
    return b;
}

// Small drawn pictures for the clipboard buttons, which the style's standard icons do not cover.
enum class TClipPicture { Cut, Copy, Paste };

// Shapes drawn later cover earlier ones, so the front sheet hides a corner of what lies behind it.
// Coordinates ending in .5 put the thin pen line on the middle of a pixel.
QIcon clipIcon(TClipPicture kind)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.2));
    switch (kind) {
    case TClipPicture::Cut:  // scissors: two blades crossing above two rings
        p.drawLine(QPointF(5, 1), QPointF(10, 10));
        p.drawLine(QPointF(11, 1), QPointF(6, 10));
        p.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);
        p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
        break;
    case TClipPicture::Copy:  // two sheets
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case TClipPicture::Paste:  // a clipboard with a sheet on it
        p.setBrush(QColor(0xc8, 0xa0, 0x60));
        p.drawRect(QRectF(2.5, 2.5, 10, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 6.5, 8, 8.5));
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.drawRect(QRectF(5.5, 1, 4, 3));
        break;
    }
    return QIcon(pm);
}

// The editor's colours for the MySQL words.
void paintWords(TlbMySqlSyn& s)
{
    s.CommentAttri->SetForeground(clGreen);
    s.CommentAttri->SetStyle(fsItalic);
    s.IdentifierAttri->SetForeground(clNavy);
    s.KeyAttri->SetForeground(clMaroon);
    s.KeyAttri->SetStyle(fsBold);
    s.StringAttri->SetForeground(clRed);
    s.SymbolAttri->SetForeground(clBlack);
    s.SetDefaultFilter("SQL files (*.sql,*.qry)|*.sql,*.qry");
}

// Shown by sbSaveClick, which builds the file's path from the host, the database and the file name
// and so can't go on without a database.
const TBilingual NoDatabase{"Select a database first: a saved query or script belongs to one.",
                            "Najprije odaberite bazu: spremljeni upit ili skripta pripada jednoj bazi."};
} // namespace

TfrmQueryEntering::TfrmQueryEntering(TMainfrm* Owner)
{
    setObjectName("frmQueryEntering");
    setWindowTitle("Query Entering form");
    setFont(QApplication::font());  // "MS Sans Serif" is the default sans font

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(34);
    sbSave = button(Panel1, "sbSave", "Save as...", "", 2, 80, QStyle::SP_DialogSaveButton);
    sbRun = button(Panel1, "sbRun", "Run", "Run Query", 84, 80, QStyle::SP_MediaPlay);
    sbCut = button(Panel1, "sbCut", "", "Cut", 172, 31, QStyle::SP_DialogDiscardButton);
    sbCopy = button(Panel1, "sbCopy", "", "Copy", 204, 31, QStyle::SP_FileDialogNewFolder);
    sbPaste = button(Panel1, "sbPaste", "", "Paste", 236, 31, QStyle::SP_DialogApplyButton);
    sbUndo = button(Panel1, "sbUndo", "", "Undo", 282, 31, QStyle::SP_ArrowBack);
    sbRedo = button(Panel1, "sbRedo", "", "Redo", 314, 31, QStyle::SP_ArrowForward);
    // Created at left 0, on top of sbSave; Panel1Resize moves it to the right edge.
    sbHide = button(Panel1, "sbHide", "", "", 0, 80, QStyle::SP_DialogCloseButton);
    // These three replace the standard icons that button() had to be given.
    sbCut->setIcon(clipIcon(TClipPicture::Cut));
    sbCopy->setIcon(clipIcon(TClipPicture::Copy));
    sbPaste->setIcon(clipIcon(TClipPicture::Paste));
    // Installed after the buttons exist, because the resize handler it leads to moves sbHide.
    Panel1->installEventFilter(this);

    SyntaxMemo = new TzvEditControl(this);
    SyntaxMemo->setObjectName("SyntaxMemo");
    SyntaxMemo->SetEditorFont("Lucida Console", -12);
    SyntaxMemo->Gutter().SetLeftOffset(6);
    SyntaxMemo->Gutter().SetWidth(20);
    paintWords(lbMySqlSyn1);
    SyntaxMemo->SetHighLighter(&lbMySqlSyn1);
    SyntaxMemo->SetMaxUndo(10);
    SyntaxMemo->SetOptions(zveoAutoIndent | zveoSmartTabs);
    SyntaxMemo->SetReadOnly(false);
    SyntaxMemo->SetWantTabs(true);
    if (SyntaxMemo->Lines().Count() == 0) SyntaxMemo->Lines().Add("");
    // Set after the first empty line is added, so that line does not mark the text as changed.
    SyntaxMemo->OnChange = [this](TzvCustomEdit&) { changed_ = true; };

    zvCompletionProposal1.SetEditor(SyntaxMemo);
    zvCompletionProposal1.SetShortCut(ShortCut(' ', TShiftState{ssCtrl}));
    zvCompletionProposal1.SetNbLinesInWindow(8);
    zvCompletionProposal1.SetAnsiStrings(true);
    zvCompletionProposal1.SetEndOfTokenChr("()[].");
    zvAutoComplete1.SetEditor(SyntaxMemo);
    zvAutoComplete1.SetShortCut(ShortCut(' ', TShiftState{ssShift}));
    zvAutoComplete1.SetEndOfTokenChr("()[].");

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(SyntaxMemo, 1);
    layout->addWidget(StatusBar1);

    // Turns a member function into a slot: the checked state that clicked sends is dropped, and
    // the call goes through Guarded.
    auto on = [this](QToolButton* b, void (TfrmQueryEntering::*handler)()) {
        connect(b, &QToolButton::clicked, this, Guarded([this, handler](bool) { (this->*handler)(); }));
    };
    on(sbSave, &TfrmQueryEntering::sbSaveClick);
    on(sbRun, &TfrmQueryEntering::sbRunClick);
    on(sbCut, &TfrmQueryEntering::sbCutClick);
    on(sbCopy, &TfrmQueryEntering::sbCopyClick);
    on(sbPaste, &TfrmQueryEntering::sbPasteClick);
    on(sbUndo, &TfrmQueryEntering::sbUndoClick);
    on(sbRedo, &TfrmQueryEntering::sbRedoClick);
    on(sbHide, &TfrmQueryEntering::sbHideClick);

    sub_ = Owner->MdiArea->addSubWindow(this);
    // Closing the child window deletes it, and this form with it, so a pointer to the form must
    // not be used after the close.
    sub_->setAttribute(Qt::WA_DeleteOnClose);
    sub_->setWindowTitle("Query Entering form");
    sub_->setWindowIcon(ImageListPicture(3));
    sub_->resize(470, 313);
    sub_->show();
    KeepInsideArea(sub_);
    // Places sbHide at once, without relying on a resize event having arrived.
    Panel1Resize();
    SyntaxMemo->setFocus();
    Application->Guard([this] { FormCreate(); }, this);
}

TfrmQueryEntering::~TfrmQueryEntering()
{
    // The add-ons give the editor's key handlers back before the editor goes.
    zvCompletionProposal1.DetachEditor(SyntaxMemo);
    zvAutoComplete1.DetachEditor(SyntaxMemo);
    // Panel1 is destroyed later, by the QWidget base; from here on its events no longer come to
    // this form.
    Panel1->removeEventFilter(this);
}

void TfrmQueryEntering::SetCaption(const std::string& Caption) { sub_->setWindowTitle(QStr(Caption)); }
std::string TfrmQueryEntering::Caption() const { return StdStr(sub_->windowTitle()); }

std::vector<std::string> TfrmQueryEntering::EditorLines() const
{
    std::vector<std::string> out;
    const TzvEditList& lines = SyntaxMemo->Lines();
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Get(i));
    return out;
}

// The lines are joined by line breaks with none after the last. The result counts as saved, so a
// text loaded by the program raises no question until the user edits it.
void TfrmQueryEntering::SetEditorLines(const std::vector<std::string>& Lines)
{
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) text += (i ? "\r\n" : "") + Lines[i];
    SyntaxMemo->SetText(text);
    keepTextAsSaved();
}

// Ends every line with a line feed, so "a" and "b" give "a\nb\n", and an added empty line at the
// end still makes a difference in the comparison.
std::string TfrmQueryEntering::editorText() const
{
    std::string text;
    const TzvEditList& lines = SyntaxMemo->Lines();
    for (int i = 0; i < lines.Count(); ++i) (text += lines.Strings(i)) += '\n';
    return text;
}

// The snapshot is read back from the editor, not taken from the caller's text, so that
// HasUnsavedText compares two texts made the same way.
void TfrmQueryEntering::keepTextAsSaved()
{
    savedText_ = editorText();
    changed_ = false;
}

bool TfrmQueryEntering::HasUnsavedText() const
{
    // Text that only the program put in, or that is back to what was saved, loses nothing when it goes.
    if (!changed_) return false;
    const std::string text = editorText();
    // The cast keeps bytes above 127, as in accented letters, from being negative and counting as
    // blank. Text of spaces and line breaks alone is never reported as unsaved.
    const auto visible = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    return text != savedText_ && std::any_of(text.begin(), text.end(), visible);
}

void TfrmQueryEntering::FormCreate()
{
    SyntaxMemo->Gutter().SetShowLineNumbers(true);
    // A script of 10,000 lines and more needs a fifth digit: the gutter widens rather than cut it.
    SyntaxMemo->Gutter().SetAutoSize(true);
    // Both lists are emptied before their files are read from the program folder, so no earlier
    // entries are left beside the loaded ones.
    zvAutoComplete1.AutoCompleteList().clear();
    zvAutoComplete1.LoadAutoCompleteList(ProgramFolder() + CompletionTemplatesFile);
    zvCompletionProposal1.ItemList().clear();
    zvCompletionProposal1.LoadItemList(ProgramFolder() + CompletionWordsFile);
}

bool TfrmQueryEntering::eventFilter(QObject* o, QEvent* e)
{
    // The event is only watched, not consumed: the panel still handles its own resize.
    if (o == Panel1 && e->type() == QEvent::Resize) Panel1Resize();
    return QWidget::eventFilter(o, e);
}

void TfrmQueryEntering::Panel1Resize()
{
    // The button is 80 wide, so 86 leaves a margin of 6: in a panel 470 wide it runs from 384 to
    // 464.
    sbHide->move(Panel1->width() - 86, sbHide->y());
}

void TfrmQueryEntering::sbHideClick()
{
    if (sub_) sub_->close();
}

void TfrmQueryEntering::sbRunClick()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || !Mainfrm) return;
    // The tables page has nothing to run, so it gives way to the queries page and the text runs as
    // a query. Any page other than these two runs it as a script.
    if (pv->ActivePage() == TfrmProjectViewer::TSTables) pv->SetActivePage(TfrmProjectViewer::TSQueries);
    if (pv->ActivePage() == TfrmProjectViewer::TSQueries)
        Mainfrm->ActionQueryRunExecute(this);
    else
        Mainfrm->ActionRunScriptExecute(this);
}

// A failed write (a full disk) leaves an older file of the name as it was and says which file it was.
bool TfrmQueryEntering::saveText(const std::string& Path)
{
    try {
        // Writes SyntaxMemo1, not the editor, so the caller must fill it first. The snapshot is
        // taken only after the write succeeded; after a failure the text still counts as unsaved.
        SyntaxMemo1.SaveToFile(Path);
        keepTextAsSaved();
        return true;
    } catch (const EStreamError& e) {
        Dialogs().MessageBox(e.Message(), Application ? Application->Title : std::string(), MB_OK | MB_ICONSTOP);
        return false;
    }
}

void TfrmQueryEntering::sbSaveClick()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || !Mainfrm) return;
    const QListWidgetItem* db = pv->LVDB->currentItem();
    // A list can have a current item that is not selected, so both are checked.
    if (!db || !db->isSelected()) {
        Dialogs().ShowMessage(Mainfrm->Msg(NoDatabase));
        return;
    }
    const bool query = pv->ActivePage() == TfrmProjectViewer::TSQueries;
    // Another round comes only after No to overwriting and Yes to renaming; every other way leaves
    // the loop.
    for (;;) {
        SyntaxMemo1.Clear();
        for (const std::string& line : EditorLines()) SyntaxMemo1.Add(line);
        std::string name = query ? "query name" : "script name";
        if (!Dialogs().InputQuery(query ? "Query:" : "Script:", "Provide name:", name)) return;
        // Cuts the name at its first dot, so "orders.v2" is saved as "orders.qry" on the queries
        // page. A name starting with a dot becomes empty and ends the save.
        name = name.substr(0, name.find('.'));
        if (name.empty()) return;
        const std::string file = name + (query ? ".qry" : ".sql");
        TFramehost* f = pv->Framehost1;
        const std::string path = SavedFilePath(f->Text(f->eHost), StdStr(db->text()), file);
        if (!FileExists(path)) {
            // The list gets its new item only once the file has been written, so a failed save
            // adds no entry without a file.
            if (!saveText(path)) return;
            pv->AddItem(query ? pv->LVQueries : pv->LVScripts, file, 4);
            SetCaption(file + (query ? " query" : " script"));
            return;
        }
        if (Dialogs().MessageDlg("Overwrite existing?", mtConfirmation, mbYes | mbNo) == mrYes) {
            saveText(path);
            return;
        }
        if (Dialogs().MessageDlg("Rename?", mtConfirmation, mbYes | mbNo) != mrYes) return;
    }
}
