// TZUpdateSql: preparing user update statements and running them for a dataset's changes.
#include "data/components/update_sql.h"

#include "data/components/mysql_transact.h"
#include "data/engine/record_buffer.h"
#include "data/engine/update_statements.h"
#include "data/engine/zdataset.h"
#include "data/text/db_messages.h"
#include "data/text/token.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

namespace {

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only Name is put in upper case, so Prefix must already be: "old_id" matches "OLD_", while "OL"
// is too short.
bool StartsWithPrefix(const std::string& Name, std::string_view Prefix)
{
    return Name.size() >= Prefix.size() && AnsiUpperCase(Name.substr(0, Prefix.size())) == Prefix;
}

} // namespace

TZUpdateSql::TZUpdateSql(TComponent* AOwner)
    : TComponent(AOwner),
      DeleteSql_(std::make_unique<TStringList>()),
      InsertSql_(std::make_unique<TStringList>()),
      ModifySql_(std::make_unique<TStringList>())
{
}

TZUpdateSql::~TZUpdateSql()
{
    // The dataset may have been given another update object meanwhile; that one must stay in
    // place.
    if (DataSet_ != nullptr && DataSet_->UpdateObject() == this)
        DataSet_->SetUpdateObject(nullptr);
}

void TZUpdateSql::SetDataSet(TZDataset* Value)
{
    if (DataSet_ == Value)
        return;
    // The free notification follows the dataset, so that Notification hears when the current one
    // is destroyed.
    if (DataSet_ != nullptr)
        RemoveFreeNotification(DataSet_);
    DataSet_ = Value;
    RecordBuffer_ = Value != nullptr ? &Value->SqlBuffer() : nullptr;
    if (Value != nullptr)
        FreeNotification(Value);
}

void TZUpdateSql::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent == DataSet_) {
        DataSet_ = nullptr;
        // The record store belongs to the dataset, so both pointers are dropped together.
        RecordBuffer_ = nullptr;
    }
    TComponent::Notification(AComponent, Operation);
}

TStrings& TZUpdateSql::Lines(TUpdateKind Kind)
{
    switch (Slot(Kind)) {
    case 0: return *ModifySql_;
    case 1: return *InsertSql_;
    default: return *DeleteSql_;
    }
}

void TZUpdateSql::Apply(TUpdateKind Kind)
{
    PrepareSql(Kind);
    ExecSql(Kind);
}

// Rebuilds the text token by token. With a = 5 now and id = 3 before the change, "UPDATE t SET
// a=:a WHERE id=:OLD_id" becomes "UPDATE t SET a=5 WHERE id=3".
void TZUpdateSql::PrepareSql(TUpdateKind Kind)
{
    std::string text;
    const TStrings& lines = Lines(Kind);
    for (int i = 0; i < lines.Count(); ++i)
        text += lines[i] + "\r\n";

    std::string result;
    std::string token;
    for (;;) {
        // Looks at the text before the next read consumes the white space, so that one blank still
        // separates the words.
        if (!text.empty() && IsWhiteSpace(text[0]))
            result += ' ';
        if (ReadTokenSkipBreaks(text, token) == tkEnd)
            break;
        if (token != ":") {
            result += token;
            continue;
        }
        // In a run of colons all but the last are text; the last one starts a parameter.
        while (!text.empty() && text[0] == ':') {
            result += ':';
            text.erase(0, 1);
        }
        if (ReadTokenSkipBreaks(text, token) == tkEnd || token.empty() || IsTokenDelimiter(token[0]))
            throw EDatabaseError(std::string(kParamsNotDefinedText));
        result += ParamValue(UnquoteText(token));
    }
    // The line end added after the last line leaves a blank here, and a text of blank lines only
    // shrinks to empty, which ExecSql refuses.
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    // Clearing waits until the new text is complete, so a parameter that raises leaves the earlier
    // prepared texts as they were.
    for (std::string& prepared : Prepared_)
        prepared.clear();
    Prepared_[Slot(Kind)] = result;
}

// Only one prefix is removed. "OLD_id" reads id from OldRecord, while "NEW_OLD_x" reads a field
// with the alias OLD_x from NewRecord, which a plain "OLD_x" cannot reach.
std::string TZUpdateSql::ParamValue(const std::string& Name)
{
    std::string name = Name;
    const char* record = NewRecord;
    if (StartsWithPrefix(name, "OLD_")) {
        record = OldRecord;
        name.erase(0, 4);
    } else if (StartsWithPrefix(name, "NEW_")) {
        name.erase(0, 4);
    }
    // Without a record store the field stays null, so the single test below covers a missing
    // store, record or field before anything is read.
    const TSqlField* field = RecordBuffer_ != nullptr ? RecordBuffer_->SqlFields().FindByAlias(name) : nullptr;
    if (record == nullptr || field == nullptr)
        throw EDatabaseError(std::string(kParamsNotDefinedText));
    return SqlFieldValue(*RecordBuffer_, field, record);
}

void TZUpdateSql::ExecSql(TUpdateKind Kind)
{
    if (DataSet_ == nullptr)
        RaiseDbMessage(dbmDatasetNotDefined);
    if (DataSet_->Transaction() == nullptr)
        RaiseDbMessage(dbmTransactionNotDefined);
    // Empty also when another kind was prepared since, so PrepareSql must have run last for this
    // same kind.
    const std::string& sql = Prepared_[Slot(Kind)];
    if (sql.empty())
        RaiseDbMessage(dbmUpdateSqlEmpty);
    // Running it as a script lets one change use several statements; the row count is dropped.
    DataSet_->Transaction()->ExecuteScript(sql);
}
