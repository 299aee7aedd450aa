/*
 * Manages one server connection and the transactions and datasets that depend on it. Settings are
 * held here and copied to the driver handle just before it connects, creates or drops; after each
 * of these calls the driver's status is turned into an exception. Connecting opens the registered
 * transactions once the handle is up, and disconnecting closes datasets, then transactions, then
 * the handle. Both lists hold plain pointers that are not owned, so members are removed, or told
 * when the database is destroyed.
 */
#include "data/components/mysql_database.h"

#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/driver/dir_mysql_connect.h"
#include "platform/core/exceptions.h"

#include <algorithm>

namespace {
template <class T>
bool Contains(const std::vector<T*>& list, T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

TZDatabase::TZDatabase(TComponent* AOwner, std::unique_ptr<TDirConnect> handle)
    : TComponent(AOwner), handle_(std::move(handle))
{
}

TZDatabase::~TZDatabase()
{
    try {
        Disconnect();
    } catch (...) {
        // A destructor cannot report; the driver holds no server connection of its own anyway.
    }
    // Copies: each one removes itself from the list while it forgets this database.
    const std::vector<TZTransact*> transactions = transactions_;
    for (TZTransact* transaction : transactions)
        transaction->DatabaseDestroyed(this);
    const std::vector<TZDatabaseDataset*> datasets = datasets_;
    for (TZDatabaseDataset* dataset : datasets)
        dataset->DatabaseDestroyed();
    transactions_.clear();
    datasets_.clear();
}

void TZDatabase::SetHost(const std::string& Value)
{
    if (Value == host_)
        return;
    // Disconnects while the old host is still in place; if that raises, host_ keeps its value.
    Disconnect();
    host_ = Value;
}

void TZDatabase::SetDatabase(const std::string& Value)
{
    if (Value == database_)
        return;
    Disconnect();
    database_ = Value;
}

void TZDatabase::SetEncoding(TEncodingType Value)
{
    encoding_ = Value;
    // Goes straight to the driver handle, unlike the settings that wait for CopyParameters.
    handle_->Encoding = Value;
}

void TZDatabase::SetConnected(bool Value)
{
    if (Value == connected_)
        return;
    if (Value)
        Connect();
    else
        Disconnect();
}

// The transaction registered longest ago, or null when there is none; removing it makes the next
// one the default.
TZTransact* TZDatabase::DefaultTransaction() const
{
    return transactions_.empty() ? nullptr : transactions_.front();
}

void TZDatabase::AddDataset(TZDatabaseDataset* Dataset)
{
    if (Dataset != nullptr && !Contains(datasets_, Dataset))
        datasets_.push_back(Dataset);
}

void TZDatabase::AddTransaction(TZTransact* Transaction)
{
    if (Transaction != nullptr && !Contains(transactions_, Transaction))
        transactions_.push_back(Transaction);
}

void TZDatabase::RemoveDataset(TZDatabaseDataset* Dataset)
{
    // An unlisted pointer, null included, is ignored without being dereferenced.
    if (!Contains(datasets_, Dataset))
        return;
    try {
        Dataset->CloseDataset();
    } catch (...) {
        // The entry goes even when closing fails, so the list keeps no pointer to a dataset its
        // caller is letting go; the error still reaches the caller.
        Erase(datasets_, Dataset);
        throw;
    }
    Erase(datasets_, Dataset);
}

void TZDatabase::RemoveTransaction(TZTransact* Transaction)
{
    if (!Contains(transactions_, Transaction))
        return;
    try {
        Transaction->Disconnect();
    } catch (...) {
        Erase(transactions_, Transaction);
        throw;
    }
    Erase(transactions_, Transaction);
}

void TZDatabase::CloseDatasets()
{
    // Walks a copy, so a close that alters datasets_ cannot upset the loop. Errors are dropped so
    // that one failing dataset does not keep the others, or Disconnect, from going on.
    const std::vector<TZDatabaseDataset*> datasets = datasets_;
    for (TZDatabaseDataset* dataset : datasets) {
        try {
            dataset->CloseDataset();
        } catch (...) {
        }
    }
}

// Errors pass through here, unlike in CloseTransactions: the first transaction that fails to open
// ends the loop and makes Connect fail.
void TZDatabase::OpenTransactions()
{
    const std::vector<TZTransact*> transactions = transactions_;
    for (TZTransact* transaction : transactions)
        transaction->Connect();
}

void TZDatabase::CloseTransactions()
{
    const std::vector<TZTransact*> transactions = transactions_;
    for (TZTransact* transaction : transactions) {
        if (!transaction->Connected())
            continue;
        try {
            transaction->Disconnect();
        } catch (...) {
        }
    }
}

void TZDatabase::CopyParameters()
{
    handle_->Host = host_;
    handle_->Database = database_;
    handle_->Port = port_;
    handle_->Login = login_;
    handle_->Password = password_;
}

void TZDatabase::CheckDriver()
{
    if (handle_->Status != TDirStatus::Ok)
        throw EDatabaseError(handle_->GetErrorMsg());
}

void TZDatabase::Connect()
{
    if (connected_)
        return;
    TSqlWaitCursor cursor(HourGlass);
    try {
        DoBeforeConnect();
        if (loginPrompt_) {
            // The dialog works on copies; login_ and password_ change only when it is accepted,
            // and CopyParameters then hands the new values to the driver.
            std::string user = login_;
            std::string password = password_;
            if (!LoginDialog(database_, user, password))
                Abort();
            login_ = user;
            password_ = password;
        }
        CopyParameters();
        handle_->Connect();
        CheckDriver();
        connected_ = handle_->Active;
        OpenTransactions();
        if (connected_)
            DoAfterConnect();
    } catch (...) {
        connected_ = false;
        throw;
    }
}

void TZDatabase::Disconnect()
{
    if (!connected_)
        return;
    TSqlWaitCursor cursor(HourGlass);
    DoBeforeDisconnect();
    CloseDatasets();
    CloseTransactions();
    // Cleared before the driver is called, so if CheckDriver raises, the object already counts as
    // disconnected, and a further Disconnect returns at once. AfterDisconnect is then not called.
    connected_ = false;
    handle_->Disconnect();
    CheckDriver();
    DoAfterDisconnect();
}

void TZDatabase::CreateDatabase(const std::string& Params)
{
    TSqlWaitCursor cursor(HourGlass);
    if (connected_)
        Disconnect();
    DoBeforeCreate();
    CopyParameters();
    handle_->CreateDatabase(Params);
    CheckDriver();
    // Leaves the new database connected. Starting unconnected, the events come as BeforeCreate,
    // BeforeConnect, AfterConnect, AfterCreate.
    Connect();
    DoAfterCreate();
}

void TZDatabase::DropDatabase()
{
    TSqlWaitCursor cursor(HourGlass);
    DoBeforeDrop();
    Disconnect();
    // Needed because Disconnect does nothing when there was no connection, and the handle may then
    // never have been given the settings.
    CopyParameters();
    handle_->DropDatabase();
    CheckDriver();
    DoAfterDrop();
}

void TZDatabase::DoBeforeConnect()
{
    if (BeforeConnect)
        BeforeConnect(this);
}

void TZDatabase::DoAfterConnect()
{
    if (AfterConnect)
        AfterConnect(this);
}

void TZDatabase::DoBeforeDisconnect()
{
    if (BeforeDisconnect)
        BeforeDisconnect(this);
}

void TZDatabase::DoAfterDisconnect()
{
    if (AfterDisconnect)
        AfterDisconnect(this);
}

void TZDatabase::DoBeforeCreate()
{
    if (BeforeCreate)
        BeforeCreate(this);
}

void TZDatabase::DoAfterCreate()
{
    if (AfterCreate)
        AfterCreate(this);
}

void TZDatabase::DoBeforeDrop()
{
    if (BeforeDrop)
        BeforeDrop(this);
}

void TZDatabase::DoAfterDrop()
{
    if (AfterDrop)
        AfterDrop(this);
}

TZMySqlDatabase::TZMySqlDatabase(TComponent* AOwner)
    : TZDatabase(AOwner, std::make_unique<TDirMySqlConnect>())
{
    // MySQL's standard port, held as text; it reaches the driver with the other settings in
    // CopyParameters.
    SetPort("3306");
}
