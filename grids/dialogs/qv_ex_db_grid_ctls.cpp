// TQvExDBGridCtlsForm: the popup editor of memo, formatted memo and picture cells.
#include "grids/dialogs/qv_ex_db_grid_ctls.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "grids/dialogs/adv_status_bar.h"
#include "grids/pictures/z_db_image.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

namespace {

const char* const kNoDataSource = "Datasource Not Assigned";
const char* const kOpenTitle = "Load Bitmap File";
const char* const kOpenFilter = "Bitmap files (*.BMP)|*.BMP|All files (*.*)|*.*";
const char* const kSaveTitle = "Save Bitmap As";
const char* const kSaveFilter = "Bitmap files (*.BMP)|*.BMP|Jpeg files (*.JPG|*.JPG|All files (*.*)|*.*";

// Reads the field without a null check, so callers test Field first, as FormActivate does.
bool IsFormattedMemo(TField* f) { return f->DataType() == ftFmtMemo; }

}  // namespace

// Builds all four content views hidden in one layout. A hidden widget takes no room there, so the
// one FormActivate shows fills the form above the status bar.
TQvExDBGridCtlsForm::TQvExDBGridCtlsForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("QvExDBGridCtlsForm");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(272, 300);
    QFont font = TFont{"Tahoma", 8}.ToQFont();
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFrameShape(QFrame::NoFrame);
    // The editors receive key presses before the form does; the filter lets Escape close the form
    // while the focus is in one of them. It is installed on the three text views, the same three
    // eventFilter checks.
    Memo1->installEventFilter(this);
    Memo1->hide();
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->installEventFilter(this);
    RichEdit1->hide();
    MemoView = new TLongTextView(this);
    MemoView->setObjectName("MemoView");
    MemoView->setFrameShape(QFrame::NoFrame);
    MemoView->installEventFilter(this);
    MemoView->hide();
    DbImage = new TZDbImage(this);
    DbImage->setObjectName("DbImage");
    DbImage->SetBorderStyle(cbsNone);
    DbImage->hide();
    layout->addWidget(Memo1, 1);
    layout->addWidget(RichEdit1, 1);
    layout->addWidget(MemoView, 1);
    layout->addWidget(DbImage, 1);

    AdvStatusBar1 = new TAdvStatusBar(this);
    Okbtn = TAdvStatusBar::AddFlatButton(AdvStatusBar1->AddPanel(80), "&Ok");
    Okbtn->setObjectName("Okbtn");
    Cancelbtn = TAdvStatusBar::AddFlatButton(AdvStatusBar1->AddPanel(80), "&Cancel");
    Cancelbtn->setObjectName("Cancelbtn");
    layout->addWidget(AdvStatusBar1);
    connect(Okbtn, &QToolButton::clicked, this, Guarded([this](auto&&...) { OkbtnClick(); }));
    connect(Cancelbtn, &QToolButton::clicked, this, Guarded([this](auto&&...) { CancelbtnClick(); }));

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    connect(PopupMenu->addAction("Open..."), &QAction::triggered, this, Guarded([this](auto&&...) { FileOpen(); }));
    connect(PopupMenu->addAction("Save..."), &QAction::triggered, this, Guarded([this](auto&&...) { SaveBtnClick(); }));
    PopupMenu->addSeparator();
    const char* const edits[] = {"Cut...", "Copy...", "Paste..."};
    // The tags start at 1 and are the numbers MenuClick expects: "Cut..." is 1 and "Paste..." is
    // 3, with "Clear..." added below as 4. The tag is captured by value because the loop variable
    // is gone when the action fires.
    for (int tag = 1; tag <= 3; ++tag)
        connect(PopupMenu->addAction(edits[tag - 1]), &QAction::triggered, this,
                Guarded([this, tag](auto&&...) { MenuClick(tag); }));
    PopupMenu->addSeparator();
    connect(PopupMenu->addAction("Clear..."), &QAction::triggered, this, Guarded([this](auto&&...) { MenuClick(4); }));
    DbImage->PopupMenu = PopupMenu;
}

TQvExDBGridCtlsForm::~TQvExDBGridCtlsForm() = default;

void TQvExDBGridCtlsForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Field, DataSource and CaptionText are read here, so they have to be set before the form is
    // shown.
    Guarded([this](auto&&...) { FormActivate(); })();
}

void TQvExDBGridCtlsForm::FormActivate()
{
    setWindowTitle(QStr(CaptionText));
    // Without a field no view is shown, and Ok then closes the form without writing anything.
    if (!Field)
        return;
    // Formatted memos are excluded by data type, so that one which is also a TMemoField still
    // reaches the read-only view below.
    if (dynamic_cast<TMemoField*>(Field) && !IsFormattedMemo(Field)) {
        std::string text = Field->AsString();
        // When showLong returns true it has moved the text away, so nothing after this may use it.
        if (showLong(text)) return;
        Memo1->setPlainText(QStr(text));
        Memo1->show();
        Memo1->raise();
        Memo1->setFocus();
    } else if (IsFormattedMemo(Field)) {
        richText_ = Field->AsString();
        // A copy, because showLong may move its argument out while richText_ has to stay whole for
        // OkbtnClick to write back.
        std::string text = richText_;
        if (showLong(text)) return;
        RichEdit1->setPlainText(QStr(richText_));
        // Only the plain text is put in the view, and edits made there would be lost, since Ok
        // writes richText_ and not what the view holds.
        RichEdit1->setReadOnly(true);
        RichEdit1->show();
        RichEdit1->raise();
    } else if (dynamic_cast<TBlobField*>(Field)) {
        // Replaces the caption set above: "Photo" becomes "Photo - Image".
        setWindowTitle(QStr(CaptionText + " - Image"));
        DbImage->SetDataSource(DataSource);
        DbImage->SetDataField(Field->FieldName());
        DbImage->show();
        DbImage->raise();
        DbImage->setFocus();
    }
}

// Takes the text over only when it returns true; on false Text is unchanged and the caller goes on
// to fill its own editor.
bool TQvExDBGridCtlsForm::showLong(std::string& Text)
{
    if (TLongTextView::EditorCanHold(Text))
        return false;
    MemoView->SetText(std::move(Text));
    MemoView->show();
    MemoView->raise();
    MemoView->setFocus();
    return true;
}

void TQvExDBGridCtlsForm::OkbtnClick()
{
    // Which view is visible decides what is written back, so exactly the one chosen in
    // FormActivate may be showing. A long formatted memo counts as MemoView here, not as
    // RichEdit1.
    if (Memo1->isVisible() || RichEdit1->isVisible() || MemoView->isVisible()) {
        // Raised before anything is changed or closed, so the user's text is still in the editor
        // afterwards.
        if (!DataSource || !DataSource->DataSet())
            throw Exception(kNoDataSource);
        // The field can be assigned only once the dataset is in edit mode. The record is not
        // posted here; that is left to whoever opened the form.
        DataSource->DataSet()->Edit();
        if (Memo1->isVisible())
            Field->SetText(StdStr(Memo1->toPlainText()));
        else if (RichEdit1->isVisible())
            Field->SetAsString(richText_);  // the view is read-only: the content goes back as it came
        else
            Field->SetAsString(MemoView->Text());  // likewise, whole
    } else if (DbImage->isVisible()) {
        // The picture writes itself back through its link; do it now, while the control still exists,
        // so that a picture changed here is in the record when the form is gone.
        DbImage->DataLink().UpdateRecord();
    }
    // An exception from the writing above skips this line, so mrYes means that the write went
    // through.
    done(mrYes);
}

void TQvExDBGridCtlsForm::CancelbtnClick() { done(mrCancel); }

void TQvExDBGridCtlsForm::MenuClick(int Tag)
{
    // The unused entry at 0 lets the tag index the table directly: tag 2 gives WM_COPY. The range
    // test below keeps other tags out of the table, and a tag that is neither 1 to 3 nor 4 does
    // nothing.
    static const unsigned messages[] = {0, WM_CUT, WM_COPY, WM_PASTE};
    if (Tag >= 1 && Tag <= 3)
        SendMessage(DbImage, messages[Tag], 0, 0);
    else if (Tag == 4)
        DbImage->ClearPicture();
}

void TQvExDBGridCtlsForm::FileOpen()
{
    std::string name;
    // Cancelling the dialog leaves the picture as it is.
    if (Dialogs().OpenFile(kOpenTitle, kOpenFilter, name))
        DbImage->LoadFromFile(name);
}

void TQvExDBGridCtlsForm::SaveBtnClick()
{
    std::string name;
    if (!Dialogs().SaveFile(kSaveTitle, kSaveFilter, name))
        return;
    // Only a name without an extension gets one: "photo" becomes "photo.BMP", while "photo.jpg" is
    // kept as typed.
    if (ExtractFileExt(name).empty())
        name += ".BMP";
    DbImage->SaveToFile(name);
}

void TQvExDBGridCtlsForm::keyPressEvent(QKeyEvent* e)
{
    // Sends Escape through the Cancel handler, so the key and the button end the form with the
    // same result; other keys keep the usual dialog handling.
    if (e->key() == Qt::Key_Escape) {
        CancelbtnClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TQvExDBGridCtlsForm::eventFilter(QObject* Watched, QEvent* e)
{
    if ((Watched == Memo1 || Watched == RichEdit1 || Watched == MemoView) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        CancelbtnClick();
        // Marks the key as handled, so that the editor does not also act on it while the form is
        // closing.
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}
