#pragma once
// The batch component: runs a text of statements through a transaction component.
#include "platform/core/component.h"
#include "platform/core/string_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZTransact;

class TZBatchSql : public TComponent {
public:
    explicit TZBatchSql(TComponent* AOwner = nullptr);
    ~TZBatchSql() override;

    // Not owned; becomes empty when the transaction component is destroyed.
    TZTransact* Transaction() const { return transaction_; }
    void SetTransaction(TZTransact* Value);
    // The statements' lines, owned; SetSql copies the lines.
    TStringList* Sql() const { return sql_.get(); }
    void SetSql(const TStrings* Value);
    // The row count of the last statement of the last successful ExecuteBatch.
    std::int64_t RowsAffected() const { return rowsAffected_; }
    // The statements of the last ExecuteBatch that the server carried out, in order, also when a later one
    // failed or the user stopped the script.
    const std::vector<std::string>& StatementsDone() const { return done_; }

    TNotifyEvent BeforeExecute;
    TNotifyEvent AfterExecute;

    // Connects the transaction when needed and runs the statements of Sql one by one. Raises
    // "Transaction component not defined" without a transaction; a failing statement raises its error, the
    // statements after it are not run, RowsAffected keeps its value and AfterExecute is not called.
    void ExecuteBatch();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TZTransact* transaction_ = nullptr;
    std::unique_ptr<TStringList> sql_;
    std::int64_t rowsAffected_ = 0;
    std::vector<std::string> done_;
};
