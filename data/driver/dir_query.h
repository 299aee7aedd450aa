#pragma once
// The result cursor driver: runs one statement at a time on a transaction driver's connection and gives
// access to the rows and columns of its result. The abstract class keeps the positioning rules (from the
// row count) and the column-name aliases; the MySQL form is TDirMySqlQuery.
//
// Owners set Sql, then call ExecuteSql (statements without a result) or Open (with one), test Status, read
// GetErrorMsg on failure, walk with Eof/Next, read values, and Close. The cursor raises nothing for a failed
// statement.
#include "data/driver/dir_connect.h"
#include "platform/db/db_types.h"

#include <cstdint>
#include <string>

enum class TDirQueryStatus : unsigned char {
    None = 0,     // created, nothing run yet
    Open = 1,     // open with a result
    Executed = 2, // a statement ran
    Fail = 3,     // the statement failed
    Closed = 4,   // closed, or the statement gave no result set to Open
};

class TDirQuery {
public:
    TDirQuery(TDirConnect* connect = nullptr, TDirTransact* transact = nullptr)
        : Connect(connect), Transact(transact) {}
    TDirQuery(const TDirQuery&) = delete;
    TDirQuery& operator=(const TDirQuery&) = delete;
    virtual ~TDirQuery() = default;

    TDirConnect* Connect = nullptr;   // whose Encoding applies; not owned
    TDirTransact* Transact = nullptr; // whose connection is used; not owned
    TDirQueryStatus Status = TDirQueryStatus::None;
    bool Active = false;        // true while a result is open
    int RecNo = 0;              // current row, from 0
    std::int64_t AffectedRows = 0; // rows changed (or returned) by the last executed statement
    std::string Sql;            // the statement, set by the owner

    virtual bool Bof() { return bof_; }
    virtual bool Eof() { return eof_; }
    // Empty after a success (Open or Executed); otherwise the transaction driver's error text.
    virtual std::string GetErrorMsg();
    // Runs Sql; returns AffectedRows. Status Executed on success, Fail otherwise.
    virtual std::int64_t ExecuteSql();
    // Runs Sql and opens its result: Status Open on success.
    virtual void Open();
    virtual void Close();

    // Open SHOW DATABASES / SHOW TABLES / SHOW COLUMNS FROM <table> / SHOW INDEX FROM <table>; the table is
    // given by its own name and backquoted here; a mask adds LIKE with the mask as an escaped text.
    virtual void ShowDatabases(const std::string& mask);
    virtual void ShowTables(const std::string& mask);
    virtual void ShowColumns(const std::string& table, const std::string& mask);
    virtual void ShowIndex(const std::string& table);

    virtual void First();
    virtual void Last();
    virtual void Prior();
    virtual void Next();
    // Row n, kept within 0 .. RecordCount - 1.
    virtual void Go(int n);

    virtual int FieldCount() { return 0; }
    // Rows of a stored result; of a streamed one, the rows fetched so far.
    virtual int RecordCount() { return 0; }
    // False while a streamed result has rows left to read: RecordCount is then no total yet.
    virtual bool RecordCountFinal() { return true; }
    virtual std::string FieldName(int i) { return {}; }
    // The column name, with "_<k>" appended when k earlier columns have exactly the same name.
    virtual std::string FieldAlias(int i);
    // The column whose name or alias is `name`; -1 when none.
    virtual int FieldIndex(const std::string& name);
    // Byte length of column i's value in the current row; 0 without a row or for a column out of range.
    virtual int FieldSize(int i) { return 0; }
    // The larger of the declared width and the widest value of the result.
    virtual int FieldMaxSize(int i) { return 0; }
    virtual int FieldDecimals(int i) { return 0; }
    // The client library's type code (low 8 bits).
    virtual int FieldType(int i) { return 0; }
    virtual TFieldType FieldDataType(int i) { return ftUnknown; }
    virtual bool IsNull(int i) { return true; }
    // The value text of column i in the current row (may hold zero bytes); empty for NULL and without a row.
    virtual std::string Field(int i) { return {}; }
    // The value's bytes in the current row; nullptr without a row, at EOF, at BOF and for NULL.
    virtual const char* FieldBuffer(int i) { return nullptr; }

protected:
    // Next's rule for a result of Count rows.
    void StepNext(int Count);

    bool bof_ = true;
    bool eof_ = true;
};

// Text that the server reads as the string literal `text`: single-quoted, with quotes, backslashes and the
// control characters the server treats specially escaped.
std::string QuoteSqlString(const std::string& text);
