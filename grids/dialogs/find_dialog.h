#pragma once
// TZFindDialog: finds a record of a dataset by the text of one field. Execute shows the modal form
// TfrmFindDlg (through the dialog service) in which the user types the text, chooses where the search starts,
// how the text compares and whether the dataset follows while typing; a found record becomes current, so
// every control bound to the dataset moves to it. The component keeps the options between runs.
#include "platform/core/component.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDataSet;
class TField;

enum TZLocateSimile { lsPartialAny, lsExact, lsPartialStart };
// spUp walks toward the first record, spDown toward the last, spAll from the first record to the last.
enum TZStartPos { spUp, spDown, spAll };

// Texts of the find form and its message.
namespace FindTexts {
extern const char* const Caption;        // "Find Field"
extern const char* const CaptionFields;  // "Find Fields"
extern const char* const CaptionPrefix;  // "Find by "
extern const char* const NotFound;       // "No more records was found"
}  // namespace FindTexts

// Whether FieldText matches SearchText (both already upper-cased when case does not count). "From
// begining" means the field text begins with the search text, as the dataset's Locate compares, so a
// search answers the same whichever path it takes.
bool MatchFieldText(const std::string& SearchText, const std::string& FieldText, TZLocateSimile Simile,
                    bool IsPattern);

// One search; true when a record matched and is now current. From the first record with "From begining"
// or "Whole field" and no pattern, a data field is found through the dataset's Locate; every other search
// walks the records and, when nothing matches, goes back to where it started; a walk toward the last record
// that matched nothing then raises the dataset's PartialResult() when its records are not the whole result.
bool SearchRecord(TDataSet* DataSet, const std::string& FieldName, const std::string& Text, TZStartPos StartPos,
                  TZLocateSimile Simile, bool IsPattern, bool CaseSensitive, bool FindNext);

class TfrmFindDlg : public QDialog {
public:
    explicit TfrmFindDlg(QWidget* Parent = nullptr);

    QWidget* pnTop;
    QLabel* lblField;
    QComboBox* cmbFields;
    QLabel* lblSample;
    QLineEdit* edtSample;
    QPushButton* btnFind;
    QPushButton* btnFindNext;
    QPushButton* btnClose;
    QLabel* lblStartPos;
    QComboBox* cmbStartPos;
    QLabel* lblSimile;
    QComboBox* cmbSimile;
    QCheckBox* cbxCaseSensitive;
    QCheckBox* cbxPattern;
    QCheckBox* cbxIncSearch;

    // The dataset searched and the name of the field searched.
    TDataSet* DataSet = nullptr;
    std::string FieldName;

    // The options as the controls hold them; Simile reads "Whole field" while its list is disabled.
    TZLocateSimile Simile() const;
    bool CaseSensitive() const;
    bool IsPattern() const;
    bool IncrSearch() const;
    TZStartPos StartPos() const;

    // Finds the field, adjusts the options to its type, sets the caption and the field list; false (show
    // nothing) when the dataset does not know the field.
    bool Prepare();
    // Handlers.
    void edtSampleChange();
    void cmbFieldsChange();
    void acFindExecute();
    void acFindNextExecute();
    void acCloseExecute();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void adjustToField(TField& Field);
    void setSelectFields(bool Value);
    friend class TZFindDialog;
};

class TZFindDialog : public TComponent {
public:
    explicit TZFindDialog(TComponent* AOwner = nullptr);
    ~TZFindDialog() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* Value);  // forgotten when that dataset is freed
    std::string DataField;
    TZLocateSimile Simile = lsPartialStart;
    bool CaseSensitive = false;
    bool IsPattern = false;
    TZStartPos StartPos = spAll;
    bool IncrSearch = false;
    bool SelectFields = false;

    // Shows the form for DataField of DataSet and keeps the options the user chose; nothing without both.
    void Execute();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* dataSet_ = nullptr;
};
