// The table window's own steps: before and after its table opens, before it closes, and closing.
#include "app/data_windows/data_windows.h"

#include "app/data_module.h"
#include "app/main_window/project_viewer.h"
#include "platform/core/exceptions.h"

#include <QListWidget>

#include <exception>
#include <functional>
#include <initializer_list>

void TDataWindow::BeforeOpenSteps()
{
    if (frmProjectViewer) {
        // the store-result option once removed is not put back
        if (!frmProjectViewer->cbStoreResult->isChecked()) dataSet_->ExtraOptions.Exclude(moStoreResult);
        dataSet_->CachedUpdates = frmProjectViewer->cbCachedUpdates->isChecked();
    }
    BlobView() = false;
    // Reconnecting on another port closes every dataset of the connection: the rows of the other data
    // windows would vanish under their users, so the port changes only while this is the one open.
    const std::string port = DM1->SocketFieldText ? DM1->SocketFieldText() : std::string();
    if (port != DM1->MySQLDatabase1->Port())
        for (TDataWindow* w : OpenWindows())
            if (w != this && w->DataSet()->Active())
                throw Exception("The port changed to " + port.substr(0, 255) +
                                " while other data windows are open; close them first, or put the port back to " +
                                DM1->MySQLDatabase1->Port() + ".");
    DM1->MySQLQuery1BeforeOpen(dataSet_);
}

void TDataWindow::RunAfterOpenSteps(std::initializer_list<std::function<void()>> Steps)
{
    // Every step runs, also after one failed: a window whose open broke off, or whose step met the same
    // lost connection, is a window of the rows read with all else a whole window has. The first failure
    // is told once they have all run.
    std::exception_ptr failure;
    for (const std::function<void()>& step : Steps) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

bool TDataWindow::SortAfterOpen()
{
    // A sort needs the whole result: the rows of an open whose reading broke off stay in the order they
    // came (and a Refresh that reads them all sorts them).
    if (!dataSet_->PartialResult().empty()) return false;
    ReSort();
    return true;
}

void TDataWindow::AfterOpenTail()
{
    BlobView() = true;
    SetWindowWidth(hasBlob_ ? kWidthWithBlob : kWidthWithoutBlob);
    Loadgridsettings1Click();
    EndProgress();
}

void TDataWindow::EndProgress()
{
    TdfsGaugeAttrs& gauge = GaugePanel().GaugeAttrs();
    if (gauge.Style() != gsPercent) gauge.SetStyle(gsPercent);
    gauge.SetPosition(0);
}

void TfrmTable::MySqlTable1BeforeOpen() { BeforeOpenSteps(); }

void TfrmTable::MySqlTable1AfterOpen()
{
    RunAfterOpenSteps({
        [this] {
            SortEntriesFromPrimaryKey();
            // no marker claims a key order that the rows read do not have
            if (!SortAfterOpen()) FreeSortEntries();
        },
        [this] {
            if (!CheckBlobFields()) HideBlobPanel();
        },
        [this] { ShowRecordCounter(); },
        [this] { FillEnumPickLists(); },
        [this] { AfterOpenTail(); },
        [this] { ExDBGrid1->InvalidateTitles(); },
    });
}

void TDataWindow::BeforeCloseSteps()
{
    if (CopyQuery->Active()) CopyQuery->Close();
    CopyQuery->SetSql(TStringList());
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
