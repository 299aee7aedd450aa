// TZDataset: construction, connection properties, opening, field definitions, closing and execution.
#include "data/engine/zdataset.h"

#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/driver/dir_query.h"
#include "data/driver/mysql_api.h"
#include "data/text/db_messages.h"
#include "data/text/sql_extra.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db_errors.h"

namespace {

std::function<void()>& ExceptionHandler()
{
    static std::function<void()> handler;
    return handler;
}

// "-838:59:59.999999", the longest TIME text, with room to spare.
constexpr int kTimeTextSize = 20;

} // namespace

void SetDatasetExceptionHandler(std::function<void()> Handler)
{
    ExceptionHandler() = std::move(Handler);
}

TZDataset::TZDataset(TComponent* AOwner)
    : TDataSet(AOwner),
      SqlParser_(std::make_unique<TSqlParser>(this)),
      SqlBuffer_(std::make_unique<TSqlBuffer>(this)),
      Params_(std::make_unique<TParams>()),
      IndexDefs_(std::make_unique<TIndexDefs>())
{
    UpdateLog_ = TSqlBuffer::CreateClone(*SqlBuffer_);
    SqlBuffer_->SqlDialect = SqlDialect_;
    UpdateLog_->SqlDialect = SqlDialect_;
    SqlBuffer_->OnProgress = [this](TObject*, TZProgressStage Stage, TZProgressProc Proc, int Position, int Max) {
        DoProgress(Stage, Proc, Position, Max);
    };
    SetBookmarkSize(4);
}

TZDataset::~TZDataset()
{
    OnProgress = nullptr;
    try {
        Close();
    } catch (...) {
    }
    if (Database_ != nullptr) {
        try {
            Database_->RemoveDataset(this);
        } catch (...) {
        }
        Database_ = nullptr;
    }
    if (Transaction_ != nullptr)
        RemoveFreeNotification(Transaction_);
    // The cursor goes first: its result may refer to a connection owned elsewhere.
    ResultCursor_.reset();
}

// --- properties

void TZDataset::SetResultCursor(std::unique_ptr<TDirQuery> Cursor)
{
    ResultCursor_ = std::move(Cursor);
    BindCursorToDatabase();
}

void TZDataset::BindCursorToDatabase()
{
    if (!ResultCursor_)
        return;
    ResultCursor_->Connect = Database_ != nullptr ? Database_->DirConnect() : nullptr;
    ResultCursor_->Transact = Transaction_ != nullptr ? Transaction_->DirTransact() : nullptr;
}

void TZDataset::SetSqlDialect(std::uint8_t Value)
{
    SqlDialect_ = Value;
    SqlBuffer_->SqlDialect = Value;
    UpdateLog_->SqlDialect = Value;
}

void TZDataset::SetDatabase(TZDatabase* Value)
{
    TZDatabase* old = Database_;
    try {
        Close();
        if (old != nullptr && old != Value)
            old->RemoveDataset(this);
    } catch (...) {
        Database_ = Value;
        BindCursorToDatabase();
        throw;
    }
    Database_ = Value;
    BindCursorToDatabase();
    if (Value == nullptr)
        return;
    Value->AddDataset(this);
    if (Transaction_ == nullptr && Value->DefaultTransaction() != nullptr)
        SetTransaction(Value->DefaultTransaction());
    else if (OpenPending_ && Transaction_ != nullptr)
        Open();
}

bool TZDataset::StoresParamData(const TZDataset* Ancestor) const
{
    return Ancestor != nullptr ? !Params_->IsEqual(*Ancestor->Params_) : Params_->Count() > 0;
}

void TZDataset::SetTransaction(TZTransact* Value)
{
    Close();
    if (Transaction_ != nullptr && Transaction_ != Value)
        RemoveFreeNotification(Transaction_);
    Transaction_ = Value;
    if (Value != nullptr)
        FreeNotification(Value);
    BindCursorToDatabase();
    if (OpenPending_ && Database_ != nullptr && Transaction_ != nullptr)
        Open();
}

void TZDataset::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent == Transaction_ && Transaction_ != nullptr) {
        try {
            Close();
        } catch (...) {
        }
        RequestLive = false;
        Transaction_ = nullptr;
        BindCursorToDatabase();
    }
    TDataSet::Notification(AComponent, Operation);
}

void TZDataset::DatabaseDestroyed()
{
    try {
        Close();
    } catch (...) {
    }
    Database_ = nullptr;
    BindCursorToDatabase();
}

void TZDataset::SetSql(const TStrings& Value)
{
    if (Sql().Text() == Value.Text())
        return;
    Close();
    SqlParser_->SetSql(Value);
}

void TZDataset::SetTableNameValue(const std::string& Value)
{
    if (Value == TableName_)
        return;
    Close();
    TableName_ = Value;
    // The name is one identifier: a blank, a dot or a quote in it must reach exactly that table.
    TStringList lines;
    lines.Add("SELECT * FROM " + MySqlQuoteName(Value));
    SqlParser_->SetSql(lines);
}

void TZDataset::SetShowRecordTypes(TRecordTypes Value)
{
    const int count = SqlBuffer_->Count();
    const bool hadCurrent = count > 0 && CurrentIndex_ >= 0 && CurrentIndex_ < count;
    const std::int32_t serial = hadCurrent ? TSqlBuffer::RecordSerial(SqlBuffer_->Records(CurrentIndex_)) : -1;
    SqlBuffer_->ShowRecordTypes = Value;
    SqlBuffer_->Filter();
    if (hadCurrent) {
        const int position = SqlBuffer_->IndexOfSerial(serial);
        CurrentIndex_ = position >= 0 ? position : (SqlBuffer_->Count() > 0 ? 0 : -1);
    }
    if (Active())
        Resync({});
}

void TZDataset::UpdateIndexDefs()
{
    if (!FieldDefs().Updated) {
        InternalInitFieldDefs();
        FieldDefs().Updated = true;
    }
    SqlParser_->UpdateIndexDefs(*IndexDefs_);
}

void TZDataset::Loaded()
{
    struct Flag {
        bool& value;
        explicit Flag(bool& v) : value(v) { value = true; }
        ~Flag() { value = false; }
    } loading(Loading_);
    try {
        if (StreamedActive)
            Open();
    } catch (const EAbort&) {
        if (!OpenPending_)
            throw;
    }
}

// --- connection check, opening and field definitions

void TZDataset::CheckConnection()
{
    if (Database_ == nullptr)
        RaiseDbMessage(dbmDatabaseNotDefined);
    if (Transaction_ == nullptr)
        RaiseDbMessage(dbmTransactionNotDefined);
    if (!Transaction_->Connected())
        Transaction_->Connect();
    if (!Transaction_->Connected())
        throw EDatabaseError(std::string(kTransactionNotConnectedText));
    BindCursorToDatabase();
}

void TZDataset::OpenCursorChecked()
{
    ResultCursor_->Open();
    if (ResultCursor_->Active)
        return;
    std::string error = ResultCursor_->GetErrorMsg();
    // A statement that ran without a result set has done its work once; it is reported, never run again.
    if (error.empty() && ResultCursor_->Status == TDirQueryStatus::Closed)
        error = kNoResultSetText;
    if (Transaction_ != nullptr)
        Transaction_->Recovery(true);
    throw EDatabaseError(error);
}

void TZDataset::ProtectUnwritableFields()
{
    // The generated statements write the first table's columns only; a user's statements or handler may
    // write anything.
    if (!RequestLive || UpdateObject_ != nullptr || OnUpdateRecord)
        return;
    const std::string table = UpdateTable();
    for (TField* field : Fields()) {
        if (field->FieldKind != fkData)
            continue;
        const TSqlField* descriptor = SqlBuffer_->SqlFields().FindByField(field);
        if (descriptor == nullptr || descriptor->FieldNo < 0 || table.empty() ||
            !TextEquals(descriptor->Table.view(), table))
            field->ReadOnly = true;
    }
}

void TZDataset::InternalOpen()
{
    if (Loading_ && (Database_ == nullptr || Transaction_ == nullptr)) {
        OpenPending_ = true;
        Abort();
    }
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    CurrentIndex_ = -1;
    RowsSettled_ = false;
    ReadFailure_.clear();
    OpenPending_ = false;
    CheckConnection();
    ResultCursor_->Sql = SqlParser_->GetPreparedSql();
    BeforeCursorOpen();
    if (Trim(ResultCursor_->Sql).empty())
        Abort();
    bool tablesDescribed = false;
    if (!ResultCursor_->Active) {
        // A cursor that reads every row straight off the transaction's connection keeps it busy until its
        // last row, so the statement's tables are described before it runs.
        if (Options.Contains(doQueryAllRecords) && PrepareAllRowsOpen()) {
            SqlParser_->DefineFields();
            tablesDescribed = true;
        }
        OpenCursorChecked();
    }

    InitFieldDefs(!tablesDescribed);
    FieldDefs().Updated = true;
    if (DefaultFields())
        CreateFields();
    BindFields(true);

    SqlParser_->UpdateIndexDefs(*IndexDefs_);
    SqlBuffer_->SetFields(SqlParser_->SqlFields());
    for (int i = 0; i < SqlBuffer_->SqlFields().Count(); ++i) {
        TSqlField* descriptor = SqlBuffer_->SqlFields().Items(i);
        const TField* field = descriptor->FieldObj;
        descriptor->FieldNo = field != nullptr && field->FieldKind == fkData && field->FieldNo() > 0
                                  ? field->FieldNo() - 1
                                  : -1;
    }
    SqlBuffer_->SetIndices(SqlParser_->SqlIndices());
    UpdateLog_->CopyStructure(*SqlBuffer_);
    ProtectUnwritableFields();

    // A reading that breaks off here leaves a dataset of the records read: the open goes on to its end, and
    // the framework tells the failure once the dataset is open (PartialResult).
    try {
        FetchAllRows(false);
    } catch (const EDatabaseError&) {
        if (ReadFailure_.empty())
            throw;
    }
    AfterRecordsFetched();
    AfterOpenApplied();
}

void TZDataset::InternalInitFieldDefs()
{
    InitFieldDefs(true);
}

void TZDataset::InitFieldDefs(bool DescribeTables)
{
    FieldDefs().Clear();
    bool openedHere = false;
    if (!ResultCursor_->Active) {
        CheckConnection();
        ResultCursor_->Sql = SqlParser_->GetPreparedSql();
        if (Trim(ResultCursor_->Sql).empty())
            Abort();
        OpenCursorChecked();
        openedHere = true;
    }
    try {
        if (DescribeTables)
            SqlParser_->DefineFields();
        CreateFieldDefs();
    } catch (...) {
        if (openedHere)
            ResultCursor_->Close();
        throw;
    }
    if (openedHere)
        ResultCursor_->Close();
}

void TZDataset::CreateFieldDefs()
{
    TDirQuery& cursor = *ResultCursor_;
    const int count = cursor.FieldCount();
    for (int i = 0; i < count; ++i) {
        const std::string name = cursor.FieldAlias(i);
        const TSqlField* descriptor = SqlParser_->SqlFields().FindByAlias(name);
        TFieldType type;
        int size;
        // Descriptors count a text column in characters; a record holds UTF-8 bytes, so a value of the
        // declared length always fits with room for UTF-8's widest character.
        int characterBytes = kUtf8WidestCharacter;
        if (descriptor != nullptr) {
            type = descriptor->FieldType;
            size = descriptor->Length;
        } else {
            type = CursorFieldType(i);
            size = CursorFieldCharacters(i, characterBytes);
        }
        // A decimal's record text is sized by its precision (sign, point and terminator added).
        const int precision = type == ftBCD ? size : 0;
        UpdateFieldDef(descriptor, type, size);
        TFieldDef& def = FieldDefs().Add(descriptor != nullptr ? descriptor->Alias.str() : name, type, size, false);
        if (type == ftBCD && precision > 0 && precision <= 65)
            def.Precision = precision;
        if (type == ftString)
            def.CharacterBytes = characterBytes;
    }
}

TFieldType TZDataset::CursorFieldType(int Column)
{
    return ResultCursor_->FieldDataType(Column);
}

int TZDataset::CursorFieldCharacters(int Column, int& CharacterBytes)
{
    CharacterBytes = 1;
    return ResultCursor_->FieldMaxSize(Column);
}

void TZDataset::UpdateFieldDef(const TSqlField* Descriptor, TFieldType& FieldType, int& Size)
{
    // A TIME value may lie beyond one day (up to 838 hours, or negative) and carry microseconds; as text
    // it is kept exactly.
    if (FieldType == ftTime) {
        FieldType = ftString;
        Size = kTimeTextSize;
        return;
    }
    if (FieldType != ftString) {
        Size = 0;
        return;
    }
    if (Descriptor != nullptr && Size <= 0)
        Size = DefaultStringFieldSize;
    // Wider strings are memos: a value is never cut to fit the record.
    FitStringFieldDef(FieldType, Size);
}

// --- closing and executing

void TZDataset::InternalClose()
{
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    if (ResultCursor_)
        ResultCursor_->Close();
    SqlBuffer_->ClearBuffer(true);
    UpdateLog_->ClearBuffer(true);
    SqlParser_->ClearAdditions();
    CurrentIndex_ = -1;
    RowsSettled_ = false;
    ReadFailure_.clear();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
}

bool TZDataset::IsCursorOpen()
{
    // Records kept without a cursor (a refresh whose statement failed) are an open dataset all the same.
    return ResultCursor_ && (ResultCursor_->Active || RowsSettled_);
}

std::int64_t TZDataset::ExecuteSql(std::vector<std::string>* Done)
{
    if (Transaction_ == nullptr)
        RaiseDbMessage(dbmTransactionNotDefined);
    if (!Transaction_->Connected())
        Transaction_->Connect();
    // Every statement of the text runs, in order; none is silently left out.
    std::int64_t rows = 0;
    for (const std::string& statement : SqlParser_->GetPreparedStatements()) {
        rows = Transaction_->ExecuteSql(statement);
        if (Done != nullptr)
            Done->push_back(statement);
    }
    return rows;
}

// Editing (InternalInitRecord, InternalAddRecord, InternalDelete, InternalPost) lives in zdataset_editing.cpp.

void TZDataset::InternalHandleException()
{
    if (ExceptionHandler())
        ExceptionHandler()();
}

void TZDataset::BlobHandleException()
{
    InternalHandleException();
}
