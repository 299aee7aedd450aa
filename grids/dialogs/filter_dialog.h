#pragma once
// TZFilterDialog: lets the user write a filter condition for a dataset in the user's terms (fields by their
// display names) and applies it. Execute shows the modal form TfrmFilterDlg (through the dialog service):
// a memo with the condition, the visible fields, and buttons that insert operators and field names. "Set
// filter" turns display names back into field names, sets the dataset's Filter and turns Filtered on;
// "Clear filter" turns filtering off and empties the text.
#include "platform/core/component.h"

#include <QDialog>

#include <string>
#include <vector>

class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class TDataSet;
class TRxSpeedButton;
class TZFilterDialog;

// A condition the program wants added to the form's text the next time the filter form is shown; the form
// empties it then, used or not.
extern std::string FilterPreset;

namespace FilterTexts {
extern const char* const Caption;          // "Set Filter"
extern const char* const FieldsCaption;    // "Filter Fields"
extern const char* const FieldButton;      // "Field"
extern const char* const FieldHint;        // "Insert field name"
extern const char* const SetFilterHint;    // "Set filter"
extern const char* const ClearFilterHint;  // "Clear filter"
}  // namespace FilterTexts

// Text with every name turned into its field name (ToFieldNames) or display name. The operator words AND,
// OR, XOR, NOT and LIKE (whole words, any case, unless a field has exactly that name) keep the user's
// spelling with one blank on either side; blanks around symbols and numbers go, one blank stays between two
// names, numbers or texts; a name holding a blank or spelled like an operator is written in square brackets.
std::string TranslateFilterNames(TZFilterDialog& Dialog, const std::string& Text, bool ToFieldNames);
// Filter = TranslateFilterNames(Text, true), then Filtered = true (a text that does not parse raises first).
void ApplyFilter(TZFilterDialog& Dialog, const std::string& Text);
// Filtered = false, then Filter = "".
void ClearFilter(TZFilterDialog& Dialog);
// The dataset's filter in display names while it is filtered, else "".
std::string CurrentFilterText(TZFilterDialog& Dialog);

class TfrmFilterDlg : public QDialog {
public:
    explicit TfrmFilterDlg(TZFilterDialog& Dialog, QWidget* Parent = nullptr);

    QPlainTextEdit* mmFilter;
    QGroupBox* gbField;
    QListWidget* lsbFields;
    TRxSpeedButton *btnAnd, *btnNot, *btnOr, *btnXor;
    TRxSpeedButton *btnEqual, *btnNotEqual, *btnLess, *btnMore, *btnLessEqual, *btnEqualMore;
    TRxSpeedButton *btnAdd, *btnSub, *btnDiv, *btnMul, *btnPower, *btnMod;
    TRxSpeedButton *btnField, *btnBraketLeft, *btnBraketRight, *btnSetFilter, *btnDelFilter;

    void FormShow();
    // An operator button or the field button was pressed.
    void btnFilterClick(TRxSpeedButton* Sender);
    void lsbFieldsDblClick();
    void btnSetFilterClick();
    void btnDelFilterClick();
    // Escape cancels, Ctrl+Enter sets the filter; returns whether the key was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void insertText(const std::string& Text);
    TZFilterDialog& dialog_;
};

class TZFilterDialog : public TComponent {
public:
    explicit TZFilterDialog(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TZFilterDialog() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* Value);  // forgotten when that dataset is freed
    // Kept for the program; the dialog never reads it.
    std::string FilterField;

    // Shows the form; true when it closed with OK (set or cleared), false without a dataset or on Cancel.
    bool Execute();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* dataSet_ = nullptr;
};
