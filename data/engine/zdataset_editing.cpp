// TZDataset: default values, posting, inserting and deleting, the update log, applying it to the server
// (at once or cached), refreshing, update status and blob streams.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/components/update_sql.h"
#include "data/driver/dir_query.h"
#include "data/driver/server_wait.h"
#include "data/engine/update_statements.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db_errors.h"

namespace {

// A framework-sized record buffer that frees itself (blob data included) on every way out.
class TSpareRecord {
public:
    explicit TSpareRecord(TSqlBuffer& Buffer) : Buffer_(Buffer)
    {
        const auto size = static_cast<std::size_t>(std::max(Buffer.RecordSize(), RecordHeaderSize));
        Record_ = static_cast<char*>(std::calloc(1, size));
        if (Record_ == nullptr)
            throw EOutOfMemory("Out of memory");
        Buffer.InitRecord(Record_);
    }
    ~TSpareRecord()
    {
        Buffer_.FreeRecordBlobs(Record_, false);
        std::free(Record_);
    }
    TSpareRecord(const TSpareRecord&) = delete;
    TSpareRecord& operator=(const TSpareRecord&) = delete;
    char* get() const { return Record_; }

private:
    TSqlBuffer& Buffer_;
    char* Record_;
};

void RemoveLogEntry(TSqlBuffer& Log, std::int32_t Serial)
{
    const int position = Log.IndexOfSerial(Serial);
    if (position >= 0)
        Log.DeleteRecord(position);
}

// The log entry a change of Record starts from: the values the server holds for it. An entry sent already
// (cached changes applied, not yet accepted) holds values the server no longer has and would keep the new
// change from being sent at all, so it is taken again from the record. Made: the entry was taken here.
char* EntryBeforeChange(TSqlBuffer& Log, const char* Record, bool& Made)
{
    const int at = Log.IndexOfSerial(TSqlBuffer::RecordSerial(Record));
    Made = at < 0 || TSqlBuffer::RecordType(Log.Records(at)) == rtUnmodified;
    char* entry = at >= 0 ? Log.Records(at) : Log.AddRecord();
    if (Made)
        Log.CopyRecord(Record, entry, true);
    return entry;
}

} // namespace

// --- default values and new records

bool TZDataset::IsPlainLiteral(const std::string& Text)
{
    std::string rest = Text;
    std::string token;
    int keyword = -1;
    // this reader keeps "12.5" one number
    const TTokenKind kind = ReadTokenOrKeyword(rest, {}, token, keyword);
    if (kind != tkNumber && kind != tkQuoted)
        return false;
    return Trim(rest).empty();
}

std::string TZDataset::EvaluateDefault(const std::string& Text)
{
    if (Text.empty())
        return {};
    try {
        if (IsPlainLiteral(Text))
            return UnquoteText(Trim(Text));
        if (Transaction_ == nullptr)
            return {};
        return Transaction_->ExecuteFunction(Text);
    } catch (...) {
        // A default the server cannot evaluate leaves the field empty; the user fills it in.
        return {};
    }
}

void TZDataset::InternalInitRecord(char* Buffer)
{
    SqlBuffer_->FreeRecordBlobs(Buffer, true);
    TSqlFields& fields = SqlBuffer_->SqlFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* descriptor = fields.Items(i);
        const TField* field = descriptor->FieldObj;
        if (field != nullptr && !field->DefaultExpression.empty()) {
            const std::string text = Options.Contains(doCalcDefault) ? EvaluateDefault(field->DefaultExpression)
                                                                     : field->DefaultExpression;
            SqlBuffer_->SetFieldText(descriptor, text, Buffer);
        } else if (!descriptor->Default.empty() ||
                   (Options.Contains(doAutoFillDefs) && !descriptor->NullAllowed && !descriptor->AutoInc)) {
            SqlBuffer_->SetFieldText(descriptor, EvaluateDefault(descriptor->Default.str()), Buffer);
        }
    }
    if (MasterLink_->Active() && SqlBuffer_->LinkFieldCount() > 0 && SqlBuffer_->LinkRecord() != nullptr) {
        for (int position : SqlBuffer_->LinkFieldIndices) {
            const TSqlField* descriptor = fields.Items(position);
            SqlBuffer_->SetFieldValue(descriptor, SqlBuffer_->GetFieldValue(descriptor, SqlBuffer_->LinkRecord()),
                                      Buffer);
        }
    }
    InitRecordData(Buffer);
}

// --- storing changes

void TZDataset::LimitCurrentIndex()
{
    if (AllRowsFetched())
        CurrentIndex_ = std::min(CurrentIndex_, SqlBuffer_->Count() - 1);
}

void TZDataset::FinishPositionAfterChange(char* Record)
{
    const int position = SqlBuffer_->IndexOf(Record);
    if (position >= 0 && SqlBuffer_->FilterItem(position))
        LimitCurrentIndex();
}

void TZDataset::ResortFollowing(std::int32_t Serial)
{
    if (SqlBuffer_->SortFieldCount() == 0 && !SqlBuffer_->Reversed())
        return;
    SqlBuffer_->Resort();
    const int position = SqlBuffer_->IndexOfSerial(Serial);
    if (position >= 0)
        CurrentIndex_ = position;
}

void TZDataset::InternalPost()
{
    if (State() == dsEdit)
        PostEditedRecord();
    else
        AddNewRecord(ActiveBuffer(), false);
}

void TZDataset::InternalAddRecord(char* Buffer, bool Append)
{
    AddNewRecord(Buffer, Append);
}

void TZDataset::PostEditedRecord()
{
    char* active = GetActiveRecBuf();
    if (active == nullptr || CurrentIndex_ < 0 || CurrentIndex_ >= SqlBuffer_->Count())
        return;
    char* stored = SqlBuffer_->Records(CurrentIndex_);
    const std::int32_t serial = TSqlBuffer::RecordSerial(stored);
    TSpareRecord spare(*SqlBuffer_);
    SqlBuffer_->CopyRecord(stored, spare.get(), true);
    if (TSqlBuffer::RecordType(stored) == rtUnmodified)
        TSqlBuffer::SetRecordType(stored, rtModified);
    bool logged = false;
    EntryBeforeChange(*UpdateLog_, stored, logged);
    SqlBuffer_->CopyRecord(active, stored, false);
    FinishPositionAfterChange(stored);
    if (!CachedUpdates) {
        try {
            ApplyUpdatesNow();
        } catch (...) {
            // The server kept the old row: so does the store.
            SqlBuffer_->CopyRecord(spare.get(), stored, true);
            if (logged)
                RemoveLogEntry(*UpdateLog_, serial);
            const int position = SqlBuffer_->RevealSerial(serial);
            if (position >= 0)
                CurrentIndex_ = position;
            throw;
        }
    }
    ResortFollowing(serial);
}

void TZDataset::AddNewRecord(char* Buffer, bool Append)
{
    char* active = GetActiveRecBuf();
    if (active == nullptr)
        return;
    if (Buffer != active)
        RaiseDbMessage(dbmInternalError, "InternalAddRecord");
    char* record;
    if (Append || CurrentIndex_ < 0 || CurrentIndex_ >= SqlBuffer_->Count()) {
        InternalLast();
        record = SqlBuffer_->AddRecord();
        CurrentIndex_ = SqlBuffer_->Count() - 1;
    } else {
        record = SqlBuffer_->InsertRecord(CurrentIndex_);
    }
    const std::int32_t serial = TSqlBuffer::RecordSerial(record);
    const int placed = CurrentIndex_;
    SqlBuffer_->CopyRecord(active, record, false);
    TSqlBuffer::SetRecordType(record, rtInserted);
    InitAddedRecord(record);
    UpdateLog_->CopyRecord(record, UpdateLog_->AddRecord(), true);
    FinishPositionAfterChange(record);
    if (!CachedUpdates) {
        try {
            ApplyUpdatesNow();
        } catch (...) {
            RemoveLogEntry(*UpdateLog_, serial);
            const int position = SqlBuffer_->RevealSerial(serial);
            if (position >= 0)
                SqlBuffer_->DeleteRecord(position);
            // The record is still being inserted, and the framework takes the cursor for placed on it and
            // does not place it again for the next Post: it stays where the record goes, after the last
            // record for an append, or the next Post would put the record before the last one.
            CurrentIndex_ = placed;
            throw;
        }
    }
    ResortFollowing(serial);
}

void TZDataset::InternalDelete()
{
    if (GetActiveRecBuf() == nullptr || CurrentIndex_ < 0 || CurrentIndex_ >= SqlBuffer_->Count())
        return;
    const int position = CurrentIndex_;
    char* stored = SqlBuffer_->Records(position);
    const std::int32_t serial = TSqlBuffer::RecordSerial(stored);
    const TRecordType type = TSqlBuffer::RecordType(stored);
    bool logged = false;
    TRecordType loggedType = rtUnmodified;
    if (type == rtInserted) {
        // The server never saw it.
        SqlBuffer_->DeleteRecord(position);
        RemoveLogEntry(*UpdateLog_, serial);
    } else {
        TSqlBuffer::SetRecordType(stored, rtDeleted);
        char* entry = EntryBeforeChange(*UpdateLog_, stored, logged);
        loggedType = TSqlBuffer::RecordType(entry);
        TSqlBuffer::SetRecordType(entry, rtDeleted);
        if (CurrentIndex_ < SqlBuffer_->Count())
            SqlBuffer_->FilterItem(CurrentIndex_);
    }
    LimitCurrentIndex();
    if (CachedUpdates)
        return;
    try {
        ApplyUpdatesNow();
    } catch (...) {
        // The server kept the row: so does the store, in its place, and the log keeps nothing of the
        // delete that a later change would send with it.
        const int entry = type == rtInserted ? -1 : UpdateLog_->IndexOfSerial(serial);
        if (entry >= 0 && TSqlBuffer::RecordType(UpdateLog_->Records(entry)) == rtDeleted) {
            if (logged)
                UpdateLog_->DeleteRecord(entry);
            else
                TSqlBuffer::SetRecordType(UpdateLog_->Records(entry), loggedType);
            int at = SqlBuffer_->RevealSerial(serial);
            if (at >= 0) {
                TSqlBuffer::SetRecordType(SqlBuffer_->Records(at), type);
                for (; at > position; --at)
                    SqlBuffer_->Exchange(at - 1, at);
                CurrentIndex_ = at;
            }
        }
        throw;
    }
}

TUpdateStatus TZDataset::UpdateStatus()
{
    const char* record = Active() ? GetActiveRecBuf() : nullptr;
    if (record == nullptr)
        return usUnmodified;
    switch (TSqlBuffer::RecordType(record)) {
    case rtModified: return usModified;
    case rtInserted: return usInserted;
    case rtDeleted: return usDeleted;
    default: return usUnmodified;
    }
}

// --- the update log

void TZDataset::ApplyUpdatesNow()
{
    ApplyUpdateLog();
    ClearUpdateLog();
}

void TZDataset::ClearUpdateLog()
{
    UpdateLog_->ClearBuffer(false);
    for (int i = SqlBuffer_->Count() - 1; i >= 0; --i) {
        char* record = SqlBuffer_->Records(i);
        if (TSqlBuffer::RecordType(record) == rtDeleted)
            SqlBuffer_->DeleteRecord(i);
        else
            TSqlBuffer::SetRecordType(record, rtUnmodified);
    }
    LimitCurrentIndex();
}

void TZDataset::ApplyCachedUpdates()
{
    if (!Active())
        return;
    CheckBrowseMode();
    ApplyUpdateLog();
    Resync({});
}

void TZDataset::AcceptCachedUpdates()
{
    CheckBrowseMode();
    ClearUpdateLog();
    if (Active())
        Resync({});
}

void TZDataset::SetUpdateObject(TZUpdateSql* Value)
{
    if (UpdateObject_ != nullptr && UpdateObject_ != Value)
        UpdateObject_->SetDataSet(nullptr);
    UpdateObject_ = Value;
    if (Value != nullptr)
        Value->SetDataSet(this);
}

void TZDataset::ApplyUpdateLog()
{
    if (!RequestLive || UpdateLog_->Count() == 0)
        return;
    const int saved = CurrentIndex_;
    ApplyInProgress_ = true;
    ApplyActiveRecord_ = ActiveRecord();
    std::string error;
    struct Restore {
        TZDataset& ds;
        int index;
        ~Restore()
        {
            ds.CurrentIndex_ = index;
            ds.LimitCurrentIndex();
            ds.ApplyInProgress_ = false;
        }
    } restore{*this, saved};

    for (int i = 0; i < UpdateLog_->Count(); ++i) {
        char* entry = UpdateLog_->Records(i);
        const TRecordType type = TSqlBuffer::RecordType(entry);
        if (type == rtUnmodified)
            continue;
        const int position = SqlBuffer_->RevealSerial(TSqlBuffer::RecordSerial(entry));
        if (position < 0) {
            // Nothing can be sent for it, and an apply that skipped it would pass for done.
            TSqlBuffer::SetRecordType(entry, rtUnmodified);
            error = kChangeRecordLostText;
            break;
        }
        CurrentIndex_ = position;
        char* current = SqlBuffer_->Records(position);
        bool applied = false;
        bool stop = false;
        for (;;) {
            try {
                TUpdateAction action = uaApplied;
                if (OnUpdateRecord)
                    OnUpdateRecord(this, static_cast<TUpdateKind>(type), action);
                if (action == uaFail)
                    RaiseDbMessage(dbmPostUpdatesError);
                if (action == uaAbort)
                    Abort();
                if (action == uaRetry) {
                    error.clear();
                    continue;
                }
                if (action == uaApplied) {
                    if (UpdateObject_ != nullptr) {
                        UpdateObject_->OldRecord = entry;
                        UpdateObject_->NewRecord = current;
                        UpdateObject_->Apply(static_cast<TUpdateKind>(type));
                    } else {
                        ApplyRecordUpdate(entry, current);
                    }
                }
                applied = true;
            } catch (EDatabaseError& e) {
                CurrentIndex_ = position;
                if (!OnApplyUpdateError) {
                    error = e.Message();
                    SqlBuffer_->FilterItem(position);
                    stop = true;
                    break;
                }
                TDataAction action = daFail;
                OnApplyUpdateError(this, e, action);
                if (action == daRetry) {
                    error.clear();
                    continue;
                }
                if (action == daAbort) {
                    error = e.Message();
                    applied = true;
                } else {
                    SqlBuffer_->FilterItem(position);
                    throw EDatabaseError(e.Message());
                }
            }
            break;
        }
        if (stop)
            break;
        if (!applied)
            continue;
        if (type == rtModified || type == rtInserted)
            AfterApplyRecord(entry, current);
        TSqlBuffer::SetRecordType(entry, rtUnmodified);
        if (TSqlBuffer::RecordType(current) == rtDeleted) {
            const int at = SqlBuffer_->IndexOf(current);
            if (at >= 0)
                SqlBuffer_->DeleteRecord(at);
        } else {
            TSqlBuffer::SetRecordType(current, rtUnmodified);
        }
    }
    if (!error.empty())
        throw EDatabaseError(error);
    if (Transaction_ != nullptr && Transaction_->OnApplyUpdates)
        Transaction_->OnApplyUpdates(this);
}

std::string TZDataset::UpdateTable()
{
    const auto& tables = SqlParser_->Tables();
    return tables.empty() ? std::string() : tables.front();
}

void TZDataset::ApplyRecordUpdate(char* Old, char* New)
{
    const std::string table = UpdateTable();
    std::string sql;
    const TRecordType type = TSqlBuffer::RecordType(Old);
    switch (type) {
    case rtModified: sql = BuildUpdateStatement(*SqlBuffer_, table, Old, New); break;
    case rtInserted: sql = BuildInsertStatement(*SqlBuffer_, table, New, SqlDialect_); break;
    case rtDeleted: sql = BuildDeleteStatement(*SqlBuffer_, table, Old); break;
    default: return;
    }
    if (sql.empty())
        return;
    if (type != rtInserted) {
        // Without a key the WHERE clause needs every column of the table to single out the row.
        if (!table.empty() && !FindUpdateKey(*SqlBuffer_, table, Old).Unique) {
            const TSqlFields& columns = SqlParser_->SqlFields();
            for (int i = 0; i < columns.Count(); ++i) {
                const TSqlField* column = columns.Items(i);
                if (TextEquals(column->Table.view(), table) &&
                    SqlBuffer_->SqlFields().FindByName(column->Table.view(), column->Field.view()) == nullptr)
                    throw EDatabaseError(FormatDbText(kColumnsMissingText, {table}));
            }
        }
    }
    if (Transaction_ == nullptr)
        RaiseDbMessage(dbmTransactionNotDefined);
    const std::int64_t rows = Transaction_->ExecuteSql(std::move(sql));
    // The connection counts matched rows: none means the row is gone or its key values changed on the
    // server, and the change must not look saved.
    if (type != rtInserted && rows == 0)
        throw EDatabaseError(std::string(kRowNotFoundText));
}

// --- refreshing

void TZDataset::InternalRefresh()
{
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    const int wanted = UnfilteredRecordCount();
    std::string names;
    Variant values;
    GetKeyValues(names, values);

    if (Trim(ResultCursor_->Sql).empty())
        Abort();
    // The records stay as they were until the statement has given the new ones: a refresh that is stopped,
    // refused or broken off leaves the window with its records and its place, and the next one tries
    // again. Records that were the whole result stay the whole result (the last one needs no server);
    // others can no longer be read on, and the failure says why.
    const bool whole = AllRowsFetched() && ReadFailure_.empty();
    const std::string failure = ReadFailure_;
    const auto keepRecords = [&](const std::string& Error) {
        // no row of the new statement may join them
        ResultCursor_->Close();
        RowsSettled_ = true;
        ReadFailure_ = whole ? std::string() : !failure.empty() ? failure : Error;
    };
    ResultCursor_->Close();
    ResultCursor_->Open();
    if (!ResultCursor_->Active) {
        if (Transaction_ != nullptr)
            Transaction_->Recovery(true);
        const std::string error = ResultCursor_->GetErrorMsg();
        keepRecords(error);
        throw EDatabaseError(error);
    }
    // A stop that came while the new result was on its way ends the Refresh as one that ended the statement:
    // the rows the server gave are read, but none of them is shown.
    if (ServerStopAsked()) {
        keepRecords(ServerStoppedText);
        throw EDatabaseError(ServerStoppedText);
    }
    RowsSettled_ = false;
    ReadFailure_.clear();
    // A streamed result may fail while its rows come: the records are kept aside until then, every one of
    // them (also those a pending delete or a master link hides, whose changes the update log still holds).
    std::unique_ptr<TSqlBuffer> kept;
    if (!ResultCursor_->RecordCountFinal() || ResultCursor_->Status == TDirQueryStatus::Fail) {
        kept = TSqlBuffer::CreateClone(*SqlBuffer_);
        kept->CopyStructure(*SqlBuffer_);
        kept->SwapRecords(*SqlBuffer_);
    }
    const int keptIndex = CurrentIndex_;
    SqlBuffer_->ClearBuffer(false);
    CurrentIndex_ = -1;
    try {
        ReadRowsUntil([&] { return SqlBuffer_->StoredCount() >= wanted; });
        // the same for a stop while the streamed rows were on their way
        if (ServerStopAsked())
            throw EDatabaseError(ServerStoppedText);
    } catch (const std::exception& e) {
        if (!kept)
            throw;
        SqlBuffer_->ClearBuffer(false);
        SqlBuffer_->SwapRecords(*kept);
        CurrentIndex_ = keptIndex;
        InvalidateFilter();
        keepRecords(e.what());
        throw;
    }
    UpdateLog_->ClearBuffer(false);
    if (SqlBuffer_->SortFieldCount() > 0 || SqlBuffer_->Reversed())
        SqlBuffer_->Resort();
    if (!names.empty()) {
        const int position = LocateRecord(names, values, {});
        if (position >= 0)
            CurrentIndex_ = position;
    }
}

// --- blob streams

std::unique_ptr<TStream> TZDataset::CreateBlobStream(TField* Field, TBlobStreamMode Mode)
{
    if (SqlBuffer_->SqlFields().FindByField(Field) == nullptr)
        return nullptr;
    if (GetActiveRecBuf() == nullptr)
        return std::make_unique<TMemoryStream>();
    return std::make_unique<TZMemoStream>(Field, Mode);
}
