/*
 * Lets the user write a filter condition with the names the columns are shown under, and puts it
 * on the dataset with the real field names. TZFilterDialog holds the dataset and runs a new
 * TfrmFilterDlg for each Execute. Most of the form's buttons only insert text into the edit;
 * ApplyFilter and ClearFilter are what change the dataset. TranslateFilterNames converts the text
 * in both directions, to field names when a filter is set and back to display names when the form
 * is shown. FilterPreset is shared by the whole program: the next form shown adds it to its text
 * and empties it, so it must be set before Execute.
 */
#include "grids/dialogs/filter_dialog.h"

#include "controls/rx/rx_speed_button.h"
#include "data/text/token.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>

#include <memory>

std::string FilterPreset;

namespace FilterTexts {
const char* const Caption = "Set Filter";
const char* const FieldsCaption = "Filter Fields";
const char* const FieldButton = "Field";
const char* const FieldHint = "Insert field name";
const char* const SetFilterHint = "Set filter";
const char* const ClearFilterHint = "Clear filter";
}  // namespace FilterTexts

namespace {

bool isOperatorWord(const std::string& Word)
{
    // Compared in upper case, so "and", "And" and "AND" all count as the operator.
    const std::string w = UpperCase(Word);
    return w == "AND" || w == "OR" || w == "NOT" || w == "XOR" || w == "LIKE";
}

// A name that would not read back as one name (a blank inside, or an operator word) goes in brackets.
std::string bracketed(const std::string& Name)
{
    return Name.find(' ') != std::string::npos || isOperatorWord(Name) ? "[" + Name + "]" : Name;
}

// The field whose display name (ToFieldNames) or field name is exactly W, case included.
TField* exactName(TDataSet& DataSet, const std::string& W, bool ToFieldNames)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField* f = DataSet.Fields()[i];
        if ((ToFieldNames ? f->DisplayName() : f->FieldName()) == W) return f;
    }
    return nullptr;
}

// Takes off any brackets, looks the name up and brackets the result again if it needs them. When
// two fields share a display name, the first in field order wins. A field name typed directly
// matches no display name as a rule and so passes through unchanged.
std::string translateName(TDataSet& DataSet, std::string W, bool ToFieldNames)
{
    if (W.size() >= 2 && W.front() == '[' && W.back() == ']') W = W.substr(1, W.size() - 2);
    if (ToFieldNames) {
        for (int i = 0; i < DataSet.FieldCount(); ++i)
            if (DataSet.Fields()[i]->DisplayName() == W) return bracketed(DataSet.Fields()[i]->FieldName());
    } else if (TField* f = DataSet.FindField(W)) {
        return bracketed(f->DisplayName());
    }
    // Unknown names stay as written; one holding a blank keeps its brackets, or it would fall apart.
    return bracketed(W);
}

// The small pictures of the set and clear buttons: a funnel, and a funnel with a red cross.
std::unique_ptr<TBitmap> filterGlyph(bool Clear)
{
    QImage im(16, 16, QImage::Format_RGB32);
    im.fill(QColor(255, 0, 255));
    QPainter p(&im);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(14, 2), QPoint(9, 8), QPoint(9, 14), QPoint(6, 14), QPoint(6, 8)}));
    if (Clear) {
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(9, 9, 14, 14);
        p.drawLine(14, 9, 9, 14);
    }
    // The painter has to finish with the image before SetImage reads it.
    p.end();
    auto b = std::make_unique<TBitmap>();
    b->SetImage(im, pf24bit);
    return b;
}

}  // namespace

// ---- text --------------------------------------------------------------------------------------------------

std::string TranslateFilterNames(TZFilterDialog& Dialog, const std::string& Text, bool ToFieldNames)
{
    // Rebuilds the text token by token, so the original spacing is not kept. If the field PRC is
    // shown as Price, "Price > 5 and Qty < 3" becomes "PRC>5 and Qty<3", where Qty is a name no
    // field is shown under. Without a dataset names stay as written.
    TDataSet* ds = Dialog.DataSet();
    std::string rest = Text, token, out;
    bool lastWasValue = false;  // the last token appended was a name, number or quoted text
    for (;;) {
        const TTokenKind kind = NextNameToken(rest, token);
        if (kind == tkEnd) break;
        // A field's own name wins over an operator word: a column shown as "Or" is that column.
        if (kind == tkWord && isOperatorWord(token) && !(ds && exactName(*ds, token, ToFieldNames))) {
            // The operator brings its own blanks, so the flag is cleared and the next name adds no
            // second one.
            out += " " + token + " ";
            lastWasValue = false;
            continue;
        }
        const bool value = kind == tkWord || kind == tkNumber || kind == tkQuoted;
        // Two names or numbers in a row keep a blank between them, so they stay two tokens.
        if (value && lastWasValue) out += ' ';
        // Only words are translated. A quoted value that happens to equal a column's name stays as
        // it is.
        out += kind == tkWord && ds ? translateName(*ds, token, ToFieldNames) : token;
        lastWasValue = value;
    }
    return out;
}

void ApplyFilter(TZFilterDialog& Dialog, const std::string& Text)
{
    TDataSet* ds = Dialog.DataSet();
    if (!ds) return;
    // The condition goes in before filtering is switched on, so the dataset does not filter by the
    // previous text first.
    ds->SetFilter(TranslateFilterNames(Dialog, Text, true));
    ds->SetFiltered(true);
}

void ClearFilter(TZFilterDialog& Dialog)
{
    TDataSet* ds = Dialog.DataSet();
    if (!ds) return;
    // The reverse order of ApplyFilter: filtering is off before the text is emptied.
    ds->SetFiltered(false);
    ds->SetFilter("");
}

std::string CurrentFilterText(TZFilterDialog& Dialog)
{
    TDataSet* ds = Dialog.DataSet();
    // A condition that is stored but switched off is not shown; the form then starts with an empty
    // edit.
    return ds && ds->Filtered() ? TranslateFilterNames(Dialog, ds->Filter(), false) : std::string();
}

// ---- the form ----------------------------------------------------------------------------------------------

TfrmFilterDlg::TfrmFilterDlg(TZFilterDialog& Dialog, QWidget* Parent) : QDialog(Parent), dialog_(Dialog)
{
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The controls sit at fixed coordinates, so the form cannot be resized.
    setFixedSize(370, 204);
    mmFilter = new QPlainTextEdit(this);
    mmFilter->setGeometry(6, 6, 357, 63);
    gbField = new QGroupBox(this);
    gbField->setGeometry(6, 72, 357, 126);
    lsbFields = new QListWidget(gbField);
    lsbFields->setGeometry(6, 18, 184, 98);

    TFont fixed;
    fixed.Name = "Fixedsys";
    fixed.Size = 10;
    fixed.Pitch = fpFixed;
    fixed.Color = clBtnText;
    // Row and X count from the top left of the button block at 196, 18, with rows 24 pixels apart:
    // row 2 starts at y = 18 + 48 = 66. The caption is also the text a click inserts, so changing
    // a caption changes the filter text.
    auto button = [&](const char* Caption, int Row, int X, int Width) {
        auto* b = new TRxSpeedButton(gbField);
        b->setGeometry(196 + X, 18 + Row * 24, Width, 23);
        b->SetCaption(Caption);
        b->Font = fixed;
        b->OnClick = Guarded([this, b] { btnFilterClick(b); });
        return b;
    };
    btnAnd = button("And", 0, 0, 38);
    btnNot = button("Not", 0, 38, 37);
    btnOr = button("Or", 0, 75, 37);
    btnXor = button("Xor", 0, 112, 37);
    const char* compare[] = {"=", "<>", "<", ">", "<=", ">="};
    // Runs parallel to the captions above; both lists must keep the same order, as must the
    // arithmetic pair below.
    TRxSpeedButton** compareButtons[] = {&btnEqual, &btnNotEqual, &btnLess, &btnMore, &btnLessEqual, &btnEqualMore};
    const char* arith[] = {"+", "-", "/", "*", "^", "%"};
    TRxSpeedButton** arithButtons[] = {&btnAdd, &btnSub, &btnDiv, &btnMul, &btnPower, &btnMod};
    for (int i = 0; i < 6; ++i) {
        *compareButtons[i] = button(compare[i], 1, i * 25, 25);
        *arithButtons[i] = button(arith[i], 2, i * 25, 25);
    }
    btnField = button(FilterTexts::FieldButton, 3, 0, 49);
    btnBraketLeft = button("(", 3, 49, 25);
    btnBraketRight = button(")", 3, 74, 25);
    btnSetFilter = button("", 3, 99, 25);
    btnSetFilter->SetGlyph(*filterGlyph(false));
    // Replaces the handler that button() set, which would insert the empty caption.
    btnSetFilter->OnClick = Guarded([this] { btnSetFilterClick(); });
    btnDelFilter = button("", 3, 124, 25);
    btnDelFilter->SetGlyph(*filterGlyph(true));
    btnDelFilter->OnClick = Guarded([this] { btnDelFilterClick(); });

    connect(lsbFields, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem*) { lsbFieldsDblClick(); }));
    // Keys reach the form first, whatever control has the focus.
    mmFilter->installEventFilter(this);
    lsbFields->installEventFilter(this);
}

void TfrmFilterDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    Guarded([this] { FormShow(); })();
}

// Refills everything on each show. Only visible fields are listed, yet a hidden field can still be
// typed by name, since the translation searches all fields.
void TfrmFilterDlg::FormShow()
{
    TDataSet* ds = dialog_.DataSet();
    mmFilter->setPlainText(QStr(CurrentFilterText(dialog_)));
    lsbFields->clear();
    if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields()[i]->Visible()) lsbFields->addItem(QStr(ds->Fields()[i]->DisplayName()));
    if (lsbFields->count() > 0) lsbFields->setCurrentRow(0);
    setWindowTitle(FilterTexts::Caption);
    gbField->setTitle(FilterTexts::FieldsCaption);
    btnField->SetCaption(FilterTexts::FieldButton);
    btnField->setToolTip(FilterTexts::FieldHint);
    btnSetFilter->setToolTip(FilterTexts::SetFilterHint);
    btnDelFilter->setToolTip(FilterTexts::ClearFilterHint);
    // The preset joins the condition shown, if any; a lone " AND" line would not parse.
    if (!FilterPreset.empty()) {
        // Tested before the preset is added. With "Qty>1" in the edit and the preset "Price<5",
        // the second line becomes " AND Price<5"; with a blank edit the preset stands alone.
        const bool joined = !mmFilter->toPlainText().trimmed().isEmpty();
        mmFilter->appendPlainText(QStr(joined ? " AND " + FilterPreset : FilterPreset));
    }
    FilterPreset.clear();
}

void TfrmFilterDlg::insertText(const std::string& Text)
{
    // Inserts at the cursor and replaces any selected text.
    mmFilter->textCursor().insertText(QStr(Text));
}

void TfrmFilterDlg::lsbFieldsDblClick()
{
    QListWidgetItem* item = lsbFields->currentItem();
    // The current row may be unselected, and then nothing is inserted.
    if (!item || !item->isSelected()) return;
    const std::string name = StdStr(item->text());
    // "Unit Price" goes in as "[Unit Price]" and Qty as " Qty ". A column shown as "Or" needs no
    // brackets here, because TranslateFilterNames prefers an exact column name to the operator.
    insertText(name.find(' ') == std::string::npos ? " " + name + " " : "[" + name + "]");
}

void TfrmFilterDlg::btnFilterClick(TRxSpeedButton* Sender)
{
    if (Sender == btnField) {
        lsbFieldsDblClick();
        return;
    }
    // Operator words go in upper case with a blank on either side: glued to a number ("9Or") or spelled
    // like a column shown as "Or" they would not read as the operator. Symbols go in bare.
    const std::string caption = Sender->Caption();
    insertText(isOperatorWord(caption) ? " " + UpperCase(caption) + " " : caption);
}

void TfrmFilterDlg::btnSetFilterClick()
{
    // If setting the filter throws, done is not reached and the form stays open with the text.
    ApplyFilter(dialog_, StdStr(mmFilter->toPlainText()));
    done(mrOk);
}

void TfrmFilterDlg::btnDelFilterClick()
{
    ClearFilter(dialog_);
    // Clearing also ends with mrOk, so Execute returns true for it just as for a filter that was
    // set.
    done(mrOk);
}

// Returns true when the key was used. Enter without Ctrl is left alone, so it still starts a new
// line in the edit.
bool TfrmFilterDlg::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Escape) {
        done(mrCancel);
        return true;
    }
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && (Shift & Qt::ControlModifier)) {
        btnSetFilterClick();
        return true;
    }
    return false;
}

bool TfrmFilterDlg::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        bool used = false;
        // The flag is set only when FormKeyDown returns normally; after an exception the key goes
        // on to the control.
        Guarded([&] { used = FormKeyDown(k->key(), k->modifiers()); })();
        if (used) return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- the component -------------------------------------------------------------------------------------------

TZFilterDialog::~TZFilterDialog() { SetDataSet(nullptr); }

void TZFilterDialog::SetDataSet(TDataSet* Value)
{
    if (Value == dataSet_) return;
    // The notifications follow the dataset: signed off from the old one, signed on to the new one.
    // The destructor passes null, so the dataset keeps no reference to a destroyed component.
    if (dataSet_) dataSet_->RemoveFreeNotification(this);
    dataSet_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TZFilterDialog::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The dataset is being freed, so the pointer is dropped at once and Execute then returns
    // false.
    if (Operation == opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

bool TZFilterDialog::Execute()
{
    // Without a dataset no form is shown, and a waiting FilterPreset is kept for the next one.
    if (!dataSet_) return false;
    TfrmFilterDlg form(*this);
    return Dialogs().ShowModal(form) == mrOk;
}
