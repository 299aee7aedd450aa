// The BLOB side panel of the data windows (memo, rich text or picture of the selected cell), its options
// menu, the record counter and the progress gauge.
#include "app/data_windows/data_windows.h"

#include "app/main_window/project_viewer.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/qt_text.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextEdit>

namespace {

// Shows the BLOB of the selected grid cell in one of four stacked viewers and carries changes back
// to the dataset. Entering a column empties the viewers and picks one by field type and grid
// setting; AfterScroll repeats this when the record changes, so the panel follows movement both
// ways. The table window binds DbImage to a field by name, while the query window hands decoded
// bytes to DBImage, so the menu handlers test which of the two pointers is set. The panel and the
// window change width together, and the fetch gauge runs only while the panel is off.
const char* const kPictureFilter =
    "Bitmap files (*.BMP)|*.BMP|JPEG images|*.jpg; *.jpeg|All files (*.*)|*.*";

bool IsMemo(TField* Field) { return Field->DataType() == ftMemo || Field->DataType() == ftFmtMemo; }

}  // namespace

// Keeps the answer in hasBlob_ and stops at the first BLOB field; a dataset without fields gives
// false.
bool TDataWindow::CheckBlobFields()
{
    for (int i = 0; i < dataSet_->Fields().Count(); ++i)
        if (dataSet_->Fields()[i]->IsBlob()) return hasBlob_ = true;
    return hasBlob_ = false;
}

void TDataWindow::SetBlobPanelWidth(int Width)
{
    blobPanelWidth_ = Width;
    Panel2->setVisible(Width > 0);
    if (Width > 0) {
        // After a widening the splitter can still report its old width, so the larger of the two
        // counts. With a total of 1000 and a panel of 250 the grid gets 750; a panel wider than
        // the total leaves it 0, not a negative size.
        const int total = std::max(Splitter1->width(), WindowWidth());
        Splitter1->setSizes({std::max(0, total - Width), Width});
    }
}

void TDataWindow::HideBlobPanel()
{
    SetBlobPanelWidth(0);
    SetWindowWidth(WindowWidth() - kBlobPanelWidth);
    // setChecked does not emit triggered, so PersistentBLOBview1Click does not run and the width
    // is taken off once, not twice.
    PersistentBLOBview1->setChecked(false);
    PersistentBLOBview1->setEnabled(false);
}

// Moving to another record changes the cell without a column change, so the column handler is run
// again here.
void TDataWindow::AfterScroll()
{
    if (!BlobView() || Quiet()) return;
    ExDBGrid1ColEnter();
}

void TDataWindow::ShowRecordCounter()
{
    if (!dataSet_->Active()) return;
    int count = dataSet_->RecordCount();
    // The record being inserted is on the screen already, and counts.
    if (dataSet_->State() == dsInsert) ++count;
    // The min keeps the first number from passing the second: RecNo 7 with a count of 6 shows "6
    // of 6".
    const std::string text = std::to_string(std::min(dataSet_->RecNo(), count)) + " of " + std::to_string(count);
    FitCounterPanel(text);
    CounterPanel().SetText(text);
}

void TDataWindow::FitCounterPanel(const std::string& Text)
{
    // room for the bevel and a little air on each side
    const int needed = AdvStatusBar1->fontMetrics().horizontalAdvance(QStr(Text)) + 12;
    // The panel only grows. A shorter text leaves the width alone, so the neighbouring panels do
    // not jump while the counter runs.
    if (CounterPanel().Width() < needed) CounterPanel().SetWidth(needed);
}

// Returns false with Text untouched when the ordinary editors can hold it. On true the text has
// been moved into MemoView and the other viewers are hidden, so the caller must return without
// using the string again.
bool TDataWindow::ShowLongMemo(std::string& Text)
{
    if (TLongTextView::EditorCanHold(Text)) return false;
    MemoView->SetText(std::move(Text));
    Memo1->hide();
    RichEdit1->hide();
    Picture->hide();
    MemoView->show();
    MemoView->raise();
    return true;
}

// Everything is emptied before the field is looked at, so a cell that is no BLOB, or one whose
// read fails, does not leave the previous cell's value in the panel.
void TfrmTable::ExDBGrid1ColEnter()
{
    if (!BlobViewActive) return;
    DbImage->SetDataField("");
    Memo1->clear();
    RichEdit1->clear();
    MemoView->Clear();
    MemoView->hide();
    TField* field = ExDBGrid1->SelectedField();
    if (!field || !field->IsBlob()) return;
    try {
        if (IsMemo(field) && ExDBGrid1->MemoInplaceEditor == RichEdit) {
            std::unique_ptr<TStream> stream = MySqlTable1->CreateBlobStream(field, bmRead);
            // The buffer takes its size from the stream; an empty BLOB skips the read and goes on
            // as an empty text.
            std::string text(size_t(stream->Size()), '\0');
            if (!text.empty()) stream->ReadBuffer(text.data(), int(text.size()));
            if (ShowLongMemo(text)) return;
            RichEdit1->setPlainText(QStr(text));
            Picture->hide();
            Memo1->hide();
            RichEdit1->show();
            RichEdit1->raise();
        } else if (IsMemo(field)) {
            std::string text = field->AsString();
            if (ShowLongMemo(text)) return;
            Memo1->setPlainText(QStr(text));
            Memo1->show();
            Memo1->raise();
            RichEdit1->hide();
            Picture->hide();
        } else {
            // Naming the field binds DbImage to it through DataSource1, so no bytes are decoded
            // here.
            DbImage->SetDataField(field->FieldName());
            Memo1->hide();
            RichEdit1->hide();
            Picture->show();
            Picture->raise();
        }
    } catch (...) {
        // a value the panel cannot show leaves it empty
    }
}

// Differs from the table window in two ways: it also stays out while Quiet() holds, and it reads
// memo and picture alike through AsString, because its picture control is not bound to the data
// source.
void TfrmQuery::ExDBGrid1ColEnter()
{
    if (!BlobViewActive || Quiet()) return;
    DBImage->SetPicture(QImage());
    Memo1->clear();
    MemoView->Clear();
    MemoView->hide();
    TField* field = ExDBGrid1->SelectedField();
    if (!field || !field->IsBlob()) return;
    try {
        if (IsMemo(field)) {
            std::string text = field->AsString();
            if (ShowLongMemo(text)) return;
            if (ExDBGrid1->MemoInplaceEditor == RichEdit) {
                RichEdit1->setPlainText(QStr(text));
                Picture->hide();
                Memo1->hide();
                RichEdit1->show();
            } else {
                Memo1->setPlainText(QStr(text));
                Memo1->show();
                RichEdit1->hide();
                Picture->hide();
            }
        } else {
            const std::string bytes = field->AsString();
            QImage image;
            // Qt finds the format from the bytes themselves. If it recognises none, the image is
            // null and the picture view shows empty.
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
            DBImage->SetPicture(image);
            Picture->show();
            Memo1->hide();
            RichEdit1->hide();
        }
    } catch (...) {
    }
}

void TDataWindow::MenuClick(int Tag)
{
    if (Tag >= 1 && Tag <= 3) {
        // WM_CUT, WM_COPY and WM_PASTE are consecutive, so tag 1 gives WM_CUT and tag 3 gives
        // WM_CUT + 2, which is WM_PASTE.
        const unsigned message = WM_CUT + unsigned(Tag - 1);
        if (DbImage)
            message == WM_CUT ? DbImage->CutToClipboard()
                              : message == WM_COPY ? DbImage->CopyToClipboard() : DbImage->PasteFromClipboard();
        else
            DBImage->Perform(message);
    } else if (Tag == 4) {
        if (DbImage)
            DbImage->SetDataField("");
        else
            DBImage->SetPicture(QImage());
    }
}

void TDataWindow::Open1Click()
{
    std::string file;
    // A filter set in openFilter_ replaces the built-in one. A cancelled dialog returns before the
    // picture is touched.
    if (!Dialogs().OpenFile("Open", openFilter_.empty() ? kPictureFilter : openFilter_, file)) return;
    if (DbImage)
        DbImage->LoadFromFile(file);
    else
        DBImage->LoadFromFile(file);
}

void TDataWindow::Save1Click()
{
    std::string file;
    if (!Dialogs().SaveFile("Save", kPictureFilter, file)) return;
    if (DbImage)
        DbImage->SaveToFile(file);
    else
        DBImage->SaveToFile(file);
}

void TDataWindow::Savetodataset1Click()
{
    // A field takes a value only while its record is being edited or inserted, so the dataset is
    // put into edit mode first.
    if (dataSet_->State() != dsEdit && dataSet_->State() != dsInsert) dataSet_->Edit();
    // The picture control writes its picture when the record is posted; a long memo is shown read-only,
    // so the field keeps its whole value.
    if (Memo1->isVisible()) {
        if (TField* field = ExDBGrid1->SelectedField()) field->SetAsString(StdStr(Memo1->toPlainText()));
    }
}

void TfrmQuery::Savetodataset1Click()
{
    if (MySqlQuery1->State() != dsEdit && MySqlQuery1->State() != dsInsert) MySqlQuery1->Edit();
    TField* field = ExDBGrid1->SelectedField();
    if (!field) return;
    // The visible viewer tells which kind of value is meant. The memo is tested first, so a text
    // field does not reach the picture branch below while Memo1 is up.
    if (Memo1->isVisible()) {
        field->SetAsString(StdStr(Memo1->toPlainText()));
        return;
    }
    if (MemoView->isVisible()) return;  // shown read-only: the field keeps its whole value
    try {
        // An empty picture is written only when the control reports a change.
        if (DBImage->PictureChanged() || !DBImage->Picture().isNull()) DBImage->WriteTo(field);
    } catch (...) {
    }
}

void TDataWindow::PersistentBLOBview1Click()
{
    // the action toggled its check mark already
    if (PersistentBLOBview1->isChecked()) {
        BlobView() = true;
        // The window grows before the panel opens, so the panel takes the new room and the grid
        // keeps its width. Closing goes the other way round.
        SetWindowWidth(WindowWidth() + kBlobPanelWidth);
        SetBlobPanelWidth(kBlobPanelWidth);
    } else {
        BlobView() = false;
        SetBlobPanelWidth(0);
        SetWindowWidth(WindowWidth() - kBlobPanelWidth);
    }
}

void TDataWindow::Progress(int Stage, int, int Position, int Max)
{
    if (BlobView() || Quiet()) return;
    // The fetch is still filling this window's dataset: the pumps below only move the gauge and repaint;
    // a close of this window (or any command) waits until the fetch has returned.
    TBusyScope busy;
    TdfsGaugeAttrs& gauge = GaugePanel().GaugeAttrs();
    if (Stage == 0 || Stage == 2) {
        if (Application) Application->ProcessMessages();
        if (gauge.Style() != gsIndeterminate2) gauge.SetStyle(gsIndeterminate2);
    } else if (Stage == 1) {
        if (gauge.Style() != gsPercent) gauge.SetStyle(gsPercent);
        // Without a total there is no percentage, and the division below would be by zero. The
        // product is taken in 64 bits because 30,000,000 rows times 100 no longer fits a 32-bit
        // int.
        if (Max <= 0) return;
        // Rows come by the million: the window repaints when the percentage moves, not at every row.
        const int percent = int(std::int64_t(Position) * 100 / Max);
        // Row 1 passes even when the percentage is unchanged, so a new fetch is painted from its
        // first row.
        if (percent == gauge.Position() && Position != 1) return;
        if (Application) Application->ProcessMessages();
        gauge.SetPosition(percent);
    }
}
