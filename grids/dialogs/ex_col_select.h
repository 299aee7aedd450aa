#pragma once
// TExColSelectFrm: the grid's column chooser ("Customize"). It lists the dataset's fields in field order,
// checked when visible; OK applies the check marks to the fields' visibility unless every box is cleared,
// which only warns "You Cannot Hide All The Columns.".
#include <QDialog>

class QListWidget;
class QToolButton;
class TAdvStatusBar;
class TDataSource;
class TExRxDBGrid;

class TExColSelectFrm : public QDialog {
public:
    explicit TExColSelectFrm(QWidget* Parent = nullptr);

    TExRxDBGrid* Grid = nullptr;
    TDataSource* DataSource = nullptr;
    QListWidget* ColList;
    TAdvStatusBar* AdvStatusBar1;
    QToolButton* OkBtn;
    QToolButton* CancelBtn;

    // Fills the list afresh from the dataset's fields (each field once, however often it runs).
    void FormActivate();
    // With the result OK after an activation: applies the check marks, or warns when none is checked.
    void FormClose();
    // The check-box glyph size, taken when the form is made.
    QSize CheckBoxSize() const { return checkBoxSize_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int Result) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    bool activated_ = false;  // activated and not cancelled by Escape
    QSize checkBoxSize_;
};

// Runs the column chooser for the grid (modally, through the dialog service).
void ShowColumnChooser(TExRxDBGrid& Grid);
