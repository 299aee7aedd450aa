#pragma once
// TZDataset: the data layer's dataset engine. It implements the dataset framework's record contract over
// three objects of its own: the SQL text and its analysis (TSqlParser), the fetched records (TSqlBuffer)
// and a result cursor (TDirQuery) that reads rows through a transaction's server connection. Rows are
// fetched on demand as navigation needs them (all at once with doQueryAllRecords); a record handed to the
// framework is a whole copy of the stored one, and its bookmark is the record's serial (4 bytes).
//
// This file holds opening, field definitions, reading, record numbers, bookmarks, closing and statement
// execution. Searching, filtering and sorting, editing with the update log, and master-detail links build
// on the protected seams below (the open-time hooks, the Internal* editing hooks).
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/components/mysql_database.h"
#include "data/engine/blob_stream.h"
#include "data/engine/filter_verdicts.h"
#include "data/engine/record_buffer.h"
#include "data/engine/sql_parser.h"
#include "data/text/filter_parser.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field_defs.h"
#include "platform/db/params.h"

class TDirQuery;
class TZTransact;
class TZUpdateSql;
class TZDataset;

// ---- parameter link: follows the record of the data source a parameterised query takes its values from
class TZQueryDataLink : public TDataLink {
public:
    explicit TZQueryDataLink(TZDataset* DataSet) : DataSet_(DataSet) {}

protected:
    // When the dataset is active: its parameters are taken again and it requeries.
    void ActiveChanged() override;
    // Field nullptr (another record) or loAlwaysResync, and the dataset active: the same.
    void RecordChanged(TField* Field) override;

private:
    TZDataset* DataSet_;
};
// ---- end of parameter link

enum TZDatasetOption : std::uint8_t { doParamsAsIs, doHourGlass, doQueryAllRecords, doAutoFillDefs, doCalcDefault };
using TZDatasetOptions = TEnumSet<TZDatasetOption>;

// ---- editing and master-detail links: event and option types
using TUpdateRecordEvent = std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;
enum TZLinkOption : std::uint8_t { loLinkRequery, loCascadeUpdate, loCascadeDelete, loAlwaysResync };
using TZLinkOptions = TEnumSet<TZLinkOption>;
// ---- end of editing and link types

// Raised when a statement opened as a dataset runs but gives no rows to show (an INSERT, a SET, ...).
inline constexpr std::string_view kNoResultSetText = "The statement returned no result set";
// The extra form property that holds a dataset's parameter list.
inline constexpr std::string_view kParamDataProperty = "ParamData";
// Raised when a transaction stays unconnected after connecting (no server text exists for it).
inline constexpr std::string_view kTransactionNotConnectedText = "Transaction is not connected";

// Where the data layer hands exceptions that a dataset catches while the framework runs (InternalHandleException,
// blob streams); the application installs its handler. Called inside a catch block. Default: swallowed.
void SetDatasetExceptionHandler(std::function<void()> Handler);

class TZDataset : public TDataSet, public TZDatabaseDataset, public TZBlobSource {
public:
    explicit TZDataset(TComponent* AOwner = nullptr);
    // Clears OnProgress, closes, leaves the database's list, then frees what it owns.
    ~TZDataset() override;

    // --- connection
    TZDatabase* Database() const { return Database_; }
    // Closes, moves the registration to the new database (the value is stored even when that raises),
    // binds the cursor to its connection driver, takes its first transaction when none is set, and opens
    // when an open was pending.
    void SetDatabase(TZDatabase* Value);
    TZTransact* Transaction() const { return Transaction_; }
    // Closes, stores, binds the cursor to the transaction's driver, opens when an open was pending.
    void SetTransaction(TZTransact* Value);

    // --- SQL text and parameters
    // The lines themselves: callers edit them in place; every change rebuilds Params (ParamCheck).
    TStringList& Sql() { return SqlParser_->Sql(); }
    // Only a different text closes the dataset and replaces the lines (in one change).
    void SetSql(const TStrings& Value);
    const std::string& TableName() const { return TableName_; }
    TParams& Params() { return *Params_; }
    // Copies the values of the parameters of the same names.
    void SetParams(const TParams& Value) { Params_->AssignValues(Value); }
    // The parameter list as a form file keeps it, the extra property kParamDataProperty: reading it back
    // replaces the list, names, types and values alike.
    const TParams& ParamData() const { return *Params_; }
    void SetParamData(const TParams& Value) { Params_->Assign(Value); }
    // Whether a form writes the list: when it differs from that of Ancestor (the same dataset on the
    // inherited form) or, without an inherited form (nullptr), when there are parameters.
    bool StoresParamData(const TZDataset* Ancestor) const;
    bool ParamCheck = true;
    // Edits are allowed and written back (the framework refuses edits without it).
    bool RequestLive = false;
    TZDatasetOptions Options{doHourGlass, doAutoFillDefs};
    // Progress of fetching (Proc 0) and freeing (Proc 1) rows; handlers may pump messages.
    TZProgressEvent OnProgress;
    std::uint8_t SqlDialect() const { return SqlDialect_; }
    TRecordTypes ShowRecordTypes() const { return SqlBuffer_->ShowRecordTypes; }
    // Refilters the stored records; the current record keeps its place (position 0 when it is now hidden).
    void SetShowRecordTypes(TRecordTypes Value);
    TIndexDefs& IndexDefs() { return *IndexDefs_; }
    // Brings FieldDefs up to date, then fills IndexDefs from the server's index descriptions.
    void UpdateIndexDefs();

    // Runs the SQL text as statements without a result (every statement of the text, in order, with
    // parameters substituted); the transaction's errors pass through unchanged. Returns the rows the last
    // statement affected. Done, when given, receives each statement the server carried out, in order, also
    // when a later one failed.
    virtual std::int64_t ExecuteSql(std::vector<std::string>* Done = nullptr);

    // Form loading: while Loaded runs, an open without Database or Transaction only becomes pending and is
    // done when the missing component is assigned. StreamedActive is the Active value read with the form.
    bool StreamedActive = false;
    void Loaded();
    bool Loading() const { return Loading_; }
    bool OpenPending() const { return OpenPending_; }

    // --- the engine's parts
    TSqlParser& SqlParser() { return *SqlParser_; }
    TSqlBuffer& SqlBuffer() { return *SqlBuffer_; }
    TSqlBuffer& UpdateLog() { return *UpdateLog_; }
    TDirQuery* ResultCursor() const { return ResultCursor_.get(); }
    // The visible position of the cursor in SqlBuffer, -1 before the first record.
    int CurrentIndex() const { return CurrentIndex_; }
    bool ApplyInProgress() const { return ApplyInProgress_; }

    // Fetches every remaining row when Force or doQueryAllRecords says so (wait cursor, progress 0 and 2).
    // Asked for the whole result after its reading broke off, it raises PartialResult() instead.
    void FetchAllRows(bool Force);
    // True once no further row can come: the cursor has given its last row, or it is closed (the reading
    // broke off, or a failed refresh kept the records it had, and the records held are all there is).
    bool AllRowsFetched();
    // Why the reading of the result broke off before its end (a stop, a lost connection); empty while it
    // has not. The records read before stay: moving among them, Last and an append work on them as on a
    // whole result, and what takes them for the whole result (a sort, a filter, a search past them)
    // raises this text instead. Open, Close and a successful Refresh clear it.
    const std::string& ReadFailure() const { return ReadFailure_; }
    std::string PartialResult() const override { return ReadFailure_; }

    // --- framework operations
    bool GetFieldData(TField* Field, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;
    // String values by their bytes, straight from and into the record (no zero-terminated copy between).
    bool GetFieldString(TField* Field, std::string& Value) override;
    void SetFieldString(TField* Field, std::string_view Value) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    // 0 when either is empty; otherwise by the visible positions of the two serials.
    int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    // The records in view without moving (zdataset_identity.cpp); the key is the values of each table's
    // best unique index, empty for a record with a null there and for every record of a table without one.
    void ForEachBookmark(const std::function<bool(const TBookmark&)>& Visit) override;
    void ForEachRecordKey(const std::function<bool(const TBookmark&, const std::string& Key)>& Visit) override;

    // TZDatabaseDataset
    void CloseDataset() override { Close(); }
    void DatabaseDestroyed() override;
    // Reads the rows still waiting in a result on Transaction's connection.
    void TransactionClosing(TZTransact* Transaction) override;

    // TZBlobSource
    TSqlBuffer* BlobSqlBuffer() override { return SqlBuffer_.get(); }
    char* BlobActiveRecord() override { return GetActiveRecBuf(); }
    void BlobHandleException() override;

    // ---- searching, filtering and sorting (zdataset_search.cpp)
    // Moves to the first matching record; loPartialKey: the record's text starts with the key's.
    bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    // The result fields of the first record matching exactly (one value, or an array for several); the
    // Boolean False when none matches. The current record stays.
    Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) override;
    bool IsSequenced() override { return !Filtered(); }
    // CheckBrowseMode, then sort the visible records; IndexName and IndexFieldNames stay as they are.
    void SortAscending(const std::string& Fields);
    // An empty list reverses the present order.
    void SortDescending(const std::string& Fields);
    // Back to fetch order.
    void ClearSort();
    // Key field names (each in double quotes, inner ones doubled, joined by ";") and values (one value, or an array for several) of the current
    // record; left unchanged when there is no current record.
    void GetKeyValues(std::string& Names, Variant& Values);
    // Sorts by an index definition or a field list; the choice is applied again at every open.
    std::string IndexName() const { return SortByFieldNames_ ? std::string() : SortText_; }
    void SetIndexName(const std::string& Value);
    std::string IndexFieldNames() const { return SortByFieldNames_ ? SortText_ : std::string(); }
    void SetIndexFieldNames(const std::string& Value);
    void SetIndexDefs(const TIndexDefs& Value);
    bool FilterActive() const { return FilterActive_; }
    TZParser& FilterParser() { return *FilterParser_; }

    // ---- editing and applying updates (zdataset_editing.cpp)
    // Off: every post and delete is written at once; on: changes wait in the update log.
    bool CachedUpdates = false;
    TUpdateRecordEvent OnUpdateRecord;
    TDataSetErrorEvent OnApplyUpdateError;
    TZUpdateSql* UpdateObject() const { return UpdateObject_; }
    // Hands the update object this dataset and its record store.
    void SetUpdateObject(TZUpdateSql* Value);
    TUpdateStatus UpdateStatus() override;
    // When active: posts a pending edit, sends the update log (entries stay, marked sent), resyncs.
    void ApplyCachedUpdates();
    // CheckBrowseMode, then ClearUpdateLog.
    void AcceptCachedUpdates();
    // Empties the log; deleted records go, the others become unmodified.
    void ClearUpdateLog();
    // The value of a default text: a plain literal without its quotes, anything else evaluated by the
    // server; empty on any failure.
    std::string EvaluateDefault(const std::string& Text);
    static bool IsPlainLiteral(const std::string& Text);

    // ---- master-detail and parameter links (zdataset_links.cpp)
    TDataSource* MasterSource() const;
    // "Cyclic link in Dataset" when Value leads back to this dataset.
    void SetMasterSource(TDataSource* Value);
    const std::string& LinkFields() const { return LinkFields_; }
    // Pairs master=detail separated by ";" or ",".
    void SetLinkFields(const std::string& Value);
    TZLinkOptions LinkOptions{loAlwaysResync};
    TMasterDataLink& MasterLink() { return *MasterLink_; }
    TDataSource* GetDataSource() const override;
    // The data source whose current record gives the parameters their values (a parameterised query);
    // "Cyclic link in Dataset" when it leads back to this dataset.
    TDataSource* ParamSource() const { return ParamLink_->DataSource(); }
    void SetParamSource(TDataSource* Value);
    // Parameters from the parameter source's record, then a requery.
    void ParamSourceChanged();
    // ---- end of searching, editing and links

protected:
    // --- the engine's virtual operations
    // Called with a record just stored by an insert, before its copy goes to the update log.
    virtual void InitAddedRecord(char* Record) {}
    // Database and Transaction assigned, the transaction connected, the cursor bound to a connection.
    virtual void CheckConnection();
    // Reads rows into new records until one stays visible or the cursor is past its last row (before each
    // row the cursor moves on unless nothing is stored yet; OnProgress stage 1 per row). A read that fails
    // goes through ReadBrokeOff; once the reading has ended (AllRowsFetched) nothing is read.
    virtual void FetchOneRow() = 0;
    // The cursor could not read the next row (Text says why): the cursor closes, the records held become all
    // the dataset has, and Text is raised where the failure happened, once; later reads see the end of the
    // records instead (AllRowsFetched), with no test of their own.
    [[noreturn]] void ReadBrokeOff(const std::string& Text);
    // Reads rows until Done() holds or no further row can come, between one start and one end of the
    // fetching progress (the end also when a read fails); reads nothing and tells no progress when Done()
    // holds already or the result is read. The caller shows the wait cursor.
    template <class Enough>
    void ReadRowsUntil(Enough&& Done)
    {
        if (Done() || AllRowsFetched())
            return;
        TellFetching(psStart);
        try {
            do
                FetchOneRow();
            while (!Done() && !AllRowsFetched());
        } catch (...) {
            TellFetching(psEnd);
            throw;
        }
        TellFetching(psEnd);
    }
    // DoProgress of fetching at the cursor's position, which is asked only when someone listens.
    void TellFetching(TZProgressStage Stage)
    {
        if (OnProgress)
            DoProgress(Stage, ppFetching, CursorPosition(), CursorRecordCount());
    }
    // After an inserted or modified log entry was sent.
    virtual void AfterApplyRecord(char* OldRecord, char* NewRecord) {}
    // Last step of preparing a new record.
    virtual void InitRecordData(char* Record) {}
    // Adjusts one field definition before it is created (Descriptor may be nullptr).
    virtual void UpdateFieldDef(const TSqlField* Descriptor, TFieldType& FieldType, int& Size);
    // The field type of result column Column when no descriptor describes it.
    virtual TFieldType CursorFieldType(int Column);
    // The characters a string of result column Column holds when no descriptor describes it, and in
    // CharacterBytes the bytes the record keeps for each. Here: the cursor's size, one byte a character.
    virtual int CursorFieldCharacters(int Column, int& CharacterBytes);
    // Called just before InternalOpen opens the cursor for an open that fetches every row: a descendant
    // may have the cursor read the rows straight off the transaction's connection instead of storing them
    // first; true when it does. The tables are then described before the statement runs.
    virtual bool PrepareAllRowsOpen() { return false; }
    // True while the cursor keeps the transaction's connection busy (a result read row by row that has rows
    // left): no other statement may run on it then, and so no progress handler either, as one may pump
    // messages and let another window send a statement.
    virtual bool CursorHoldsTransaction() const { return false; }
    // Field descriptors of one table from server metadata; index descriptors of one table.
    virtual void GetFieldsInfo(const std::string& Table, TSqlFields& Fields) = 0;
    virtual void GetIndicesInfo(const std::string& Table, TSqlFields& Fields, TSqlIndices& Indices) = 0;

    // --- seams for searching, editing and links
    // Whether the record at a visible position passes the dataset's filter; false outside the records.
    bool RecordPassesFilter(int Position);
    // The first visible position from From towards To (To exclusive; below From it walks backward) whose
    // record passes RecordPassesFilter's rule, or To when none does. From and To lie in -1..Count. A
    // compiled expression tests the records in one loop of its own.
    // Visit with each visible position whose record passes the filter, in order, until it returns false.
    void ForEachVisiblePosition(const std::function<bool(int Position)>& Visit);
    int FindPassingRecord(int From, int To)
    {
        if (FilterMark_ != nullptr && FilterActive_ && !OnFilterRecord && From != To)
            return FindMarkedRecord(From, To);
        return FindPassingRecordSlowly(From, To);
    }
    // Off: every filter expression is evaluated record by record, never compiled (to compare the two).
    void SetFilterCompiling(bool Value)
    {
        FilterCompiling_ = Value;
        InvalidateFilter();
    }
    // Open steps around the cursor: before it opens (a detail requery may open it, parameter values may be
    // copied in), after the rows of the open are fetched (a master filter), and last (a sort set before).
    virtual void BeforeCursorOpen();
    virtual void AfterRecordsFetched();
    virtual void AfterOpenApplied();

    // ---- searching, editing and links: engine operations
    bool FindRecord(bool Restart, bool GoForward) override;
    void SetFilteredValue(bool Value) override;
    void SetFilterText(const std::string& Value) override;
    // A visible position of the first record matching the key, -1 when none.
    int LocateRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    void SetIndex(const std::string& Name, bool ByFieldNames);
    void ApplySort(const std::string& Fields, TSortDirection Direction);
    // Sends every pending log entry (only with RequestLive); then the transaction's OnApplyUpdates.
    virtual void ApplyUpdateLog();
    // Builds and runs the statement for one log entry (Old) and its current record (New).
    virtual void ApplyRecordUpdate(char* Old, char* New);
    void ApplyUpdatesNow();
    void InternalRefresh() override;
    // The first table of the statement's FROM clause, empty when it has none.
    std::string UpdateTable();
    // Detail links.
    void MasterChanged();
    void MasterDisabled();
    void ParseLinkFields();
    bool MasterStateAccepted(TDataSet* Master);
    void CaptureMasterValues();
    void ApplyMasterLink();
    void CascadeMasterChange();
    void ReopenCursor();
    void CopyParamsFromDataSource();
    std::string MasterLinkCondition();
    // ---- end of engine operations

    // --- framework hooks
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& Buffer) override;
    int GetRecordSize() override { return SqlBuffer_->RecordSize(); }
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool IsCursorOpen() override;
    void InternalFirst() override { CurrentIndex_ = -1; }
    void InternalLast() override;
    void InternalGotoBookmark(const char* Bookmark) override;
    void InternalSetToRecord(char* Buffer) override { InternalGotoBookmark(Buffer + 1); }
    void InternalHandleException() override;
    void InternalInitRecord(char* Buffer) override;
    void InternalAddRecord(char* Buffer, bool Append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void GetBookmarkData(char* Buffer, char* Data) override;
    void SetBookmarkData(char* Buffer, const char* Data) override;
    TBookmarkFlag GetBookmarkFlag(char* Buffer) override { return TSqlBuffer::BookmarkFlag(Buffer); }
    void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) override { TSqlBuffer::SetBookmarkFlag(Buffer, Value); }
    // Under a filter that hides records: the records it shows, and the current one's number among them.
    int GetRecordCount() override;
    int GetRecNo() override;
    // Under a filter that hides records: to the Value-th of the records it shows.
    void SetRecNoValue(int Value) override;
    // The same for every record the record store shows, filter or not: a record number is then a visible
    // position + 1.
    int UnfilteredRecordCount();
    int UnfilteredRecNo();
    void SetUnfilteredRecNo(int Value);
    bool GetCanModify() override { return RequestLive; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // --- helpers for the descendants and the seams
    // The record that field access refers to in the present state (dsNewValue while ApplyInProgress).
    char* GetActiveRecBuf();
    // OnProgress stage 0, one FetchOneRow, stage 2.
    void FetchNextRow();
    void DoProgress(TZProgressStage Stage, TZProgressProc Proc, int Position, int Max);
    // The cursor's own row number + 1 and its row count, for progress events.
    virtual int CursorPosition() const;
    int CursorRecordCount() const;
    // Grows the record store's capacity geometrically before a fetched row is appended (never beyond a
    // stored result's row count), so that reading a large result copies the records a few times only.
    void MakeRoomForRow();
    void SetResultCursor(std::unique_ptr<TDirQuery> Cursor);
    void SetSqlDialect(std::uint8_t Value);
    // Replaces the SQL with "SELECT * FROM " and the backquoted name when the name differs (closing first).
    void SetTableNameValue(const std::string& Value);
    void SetCurrentIndex(int Value) { CurrentIndex_ = Value; }
    void SetApplyInProgress(bool Value)
    {
        ApplyInProgress_ = Value;
        ApplyActiveRecord_ = ActiveRecord();
    }

private:
    // RecordPassesFilter without its shortcut: the event, the compiled program and the evaluator. The
    // event's verdicts are kept for the record count.
    [[gnu::noinline]] bool RecordPassesFullFilter(int Position);
    bool DecideFilterRule(int Position);
    // True when the filter is on and has an event or an expression: it may hide records.
    bool FilterHidesRecords() const { return FilterActive_ && (OnFilterRecord || !FilterParser_->Equation().empty()); }
    // The filter's verdicts with every visible record counted (records without a verdict are decided now).
    TFilterVerdicts& CountedFilter();
    // Forgets the verdicts that no longer hold: all of them after a change of the expression, the event or
    // Filtered, or of every record; those on records written since.
    void SyncFilterVerdicts();
    // Binds the filter's variables to fields and compiles the expression, once per expression and open.
    void BindFilterVariables();
    // True when the compiled expression alone decides the filter rule (no event, a compiled expression).
    bool CompiledFilterApplies();
    int FindPassingRecordSlowly(int From, int To);
    // FindPassingRecord by the compiled expression's marks. The common step of a walk forward, a passing
    // record further on in the block whose marks are at hand, is taken here.
    int FindMarkedRecord(int From, int To)
    {
        const TFilterMarks& marks = FilterMarks_;
        // From is a position (not below 0) here: as unsigned, its block and offset are a shift and a mask
        const auto from = static_cast<unsigned>(From);
        const std::uint64_t ahead = marks.passes >> (from % kFilterBlock);
        if (static_cast<int>(from / kFilterBlock) == marks.block && ahead != 0 && marks.unknown == 0 &&
            marks.changes == SqlBuffer_->Changes() && marks.version == FilterVersion_) {
            const int at = From + std::countr_zero(ahead);
            if (at < To)
                return at;
        }
        return FindMarkedRecordInBlocks(From, To);
    }
    int FindMarkedRecordInBlocks(int From, int To);
    // Reads every row the cursor can still give (wait cursor, progress 0 and 2). After a reading that broke
    // off it reads and raises nothing; a read that breaks off here raises, as any read does.
    void ReadRemainingRows();
    // The expression or the fields changed: they are bound and compiled again when next needed.
    void InvalidateFilter()
    {
        FilterBindingsValid_ = false;
        FilterMark_ = nullptr;
        ++FilterVersion_;
    }
    friend class TSqlParser;
    void OpenCursorChecked();
    // Field definitions from the open cursor (opened and closed here when it is not open), with the
    // descriptions of the statement's tables unless they were read already.
    void InitFieldDefs(bool DescribeTables);
    // With generated statements, a field that is no column of the table they write (a joined table's
    // column, an expression, an aggregate) becomes read-only: an edit of it could never be saved.
    void ProtectUnwritableFields();
    void CreateFieldDefs();
    void BindCursorToDatabase();

    bool OpenPending_ = false;
    bool Loading_ = false;
    bool ApplyInProgress_ = false;
    // The row of the view that was active when the apply began: the fields read the record being applied
    // only there. A control that draws the other rows meanwhile (a paint let through while a statement
    // runs) moves the active row and reads them as they are.
    int ApplyActiveRecord_ = 0;
    std::uint8_t SqlDialect_ = 3;
    std::unique_ptr<TSqlParser> SqlParser_;
    std::unique_ptr<TSqlBuffer> SqlBuffer_;
    std::unique_ptr<TSqlBuffer> UpdateLog_;
    std::string TableName_;
    std::unique_ptr<TParams> Params_;
    TZDatabase* Database_ = nullptr;
    TZTransact* Transaction_ = nullptr;
    std::unique_ptr<TDirQuery> ResultCursor_;
    std::unique_ptr<TIndexDefs> IndexDefs_;
    int CurrentIndex_ = -1;
    // The records held are all the dataset has and its cursor is closed: it is open all the same.
    bool RowsSettled_ = false;
    std::string ReadFailure_;

    // ---- searching, editing and links: state
    std::unique_ptr<TMasterDataLink> MakeMasterLink();
    void PostEditedRecord();
    void AddNewRecord(char* Buffer, bool Append);
    void FinishPositionAfterChange(char* Record);
    void ResortFollowing(std::int32_t Serial);
    // Keeps CurrentIndex_ on the last visible record once every row is fetched; while rows are pending the
    // position may point past the records fetched, and the next read fetches the record that moved up.
    void LimitCurrentIndex();
    bool FilterActive_ = false;
    std::unique_ptr<TZParser> FilterParser_ = std::make_unique<TZParser>();
    // The filter variables that name fields (upper-cased name, field position), made once per expression
    // and open rather than once per record.
    std::vector<std::pair<std::string, int>> FilterBindings_;
    bool FilterBindingsValid_ = false;
    // The filter expression compiled for records without nulls when it only compares numeric fields with
    // numbers and joins the results with AND, OR and NOT; empty otherwise (the expression is evaluated).
    struct TFilterProgram;
    std::shared_ptr<TFilterProgram> FilterProgram_;
    // The compiled expression's verdicts on a block of visible positions, made in one loop (see
    // TFilterProgram::Mark); empty until the expression is bound, and when it is not compiled.
    using TFilterMark = void (*)(const TFilterProgram& Program, TZItemList::TPositions Records, int First, int Count,
                                 std::uint64_t& Passes, std::uint64_t& Unknown);
    TFilterMark FilterMark_ = nullptr;
    // The verdicts on the block of positions a walk is in, kept while the records, the expression and its
    // binding stay as they were (the record store's Changes(), FilterVersion_).
    static constexpr int kFilterBlock = 64;
    struct TFilterMarks {
        std::uint64_t changes = 0;
        std::uint64_t version = 0;
        int block = -1;               // positions block * kFilterBlock on
        std::uint64_t passes = 0;     // bit i: the record at the block's position i passes
        std::uint64_t unknown = 0;    // bit i: it holds a null value the expression reads
    };
    TFilterMarks FilterMarks_;
    // Grows whenever the expression or its binding changes, and when the filter is switched on.
    std::uint64_t FilterVersion_ = 0;
    const TFilterMarks& FilterMarksOf(int Block);
    bool FilterCompiling_ = true;
    // The filter's verdicts by serial, for the record count and number: made while FilterVersion_ was
    // VerdictsVersion_, with an event when VerdictsEvent_ is set.
    TFilterVerdicts FilterVerdicts_;
    std::uint64_t VerdictsVersion_ = ~std::uint64_t{0};
    bool VerdictsEvent_ = false;
    std::vector<std::int32_t> RewrittenSerials_;
    std::string SortText_;
    bool SortByFieldNames_ = false;
    TZUpdateSql* UpdateObject_ = nullptr;
    std::string LinkFields_;
    std::vector<std::string> DetailFieldNames_;
    std::vector<int> MasterFieldNumbers_;
    std::string LinkCondition_;
    // The serial of the master record whose values were captured last (a serial stays with its record
    // while the master inserts, sorts and filters); kMasterNotCaptured, or kMasterNoRecord when the master
    // had no positive record number.
    static constexpr std::int32_t kMasterNotCaptured = -1;
    static constexpr std::int32_t kMasterNoRecord = -2;
    std::int32_t MasterSerial_ = kMasterNotCaptured;
    bool MasterEditSeen_ = false;
    std::unique_ptr<TMasterDataLink> MasterLink_ = MakeMasterLink();
    std::unique_ptr<TZQueryDataLink> ParamLink_ = std::make_unique<TZQueryDataLink>(this);
    // ---- end of searching, editing and links state
};
