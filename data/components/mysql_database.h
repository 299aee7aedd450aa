#pragma once
// The database component: one server's connection parameters and connected state, with the datasets and
// transactions that use it. Connecting it loads the client library and connects every registered
// transaction (each opens its own server connection); disconnecting closes its datasets first.
#include "data/driver/dir_connect.h"
#include "platform/core/component.h"

#include <memory>
#include <string>
#include <vector>

class TZTransact;

// What a database needs of a dataset that uses it; the dataset engine implements it. A dataset registers
// with AddDataset when it gets the database and leaves with RemoveDataset when it changes or goes away.
class TZDatabaseDataset {
public:
    virtual ~TZDatabaseDataset() = default;
    // The class library's dataset close.
    virtual void CloseDataset() = 0;
    // The database is being destroyed: forget it (no call into it follows).
    virtual void DatabaseDestroyed() = 0;
    // Transaction is about to disconnect: a dataset whose rows still wait on its connection reads them
    // now (or raises), so that it never shows fewer rows than its result has.
    virtual void TransactionClosing(TZTransact* Transaction) {}
};

class TZDatabase : public TComponent {
public:
    ~TZDatabase() override;

    const std::string& Host() const { return host_; }
    // A text that differs byte for byte disconnects first, then is stored.
    void SetHost(const std::string& Value);
    const std::string& Port() const { return port_; }
    // Stored as it is; used at the next connect.
    void SetPort(const std::string& Value) { port_ = Value; }
    const std::string& Database() const { return database_; }
    // Like SetHost.
    void SetDatabase(const std::string& Value);
    const std::string& Login() const { return login_; }
    void SetLogin(const std::string& Value) { login_ = Value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& Value) { password_ = Value; }
    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool Value) { loginPrompt_ = Value; }
    TEncodingType Encoding() const { return encoding_; }
    // Stored here and in the connection driver at once.
    void SetEncoding(TEncodingType Value);
    bool Connected() const { return connected_; }
    // Connect or Disconnect when the value differs.
    void SetConnected(bool Value);
    // Shows the SQL wait cursor during connect, disconnect, create and drop (on at creation).
    bool HourGlass = true;

    // The connection driver, owned.
    TDirConnect* DirConnect() const { return handle_.get(); }

    TNotifyEvent BeforeConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent BeforeCreate;
    TNotifyEvent BeforeDrop;
    TNotifyEvent AfterDisconnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent AfterCreate;
    TNotifyEvent AfterDrop;

    // The first registered transaction, or nullptr.
    TZTransact* DefaultTransaction() const;
    // Register once; a second registration of the same object is ignored.
    void AddDataset(TZDatabaseDataset* Dataset);
    void AddTransaction(TZTransact* Transaction);
    // When registered: closes the dataset and removes it, also when the close raises (which then propagates).
    void RemoveDataset(TZDatabaseDataset* Dataset);
    // When registered: disconnects the transaction and removes it, also when that raises.
    void RemoveTransaction(TZTransact* Transaction);
    int DatasetCount() const { return static_cast<int>(datasets_.size()); }
    TZDatabaseDataset* Datasets(int Index) const { return datasets_.at(Index); }
    int TransactionCount() const { return static_cast<int>(transactions_.size()); }
    TZTransact* Transactions(int Index) const { return transactions_.at(Index); }

    // Closes every registered dataset, ignoring failures.
    void CloseDatasets();
    // Connects every registered transaction; a failure propagates.
    void OpenTransactions();
    // Disconnects every connected registered transaction, ignoring failures.
    void CloseTransactions();

    // A connection driver that Connect makes Active (the client library is loaded then), then every
    // registered transaction connects. Any failure leaves Connected false and propagates; a cancelled login
    // dialog raises EAbort. Safe to re-enter from BeforeConnect (disconnect, change Port, connect).
    virtual void Connect();
    virtual void Disconnect();
    // Creates the database named Database on the server (Params is not used), then connects.
    virtual void CreateDatabase(const std::string& Params);
    // Disconnects and drops the database named Database.
    virtual void DropDatabase();

protected:
    TZDatabase(TComponent* AOwner, std::unique_ptr<TDirConnect> handle);

    virtual void DoBeforeConnect();
    virtual void DoAfterConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoAfterDisconnect();
    virtual void DoBeforeCreate();
    virtual void DoAfterCreate();
    virtual void DoBeforeDrop();
    virtual void DoAfterDrop();

private:
    void CopyParameters();
    void CheckDriver();

    std::string database_;
    std::string login_;
    std::string password_;
    std::string host_;
    std::string port_;
    std::vector<TZDatabaseDataset*> datasets_;
    std::vector<TZTransact*> transactions_;
    bool connected_ = false;
    bool loginPrompt_ = false;
    TEncodingType encoding_ = etNone;
    std::unique_ptr<TDirConnect> handle_;
};

// The MySQL database component: port "3306" at creation, a MySQL connection driver.
class TZMySqlDatabase : public TZDatabase {
public:
    explicit TZMySqlDatabase(TComponent* AOwner = nullptr);
};
