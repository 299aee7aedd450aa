#pragma once
// TPregledFrm: the print preview window of prepared reports: zoom, paging, keyboard and wheel handling
// for the whole program while it is the active window, printing and export by file extension.
#include <memory>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "platform/report/report_preview.h"

class TQuickRep;
class TQRExcelFilter;
class TQRExportFilter;

// The kind of export a file name asks for, by its last extension without regard to case.
enum class TExportKind { None, Html, Text, Xls, Csv };
TExportKind ExportKindForFile(const std::string& FileName);
// A filter of the kind over the file; nullptr for TExportKind::None.
std::unique_ptr<TQRExportFilter> CreateExportFilter(TExportKind Kind, const std::string& FileName);

// Zoom steps: the zoom after zooming in or out from z, or z when the step is not taken.
int ZoomInStep(int z);
int ZoomOutStep(int z);

class TPregledFrm : public QWidget {
public:
    explicit TPregledFrm(QWidget* parent = nullptr);
    ~TPregledFrm() override;

    // Remembers the report for printing (not owned).
    void SetReport(TQuickRep* Report) { report_ = Report; }
    TQuickRep* Report() const { return report_; }
    // Takes the report's host (and with it the report): both are freed with the preview.
    void AdoptReportHost(std::unique_ptr<QObject> Host);
    // Binds the preview control to the report's page store and prepares the pages, showing each as it
    // becomes available. Closing the window meanwhile stops the preparation.
    void Generate();
    // Tells what the user should know of the report beside its pages (columns that did not fit), in the
    // status bar after the state panels; an empty text tells nothing.
    void ShowNotice(const std::string& Text);

    // The preview created last (nullptr once it is gone).
    static TPregledFrm* Last();
    // The preview that currently holds the program's key and wheel handling.
    static TPregledFrm* HookOwner();

    TQRPreview* QRPregled;
    QToolButton *SpeedButton3, *SpeedButton4, *Zoom100, *SpeedButton1, *SpeedButton2, *SpeedButton6,
        *SpeedButton7, *SpeedButton8, *SpeedButton9, *SpeedButton11, *SpeedButton5, *SpeedButton10;
    QCheckBox *CBDuplex, *CBW95;
    // SB2: the status panels 0 to 3.
    QLabel* Panel[4];
    QLabel* Notice;
    std::unique_ptr<TQRExcelFilter> QRExcelFilter1;

    void SpeedButton1Click();  // zoom in
    void SpeedButton2Click();  // zoom out
    void SpeedButton3Click();  // whole page
    void SpeedButton4Click();  // page width
    void Zoom100Click();
    void SpeedButton5Click();  // print
    void SpeedButton6Click();  // first page
    void SpeedButton7Click();  // previous page
    void SpeedButton8Click();  // next page
    void SpeedButton9Click();  // last page
    void SpeedButton10Click(); // close
    void SpeedButton11Click(); // export
    void QRPregledPageAvailable(int PageCount);
    // Exports the pages to a file by its extension; false (with a message) for an unknown extension.
    bool ExportTo(const std::string& FileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ArmHook();
    void DisarmHook();
    void ShowPageStatus();
    int PageCount() const;
    TQuickRep* report_ = nullptr;
    std::unique_ptr<QObject> host_;
    bool generating_ = false;
    bool closePending_ = false;
};
