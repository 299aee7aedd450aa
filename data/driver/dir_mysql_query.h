#pragma once
// The MySQL result cursor: runs statements on a TDirMySqlTransact's connection, either on a stored result
// (all rows fetched at once, free positioning) or a streamed one (rows fetched one by one, forward only; it
// keeps the connection busy until closed).
//
// Whether a statement has a result set is decided by the server's column count, never by its first word,
// and every result a statement produces (a CALL may give several) is read before the cursor lets go, so the
// next statement on the connection never finds unread results.
#include "data/driver/dir_query.h"
#include "data/driver/mysql_api.h"

#include <mysql.h>

#include <climits>

class TDirMySqlTransact;

class TDirMySqlQuery final : public TDirQuery {
public:
    TDirMySqlQuery(TDirConnect* connect = nullptr, TDirTransact* transact = nullptr)
        : TDirQuery(connect, transact) {}
    ~TDirMySqlQuery() override;

    // 1: stored result (the default); 0: streamed result.
    int StoreResult = 1;
    // One-shot: the next Open takes its result row by row off the connection, as with StoreResult 0; Open
    // and Close clear it. For an owner that reads every row at once anyway: the rows then reach it without
    // being stored in the client library first.
    bool StreamNextOpen = false;

    // Streamed result: true when there is no current row because the result has ended (never after a
    // failed read).
    bool Eof() override
    {
        // A failed read is no end: the rows after it were never read.
        return storedResult_ ? eof_ : row_ == nullptr && !fetchFailed_;
    }
    // Runs Sql. A statement with a result set (a SELECT, SHOW, CALL, ...) returns its row count; any
    // other returns the rows it changed. Every result is consumed.
    std::int64_t ExecuteSql() override;
    // Runs Sql and opens its first result set. Without an active transaction driver nothing happens. A
    // statement that runs but gives no result set leaves Status Closed and is reported as a failure with an
    // empty text; a failed statement leaves Status Fail.
    void Open() override;
    // Frees the result and reads any further results of the statement.
    void Close() override;

    void ShowDatabases(const std::string& mask) override;
    void ShowTables(const std::string& mask) override;
    void ShowColumns(const std::string& table, const std::string& mask) override;
    void ShowIndex(const std::string& table) override;

    void First() override;
    void Last() override;
    void Prior() override;
    void Next() override
    {
        // The common step of a walk over a stored result, here where a loop over the rows inlines it: the
        // next row of the library's own list, always there while rows remain.
        if (storedResult_ && RecNo < storedRows_ - 1 && result_ != nullptr) {
            ++RecNo;
            bof_ = eof_ = false;
            row_ = MySqlApi.mysql_fetch_row(result_);
            lengths_ = row_ != nullptr ? MySqlApi.mysql_fetch_lengths(result_) : nullptr;
            readable_ = row_ != nullptr ? fieldCount_ : 0;
            return;
        }
        StepOn();
    }
    void Go(int n) override;

    int FieldCount() override;
    int RecordCount() override;
    bool RecordCountFinal() override { return storedResult_ || row_ == nullptr; }
    std::string FieldName(int i) override;
    int FieldSize(int i) override
    {
        return lengths_ != nullptr && i >= 0 && static_cast<unsigned int>(i) < fieldCount_ ? ClampedLength(lengths_[i])
                                                                                          : 0;
    }
    int FieldMaxSize(int i) override;
    int FieldDecimals(int i) override;
    int FieldType(int i) override;
    // The column's field type, from its type code, flags and character set.
    TFieldType FieldDataType(int i) override;
    bool IsNull(int i) override { return ValueAt(i) == nullptr; }
    std::string Field(int i) override
    {
        const char* buffer = ValueAt(i);
        if (buffer == nullptr)
            return {};
        if (textEncoding_ != etNone)
            return ConvertedField(buffer, lengths_[i]);
        return std::string(buffer, lengths_[i]);
    }
    const char* FieldBuffer(int i) override { return ValueAt(i); }

    // The column's flags (NOT_NULL_FLAG, PRI_KEY_FLAG, UNSIGNED_FLAG, AUTO_INCREMENT_FLAG, ...); 0 when none.
    unsigned int FieldFlags(int i);
    // The column's character set number (63 for binary); 0 when none.
    unsigned int FieldCharsetNr(int i);
    // Bytes of the widest character of the column's values: 1 for binary strings and non-text columns;
    // for text, the connection's character set, in which the server sends text values and counts their
    // length (utf8mb4: 4). FieldMaxSize divided by this is the column's length in characters.
    int FieldCharacterBytes(int i);
    // True when a streamed result ended because reading a row failed (a lost connection): Status is Fail
    // then and GetErrorMsg gives the client library's text. The rows read so far are not the whole result.
    bool FetchFailed() const { return fetchFailed_; }
    // True while a streamed result has rows left to read: its connection takes no other statement until
    // then. Once the last row is read, any further results of the statement are read too, and the
    // connection is free again (while the cursor stays open on what it has given).
    bool Streaming() const { return result_ != nullptr && !storedResult_ && row_ != nullptr; }
    // How the open result was taken (true also without one).
    bool StoredResult() const { return storedResult_; }

private:
    static int ClampedLength(unsigned long long Length)
    {
        return Length > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(Length);
    }
    // The value in the connection's encoding (textEncoding_), converted to the system's own.
    std::string ConvertedField(const char* Buffer, unsigned long Length) const;
    TDirMySqlTransact* MySqlTransact() const;
    const MYSQL_FIELD* Column(int i) const;
    bool Send(TDirMySqlTransact& transact);
    void ReadRow();
    // Next, the other steps: the end of a stored result, and every step of a streamed one.
    void StepOn();
    // Column i's value in the current row: nullptr without a row, at BOF or EOF, out of range or NULL.
    const char* ValueAt(int i) const
    {
        return static_cast<unsigned int>(i) < readable_ ? row_[i] : nullptr;
    }
    // Sets readable_ after every move and every change of the row at hand.
    void NoteRow()
    {
        // With a row at hand a streamed result is never at EOF; a stored one may have moved past its end.
        const bool atRow = row_ != nullptr && !bof_ && !(storedResult_ && eof_);
        readable_ = atRow ? fieldCount_ : 0;
    }
    void SeekRow();
    // Reads and frees every further result of the last statement; false when one of them failed.
    bool DrainResults(TDirMySqlTransact& transact);
    void ReleaseResult();
    void Report(bool isError);

    MYSQL_RES* result_ = nullptr;
    MYSQL_ROW row_ = nullptr;
    unsigned long* lengths_ = nullptr; // of row_, taken once per row
    bool fetchFailed_ = false;
    unsigned int fieldCount_ = 0;
    unsigned int readable_ = 0;                // fieldCount_ while a current row can be read, else 0
    int storedRows_ = 0;                       // rows of a stored result
    // The connection's encoding when the statement was sent: the server's texts come in it.
    TEncodingType textEncoding_ = etNone;
    bool storedResult_ = true;                 // how result_ was taken
    TDirMySqlTransact* resultOwner_ = nullptr; // the connection result_ came from
};
