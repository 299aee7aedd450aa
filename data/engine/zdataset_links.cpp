// TZDataset: following a master dataset (detail records by filter or by requery, cascading master edits
// and deletions) and taking parameter values from another dataset's record.
#include <algorithm>
#include <cstring>

#include "data/components/mysql_transact.h"
#include "data/components/screen_hooks.h"
#include "data/driver/dir_query.h"
#include "data/driver/mysql_api.h"
#include "data/engine/update_statements.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "data/text/sql_types.h"
#include "data/text/token.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

// ParseLinkFields tests this before it reads a pair, so 256 pairs are accepted and a 257th raises
// dbmIncorrectLinks.
constexpr int kMaxLinkPairs = 256;
// The condition of a detail requery while the master has no record: no detail row belongs to nothing.
constexpr const char* kNoMasterCondition = "0=1";

TZDataset& AsZDataset(TDataSet* DataSet)
{
    // A null DataSet also ends in the exception, because dynamic_cast of null gives null; callers
    // therefore get a reference they can use without a test.
    auto* dataset = dynamic_cast<TZDataset*>(DataSet);
    if (dataset == nullptr)
        throw EInvalidCast("Invalid class typecast");
    return *dataset;
}

// A link name: a zero-based field number within the field count, or a field name (brackets and quotes
// removed) matched without regard to case. -1 when it names no field.
int FindLinkFieldNumber(TSqlBuffer& Buffer, const std::string& Name)
{
    const std::string name = UnquoteText(UnbracketName(Trim(Name)));
    if (name.empty())
        return -1;
    // At most nine digits reach stoi, so the number always fits an int. A number wins over a name:
    // with five fields "7" gives -1, even if some field has the alias "7".
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) && name.size() < 10) {
        const int number = std::stoi(name);
        return number < Buffer.SqlFields().Count() ? number : -1;
    }
    const TSqlField* field = Buffer.SqlFields().FindByAlias(name);
    // "table.column", as a requery condition over a join may need it: the field of that column
    const std::size_t dot = name.rfind('.');
    // The split is at the last dot, so "shop.orders.id" looks for column "id" of table
    // "shop.orders". The alias is tried first, which lets an alias that itself contains a dot be
    // found.
    if (field == nullptr && dot != std::string::npos)
        field = Buffer.SqlFields().FindByName(name.substr(0, dot), name.substr(dot + 1));
    return field != nullptr ? Buffer.SqlFields().IndexOf(field) : -1;
}

// The stored record of a serial in any slot that still holds one (visible or filtered out), else nullptr.
char* StoredRecordOfSerial(TSqlBuffer& Buffer, std::int32_t Serial)
{
    for (int slot = 0; slot < Buffer.StoredCount(); ++slot) {
        const TZItemStatus status = Buffer.SlotStatus(slot);
        if (status != isVisible && status != isFiltered)
            continue;
        auto* record = static_cast<char*>(Buffer.SlotItems(slot));
        if (TSqlBuffer::RecordSerial(record) == Serial)
            return record;
    }
    return nullptr;
}

} // namespace

// --- the parameter link

void TZQueryDataLink::ActiveChanged()
{
    if (DataSet_ != nullptr && DataSet_->Active())
        DataSet_->ParamSourceChanged();
}

// A null Field stands for a change of the whole record, such as a move to another one. A change to
// a single field reruns the query only under loAlwaysResync.
void TZQueryDataLink::RecordChanged(TField* Field)
{
    if ((Field == nullptr || DataSet_->LinkOptions.Contains(loAlwaysResync)) && DataSet_->Active())
        DataSet_->ParamSourceChanged();
}

// --- properties

std::unique_ptr<TMasterDataLink> TZDataset::MakeMasterLink()
{
    auto link = std::make_unique<TMasterDataLink>(this);
    // Both handlers capture this dataset by pointer, so the link must not outlive it.
    link->OnMasterChange = [this] { MasterChanged(); };
    link->OnMasterDisable = [this] { MasterDisabled(); };
    return link;
}

TDataSource* TZDataset::MasterSource() const
{
    return MasterLink_->DataSource();
}

TDataSource* TZDataset::GetDataSource() const
{
    return MasterLink_->DataSource();
}

void TZDataset::SetMasterSource(TDataSource* Value)
{
    // Both a direct loop and one through a chain of links are refused, since each change would
    // otherwise set off the next without end. The test comes before the assignment, so a refused
    // source leaves the present one in place.
    if (Value != nullptr && (Value->DataSet() == this || Value->IsLinkedTo(this)))
        RaiseDbMessage(dbmCyclicLink);
    MasterLink_->SetDataSource(Value);
    // With no detail positions left, CaptureMasterValues parses the link text again for the new
    // master.
    SqlBuffer_->LinkFieldIndices.clear();
}

void TZDataset::SetLinkFields(const std::string& Value)
{
    const std::string text = Trim(Value);
    if (text != LinkFields_)
        LinkFields_ = text;
    SqlBuffer_->LinkFieldIndices.clear();
}

void TZDataset::SetParamSource(TDataSource* Value)
{
    if (Value != nullptr && (Value->DataSet() == this || Value->IsLinkedTo(this)))
        RaiseDbMessage(dbmCyclicLink);
    ParamLink_->SetDataSource(Value);
}

// --- reading the link fields

void TZDataset::ParseLinkFields()
{
    // Reads pairs of the form master=detail, the master's field on the left. Everything is
    // gathered in local variables and stored only at the end, so a text that raises
    // dbmIncorrectLinks halfway leaves the earlier pairs untouched.
    TDataSet* masterSet = MasterLink_->DataSet();
    if (masterSet == nullptr || LinkFields_.empty())
        return;
    TZDataset& master = AsZDataset(masterSet);
    // Before the first open the record has no layout and detail names cannot be turned into
    // positions. The names alone are enough for MasterLinkCondition; the positions are filled in
    // by a later parse, once the layout exists.
    const bool hasLayout = SqlBuffer_->RecordSize() > 0;
    std::vector<int> masterNumbers;
    std::vector<int> detailNumbers;
    std::vector<std::string> detailNames;
    std::string masterNames;
    std::string text = LinkFields_;
    std::string token;
    while (NextNameToken(text, token) != tkEnd) {
        if (static_cast<int>(masterNumbers.size()) >= kMaxLinkPairs)
            RaiseDbMessage(dbmIncorrectLinks);
        const int masterNumber = FindLinkFieldNumber(master.SqlBuffer(), token);
        if (masterNumber < 0)
            RaiseDbMessage(dbmIncorrectLinks);
        if (NextNameToken(text, token) == tkEnd || token != "=")
            RaiseDbMessage(dbmIncorrectLinks);
        if (NextNameToken(text, token) == tkEnd || token.empty())
            RaiseDbMessage(dbmIncorrectLinks);
        // a qualified detail name ("d.code") is one name
        while (text.size() > 1 && text[0] == '.') {
            text.erase(0, 1);
            std::string part;
            if (NextNameToken(text, part) == tkEnd || part.empty())
                RaiseDbMessage(dbmIncorrectLinks);
            token += "." + part;
        }
        if (hasLayout) {
            const int detailNumber = FindLinkFieldNumber(*SqlBuffer_, token);
            if (detailNumber < 0)
                RaiseDbMessage(dbmIncorrectLinks);
            detailNumbers.push_back(detailNumber);
        }
        detailNames.push_back(token);
        masterNumbers.push_back(masterNumber);
        if (!masterNames.empty())
            masterNames += "; ";
        masterNames += master.SqlBuffer().SqlFields().Items(masterNumber)->Alias.str();
        // The look ahead works on a copy, so a token that is not a separator stays in the text and
        // begins the next pair. Separators are thus optional, and one after the last pair does no
        // harm.
        std::string rest = text;
        if (NextNameToken(rest, token) != tkEnd && (token == ";" || token == ","))
            text = rest;
    }
    MasterFieldNumbers_ = std::move(masterNumbers);
    DetailFieldNames_ = std::move(detailNames);
    MasterLink_->SetFieldNames(masterNames);
    if (hasLayout)
        SqlBuffer_->LinkFieldIndices = std::move(detailNumbers);
}

// --- following the master

bool TZDataset::MasterStateAccepted(TDataSet* Master)
{
    // Decides whether the detail follows the master in its present state. Cascading needs finished
    // master edits, so it accepts dsBrowse alone, as does a link without loAlwaysResync. Otherwise
    // the first call in dsEdit is refused and later ones are accepted until a call in dsBrowse or
    // dsInsert clears the flag. The call changes MasterEditSeen_, so asking twice for one event
    // gives a different answer.
    const TDataSetState state = Master->State();
    if (!LinkOptions.Contains(loAlwaysResync) || LinkOptions.Contains(loCascadeUpdate) ||
        LinkOptions.Contains(loCascadeDelete))
        return state == dsBrowse;
    if (state == dsBrowse || state == dsInsert) {
        MasterEditSeen_ = false;
        return true;
    }
    if (state == dsEdit) {
        if (!MasterEditSeen_) {
            MasterEditSeen_ = true;
            return false;
        }
        return true;
    }
    return false;
}

// Copies the master's link values into the link record and remembers the serial of the master
// record they came from. Both serve later as the old state that CascadeMasterChange compares with,
// so they must not be renewed before the cascade has run.
void TZDataset::CaptureMasterValues()
{
    if (!MasterLink_->Active())
        return;
    TZDataset& master = AsZDataset(MasterLink_->DataSet());
    const bool cascade = LinkOptions.Contains(loCascadeUpdate) || LinkOptions.Contains(loCascadeDelete);
    // During a master edit the values from before the edit are kept; without them the cascade
    // could not tell which details belonged to the record.
    if (cascade && master.State() == dsEdit)
        return;
    if (SqlBuffer_->LinkFieldCount() == 0)
        ParseLinkFields();
    char* link = SqlBuffer_->LinkRecord();
    if (SqlBuffer_->RecordSize() == 0 || link == nullptr)
        return;
    char* active = master.GetActiveRecBuf();
    SqlBuffer_->FreeRecordBlobs(link, true);
    if (master.IsEmpty() || active == nullptr) {
        // This mark makes ApplyMasterLink try the capture again, which kMasterNoRecord below does
        // not.
        MasterSerial_ = kMasterNotCaptured;
        return;
    }
    const int recNo = master.UnfilteredRecNo();
    // Record numbers start at one while buffer positions start at zero, hence the recNo - 1
    // further down.
    if (recNo <= 0 || recNo > master.SqlBuffer().Count()) {
        MasterSerial_ = kMasterNoRecord;
        return;
    }
    MasterSerial_ = TSqlBuffer::RecordSerial(master.SqlBuffer().Records(recNo - 1));
    // The two lists are filled separately and may differ in length, so only positions present in
    // both are used.
    const int pairs = std::min<int>(SqlBuffer_->LinkFieldCount(), static_cast<int>(MasterFieldNumbers_.size()));
    for (int k = 0; k < pairs; ++k) {
        const TSqlField* from = master.SqlBuffer().SqlFields().Items(MasterFieldNumbers_[k]);
        const TSqlField* to = SqlBuffer_->SqlFields().Items(SqlBuffer_->LinkFieldIndices[k]);
        const Variant value =
            master.SqlBuffer().IsFieldNull(from, active) ? Variant::Null() : master.SqlBuffer().GetFieldValue(from, active);
        SqlBuffer_->SetFieldValue(to, value, link);
    }
}

// Builds the WHERE text of a detail requery. With the links "id=owner; kind=kind" and a master
// holding 7 and NULL it gives owner='7' AND kind IS NULL, the names quoted by QuoteUpdateTable.
// NULL needs its own form because a comparison with = NULL is never true in SQL.
std::string TZDataset::MasterLinkCondition()
{
    TZDataset& master = AsZDataset(MasterLink_->DataSet());
    if (MasterFieldNumbers_.empty())
        ParseLinkFields();
    char* active = master.IsEmpty() ? nullptr : master.GetActiveRecBuf();
    if (active == nullptr || MasterFieldNumbers_.empty())
        return kNoMasterCondition;
    std::string condition;
    for (std::size_t k = 0; k < MasterFieldNumbers_.size() && k < DetailFieldNames_.size(); ++k) {
        const TSqlField* from = master.SqlBuffer().SqlFields().Items(MasterFieldNumbers_[k]);
        if (!condition.empty())
            condition += " AND ";
        condition += QuoteUpdateTable(UnbracketName(DetailFieldNames_[k]));
        if (master.SqlBuffer().IsFieldNull(from, active))
            condition += " IS NULL";
        else
            condition += "='" + EscapeSqlText(master.SqlBuffer().GetFieldText(from, active)) + "'";
    }
    return condition;
}

void TZDataset::ApplyMasterLink()
{
    if (!MasterLink_->Active() || MasterLink_->DataSet() == nullptr)
        return;
    if (MasterSerial_ == kMasterNotCaptured)
        CaptureMasterValues();
    if (LinkOptions.Contains(loLinkRequery)) {
        const std::string condition = MasterLinkCondition();
        // An unchanged condition would return the same rows, so moving between masters with equal
        // link values, or editing other master fields, costs no query.
        if (condition != SqlParser_->ExtraWhere) {
            SqlParser_->ExtraWhere = condition;
            ResultCursor_->Sql = SqlParser_->GetPreparedSql();
            // Set again after GetPreparedSql so that the comparison above finds this very text on
            // the next call, whatever the preparation left there.
            SqlParser_->ExtraWhere = condition;
            ReopenCursor();
        }
    } else {
        SqlBuffer_->Filter();
    }
    if (Active()) {
        // The old index belongs to the previous set of details, so the position is dropped before
        // First and Resync load the new one.
        CurrentIndex_ = -1;
        First();
        Resync({});
    }
}

// Runs the current SQL again and empties both buffers. The two notifications form a pair: the
// closing one is sent on failure too, so that a listener is not left waiting.
void TZDataset::ReopenCursor()
{
    TSqlWaitCursor wait(Options.Contains(doHourGlass));
    // the serials start again: a control that names records by bookmark must hear it
    NotifyRecordsRereading();
    try {
        ResultCursor_->Close();
        SqlBuffer_->ClearBuffer(false);
        // The log is searched by serial for old values. As serials start again, an entry left here
        // would be taken for the old values of an unrelated new record.
        UpdateLog_->ClearBuffer(false);
        ResultCursor_->Open();
        // Open can fail without an exception and merely leave the cursor inactive; that case is
        // turned into an error here, after the transaction has had its recovery.
        if (!ResultCursor_->Active) {
            if (Transaction_ != nullptr)
                Transaction_->Recovery(true);
            RaiseDbMessage(dbmDetailQueryError);
        }
    } catch (...) {
        NotifyRecordsReread();
        throw;
    }
    // a new result, read from its start
    RowsSettled_ = false;
    ReadFailure_.clear();
    CurrentIndex_ = -1;
    NotifyRecordsReread();
}

void TZDataset::MasterChanged()
{
    if (!MasterLink_->Active() || !Active())
        return;
    // A pending detail edit is settled first, while its record is still in the buffer; the steps
    // below may filter it out or reread everything.
    CheckBrowseMode();
    if (!MasterStateAccepted(MasterLink_->DataSet()))
        return;
    // The cascade must come before the capture, which overwrites the old link values and serial it
    // depends on. A negative serial means no master record was captured, so there is nothing to
    // cascade from.
    if ((LinkOptions.Contains(loCascadeUpdate) || LinkOptions.Contains(loCascadeDelete)) && MasterSerial_ >= 0)
        CascadeMasterChange();
    CaptureMasterValues();
    ApplyMasterLink();
}

void TZDataset::MasterDisabled()
{
    if (!Active())
        return;
    First();
    MasterEditSeen_ = false;
    Resync({});
}

// Carries a finished master change over to its details: a deleted master deletes them, changed
// link values are written into them. It works through the ordinary Edit, Post and Delete of this
// dataset, one record at a time.
void TZDataset::CascadeMasterChange()
{
    TZDataset& master = AsZDataset(MasterLink_->DataSet());
    // Hidden slots are searched as well, because a filter on the master may conceal the record
    // just changed. A record found nowhere counts as deleted.
    const char* masterRecord = StoredRecordOfSerial(master.SqlBuffer(), MasterSerial_);
    if (masterRecord != nullptr && TSqlBuffer::RecordType(masterRecord) == rtUnmodified)
        return;
    const bool deleted = masterRecord == nullptr || TSqlBuffer::RecordType(masterRecord) == rtDeleted;
    const int pairs = std::min<int>(SqlBuffer_->LinkFieldCount(), static_cast<int>(MasterFieldNumbers_.size()));
    std::vector<Variant> newValues(static_cast<std::size_t>(pairs));
    if (!deleted) {
        bool changed = false;
        for (int k = 0; k < pairs; ++k) {
            const TSqlField* from = master.SqlBuffer().SqlFields().Items(MasterFieldNumbers_[k]);
            const TSqlField* to = SqlBuffer_->SqlFields().Items(SqlBuffer_->LinkFieldIndices[k]);
            newValues[k] = master.SqlBuffer().IsFieldNull(from, masterRecord)
                               ? Variant::Null()
                               : master.SqlBuffer().GetFieldValue(from, masterRecord);
            const Variant held = SqlBuffer_->IsFieldNull(to, SqlBuffer_->LinkRecord())
                                     ? Variant::Null()
                                     : SqlBuffer_->GetFieldValue(to, SqlBuffer_->LinkRecord());
            // Nullness is compared first, so VarCompare meets only two real values. Held 5 against
            // new 7 is a change, as is 5 against NULL; NULL against NULL is not.
            if (held.IsNull() != newValues[k].IsNull() || (!held.IsNull() && VarCompare(held, newValues[k]) != 0))
                changed = true;
        }
        if (!changed)
            return;
    }

    DisableControls();
    const TRecordTypes savedTypes = SqlBuffer_->ShowRecordTypes;
    const int savedRecNo = UnfilteredRecNo();
    const TRecordTypes working{rtModified, rtInserted, rtUnmodified};
    // Runs on success and on failure. The view is rebuilt before the record number is set, since
    // that number counts within the restored view, and controls are enabled last so they do not
    // see the steps between.
    auto restore = [&] {
        SqlBuffer_->ShowRecordTypes = savedTypes;
        SqlBuffer_->Filter();
        SqlBuffer_->Resort();
        SetUnfilteredRecNo(savedRecNo);
        EnableControls();
    };
    try {
        SqlBuffer_->ShowRecordTypes = working;
        SqlBuffer_->Filter();
        // Forced, because details not yet read from the result would otherwise keep the old
        // master's values.
        FetchAllRows(true);
        // The old master's details, by serial: each edit or delete moves the others in the visible order.
        std::vector<std::int32_t> serials;
        for (int i = 0; i < SqlBuffer_->Count(); ++i)
            serials.push_back(TSqlBuffer::RecordSerial(SqlBuffer_->Records(i)));
        for (std::int32_t serial : serials) {
            // The position is looked up anew for each serial; a negative one means the record has
            // left the view through an earlier step.
            const int position = SqlBuffer_->IndexOfSerial(serial);
            if (position < 0)
                continue;
            SetUnfilteredRecNo(position + 1);
            if (deleted) {
                Delete();
                continue;
            }
            bool edited = false;
            for (int k = 0; k < pairs; ++k) {
                TField* field = SqlBuffer_->SqlFields().Items(SqlBuffer_->LinkFieldIndices[k])->FieldObj;
                if (field == nullptr)
                    continue;
                const Variant present = field->AsVariant();
                if (present.IsNull() == newValues[k].IsNull() &&
                    (present.IsNull() || VarCompare(present, newValues[k]) == 0))
                    continue;
                // Edit is entered at the first differing field only, so a detail that already
                // holds the new values is neither edited nor posted.
                if (!edited) {
                    Edit();
                    edited = true;
                }
                field->SetAsVariant(newValues[k]);
            }
            if (edited)
                Post();
        }
    } catch (...) {
        restore();
        // Nothing is undone here: details posted or deleted before the failure stay so.
        throw;
    }
    restore();
}

// --- open-time steps

void TZDataset::BeforeCursorOpen()
{
    InvalidateFilter();
    MasterSerial_ = kMasterNotCaptured;
    MasterEditSeen_ = false;
    if (MasterLink_->Active() && MasterLink_->DataSet() != nullptr && LinkOptions.Contains(loLinkRequery) &&
        !LinkFields_.empty()) {
        // The condition goes into the SQL before the first open, so the server returns only this
        // master's rows. As the layout may not exist yet, it is built from detail names and not
        // from positions.
        SqlParser_->ExtraWhere = MasterLinkCondition();
        const std::string condition = SqlParser_->ExtraWhere;
        ResultCursor_->Sql = SqlParser_->GetPreparedSql();
        SqlParser_->ExtraWhere = condition;
    } else if (!MasterLink_->Active() && ParamLink_->Active()) {
        // Parameters are taken from the other dataset only when no master link is active; the
        // master link takes precedence.
        CopyParamsFromDataSource();
    }
}

void TZDataset::AfterRecordsFetched()
{
    if (!MasterLink_->Active() || MasterLink_->DataSet() == nullptr || LinkFields_.empty())
        return;
    // The layout is known by now, so the detail positions can be resolved and the values captured.
    // In requery mode the rows already match; otherwise the filter has to pick them.
    CaptureMasterValues();
    if (!LinkOptions.Contains(loLinkRequery)) {
        SqlBuffer_->Filter();
        CurrentIndex_ = -1;
    }
}

// --- parameters from another dataset

void TZDataset::CopyParamsFromDataSource()
{
    TDataSet* source = ParamLink_->DataSet();
    if (MasterLink_->Active() || !ParamLink_->Active() || source == nullptr || !MasterStateAccepted(source))
        return;
    bool any = false;
    for (int i = 0; i < Params().Count(); ++i) {
        TParam& param = Params()[i];
        // Parameters are matched by name, so each one needs a field of the same name in the
        // source.
        param.SetValue(source->FieldByName(param.Name)->AsVariant());
        any = true;
    }
    if (!any)
        return;
    const std::string prepared = SqlParser_->GetPreparedSql();
    if (prepared != ResultCursor_->Sql)
        ResultCursor_->Sql = prepared;
}

void TZDataset::ParamSourceChanged()
{
    if (!ParamLink_->Active())
        return;
    // Pending edits are settled before ReopenCursor empties the buffer that holds them.
    CheckBrowseMode();
    CopyParamsFromDataSource();
    ReopenCursor();
    if (Active()) {
        First();
        Resync({});
    }
}
