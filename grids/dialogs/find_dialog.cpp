/*
 * Searches a dataset by the text of one field, for a form the user drives and for a component that
 * remembers the options chosen. Execute copies the component's options into a fresh form, has
 * Prepare fit them to the field's type, runs the form modally and reads the options back. Both
 * find buttons and the search while typing end in SearchRecord, which either hands the job to the
 * dataset's Locate or walks the records and compares each one with MatchFieldText. The form works
 * on the component's own dataset, so its current record is both the result of one search and the
 * starting point of the next "Find Next". The field panel must be shown or hidden before Prepare,
 * which picks the caption by it.
 */
#include "grids/dialogs/find_dialog.h"

#include "data/text/wildcard.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace FindTexts {
const char* const Caption = "Find Field";
const char* const CaptionFields = "Find Fields";
const char* const CaptionPrefix = "Find by ";
const char* const NotFound = "No more records was found";
}  // namespace FindTexts

namespace {

constexpr int ClientWidth = 459;
// The field panel (27) and the body (128) are stacked, 155 in all, and must fit in this height;
// change the three together.
constexpr int HeightWithFields = 156;
constexpr int HeightWithoutFields = 128;
constexpr int TopPanelHeight = 27;

bool contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }
// Needs no length check: a Text shorter than Head compares unequal, and an empty Head matches
// every text.
bool beginsWith(const std::string& Text, const std::string& Head) { return Text.compare(0, Head.size(), Head) == 0; }

// What the options can mean for a field of this type: texts compare every way, dates by text without case,
// numbers and Booleans only as a whole.
enum class OptionRule { All, NoCase, WholeOnly, Unchanged };
// Drives both the controls the form offers (adjustToField) and the options SearchRecord gives to
// Locate, so a type moved to another rule changes both. Types not listed leave the controls as the
// previous field set them.
OptionRule ruleFor(TFieldType Type)
{
    switch (Type) {
    case ftString:
    case ftMemo: return OptionRule::All;
    case ftDate:
    case ftTime:
    case ftDateTime: return OptionRule::NoCase;
    case ftSmallint:
    case ftInteger:
    case ftBoolean:
    case ftFloat:
    case ftCurrency: return OptionRule::WholeOnly;
    default: return OptionRule::Unchanged;
    }
}

// Only spUp goes back; spDown and spAll both go forward and differ only in where the walk starts.
void step(TDataSet& DataSet, TZStartPos StartPos)
{
    StartPos == spUp ? DataSet.Prior() : DataSet.Next();
}

}  // namespace

// ---- searching -------------------------------------------------------------------------------------------

bool MatchFieldText(const std::string& SearchText, const std::string& FieldText, TZLocateSimile Simile,
                    bool IsPattern)
{
    const std::string& s = SearchText;
    const std::string& v = FieldText;
    switch (Simile) {
    case lsPartialAny:
        // The added stars let the pattern match anywhere in the value: "a?c" is tried as "*a?c*".
        if (IsPattern) return WildcardMatch("*" + s + "*", v);
        // Without this an empty field would match every search, because the next line would look
        // for an empty value inside the search text.
        if (v.empty()) return false;
        // The shorter text is looked for inside the longer one, so the search text "Smithson" also
        // matches a field holding "Smith". At equal lengths this comes down to equality.
        return s.size() < v.size() ? contains(v, s) : contains(s, v);
    case lsExact: return IsPattern ? WildcardMatch(s, v) : s == v;
    case lsPartialStart: return IsPattern ? WildcardMatch(s + "*", v) : beginsWith(v, s);
    }
    return false;
}

bool SearchRecord(TDataSet* DataSet, const std::string& FieldName, const std::string& Text, TZStartPos StartPos,
                  TZLocateSimile Simile, bool IsPattern, bool CaseSensitive, bool FindNext)
{
    // A null dataset and an unknown field name both end as "not found", without an exception.
    TField* field = DataSet ? DataSet->FindField(FieldName) : nullptr;
    if (!field) return false;
    // A pattern is matched record by record: the dataset's Locate knows no wildcards.
    if (StartPos == spAll && !FindNext && Simile != lsPartialAny && !IsPattern && field->FieldKind == fkData) {
        // Locate serves only a search of the whole dataset: "Find Next" and the directed searches
        // depend on the current record, a match in the middle of a text has no Locate option here,
        // and fields of another kind than fkData are left to the walk.
        TLocateOptions options;
        // lsExact sets no option here, so the whole value has to match.
        if (Simile == lsPartialStart) options.Include(loPartialKey);
        // Compared as text, like the walk below: without any option Locate would compare by type.
        if (!CaseSensitive || ruleFor(field->DataType()) != OptionRule::All) options.Include(loCaseInsensitive);
        return DataSet->Locate("[" + FieldName + "]", Variant(Text), options);
    }

    // Taken before the first move, since both the failed search and the exception path return to
    // it.
    const TBookmark start = DataSet->GetBookmark();
    // Keeps bound controls from following every record of the walk. Each way out below must call
    // EnableControls once, after any GotoBookmark, so that the controls see only the final record.
    DataSet->DisableControls();
    bool found = false;
    try {
        // Upper-cased once here, and each value in the loop the same way; MatchFieldText itself
        // always compares case as it stands.
        const std::string wanted = CaseSensitive ? Text : AnsiUpperCase(Text);
        if (StartPos == spAll && !FindNext) DataSet->First();
        // Leaves the current record first, otherwise "Find Next" would stop again on the match it
        // already stands on. With spAll it goes on from there instead of returning to the first
        // record.
        if (FindNext) step(*DataSet, StartPos);
        while (StartPos == spUp ? !DataSet->Bof() : !DataSet->Eof()) {
            const std::string value = CaseSensitive ? field->AsString() : AnsiUpperCase(field->AsString());
            if (MatchFieldText(wanted, value, Simile, IsPattern)) {
                found = true;
                break;
            }
            step(*DataSet, StartPos);
        }
    } catch (...) {
        // An empty bookmark means there is no place to return to, so the position is left alone.
        if (!start.empty()) DataSet->GotoBookmark(start);
        DataSet->EnableControls();
        throw;
    }
    // A match stays current, as that is how the caller receives it; only a failed walk goes back.
    if (!found && !start.empty()) DataSet->GotoBookmark(start);
    DataSet->EnableControls();
    // A walk toward the end that ran out of records has not searched the records that could not be read:
    // their failure is the answer, not "not found". Toward the first record every record was there.
    if (!found && StartPos != spUp) DataSet->RequireWholeResult();
    return found;
}

// ---- the form --------------------------------------------------------------------------------------------

TfrmFindDlg::TfrmFindDlg(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(FindTexts::Caption);
    setFixedWidth(ClientWidth);
    setSizeGripEnabled(false);

    pnTop = new QWidget(this);
    pnTop->setGeometry(0, 0, ClientWidth, TopPanelHeight);
    lblField = new QLabel("&Field for search:", pnTop);
    lblField->setGeometry(8, 6, 100, 16);
    cmbFields = new QComboBox(pnTop);
    cmbFields->setGeometry(112, 3, 236, 21);
    lblField->setBuddy(cmbFields);

    auto* body = new QWidget(this);
    // setSelectFields finds the widget by this name, as no member holds it; renaming it here alone
    // would make that lookup return null.
    body->setObjectName("body");
    body->setGeometry(0, TopPanelHeight, ClientWidth, HeightWithoutFields);
    lblSample = new QLabel("&Text for search:", body);
    lblSample->setGeometry(8, 6, 200, 16);
    edtSample = new QLineEdit(body);
    edtSample->setGeometry(8, 22, 340, 21);
    lblSample->setBuddy(edtSample);
    btnFind = new QPushButton("&Find", body);
    btnFind->setGeometry(360, 8, 90, 25);
    btnFind->setDefault(true);
    btnFindNext = new QPushButton("Find &Next", body);
    btnFindNext->setGeometry(360, 38, 90, 25);
    btnClose = new QPushButton("&Cancel", body);
    btnClose->setGeometry(360, 68, 90, 25);
    lblStartPos = new QLabel("&Start position:", body);
    lblStartPos->setGeometry(8, 50, 160, 16);
    cmbStartPos = new QComboBox(body);
    cmbStartPos->setGeometry(8, 66, 160, 21);
    cmbStartPos->addItems({"Forward", "Backward", "All"});
    lblStartPos->setBuddy(cmbStartPos);
    lblSimile = new QLabel("Si&milar:", body);
    lblSimile->setGeometry(180, 50, 168, 16);
    cmbSimile = new QComboBox(body);
    cmbSimile->setGeometry(180, 66, 168, 21);
    // Simile() casts the list index to TZLocateSimile, so the entries must keep the order of that
    // enum: 0 any part, 1 whole field, 2 from the beginning.
    cmbSimile->addItems({"Any part field", "Whole field", "From begining"});
    lblSimile->setBuddy(cmbSimile);
    cbxCaseSensitive = new QCheckBox("&Case sensitive", body);
    cbxCaseSensitive->setGeometry(8, 96, 120, 20);
    cbxPattern = new QCheckBox("&Regular expressions", body);
    cbxPattern->setGeometry(130, 96, 150, 20);
    cbxIncSearch = new QCheckBox("&Incremental search", body);
    cbxIncSearch->setGeometry(282, 96, 150, 20);
    cmbStartPos->setCurrentIndex(2);
    cmbSimile->setCurrentIndex(1);
    // Has to come after the body exists, because it moves it.
    setSelectFields(false);

    // Connected last, so that setting up the controls above runs no handler.
    connect(edtSample, &QLineEdit::textChanged, this, Guarded([this](const QString&) { edtSampleChange(); }));
    // The activated signal comes only from a choice by the user, so Prepare can fill the list and
    // select an entry without running cmbFieldsChange.
    connect(cmbFields, &QComboBox::activated, this, Guarded([this](int) { cmbFieldsChange(); }));
    connect(btnFind, &QPushButton::clicked, this, Guarded([this](bool) { acFindExecute(); }));
    connect(btnFindNext, &QPushButton::clicked, this, Guarded([this](bool) { acFindNextExecute(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this](bool) { acCloseExecute(); }));
}

void TfrmFindDlg::setSelectFields(bool Value)
{
    pnTop->setVisible(Value);
    // Without the panel the body slides up to the top edge and the form shrinks with it.
    findChild<QWidget*>("body")->move(0, Value ? TopPanelHeight : 0);
    setFixedHeight(Value ? HeightWithFields : HeightWithoutFields);
}

TZLocateSimile TfrmFindDlg::Simile() const
{
    return cmbSimile->isEnabled() ? TZLocateSimile(cmbSimile->currentIndex()) : lsExact;
}
bool TfrmFindDlg::CaseSensitive() const { return cbxCaseSensitive->isChecked(); }
bool TfrmFindDlg::IsPattern() const { return cbxPattern->isChecked(); }
bool TfrmFindDlg::IncrSearch() const { return cbxIncSearch->isChecked(); }
TZStartPos TfrmFindDlg::StartPos() const { return TZStartPos(cmbStartPos->currentIndex()); }

// Disabling a check box does not uncheck it; only the "Similar" list has its value changed here.
void TfrmFindDlg::adjustToField(TField& Field)
{
    switch (ruleFor(Field.DataType())) {
    case OptionRule::All:
        cbxCaseSensitive->setEnabled(true);
        cbxPattern->setEnabled(true);
        cmbSimile->setEnabled(true);
        break;
    case OptionRule::NoCase:
        cbxCaseSensitive->setEnabled(false);
        cbxPattern->setEnabled(true);
        cmbSimile->setEnabled(true);
        break;
    case OptionRule::WholeOnly:
        cbxCaseSensitive->setEnabled(false);
        cbxPattern->setEnabled(false);
        cmbSimile->setEnabled(false);
        // The earlier choice is not kept: going from a number field back to a text field enables
        // the list again, but it still stands on "Whole field".
        cmbSimile->setCurrentIndex(lsExact);
        break;
    case OptionRule::Unchanged: break;
    }
}

bool TfrmFindDlg::Prepare()
{
    TField* field = DataSet ? DataSet->FindField(FieldName) : nullptr;
    if (!field) return false;
    adjustToField(*field);
    // The form is not on screen yet, so isVisible would be false; isVisibleTo tells whether the
    // panel will show once the form does.
    setWindowTitle(QStr(pnTop->isVisibleTo(this) ? std::string(FindTexts::CaptionFields)
                                                 : FindTexts::CaptionPrefix + field->DisplayName()));
    cmbFields->clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) cmbFields->addItem(QStr(DataSet->Fields()[i]->DisplayName()));
    // Two fields with the same display name select the first one, and cmbFieldsChange resolves the
    // name the same way.
    cmbFields->setCurrentIndex(cmbFields->findText(QStr(field->DisplayName()), Qt::MatchExactly));
    return true;
}

void TfrmFindDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Sets the find buttons for the text present at opening; with an empty text both start
    // disabled.
    Guarded([this] { edtSampleChange(); })();
}

void TfrmFindDlg::edtSampleChange()
{
    const std::string text = StdStr(edtSample->text());
    btnFind->setEnabled(!text.empty());
    btnFindNext->setEnabled(!text.empty());
    // Each change of the text searches again from the first record for values beginning with it,
    // whatever the start position and "Similar" lists say. A miss shows no message.
    if (IncrSearch() && !text.empty())
        SearchRecord(DataSet, FieldName, text, spAll, lsPartialStart, IsPattern(), CaseSensitive(), false);
}

void TfrmFindDlg::cmbFieldsChange()
{
    if (!DataSet) return;
    const std::string chosen = StdStr(cmbFields->currentText());
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields()[i];
        if (f->DisplayName() == chosen) {
            FieldName = f->FieldName();
            adjustToField(*f);
            return;
        }
    }
}

void TfrmFindDlg::acFindExecute()
{
    // Closes the form whether or not a record was found; "Find Next" is the search that keeps it
    // open.
    const bool found = SearchRecord(DataSet, FieldName, StdStr(edtSample->text()), StartPos(), Simile(), IsPattern(),
                                    CaseSensitive(), false);
    if (!found) {
        hide();
        Dialogs().MessageDlg(FindTexts::NotFound, mtInformation, mbOK);
    }
    done(mrCancel);
}

void TfrmFindDlg::acFindNextExecute()
{
    if (!SearchRecord(DataSet, FieldName, StdStr(edtSample->text()), StartPos(), Simile(), IsPattern(),
                      CaseSensitive(), true))
        Dialogs().MessageDlg(FindTexts::NotFound, mtInformation, mbOK);
}

void TfrmFindDlg::acCloseExecute() { done(mrCancel); }

// ---- the component ---------------------------------------------------------------------------------------

TZFindDialog::TZFindDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Withdraws the free notification, so the dataset does not keep a pointer to a destroyed
// component.
TZFindDialog::~TZFindDialog() { SetDataSet(nullptr); }

void TZFindDialog::SetDataSet(TDataSet* Value)
{
    // Setting the same dataset again must not register a second notification.
    if (Value == dataSet_) return;
    if (dataSet_) dataSet_->RemoveFreeNotification(this);
    dataSet_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TZFindDialog::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The dataset is being destroyed, so the pointer is only dropped; no call is made on it.
    if (Operation == opRemove && AComponent == dataSet_) dataSet_ = nullptr;
}

void TZFindDialog::Execute()
{
    if (!dataSet_ || DataField.empty()) return;
    TfrmFindDlg form;
    form.DataSet = dataSet_;
    form.FieldName = DataField;
    form.cmbSimile->setCurrentIndex(Simile);
    form.cbxCaseSensitive->setChecked(CaseSensitive);
    form.cbxPattern->setChecked(IsPattern);
    form.cbxIncSearch->setChecked(IncrSearch);
    form.cmbStartPos->setCurrentIndex(StartPos);
    form.setSelectFields(SelectFields);
    // Comes after the options are set, since it may force "Whole field" for a number. When it
    // fails, the component's options stay untouched.
    if (!form.Prepare()) return;
    Dialogs().ShowModal(form);
    // The options are kept however the form was closed. After a number or Boolean field this
    // stores lsExact, which the next Execute starts with, even for a text field.
    Simile = form.Simile();
    CaseSensitive = form.CaseSensitive();
    IsPattern = form.IsPattern();
    StartPos = form.StartPos();
    IncrSearch = form.IncrSearch();
}
