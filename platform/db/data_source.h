#pragma once
// TDataSource joins a dataset to data-aware controls; TDataLink is a control's end of that join, with a
// window of BufferCount records it can read by moving ActiveRecord; TMasterDataLink follows a master
// dataset's current record for a detail dataset.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/db/db_types.h"

class TDataLink;
class TField;

// A copy of a list of pointers to walk while handlers may change the list itself (a control leaving on a
// change); on the stack while the list is short, as the lists of sources and links are, so that an event
// allocates nothing.
template <class T>
class TPointerSnapshot {
public:
    explicit TPointerSnapshot(const std::vector<T*>& Items) : count_(Items.size())
    {
        if (count_ <= kInline)
            std::copy(Items.begin(), Items.end(), inline_.begin());
        else
            heap_.assign(Items.begin(), Items.end());
    }
    std::size_t size() const { return count_; }
    T* operator[](std::size_t Index) const { return count_ <= kInline ? inline_[Index] : heap_[Index]; }

private:
    static constexpr std::size_t kInline = 8;
    std::size_t count_;
    std::array<T*, kInline> inline_{};
    std::vector<T*> heap_;
};

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return DataSet_; }
    // Raises "Circular datalinks are not allowed" when Value follows this source as a detail.
    void SetDataSet(TDataSet* Value);
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    // The dataset's state while enabled and linked, dsInactive otherwise.
    TDataSetState State() const { return State_; }
    // Starts editing the dataset when AutoEdit is set and it is browsing.
    void Edit();
    bool AutoEdit = true;
    // True when this source's dataset leads through master links to DataSet.
    bool IsLinkedTo(TDataSet* DataSet) const;

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    const std::vector<TDataLink*>& DataLinks() const { return DataLinks_; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent Event, TField* Field, int Info);
    void NotifyDataLinks(TDataEvent Event, TField* Field, int Info);
    void UpdateState();
    void SetState(TDataSetState Value);
    void AddDataLink(TDataLink* Link);
    void RemoveDataLink(TDataLink* Link);

    TDataSet* DataSet_ = nullptr;
    bool Enabled_ = true;
    TDataSetState State_ = dsInactive;
    std::vector<TDataLink*> DataLinks_;
};

class TDataLink : public TObject {
public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return DataSource_; }
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    // True while the source is enabled and its dataset open.
    bool Active() const { return Active_; }
    // The link's row (0..BufferCount-1) that is the dataset's current record. Setting it makes another
    // buffered row current for field reads (no events, no cursor move); set it back when done.
    int ActiveRecord() const;
    void SetActiveRecord(int Value);
    // Rows the link wants buffered (at least 1); the dataset buffers the most any link asks for.
    int BufferCount() const { return BufferCount_; }
    void SetBufferCount(int Value);
    // Rows of the window that hold records (at most BufferCount).
    int RecordCount() const;
    bool Editing() const { return Editing_; }
    // Starts editing (through the data source's Edit) and returns whether the dataset is now editing.
    bool Edit();
    bool ReadOnly = false;
    // The link of a control that shows the data (a grid, an edit). The other links (a detail dataset's
    // master link, a query's parameter link) hear every event first, so that a control that repaints
    // already finds the detail's new records.
    bool VisualControl = false;
    // Writes the control's pending value (UpdateData) unless the link is updating already.
    void UpdateRecord();

protected:
    friend class TDataSource;
    friend class TDataSet;
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The window moved Distance rows towards the end (negative: towards the start).
    virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* Field) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* Field) {}
    virtual void UpdateData() {}
    // The dataset is about to read its records anew: the bookmarks taken so far go void after it, so what
    // the link must keep it keeps by key now. RecordsReread follows, also when the reading failed.
    virtual void RecordsRereading() {}
    virtual void RecordsReread() {}
    // The dataset this link's data source detail-follows, for circular-link checks.
    virtual TDataSet* DetailDataSet() const { return nullptr; }
    bool Updating() const { return Updating_; }

private:
    void DataEvent(TDataEvent Event, TField* Field, int Info);
    void UpdateState();
    void SetActive(bool Value);
    void SetEditing(bool Value);
    void UpdateRange();

    TDataSource* DataSource_ = nullptr;
    int BufferCount_ = 1;
    int FirstRecord_ = 0;
    bool Active_ = false;
    bool Editing_ = false;
    bool Updating_ = false;
};

// Follows the master dataset of a detail: FieldNames names the master's link fields (";"-separated).
class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(TDataSet* DataSet) : DetailDataSet_(DataSet) {}
    const std::string& FieldNames() const { return FieldNames_; }
    void SetFieldNames(const std::string& Value);
    // The master's fields named by FieldNames, resolved while the link is active.
    const std::vector<TField*>& Fields() const { return Fields_; }
    // Called when the master moves to another record or a link field changes.
    std::function<void()> OnMasterChange;
    // Called when the master closes or the link is disabled.
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    TDataSet* DetailDataSet() const override { return DetailDataSet_; }

private:
    void UpdateFields();
    TDataSet* DetailDataSet_;
    std::string FieldNames_;
    std::vector<TField*> Fields_;
};
