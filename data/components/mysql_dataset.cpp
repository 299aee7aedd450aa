// TZCustomMySqlDataset: connection check, reading rows, table descriptions and auto-increment values.
#include "data/components/mysql_dataset.h"

#include <mysql.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "data/components/mysql_transact.h"
#include "data/driver/dir_mysql_connect.h"
#include "data/driver/dir_mysql_query.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_answer.h"
#include "data/driver/server_wait.h"
#include "data/driver/type_mapping.h"
#include "data/text/db_messages.h"
#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "platform/core/exceptions.h"

namespace {

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsNumberText(const std::string& text)
{
    if (text.empty())
        return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The parts of a table name split at dots outside backquotes, each without its backquotes.
std::vector<std::string> TableNameParts(const std::string& table)
{
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char c = table[i];
        if (c == '`') {
            if (quoted && i + 1 < table.size() && table[i + 1] == '`') {
                part += '`';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == '.' && !quoted) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// BIGINT UNSIGNED reaches 18446744073709551615, beyond a 64-bit signed integer: such columns are exact
// decimals.
bool IsUnsignedBigint(const std::string& typeText)
{
    const std::string lower = AsciiLower(typeText);
    return lower.rfind("serial", 0) == 0 ||
           (lower.rfind("bigint", 0) == 0 && lower.find("unsigned") != std::string::npos);
}

// BINARY and VARBINARY hold bytes, zero bytes included, which a zero-terminated string field would cut.
bool IsBinaryString(const std::string& typeText)
{
    const std::string lower = AsciiLower(typeText);
    return lower.rfind("binary", 0) == 0 || lower.rfind("varbinary", 0) == 0;
}

// A DATETIME(n) or TIMESTAMP(n) text's fraction of a second, in days (0 without one).
double FractionOfSecond(const std::string& text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return 0;
    double scale = 0.1;
    double fraction = 0;
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        fraction += (text[i] - '0') * scale;
        scale /= 10;
    }
    return fraction / 86400.0;
}

// --- reading values straight into a record (the layout of record_buffer.h), for the common texts; any
// text these do not take goes through the record buffer's general conversion instead.

template <class T>
bool StoreInteger(char* at, const char* v, std::size_t n)
{
    T x;
    const auto r = std::from_chars(v, v + n, x);
    if (r.ec != std::errc() || r.ptr != v + n)
        return false;
    std::memcpy(at, &x, sizeof x);
    return true;
}

int Digits(const char* v, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (v[i] < '0' || v[i] > '9')
            return -1;
        value = value * 10 + (v[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The record's day number (day 1 = 0001-01-01) of "yyyy-mm-dd"; -1 for a text or date that is not plain.
long long DayNumber(const char* v, std::size_t n)
{
    if (n < 10 || v[4] != '-' || v[7] != '-')
        return -1;
    const int y = Digits(v, 4), m = Digits(v + 5, 2), d = Digits(v + 8, 2);
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1])
        return -1;
    if (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        return -1;
    return DaysFromCivil(y, m, d) - DaysFromCivil(1, 1, 1) + 1;
}

bool StoreFast(const TSqlField* f, char* record, const char* v, std::size_t n)
{
    char* flag = record + RecordHeaderSize + f->Offset;
    char* at = flag + 1;
    bool stored = false;
    switch (f->FieldType) {
    case ftSmallint: stored = StoreInteger<std::int16_t>(at, v, n); break;
    case ftWord: stored = StoreInteger<std::uint16_t>(at, v, n); break;
    case ftInteger:
    case ftAutoInc: stored = StoreInteger<std::int32_t>(at, v, n); break;
    case ftLargeint: stored = StoreInteger<std::int64_t>(at, v, n); break;
    case ftFloat: {
        double x;
        const auto r = std::from_chars(v, v + n, x);
        stored = r.ec == std::errc() && r.ptr == v + n;
        if (stored)
            std::memcpy(at, &x, sizeof x);
        break;
    }
    case ftBCD: {
        if (n == 0 || static_cast<int>(n) >= f->DataSize)
            break;
        bool digits = false;
        bool plain = true;
        for (std::size_t i = 0; i < n && plain; ++i) {
            const char c = v[i];
            if (c >= '0' && c <= '9')
                digits = true;
            else
                plain = c == '.' || (c == '-' && i == 0);
        }
        stored = plain && digits;
        if (stored) {
            std::memcpy(at, v, n);
            at[n] = '\0';
        }
        break;
    }
    case ftDate: {
        const long long day = n == 10 ? DayNumber(v, n) : -1;
        stored = day > 0;
        if (stored) {
            const auto x = static_cast<std::int32_t>(day);
            std::memcpy(at, &x, sizeof x);
        }
        break;
    }
    case ftDateTime: {
        if (n < 19 || v[10] != ' ' || v[13] != ':' || v[16] != ':' || (n > 19 && v[19] != '.'))
            break;
        const long long day = DayNumber(v, n);
        const int h = Digits(v + 11, 2), mi = Digits(v + 14, 2), sec = Digits(v + 17, 2);
        if (day <= 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
            break;
        int ms = 0;
        for (std::size_t i = 20, scale = 100; i < n && i < 23; ++i, scale /= 10) {
            if (v[i] < '0' || v[i] > '9')
                return false;
            ms += (v[i] - '0') * static_cast<int>(scale);
        }
        const double x = static_cast<double>(day) * 86400000.0 + ((h * 60 + mi) * 60 + sec) * 1000.0 + ms;
        std::memcpy(at, &x, sizeof x);
        stored = true;
        break;
    }
    default: break;
    }
    if (stored)
        *flag = 0;
    return stored;
}

// Closes the transaction's cursor and forgets its statement on every way out.
class TCursorUse {
public:
    explicit TCursorUse(TDirQuery& cursor) : cursor_(cursor) {}
    ~TCursorUse()
    {
        cursor_.Close();
        cursor_.Sql.clear();
    }
    TCursorUse(const TCursorUse&) = delete;
    TCursorUse& operator=(const TCursorUse&) = delete;

private:
    TDirQuery& cursor_;
};

} // namespace

std::string QuoteTableName(const std::string& Table)
{
    std::string quoted;
    for (const std::string& part : TableNameParts(Table)) {
        if (!quoted.empty())
            quoted += '.';
        quoted += MySqlQuoteName(part);
    }
    return quoted;
}

TZCustomMySqlDataset::TZCustomMySqlDataset(TComponent* AOwner)
    : TZDataset(AOwner),
      PrivateConnect_(std::make_unique<TDirMySqlConnect>()),
      PrivateTransact_(std::make_unique<TDirMySqlTransact>(PrivateConnect_.get()))
{
    SetSqlDialect(0);
    SetResultCursor(std::make_unique<TDirMySqlQuery>());
}

TZCustomMySqlDataset::~TZCustomMySqlDataset()
{
    OnProgress = nullptr;
    try {
        Close();
    } catch (...) {
    }
    // The cursor lets go of any result before the private connection closes under it.
    if (ResultCursor() != nullptr) {
        try {
            ResultCursor()->Close();
        } catch (...) {
        }
    }
    PrivateTransact_.reset();
    PrivateConnect_.reset();
}

TDirMySqlQuery& TZCustomMySqlDataset::Cursor() const
{
    return static_cast<TDirMySqlQuery&>(*ResultCursor());
}

void TZCustomMySqlDataset::CheckConnection()
{
    TZDataset::CheckConnection();
    TDirMySqlQuery& cursor = Cursor();
    if (ExtraOptions.Contains(moStoreResult)) {
        cursor.StoreResult = 1;
        return;
    }
    const TDirConnect* source = Database()->DirConnect();
    PrivateConnect_->Host = source->Host;
    PrivateConnect_->Port = source->Port;
    PrivateConnect_->Database = source->Database;
    PrivateConnect_->Login = source->Login;
    PrivateConnect_->Password = source->Password;
    PrivateConnect_->Encoding = source->Encoding;
    PrivateConnect_->Connect();
    if (!PrivateConnect_->Active)
        RaiseDbMessage(dbmConnectError);
    PrivateTransact_->Open();
    if (!PrivateTransact_->Active)
        RaiseDbMessage(dbmConnectError);
    cursor.Connect = PrivateConnect_.get();
    cursor.Transact = PrivateTransact_.get();
    cursor.StoreResult = 0;
}

void TZCustomMySqlDataset::InternalClose()
{
    TZDataset::InternalClose();
    PrivateConnect_->Disconnect();
}

int TZCustomMySqlDataset::CursorPosition() const
{
    // A streamed result knows only the rows it has given so far; the last of them is the current one.
    const TDirMySqlQuery& cursor = Cursor();
    return cursor.StoredResult() ? cursor.RecNo + 1 : const_cast<TDirMySqlQuery&>(cursor).RecordCount();
}

bool TZCustomMySqlDataset::PrepareAllRowsOpen()
{
    if (!ExtraOptions.Contains(moStoreResult))
        return false;   // streamed on the private connection already
    Cursor().StreamNextOpen = true;
    return true;
}

bool TZCustomMySqlDataset::CursorHoldsTransaction() const
{
    const TDirMySqlQuery& cursor = Cursor();
    return cursor.Streaming() && cursor.Transact != PrivateTransact_.get();
}

TFieldType TZCustomMySqlDataset::CursorFieldType(int Column)
{
    TDirMySqlQuery& cursor = Cursor();
    if (cursor.FieldType(Column) == MYSQL_TYPE_LONGLONG && (cursor.FieldFlags(Column) & UNSIGNED_FLAG) != 0)
        return ftBCD;
    // A binary string of the result (PROCEDURE ANALYSE's names and values, CAST(... AS BINARY)) stays a
    // string field: string values keep every byte, and the grid and the export show its text.
    const TFieldType type = cursor.FieldDataType(Column);
    // A date-time with a fraction of a second keeps all its digits as text.
    if (type == ftDateTime && cursor.FieldDecimals(Column) > 0 && cursor.FieldDecimals(Column) <= 6)
        return ftString;
    return type;
}

int TZCustomMySqlDataset::CursorFieldCharacters(int Column, int& CharacterBytes)
{
    TDirMySqlQuery& cursor = Cursor();
    CharacterBytes = cursor.FieldCharacterBytes(Column);
    const int bytes = cursor.FieldMaxSize(Column);
    return bytes / CharacterBytes + (bytes % CharacterBytes != 0 ? 1 : 0);
}

// --- reading rows

void TZCustomMySqlDataset::FetchOneRow()
{
    TDirMySqlQuery& cursor = Cursor();
    TSqlBuffer& buffer = SqlBuffer();
    const int visible = buffer.Count();
    while (!cursor.Eof() && buffer.Count() == visible) {
        if (buffer.StoredCount() > 0 && !cursor.FetchFailed())
            cursor.Next();
        // A streamed result whose reading failed (a stop, a lost connection) is not a shorter result: the
        // failure is told here, and the dataset keeps the rows read before it.
        if (cursor.FetchFailed())
            ReadBrokeOff(cursor.GetErrorMsg());
        if (cursor.Eof())
            break;
        MakeRoomForRow();
        if (OnProgress && !CursorHoldsTransaction())
            OnProgress(this, psStep, ppFetching, CursorPosition(), CursorRecordCount());
        char* record = buffer.AddRecord();
        ReadRow(record);
        buffer.FilterItem(buffer.Count() - 1);
    }
}

void TZCustomMySqlDataset::ReadRow(char* Record)
{
    TDirMySqlQuery& cursor = Cursor();
    TSqlBuffer& buffer = SqlBuffer();
    TSqlFields& fields = buffer.SqlFields();
    const int count = fields.Count();
    // Texts arrive in the system's own encoding unless the connection converts them.
    const bool plainText = cursor.Connect == nullptr || cursor.Connect->Encoding == etNone;
    for (int i = 0; i < count; ++i) {
        const TSqlField* field = fields.Items(i);
        const int column = field->FieldNo;
        if (column < 0)
            continue;
        const char* value = cursor.FieldBuffer(column);
        // a text keeps every byte the server sent, a zero byte too
        if (value != nullptr && plainText && field->FieldType == ftString) {
            buffer.SetStringText(field, Record, std::string_view(value, static_cast<std::size_t>(cursor.FieldSize(column))));
            continue;
        }
        if (value != nullptr && plainText && !IsBlobFieldType(field->FieldType) &&
            StoreFast(field, Record, value, static_cast<std::size_t>(cursor.FieldSize(column))))
            continue;
        switch (field->FieldType) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo: {
            if (value == nullptr)
                break;
            TBlobDescriptor blob;
            blob.Size = cursor.FieldSize(column);
            // The value's exact bytes (zero bytes included) and a terminator that Size does not count.
            blob.Data = NewBlobData(blob.Size);
            std::memcpy(blob.Data, value, static_cast<std::size_t>(blob.Size));
            buffer.SetBlobDescriptor(field, Record, blob);
            break;
        }
        case ftDateTime: {
            if (value == nullptr)
                break;
            std::string text = cursor.Field(column);
            // Old servers sent TIMESTAMP as 14 digits; current ones send the DATETIME form already.
            if (cursor.FieldType(column) == MYSQL_TYPE_TIMESTAMP && AllDigits(text))
                text = FormatTimestampDigits(text);
            const double fraction = FractionOfSecond(text);
            buffer.SetFieldText(field, text, Record);
            if (fraction > 0 && !buffer.IsFieldNull(field, Record)) {
                // The text routines read whole seconds; the milliseconds of DATETIME(3..6) are added here.
                const double value = SqlTextToDateTime(text.substr(0, text.find('.')));
                const double exact = value >= 0 ? value + fraction : value - fraction;
                buffer.SetFieldValue(field, Variant::FromDate(exact), Record);
            }
            break;
        }
        case ftString:
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftBoolean:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
            if (value != nullptr)
                buffer.SetFieldText(field, cursor.Field(column), Record);
            break;
        default:
            throw EDatabaseError(std::string(DbMessageText(dbmUnknownType)) + field->Alias.str());
        }
    }
}

void TZCustomMySqlDataset::InitRecordData(char* Record)
{
    TSqlFields& fields = SqlBuffer().SqlFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (IsBlobFieldType(field->FieldType))
            std::memset(Record + RecordHeaderSize + field->Offset + 1, 0, BlobDescriptorSize);
    }
}

// --- auto-increment values

int TZCustomMySqlDataset::FindAutoIncField(const std::string& Table)
{
    TSqlFields& fields = SqlBuffer().SqlFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (field->AutoInc && TextEquals(field->Table.view(), Table))
            return i;
    }
    return -1;
}

void TZCustomMySqlDataset::AfterApplyRecord(char* OldRecord, char* NewRecord)
{
    if (TSqlBuffer::RecordType(OldRecord) != rtInserted || SqlParser().Tables().empty() || Transaction() == nullptr)
        return;
    const int position = FindAutoIncField(SqlParser().Tables().front());
    if (position < 0)
        return;
    const TSqlField* field = SqlBuffer().SqlFields().Items(position);
    if (!SqlBuffer().IsFieldNull(field, NewRecord))
        return;   // a value the user typed stays
    std::string value;
    try {
        // The id belongs to the row the server has inserted, whatever stop came while its answer was on its way.
        TServerChangeFinishing finishing;
        value = Transaction()->ExecuteFunction("LAST_INSERT_ID()");
    } catch (const Exception&) {
        return;
    }
    if (!value.empty())
        SqlBuffer().SetFieldText(field, value, NewRecord);
}

// --- table descriptions

void TZCustomMySqlDataset::GetFieldsInfo(const std::string& Table, TSqlFields& Fields)
{
    if (Transaction() == nullptr || Transaction()->DirQuery() == nullptr)
        return;
    TDirQuery& query = *Transaction()->DirQuery();
    TCursorUse use(query);
    const std::vector<std::string> parts = TableNameParts(Table);
    const std::string schema = parts.size() > 1 ? QuoteSqlString(parts[parts.size() - 2]) : "DATABASE()";

    auto add = [&](const std::string& name, const std::string& type, bool nullAllowed, const std::string& defaultText,
                   const std::string& extra) {
        int size = 0;
        int decimals = 0;
        TFieldType fieldType = ColumnTypeToFieldType(type, size, decimals);
        if (IsUnsignedBigint(type)) {
            fieldType = ftBCD;
            size = 20;
            decimals = 0;
        } else if (IsBinaryString(type)) {
            fieldType = ftBlob;
            size = 0;
        } else if (fieldType == ftBoolean) {
            // A two-valued ENUM: Decimals keeps the letter of its true literal, so that a change writes
            // the column's own literals back ('T' and 'F', or 'Y' and 'N').
            decimals = AsciiLower(type).find("'t'") != std::string::npos ? 'T' : 'Y';
        }
        const std::string lower = AsciiLower(type);
        TColumnMatch match = cmByType;
        if (fieldType == ftFloat && lower.rfind("float", 0) == 0) {
            match = cmSingleFloat;
        } else if (fieldType == ftBlob && lower.rfind("bit", 0) == 0) {
            match = cmBitNumber;
        } else if (fieldType == ftBlob && lower.find("blob") == std::string::npos && !IsBinaryString(type)) {
            match = cmNone;   // geometries: no exact comparison from the bytes we hold
        } else if (fieldType == ftDateTime && lower.find('(') != std::string::npos) {
            // DATETIME(n) and TIMESTAMP(n) keep all their digits as text: a date-time value holds
            // milliseconds only.
            const int digits = std::atoi(lower.c_str() + lower.find('(') + 1);
            if (digits > 0) {
                fieldType = ftString;
                size = 20 + digits;
            }
        }
        const bool autoInc = AsciiLower(extra).find("auto_increment") != std::string::npos;
        TSqlField* field = Fields.Add(Table, name, "", fieldType, size, decimals, autoInc, nullAllowed, defaultText);
        field->Match = match;
    };

    query.Sql = "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, VERSION() "
                "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                schema + " AND TABLE_NAME = " + QuoteSqlString(parts.back()) + " ORDER BY ORDINAL_POSITION";
    query.Open();
    if (query.Status == TDirQueryStatus::Open && query.RecordCount() > 0) {
        const bool mariadb = ServerKindOfVersion(query.Field(5)) == TServerKind::MariaDb;
        for (query.First(); !query.Eof(); query.Next()) {
            const std::string extra = query.Field(4);
            std::string defaultText;
            if (!query.IsNull(3)) {
                const std::string value = query.Field(3);
                if (mariadb) {
                    // MariaDB quotes text literals, writes numbers plainly, NULL as NULL, and expressions
                    // (current_timestamp(), ...) as they are.
                    if (value == "NULL")
                        defaultText.clear();
                    else if (IsNumberText(value))
                        defaultText = "'" + value + "'";
                    else
                        defaultText = value;
                } else if (AsciiLower(extra).find("default_generated") != std::string::npos ||
                           AsciiLower(value).rfind("current_timestamp", 0) == 0) {
                    defaultText = value;
                } else {
                    defaultText = QuoteSqlString(value);
                }
            }
            add(query.Field(0), query.Field(1), query.Field(2) == "YES", defaultText, extra);
        }
        return;
    }

    query.Close();
    query.Sql = "SHOW COLUMNS FROM " + QuoteTableName(Table);
    query.Open();
    if (query.Status != TDirQueryStatus::Open)
        return;
    for (query.First(); !query.Eof(); query.Next()) {
        const std::string value = query.Field(4);
        const std::string defaultText =
            query.IsNull(4) || value.empty() || value == "NULL" ? std::string() : QuoteSqlString(value);
        add(query.Field(0), query.Field(1), query.Field(2) == "YES", defaultText, query.Field(5));
    }
}

void TZCustomMySqlDataset::GetIndicesInfo(const std::string& Table, TSqlFields&, TSqlIndices& Indices)
{
    if (Transaction() == nullptr || Transaction()->DirQuery() == nullptr)
        return;
    TDirQuery& query = *Transaction()->DirQuery();
    TCursorUse use(query);
    query.Sql = "SHOW INDEX FROM " + QuoteTableName(Table);
    query.Open();
    if (query.Status != TDirQueryStatus::Open)
        return;
    for (query.First(); !query.Eof(); query.Next()) {
        const std::string keyName = query.Field(2);
        TKeyType kind = ktIndex;
        if (query.Field(1) == "0")
            kind = keyName == "PRIMARY" ? ktPrimary : ktUnique;
        // "D" marks a descending index column; "A" ascending, NULL an unsorted (hash, full-text) one.
        const TSortDirection direction = query.Field(5) == "D" ? sdDescending : sdAscending;
        // The index belongs to the table as the statement names it, so that its columns find their fields.
        // Looked up by table too: two joined tables both have a PRIMARY key. A column name is one name,
        // even when it holds a comma.
        TSqlIndex* index = nullptr;
        for (int i = 0; i < Indices.Count() && index == nullptr; ++i)
            if (Indices.Items(i)->Name == keyName && Indices.Items(i)->Table == Table)
                index = Indices.Items(i);
        if (index == nullptr)
            index = Indices.AppendIndex(keyName, Table, kind, direction);
        TSqlIndices::AppendColumn(index, query.Field(4));
    }
}
