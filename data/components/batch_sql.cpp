/*
 * Runs a list of SQL statements through a transaction component it refers to but does not own,
 * using free notification to drop the pointer when that component goes.
 */
#include "data/components/batch_sql.h"

#include "data/components/mysql_transact.h"
#include "data/text/db_messages.h"

TZBatchSql::TZBatchSql(TComponent* AOwner) : TComponent(AOwner), sql_(std::make_unique<TStringList>())
{
}

TZBatchSql::~TZBatchSql()
{
    // Withdraws the free notification, so the transaction does not later notify a destroyed
    // component.
    SetTransaction(nullptr);
}

void TZBatchSql::SetTransaction(TZTransact* Value)
{
    if (Value == transaction_)
        return;
    if (transaction_ != nullptr)
        transaction_->RemoveFreeNotification(this);
    transaction_ = Value;
    if (transaction_ != nullptr)
        transaction_->FreeNotification(this);
}

void TZBatchSql::SetSql(const TStrings* Value)
{
    sql_->Assign(Value);
}

void TZBatchSql::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == transaction_)
        transaction_ = nullptr;
}

void TZBatchSql::ExecuteBatch()
{
    if (transaction_ == nullptr)
        RaiseDbMessage(dbmTransactionNotDefined);
    // Called before the connection is made and the text is read, so a handler can still change the
    // statements that will run.
    if (BeforeExecute)
        BeforeExecute(this);
    if (!transaction_->Connected())
        transaction_->SetConnected(true);
    done_.clear();
    rowsAffected_ = transaction_->ExecuteScript(sql_->Text(), &done_);
    if (AfterExecute)
        AfterExecute(this);
}
