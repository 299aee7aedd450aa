#pragma once
// TDataSet: the dataset framework the data layer implements and the grids, navigator, dialogs, picture
// control and reports consume.
//
// A descendant supplies records through the Internal* hooks and GetRecord; the framework keeps a window of
// BufferCount record buffers around the current record (the largest window any data link asks for), moves
// through it, and tells its data sources about every change through data events.
//
// Buffers: Buffers_[0 .. RecordCount_-1] hold the records in view, ActiveRecord_ indexes the current one;
// Buffers_[BufferCount_] is a spare buffer that GetRecord fills before it joins the window. CurrentRecord_
// is the buffer the descendant's cursor stands on (-1 when unknown); UpdateCursorPos moves the cursor back
// to the active buffer before every operation that relies on it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/variant.h"
#include "platform/db/db_types.h"
#include "platform/db/field_defs.h"
#include "platform/db/fields.h"

class TStream;
class TDataSource;
class TDataLink;
class EDatabaseError;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner = nullptr);
    // Detaches data sources and frees the fields it created itself. A descendant must call Close() in its
    // own destructor: the record hooks it implements cannot run from here.
    ~TDataSet() override;

    // --- opening and closing
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return State_ != dsInactive && State_ != dsOpening; }
    // Opening runs BeforeOpen, the descendant's InternalOpen, fills the buffer window and ends in dsBrowse
    // with AfterOpen (and AfterScroll when records exist); a failing open leaves the dataset closed.
    void SetActive(bool Value);
    TDataSetState State() const { return State_; }

    // --- navigation; every move first posts or cancels a pending edit (CheckBrowseMode)
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to Distance records (negative: backwards) and returns how many it moved; stops at BOF/EOF.
    int MoveBy(int Distance);
    bool Bof() const { return BOF_; }
    bool Eof() const { return EOF_; }
    bool IsEmpty() const { return Active() && RecordCount_ == 0; }
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int Value) { SetRecNoValue(Value); }
    int RecordCount() { return GetRecordCount(); }

    // --- editing
    void Append();
    void Insert();
    // Edit of an empty dataset becomes Insert.
    void Edit();
    // Writes a pending edit or insert through InternalPost and returns to dsBrowse; no-op in dsBrowse.
    void Post();
    // Drops a pending edit or insert; no-op in dsBrowse.
    void Cancel();
    // Deletes the current record; in dsInsert it cancels the new record instead. Raises on an empty dataset.
    void Delete();
    // Reads the records anew. Bookmarks taken before are void afterwards (they may name another record):
    // the data links hear of it before and after, even with controls disabled.
    void Refresh();
    // Posts or cancels (when unchanged) a pending edit or insert; raises when the dataset is closed.
    void CheckBrowseMode();
    // Asks the data links to write their pending control values into the fields; raises outside edit modes.
    void UpdateRecord();
    void ClearFields();
    bool Modified() const { return Modified_; }
    bool CanModify() { return GetCanModify(); }
    virtual TUpdateStatus UpdateStatus() { return usUnmodified; }

    // --- the whole result
    // Why the records held are not the whole result (their reading was stopped or broke off), or "" when
    // they are. What takes the records for the whole result (a print, a search past them, a sort, a key
    // that moves past the last of them) asks this before it changes anything the user sees.
    virtual std::string PartialResult() const { return {}; }
    // Raises EDatabaseError with PartialResult() when the records held are not the whole result.
    void RequireWholeResult() const;

    // Re-reads the buffer window around the current record. rmExact: the current record must still exist
    // (else "Record not found or changed by another user"); rmCenter: put it in the middle of the window.
    void Resync(TResyncMode Mode);

    // --- bookmarks (the descendant's bytes for a record; BookmarkSize of them)
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& Bookmark);
    void FreeBookmark(TBookmark& Bookmark) { Bookmark.clear(); }
    // -1, 0 or 1; the framework's default is 0 (no order known).
    virtual int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) { return 0; }
    virtual bool BookmarkValid(const TBookmark& Bookmark) { return false; }
    bool BookmarkAvailable() const;
    TBookmark Bookmark() { return GetBookmark(); }
    void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
    int BookmarkSize() const { return BookmarkSize_; }

    // --- record identity, for what must name the same records after they are read anew (a selection)
    // Calls Visit with the bookmark of every record in view (those the filter lets through), in the
    // dataset's order, until Visit returns false. The framework walks the dataset with its controls
    // disabled and comes back to the current record; a descendant that holds its records lists them
    // without moving.
    virtual void ForEachBookmark(const std::function<bool(const TBookmark&)>& Visit);
    // ForEachBookmark with each record's unique key values as bytes beside its bookmark: what finds the
    // record again after Refresh, when its bookmark is void. The key is empty where the dataset knows none
    // for the record (the framework knows none at all); such a record cannot be found again.
    virtual void ForEachRecordKey(const std::function<bool(const TBookmark&, const std::string& Key)>& Visit);

    // --- controls
    // Nested: only the outermost EnableControls sends one event (a state change first when the state moved,
    // then the deferred data-set change) to the data sources.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return DisableCount_ != 0; }

    // --- fields
    TFields& Fields() { return *Fields_; }
    const TFields& Fields() const { return *Fields_; }
    int FieldCount() const { return Fields_->Count(); }
    TFieldDefs& FieldDefs() { return *FieldDefs_; }
    // Field lookup by name ignores the case of ASCII letters. FieldByName raises "Field '%s' not found".
    TField* FindField(const std::string& FieldName) const { return Fields_->FindField(FieldName); }
    TField* FieldByName(const std::string& FieldName) const;
    TField* FieldByNumber(int FieldNo) const;
    std::vector<std::string> GetFieldNames() const;
    bool DefaultFields() const { return DefaultFields_; }
    bool AutoCalcFields = true;
    // The record buffer calculated fields are being computed on (valid inside OnCalcFields).
    char* CalcBuffer() const { return CalcBuffer_; }

    // Field values, in the record format of each field type (TField::DataSize bytes; Buffer may be null to
    // ask only whether a value exists). GetFieldData returns false for a null value.
    virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
    virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
    // A string field's value as its bytes, whole: a zero byte inside is part of it. False for a null value.
    // The default reads the zero-terminated record format through GetFieldData, so it ends at a zero byte;
    // a dataset whose records keep lengths overrides both.
    virtual bool GetFieldString(TField* Field, std::string& Value);
    // Stores Value as a string field's value, byte for byte (the field has cut it to its size already).
    // The default writes the zero-terminated record format through SetFieldData.
    virtual void SetFieldString(TField* Field, std::string_view Value);
    // A stream over a blob field's value in the current record; the caller owns it.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);

    // --- filtering and searching entry points (the descendant implements them)
    const std::string& Filter() const { return FilterText_; }
    void SetFilter(const std::string& Value) { SetFilterText(Value); }
    bool Filtered() const { return Filtered_; }
    void SetFiltered(bool Value) { SetFilteredValue(Value); }
    TFilterOptions FilterOptions() const { return FilterOptions_; }
    void SetFilterOptions(TFilterOptions Value) { SetFilterOptionsValue(Value); }
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);
    bool FindFirst() { return FindRecordAndSet(true, true); }
    bool FindLast() { return FindRecordAndSet(true, false); }
    bool FindNext() { return FindRecordAndSet(false, true); }
    bool FindPrior() { return FindRecordAndSet(false, false); }
    bool Found() const { return Found_; }
    virtual bool IsSequenced() { return true; }

    // --- data sources (maintained by TDataSource)
    const std::vector<TDataSource*>& DataSources() const { return DataSources_; }
    // True when Source (through its dataset's master links) leads back to this dataset.
    bool IsLinkedTo(TDataSource* Source) const;
    // The data source this dataset follows as a detail, if any; IsLinkedTo walks these.
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // Events: Before* may raise (Abort) to stop the operation; After* run once it succeeded.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
        AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
        AfterScroll, OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

    // Sends Event to every data source unless controls are disabled (then one change is sent on enable).
    // deFieldChange carries the field in Field, deDataSetScroll the buffer shift in Info.
    virtual void DataEvent(TDataEvent Event, TField* Field = nullptr, int Info = 0);

    // --- window state, read by data links
    int BufferCount() const { return BufferCount_; }
    int BufferedRecords() const { return RecordCount_; }
    int ActiveRecord() const { return ActiveRecord_; }
    // The buffer of the active record (Buffers_[ActiveRecord_]); a data link moves ActiveRecord to read rows.
    char* ActiveBuffer() const;

protected:
    friend class TField;
    friend class TDataLink;
    friend class TDataSource;

    // --- record buffers
    virtual char* AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(char*& Buffer) = 0;
    virtual TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) = 0;
    virtual int GetRecordSize() { return 0; }

    // --- cursor hooks
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const char* Bookmark) = 0;
    virtual void InternalSetToRecord(char* Buffer) = 0;
    virtual void InternalHandleException() = 0;
    virtual void InternalInitRecord(char* Buffer) = 0;
    virtual void InternalAddRecord(char* Buffer, bool Append) = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalRefresh() {}

    // --- bookmark data in a record buffer
    virtual void GetBookmarkData(char* Buffer, char* Data) = 0;
    virtual void SetBookmarkData(char* Buffer, const char* Data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(char* Buffer) = 0;
    virtual void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) = 0;

    // --- counts and record numbers
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoValue(int Value) {}
    virtual bool GetCanModify() { return true; }

    // --- filtering and searching hooks
    virtual void SetFilterText(const std::string& Value) { FilterText_ = Value; }
    virtual void SetFilteredValue(bool Value) { Filtered_ = Value; }
    virtual void SetFilterOptionsValue(TFilterOptions Value) { FilterOptions_ = Value; }
    virtual bool FindRecord(bool Restart, bool GoForward) { return false; }
    void SetFound(bool Value) { Found_ = Value; }
    void SetFilteredFlag(bool Value) { Filtered_ = Value; }
    void SetFilterTextValue(const std::string& Value) { FilterText_ = Value; }

    // --- calculated fields
    virtual void ClearCalcFields(char* Buffer) {}
    // Runs OnCalcFields on Buffer in dsCalcFields when the dataset has calculated fields.
    void GetCalcFields(char* Buffer);
    virtual void CalculateFields(char* Buffer);
    virtual void DoOnCalcFields();
    // Gives each lookup field the value its lookup dataset holds for the record's key fields.
    void CalculateLookupFields();
    bool HasCalcFields() const;

    // --- fields
    void CreateFields();
    // Gives data fields their field numbers from FieldDefs (0 for calculated fields).
    virtual void BindFields(bool Binding);
    // Frees the fields the dataset created itself and empties the field list.
    void DestroyFields();
    virtual void CloseBlob(TField* Field) {}

    // --- state
    void SetState(TDataSetState Value);
    // Switches the state for a short field access without events; RestoreState puts the old one back.
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);
    void SetModified(bool Value) { Modified_ = Value; }
    void SetBookmarkSize(int Value) { BookmarkSize_ = Value; }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify();

    // --- buffer window
    void SetBufferCount(int Value);
    // The largest BufferCount that an active data link of this dataset's data sources asks for (at least 1).
    void UpdateBufferCount();
    // Moves the cursor back to the active buffer's record.
    void UpdateCursorPos();
    // Marks the cursor position unknown (after the descendant moved it on its own).
    void CursorPosChanged() { CurrentRecord_ = -1; }
    void ClearBuffers();
    void ActivateBuffers();
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void SetCurrentRecord(int Index);
    void MoveBuffer(int CurIndex, int NewIndex);
    char* Buffer(int Index) const { return Buffers_[static_cast<std::size_t>(Index)]; }
    // The spare buffer behind the window.
    char* TempBuffer() const { return Buffers_[static_cast<std::size_t>(BufferCount_)]; }
    int CurrentRecord() const { return CurrentRecord_; }
    void SetBOF(bool Value) { BOF_ = Value; }
    void SetEOF(bool Value) { EOF_ = Value; }

    // The descendant is about to read / has read its records anew outside Refresh (a detail following its
    // master): every data link hears it, controls disabled or not, as around Refresh.
    void NotifyRecordsRereading();
    void NotifyRecordsReread();

    void DoBeforeScroll() { Fire(BeforeScroll); }
    void DoAfterScroll() { Fire(AfterScroll); }

    // Runs Operation; an EDatabaseError goes to ErrorEvent, whose action decides: fail (raise again),
    // abort (silent Abort) or retry.
    void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void Fire(const TDataSetNotifyEvent& Event) { if (Event) Event(this); }
    void OpenCursor();
    void CloseCursor();
    void BeginInsertAppend();
    void EndInsertAppend();
    void InitRecord(char* Buffer);
    void FreeFieldBuffers();
    bool FindRecordAndSet(bool Restart, bool GoForward);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);
    void FreeBuffers();

    TDataSetState State_ = dsInactive;
    TDataSetState DisableState_ = dsInactive;
    TDataEvent EnableEvent_ = deDataSetChange;
    int DisableCount_ = 0;
    bool BOF_ = true;
    bool EOF_ = true;
    bool Modified_ = false;
    bool Found_ = false;
    bool DefaultFields_ = false;
    bool Filtered_ = false;
    std::string FilterText_;
    TFilterOptions FilterOptions_;
    int BookmarkSize_ = 0;

    std::vector<char*> Buffers_;
    int BufferCount_ = 0;
    int RecordCount_ = 0;
    int ActiveRecord_ = 0;
    int CurrentRecord_ = -1;
    char* CalcBuffer_ = nullptr;

    std::unique_ptr<TFields> Fields_;
    std::unique_ptr<TFieldDefs> FieldDefs_;
    std::vector<TDataSource*> DataSources_;
};
