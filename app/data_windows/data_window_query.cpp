// The query window's own steps: before and after its SQL opens, before it closes, and closing.
#include "app/data_windows/data_windows.h"

#include "app/main_window/project_viewer.h"
#include "platform/ui/qt_text.h"

#include <QListWidget>

namespace {

// The project viewer's Analyse mark: while it is set, a query window opens without counting its rows.
int* AnalyseMark() { return frmProjectViewer ? &frmProjectViewer->Analyise1Tag : nullptr; }

}  // namespace

bool TfrmQuery::Quiet() const
{
    const int* mark = AnalyseMark();
    return mark && *mark == 5;
}

void TfrmQuery::MySqlQuery1BeforeOpen() { BeforeOpenSteps(); }

void TfrmQuery::MySqlQuery1AfterOpen()
{
    RunAfterOpenSteps({
        [this] {
            std::vector<std::string> names;
            for (int i = 0; i < MySqlQuery1->Fields().Count(); ++i)
                names.push_back(MySqlQuery1->Fields()[i]->FieldName());
            // Entries from the clause are added to what the window holds (a title clicked before a refresh).
            const std::vector<TSortEntry> order = OrderBySortEntries(MySqlQuery1->Sql(), names);
            for (size_t i = 0; i < order.size() && i < SortEntries.size(); ++i) SortEntries[i] = order[i];
        },
        [this] {
            if (!CheckBlobFields()) HideBlobPanel();
        },
        // The rows read of a result cut short came in the clause's order all the same.
        [this] { SortAfterOpen(); },
        [this] { ShowRecordCounter(); },
        [this] { AfterOpenTail(); },
        [this] {
            if (int* mark = AnalyseMark()) *mark = 0;
        },
        [this] { ExDBGrid1->InvalidateTitles(); },
    });
}

void TfrmQuery::MySqlQuery1BeforeClose() { BeforeCloseSteps(); }

void TfrmQuery::FormClose()
{
    CloseDataSet();
    if (frmProjectViewer) {
        for (int i = 0; i < frmProjectViewer->LVQueries->count(); ++i) {
            QListWidgetItem* item = frmProjectViewer->LVQueries->item(i);
            if (StdStr(item->text()) + " query" != Caption()) continue;
            frmProjectViewer->SetItemImage(item, 4);
            break;
        }
    }
    FreeSortEntries();
}
