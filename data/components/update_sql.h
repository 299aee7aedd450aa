#pragma once
// TZUpdateSql: statements written by the user with which a dataset writes its changes instead of the
// statements it builds itself. A parameter is a colon and a field name (":name", ":OLD_name",
// ":NEW_name"); it is replaced by the SQL literal of the field's value in the record before its first
// change (OLD_) or in the current record (plain and NEW_), and the text runs as a script.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/string_list.h"
#include "platform/db/db_types.h"

class TZDataset;
class TSqlBuffer;

// Raised for a parameter that names no field, a colon without a name, or a missing record.
inline constexpr std::string_view kParamsNotDefinedText = "Parameters can not be defined";

class TZUpdateSql : public TComponent {
public:
    explicit TZUpdateSql(TComponent* AOwner = nullptr);
    // Leaves the dataset it serves (its UpdateObject becomes empty).
    ~TZUpdateSql() override;

    TStrings& DeleteSql() { return *DeleteSql_; }
    TStrings& InsertSql() { return *InsertSql_; }
    TStrings& ModifySql() { return *ModifySql_; }
    // The setters copy the lines.
    void SetDeleteSql(const TStrings& Value) { DeleteSql_->Assign(&Value); }
    void SetInsertSql(const TStrings& Value) { InsertSql_->Assign(&Value); }
    void SetModifySql(const TStrings& Value) { ModifySql_->Assign(&Value); }

    // Set by the dataset's SetUpdateObject: the dataset and its record store.
    TZDataset* DataSet() const { return DataSet_; }
    void SetDataSet(TZDataset* Value);
    TSqlBuffer* RecordBuffer() const { return RecordBuffer_; }
    // The update log entry (values before the first change) and the current stored record of the change
    // being applied.
    char* OldRecord = nullptr;
    char* NewRecord = nullptr;

    // PrepareSql(Kind), then ExecSql(Kind).
    void Apply(TUpdateKind Kind);
    // Builds the prepared text of Kind (white space runs become one blank, parameters become literals);
    // the prepared texts of the other kinds become empty.
    void PrepareSql(TUpdateKind Kind);
    // Runs the prepared text of Kind as a script through the dataset's transaction. Raises "Dataset
    // component not defined", "Transaction component not defined" or "UpdateSql query is empty".
    void ExecSql(TUpdateKind Kind);
    // The SQL literal of one parameter: NULL, a plain number, or an escaped text in apostrophes.
    std::string ParamValue(const std::string& Name);
    const std::string& PreparedSql(TUpdateKind Kind) const { return Prepared_[Slot(Kind)]; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // ukModify 0, ukInsert 1, anything else delete.
    static int Slot(TUpdateKind Kind) { return Kind == ukModify ? 0 : (Kind == ukInsert ? 1 : 2); }
    TStrings& Lines(TUpdateKind Kind);

    std::unique_ptr<TStringList> DeleteSql_;
    std::unique_ptr<TStringList> InsertSql_;
    std::unique_ptr<TStringList> ModifySql_;
    std::string Prepared_[3];
    TZDataset* DataSet_ = nullptr;
    TSqlBuffer* RecordBuffer_ = nullptr;
};
