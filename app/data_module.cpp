/*
 * Builds the shared MySQL components, one set for the main connection and one for the auxiliary,
 * and wires their events to the handlers below. Opening a shared dataset of the main connection,
 * or connecting it, passes through SynchronisePort, which compares the connection's port with the
 * socket field and reconnects when they differ. Statements reported by the monitor go out through
 * WatchLine, lost and restored connections through ConnectionNote. These outlets are replaceable
 * function members, filled at the end of the constructor. The two closing methods shut datasets
 * before their connection.
 */
#include "app/data_module.h"

#include "app/app_state.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "platform/core/exceptions.h"
#include "platform/ui/qt_text.h"

#include <QPlainTextEdit>

const char* const ConnectionLostText = "Connection lost";
const char* const ReconnectedText = "Reconnected";

TDM1::TDM1() : Owner_(std::make_unique<TComponent>())
{
    setObjectName("DM1");
    TComponent* o = Owner_.get();
    auto named = [](auto* c, const char* name) {
        c->SetName(name);
        return c;
    };
    // Shared by MySQLQuery1, MySqlQuery2, the QPom queries and both tables. MySqlAuxQuery does not
    // get it, since SynchronisePort acts on MySQLDatabase1 alone.
    auto beforeOpen = [this](TDataSet* d) { MySQLQuery1BeforeOpen(d); };

    MySQLDatabase1 = named(new TZMySqlDatabase(o), "MySQLDatabase1");
    MySQLDatabase1->SetPort("0");
    MySQLDatabase1->SetLogin("root");
    MySQLDatabase1->SetLoginPrompt(false);
    MySQLDatabase1->SetEncoding(etNone);
    MySQLDatabase1->BeforeConnect = [this](TObject* s) { MySQLDatabase1BeforeConnect(s); };

    MySqlTransact1 = named(new TZMySqlTransact(o), "MySqlTransact1");
    MySqlTransact1->SetDatabase(MySQLDatabase1);
    MySqlTransact1->AutoCommit = true;
    MySqlTransact1->SetTransactSafe(false);
    MySqlTransact1->Options = TZTransactOptions{toHourGlass};
    MySqlTransact1->OnConnectionLost = [this](TObject* s) { ConnectionLost(s); };
    MySqlTransact1->OnReconnect = [this](TObject* s) { Reconnected(s); };

    auto liveQuery = [&](const char* name) {
        auto* q = named(new TZMySqlQuery(o), name);
        q->SetDatabase(MySQLDatabase1);
        q->SetTransaction(MySqlTransact1);
        q->RequestLive = true;
        q->Options = TZDatasetOptions{doHourGlass, doQueryAllRecords, doCalcDefault};
        q->ExtraOptions = TZMySqlOptions{moStoreResult};
        q->SetShowRecordTypes(TRecordTypes{rtModified, rtInserted, rtUnmodified});
        q->BeforeOpen = beforeOpen;
        return q;
    };
    MySQLQuery1 = liveQuery("MySQLQuery1");
    MySqlQuery2 = liveQuery("MySqlQuery2");

    // Addresses of the members, so that the loop can assign them: i = 0 creates the component
    // named "QPom1" and stores it in QPom1.
    TZMySqlQuery** work[] = {&QPom1, &QPom2, &QPom3, &QPom4, &QPom5};
    for (int i = 0; i < 5; ++i) {
        const std::string name = "QPom" + std::to_string(i + 1);
        auto* q = named(new TZMySqlQuery(o), name.c_str());
        q->SetDatabase(MySQLDatabase1);
        q->SetTransaction(MySqlTransact1);
        q->BeforeOpen = beforeOpen;
        *work[i] = q;
    }
    // This statement stands only until CloseSharedDatasets finds the main connection up and
    // empties QPom1's SQL; after that a user of QPom1 has to set the text first.
    TStringList showTables;
    showTables.Add("show tables");
    QPom1->SetSql(showTables);

    auto table = [&](const char* name) {
        auto* t = named(new TZMySqlTable(o), name);
        t->SetDatabase(MySQLDatabase1);
        t->SetTransaction(MySqlTransact1);
        t->SetReadOnly(true);
        t->Options = TZDatasetOptions{doHourGlass, doCalcDefault};
        t->BeforeOpen = beforeOpen;
        return t;
    };
    MySqlTable1 = table("MySqlTable1");
    MySqlTable2 = table("MySqlTable2");

    ZBatchSql1 = named(new TZBatchSql(o), "ZBatchSql1");
    ZBatchSql1->SetTransaction(MySqlTransact1);

    // The auxiliary connection has no BeforeConnect handler, so the socket field never changes its
    // port from here; whoever connects it sets the port, or 3306 stays.
    MySQLAuxDatabase = named(new TZMySqlDatabase(o), "MySQLAuxDatabase");
    MySQLAuxDatabase->SetPort("3306");
    MySqlTransact2 = named(new TZMySqlTransact(o), "MySqlTransact2");
    MySqlTransact2->SetDatabase(MySQLAuxDatabase);
    MySqlTransact2->AutoCommit = true;
    MySqlTransact2->OnConnectionLost = [this](TObject* s) { ConnectionLost(s); };
    MySqlTransact2->OnReconnect = [this](TObject* s) { Reconnected(s); };
    MySqlAuxQuery = named(new TZMySqlQuery(o), "MySqlAuxQuery");
    MySqlAuxQuery->SetDatabase(MySQLAuxDatabase);
    MySqlAuxQuery->SetTransaction(MySqlTransact2);
    MySqlAuxQuery->RequestLive = true;
    ZBatchSql2 = named(new TZBatchSql(o), "ZBatchSql2");
    ZBatchSql2->SetTransaction(MySqlTransact2);

    MySqlMonitor1 = named(new TZMySqlMonitor(o), "MySqlMonitor1");
    MySqlMonitor1->OnMonitorEvent = [this](const std::string& Sql, const std::string& Result) {
        MySqlMonitor1MonitorEvent(Sql, Result);
    };

    auto source = [&](const char* name, TDataSet* d) {
        auto* s = named(new TDataSource(o), name);
        s->SetDataSet(d);
        return s;
    };
    DSMySQLQuery1 = source("DSMySQLQuery1", MySQLQuery1);
    DSMySqlQuery2 = source("DSMySqlQuery2", MySqlQuery2);
    DSMySqlTable1 = source("DSMySqlTable1", MySqlTable1);
    DSMySqlTable2 = source("DSMySqlTable2", MySqlTable2);

    // The outlets look up the window pointers at each call, not now, because the module can exist
    // while the windows do not. Without a project viewer the socket field reads as empty text;
    // without a main window the lines and notes are dropped.
    SocketFieldText = [] {
        if (!frmProjectViewer) return std::string();
        TFramehost* f = frmProjectViewer->Framehost1;
        return f->Text(f->eSocket);
    };
    WatchLine = [](const std::string& Line) {
        if (Mainfrm) Mainfrm->Memo1->appendPlainText(QStr(Line));
    };
    ConnectionNote = [](const std::string& Text) {
        if (Mainfrm) Mainfrm->FRSB1->SetPanelText(ConnectionPanel, Text);
    };
}

void TDM1::ConnectionLost(TObject*)
{
    // Calling an empty std::function throws, so an outlet that was cleared has to be tested first.
    if (ConnectionNote) ConnectionNote(ConnectionLostText);
}

void TDM1::Reconnected(TObject*)
{
    if (ConnectionNote) ConnectionNote(ReconnectedText);
}

TDM1::~TDM1()
{
    // The monitor goes first so that closing the datasets reports to no one.
    delete MySqlMonitor1;
    Owner_.reset();
    // Clears the global only when it points to this module, so destroying another instance leaves
    // the program's own pointer intact.
    if (DM1 == this) DM1 = nullptr;
}

// Does nothing while the main connection is down, so SQL texts, table names and filters then stay
// as they were. QPom3, QPom4 and QPom5 are not closed or emptied explicitly here.
void TDM1::CloseSharedDatasets()
{
    if (!MySQLDatabase1->Connected()) return;
    TStringList empty;
    for (TZMySqlQuery* q : {MySQLQuery1, MySqlQuery2}) {
        q->Close();
        q->SetSql(empty);
    }
    for (TZMySqlTable* t : {MySqlTable1, MySqlTable2}) {
        // The table is closed before its name and filter are cleared, so neither changes under an
        // open dataset.
        t->Close();
        t->SetTableName("");
        t->SetFilter("");
        t->SetFiltered(false);
    }
    for (TZMySqlQuery* q : {QPom1, QPom2}) {
        q->Close();
        q->SetSql(empty);
    }
    MySQLDatabase1->Disconnect();
}

void TDM1::CloseAuxConnection()
{
    MySqlAuxQuery->Close();
    // A script loaded for the server that was chosen must never run on the next one: the batch would
    // connect again with the old settings.
    ZBatchSql2->Sql()->Clear();
    MySqlTransact2->Disconnect();
    MySQLAuxDatabase->Disconnect();
}

// Writes five lines for a statement: its text, its result, the affected rows (or "::" when the
// result is anything but "OK."), forty dashes and a blank line.
void TDM1::MySqlMonitor1MonitorEvent(const std::string& Sql, const std::string& Result)
{
    if (!WatchEnabled || !WatchLine) return;
    WatchLine(Sql);
    WatchLine(Result);
    // Always the main transaction's count, whichever connection reported the statement.
    WatchLine(Result == "OK." ? MySqlTransact1->AffectedRowsText() : "::");
    WatchLine(std::string(40, '-'));
    WatchLine("");
}

void TDM1::MySQLDatabase1BeforeConnect(TObject*) { SynchronisePort(); }

void TDM1::MySQLQuery1BeforeOpen(TDataSet*) { SynchronisePort(); }

// Compares the ports as text and returns at once when they match. With port "0" and "3307" in the
// field, it first looks for unsaved edits, then disconnects, sets "3307" and connects, so a
// dataset about to open finds the connection on the new port.
void TDM1::SynchronisePort()
{
    const std::string field = SocketFieldText ? SocketFieldText() : std::string();
    if (MySQLDatabase1->Port() == field) return;
    // Reconnecting closes every dataset of the main connection. One holding unsaved edits would lose
    // them without a word, so the change waits until they are posted, applied or cancelled.
    for (int i = 0; i < MySQLDatabase1->DatasetCount(); ++i) {
        auto* d = dynamic_cast<TZDataset*>(MySQLDatabase1->Datasets(i));
        if (!d || !d->Active()) continue;
        const bool editing = d->State() == dsEdit || d->State() == dsInsert;
        // Cached updates count as unsaved only when the log has entries; merely having the option
        // on does not hold the change back.
        const bool cached = d->CachedUpdates && d->UpdateLog().Count() > 0;
        if (editing || cached)
            throw Exception("The port changed to " + field.substr(0, 255) +
                            " while a data window holds unsaved changes; save or cancel them first, or put "
                            "the port back to " + MySQLDatabase1->Port() + ".");
    }
    MySQLDatabase1->Disconnect();
    // The port has to be set before Connect, because connecting raises BeforeConnect, which enters
    // this method again; that inner call then finds the port equal to the field and returns.
    MySQLDatabase1->SetPort(field.substr(0, 255));
    MySQLDatabase1->Connect();
}
