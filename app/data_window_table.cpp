// The table window's own steps: before and after its table opens, before it closes, and closing.
#include "app/data_windows.h"

#include "app/data_module.h"
#include "app/project_viewer.h"

#include <QListWidget>

void TDataWindow::BeforeOpenSteps()
{
    if (frmProjectViewer) {
        // the store-result option once removed is not put back
        if (!frmProjectViewer->cbStoreResult->isChecked()) dataSet_->ExtraOptions.Exclude(moStoreResult);
        dataSet_->CachedUpdates = frmProjectViewer->cbCachedUpdates->isChecked();
    }
    // Off while the dataset opens; AfterOpenTail switches it on again once the opening is done.
    BlobView() = false;
    // The window's dataset is not one of the module's own, so the port check is called by hand.
    // The handler ignores its argument.
    DM1->MySQLQuery1BeforeOpen(dataSet_);
}

void TDataWindow::AfterOpenTail()
{
    BlobView() = true;
    SetWindowWidth(hasBlob_ ? kWidthWithBlob : kWidthWithoutBlob);
    Loadgridsettings1Click();
    TdfsGaugeAttrs& gauge = GaugePanel().GaugeAttrs();
    if (gauge.Style() != gsPercent) gauge.SetStyle(gsPercent);
    gauge.SetPosition(0);
}

void TfrmTable::MySqlTable1BeforeOpen() { BeforeOpenSteps(); }

// Runs once the rows are there: the sort entries are taken from the primary key before ReSort uses
// them, and the counter starts at the first record.
void TfrmTable::MySqlTable1AfterOpen()
{
    SortEntriesFromPrimaryKey();
    ReSort();
    if (!CheckBlobFields()) HideBlobPanel();
    CounterPanel().SetText("1 of " + std::to_string(MySqlTable1->RecordCount()));
    FillEnumPickLists();
    AfterOpenTail();
    ExDBGrid1->InvalidateTitles();
}

void TDataWindow::BeforeCloseSteps()
{
    if (CopyQuery->Active()) CopyQuery->Close();
    CopyQuery->SetSql(TStringList());
    // Pending cached edits are written to the server before the dataset closes, then accepted;
    // closing the window therefore saves them rather than dropping them.
    if (dataSet_->CachedUpdates) {
        dataSet_->ApplyCachedUpdates();
        dataSet_->AcceptCachedUpdates();
    }
    Savegridsettings1Click();
}

void TfrmTable::MySqlTable1BeforeClose() { BeforeCloseSteps(); }

void TfrmTable::FormClose()
{
    CloseDataSet();
    CopyQuery->Close();
    CopyQuery->SetSql(TStringList());
    if (frmProjectViewer)
        if (QListWidgetItem* item = FindItem(frmProjectViewer->LVTables, MySqlTable1->TableName()))
            frmProjectViewer->SetItemImage(item, 2);
}
