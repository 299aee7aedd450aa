#include "data/driver/dir_mysql_query.h"

#include "data/driver/dir_mysql_transact.h"
#include "data/driver/monitor.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"
#include "data/driver/type_mapping.h"

#include <algorithm>
#include <climits>

namespace {

// A view, not a copy: a statement may carry a long value.
std::string_view TrimStatement(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string LikeClause(const std::string& mask)
{
    return mask.empty() ? std::string() : " LIKE " + QuoteSqlString(mask);
}

} // namespace

TDirMySqlQuery::~TDirMySqlQuery()
{
    if (Active || result_ != nullptr) {
        // The release reads every answer and lets go of the connection whatever else fails.
        try {
            Close();
        } catch (...) {
        }
    }
}

TDirMySqlTransact* TDirMySqlQuery::MySqlTransact() const
{
    return dynamic_cast<TDirMySqlTransact*>(Transact);
}

bool TDirMySqlQuery::Send(TDirMySqlTransact& transact)
{
    textEncoding_ = Connect != nullptr ? Connect->Encoding : etNone;
    const std::string_view statement = TrimStatement(Sql);
    if (textEncoding_ != etNone)
        return transact.SendQuery(ConvertEncoding(std::string(statement), etNone, textEncoding_));
    return transact.SendQuery(statement);
}

bool TDirMySqlQuery::DrainResults(TDirMySqlTransact& transact)
{
    MYSQL* handle = transact.Handle();
    while (handle != nullptr && MySqlApi.mysql_more_results(handle)) {
        const int rc = MySqlApi.mysql_next_result(handle);
        transact.CaptureError();
        if (rc > 0)
            return false;
        if (rc < 0)
            break;
        if (MySqlApi.mysql_field_count(handle) > 0) {
            MYSQL_RES* extra = MySqlApi.mysql_store_result(handle);
            transact.CaptureError();
            if (extra == nullptr)
                return false;
            MySqlApi.mysql_free_result(extra);
        }
    }
    return true;
}

void TDirMySqlQuery::Report(bool isError)
{
    MonitorList().MonitorQuery(Sql, GetErrorMsg(), isError);
}

std::int64_t TDirMySqlQuery::ExecuteSql()
{
    TDirQuery::ExecuteSql();
    Status = TDirQueryStatus::Fail;
    TDirMySqlTransact* transact = MySqlTransact();
    if (Connect == nullptr || transact == nullptr || !Connect->Active || !transact->Active)
        return 0;

    bool ok = Send(*transact);
    if (ok) {
        MYSQL* handle = transact->Handle();
        if (MySqlApi.mysql_field_count(handle) > 0) {
            // A result set, whatever the statement's first word: its rows are the count, and it is read
            // to the end so that the connection is free for the next statement.
            MYSQL_RES* rows = MySqlApi.mysql_store_result(handle);
            transact->CaptureError();
            if (rows != nullptr) {
                AffectedRows = static_cast<std::int64_t>(MySqlApi.mysql_num_rows(rows));
                MySqlApi.mysql_free_result(rows);
            } else {
                ok = false;
            }
        } else {
            AffectedRows = static_cast<std::int64_t>(MySqlApi.mysql_affected_rows(handle));
        }
        if (ok)
            ok = DrainResults(*transact);
    }
    Status = ok ? TDirQueryStatus::Executed : TDirQueryStatus::Fail;
    Report(!ok);
    return AffectedRows;
}

void TDirMySqlQuery::Open()
{
    const bool stream = StoreResult != 1 || StreamNextOpen;
    StreamNextOpen = false;
    TDirMySqlTransact* transact = MySqlTransact();
    if (transact == nullptr || !transact->Active)
        return;
    TDirQuery::Open();
    Active = false;
    row_ = nullptr;
    lengths_ = nullptr;
    NoteRow();

    if (Send(*transact)) {
        MYSQL* handle = transact->Handle();
        if (MySqlApi.mysql_field_count(handle) > 0) {
            storedResult_ = !stream;
            result_ = storedResult_ ? MySqlApi.mysql_store_result(handle) : MySqlApi.mysql_use_result(handle);
            transact->CaptureError();
            if (result_ != nullptr) {
                resultOwner_ = transact;
                transact->AttachQuery(this);
                fieldCount_ = MySqlApi.mysql_num_fields(result_);
                storedRows_ = storedResult_ ? ClampedLength(MySqlApi.mysql_num_rows(result_)) : 0;
                fetchFailed_ = false;
                // A stored result needs the connection no more: the statement's further results (a CALL's
                // closing status) are read now, so that the next statement on it never finds them unread.
                if (storedResult_)
                    DrainResults(*transact);
                ReadRow();
                Active = !fetchFailed_;
                Status = fetchFailed_ ? TDirQueryStatus::Fail : TDirQueryStatus::Open;
                if (fetchFailed_)
                    ReleaseResult();
            } else {
                Status = TDirQueryStatus::Fail;
            }
        } else if (!DrainResults(*transact)) {
            Status = TDirQueryStatus::Fail;
        }
    } else {
        Status = TDirQueryStatus::Fail;
    }
    First();
    Report(Status != TDirQueryStatus::Open);
}

void TDirMySqlQuery::ReleaseResult()
{
    // A release reads every answer and never throws (it runs in destructors too): the connection is left in
    // step and free of this query whatever the program's turn meanwhile does.
    TServerTurnFailuresIgnored ignored;
    if (result_ != nullptr) {
        // Freeing a streamed result reads its remaining rows; then any further results of the statement.
        MySqlApi.mysql_free_result(result_);
        result_ = nullptr;
        if (resultOwner_ != nullptr) {
            resultOwner_->CaptureError();
            DrainResults(*resultOwner_);
            resultOwner_->DetachQuery(this);
        }
    }
    resultOwner_ = nullptr;
    row_ = nullptr;
    lengths_ = nullptr;
    fetchFailed_ = false;
    fieldCount_ = 0;
    storedRows_ = 0;
    storedResult_ = true;
    NoteRow();
}

void TDirMySqlQuery::Close()
{
    StreamNextOpen = false;
    TDirQuery::Close();
    ReleaseResult();
}

void TDirMySqlQuery::ShowDatabases(const std::string& mask)
{
    if (Active)
        Close();
    Sql = "SHOW DATABASES" + LikeClause(mask);
    Open();
}

void TDirMySqlQuery::ShowTables(const std::string& mask)
{
    if (Active)
        Close();
    Sql = "SHOW TABLES" + LikeClause(mask);
    Open();
}

void TDirMySqlQuery::ShowColumns(const std::string& table, const std::string& mask)
{
    if (Active)
        Close();
    Sql = "SHOW COLUMNS FROM " + MySqlQuoteName(table) + LikeClause(mask);
    Open();
}

void TDirMySqlQuery::ShowIndex(const std::string& table)
{
    if (Active)
        Close();
    Sql = "SHOW INDEX FROM " + MySqlQuoteName(table);
    Open();
}

void TDirMySqlQuery::ReadRow()
{
    if (result_ == nullptr) {
        row_ = nullptr;
        lengths_ = nullptr;
        NoteRow();
        return;
    }
    row_ = MySqlApi.mysql_fetch_row(result_);
    lengths_ = row_ != nullptr ? MySqlApi.mysql_fetch_lengths(result_) : nullptr;
    // A streamed result gives no row at its end and when reading fails; only the error number tells the
    // two apart, and a failure must never pass for the end.
    if (row_ == nullptr && !storedResult_ && resultOwner_ != nullptr) {
        if (MySqlApi.mysql_errno(resultOwner_->Handle()) != 0) {
            resultOwner_->CaptureError();
            fetchFailed_ = true;
            Status = TDirQueryStatus::Fail;
        } else {
            // The last row is read: the statement's further results too, and the connection is free.
            DrainResults(*resultOwner_);
        }
    }
    NoteRow();
}

void TDirMySqlQuery::SeekRow()
{
    if (result_ == nullptr || !storedResult_)
        return;
    MySqlApi.mysql_data_seek(result_, static_cast<unsigned long long>(RecNo));
    ReadRow();
}

void TDirMySqlQuery::First()
{
    TDirQuery::First();
    SeekRow();
    NoteRow();
}

void TDirMySqlQuery::Last()
{
    TDirQuery::Last();
    SeekRow();
    NoteRow();
}

void TDirMySqlQuery::Prior()
{
    TDirQuery::Prior();
    SeekRow();
    NoteRow();
}

void TDirMySqlQuery::StepOn()
{
    StepNext(RecordCount());   // not virtual here: the class is final
    // A streamed result that has given its last row is not asked again.
    if (storedResult_ || row_ != nullptr)
        ReadRow();
    else
        NoteRow();
}

void TDirMySqlQuery::Go(int n)
{
    TDirQuery::Go(n);
    SeekRow();
    NoteRow();
}

int TDirMySqlQuery::FieldCount()
{
    return result_ != nullptr ? static_cast<int>(fieldCount_) : 0;
}

int TDirMySqlQuery::RecordCount()
{
    if (result_ == nullptr)
        return 0;
    // a stored result's count is fixed: asked of the library once, not at every step
    return storedResult_ ? storedRows_ : ClampedLength(MySqlApi.mysql_num_rows(result_));
}

const MYSQL_FIELD* TDirMySqlQuery::Column(int i) const
{
    if (result_ == nullptr || i < 0 || static_cast<unsigned int>(i) >= fieldCount_)
        return nullptr;
    return MySqlApi.mysql_fetch_field_direct(result_, static_cast<unsigned int>(i));
}

std::string TDirMySqlQuery::FieldName(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr && column->name != nullptr ? std::string(column->name) : std::string();
}

int TDirMySqlQuery::FieldMaxSize(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr ? ClampedLength(std::max(column->length, column->max_length)) : 0;
}

int TDirMySqlQuery::FieldDecimals(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr ? static_cast<int>(column->decimals) : 0;
}

int TDirMySqlQuery::FieldType(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr ? static_cast<int>(column->type) & 0xFF : 0;
}

TFieldType TDirMySqlQuery::FieldDataType(int i)
{
    const MYSQL_FIELD* column = Column(i);
    if (column == nullptr)
        return ftUnknown;
    return MySqlTypeToFieldType(static_cast<int>(column->type), column->flags, column->charsetnr);
}

unsigned int TDirMySqlQuery::FieldFlags(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr ? column->flags : 0;
}

unsigned int TDirMySqlQuery::FieldCharsetNr(int i)
{
    const MYSQL_FIELD* column = Column(i);
    return column != nullptr ? column->charsetnr : 0;
}

int TDirMySqlQuery::FieldCharacterBytes(int i)
{
    const MYSQL_FIELD* column = Column(i);
    if (column == nullptr || column->charsetnr == kBinaryCharsetNr)
        return 1;
    TDirMySqlTransact* transact = resultOwner_ != nullptr ? resultOwner_ : MySqlTransact();
    if (transact != nullptr && transact->Handle() != nullptr && MySqlApi.mysql_get_character_set_info != nullptr) {
        MY_CHARSET_INFO info{};
        MySqlApi.mysql_get_character_set_info(transact->Handle(), &info);
        if (info.mbmaxlen >= 1 && info.mbmaxlen <= 4)
            return static_cast<int>(info.mbmaxlen);
    }
    return 4;   // utf8mb4, the character set of every connection the binding makes
}

std::string TDirMySqlQuery::ConvertedField(const char* Buffer, unsigned long Length) const
{
    return ConvertEncoding(std::string(Buffer, Length), textEncoding_, etNone);
}
