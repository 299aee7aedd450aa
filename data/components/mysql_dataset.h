#pragma once
// The MySQL datasets: TZCustomMySqlDataset supplies the dataset engine's server side (the result cursor,
// reading rows into records, column and index descriptions from the server, the auto-increment value of an
// inserted row) and can stream a result on a private server connection. TZMySqlQuery runs an SQL text;
// TZMySqlTable shows one table.
#include <cstdint>
#include <memory>
#include <string>

#include "data/components/mysql_transact.h"
#include "data/engine/zdataset.h"

class TDirMySqlConnect;
class TDirMySqlTransact;
class TDirMySqlQuery;

enum TZMySqlOption : std::uint8_t { moStoreResult, moUseGen };
using TZMySqlOptions = TEnumSet<TZMySqlOption>;

class TZCustomMySqlDataset : public TZDataset {
public:
    explicit TZCustomMySqlDataset(TComponent* AOwner = nullptr);
    // Closes first; then the private connection (open since the last streamed open) is closed.
    ~TZCustomMySqlDataset() override;

    // moStoreResult: rows come from a stored result on the transaction's connection (an open that fetches
    // every row reads them as they come instead, and leaves the connection free once done). Without it they are
    // streamed on a private connection (opened at each open, kept after close). moUseGen has no effect.
    TZMySqlOptions ExtraOptions{moStoreResult};

    // The position of the first auto-increment field descriptor of Table (case ignored); -1 when none.
    int FindAutoIncField(const std::string& Table);

    // The connection components in their MySQL types; nullptr when unset (or, through the engine's own
    // setters, of another kind). The setters are the engine's.
    TZMySqlDatabase* Database() const { return dynamic_cast<TZMySqlDatabase*>(TZDataset::Database()); }
    void SetDatabase(TZMySqlDatabase* Value) { TZDataset::SetDatabase(Value); }
    TZMySqlTransact* Transaction() const { return dynamic_cast<TZMySqlTransact*>(TZDataset::Transaction()); }
    void SetTransaction(TZMySqlTransact* Value) { TZDataset::SetTransaction(Value); }

    // The private connection used without moStoreResult.
    TDirMySqlTransact& PrivateTransact() const { return *PrivateTransact_; }

protected:
    void CheckConnection() override;
    void FetchOneRow() override;
    // An inserted record whose auto-increment field is still null receives LAST_INSERT_ID().
    void AfterApplyRecord(char* OldRecord, char* NewRecord) override;
    void InitRecordData(char* Record) override;
    // Columns from information_schema.COLUMNS (defaults told apart from expressions); SHOW COLUMNS when
    // the table is not listed there (a temporary table).
    void GetFieldsInfo(const std::string& Table, TSqlFields& Fields) override;
    void GetIndicesInfo(const std::string& Table, TSqlFields& Fields, TSqlIndices& Indices) override;
    TFieldType CursorFieldType(int Column) override;
    // The column's length in characters of its character set's widest character.
    int CursorFieldCharacters(int Column, int& CharacterBytes) override;
    int CursorPosition() const override;
    // With moStoreResult, an open that fetches every row reads them off the transaction's connection as
    // they come (no stored copy in the client library beside the records).
    bool PrepareAllRowsOpen() override;
    bool CursorHoldsTransaction() const override;
    void InternalClose() override;

private:
    TDirMySqlQuery& Cursor() const;
    void ReadRow(char* Record);

    std::unique_ptr<TDirMySqlConnect> PrivateConnect_;
    std::unique_ptr<TDirMySqlTransact> PrivateTransact_;
};

class TZMySqlQuery : public TZCustomMySqlDataset {
public:
    explicit TZMySqlQuery(TComponent* AOwner = nullptr) : TZCustomMySqlDataset(AOwner) {}
    // ---- parameter source: parameters take the values of the same-named fields of its current record,
    // and the query runs again when that record changes; "Cyclic link in Dataset" when it leads back here.
    TDataSource* DataSource() const { return ParamSource(); }
    void SetDataSource(TDataSource* Value) { SetParamSource(Value); }
    // ---- end of parameter source
};

class TZMySqlTable : public TZCustomMySqlDataset {
public:
    explicit TZMySqlTable(TComponent* AOwner = nullptr) : TZCustomMySqlDataset(AOwner) {}
    // Closes and makes the SQL text "SELECT * FROM " and the backquoted name when the name differs.
    void SetTableName(const std::string& Value) { SetTableNameValue(Value); }
    bool ReadOnly() const { return !RequestLive; }
    void SetReadOnly(bool Value) { RequestLive = !Value; }
};

// "`db`.`table`" for "db.table" and for an already backquoted name: each part backquoted once.
std::string QuoteTableName(const std::string& Table);
