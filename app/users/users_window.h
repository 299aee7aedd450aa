#pragma once
// TfrmUsers: the modal "Users" window. It lists the server's accounts, shows their privileges from the
// grant tables, analyses one account's effective privileges, and builds and runs GRANT and REVOKE
// statements. It reads the grant tables on a connection of its own to the database "mysql", logged in as
// the project viewer's user; the main connection and the data windows on it are not touched.
#include "app/users/privilege_analysis.h"
#include "data/components/mysql_database.h"
#include "data/components/mysql_dataset.h"
#include "data/components/mysql_transact.h"
#include "controls/dc/dc_combo_box.h"
#include "controls/rx/rx_check_list_box.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

class TMainfrm;
class TDirectCommand;

// The user and host of the account last selected in the tree (kept after the window closed).
extern std::string SelectedUser, SelectedHost;

class TfrmUsers : public QDialog {
public:
    explicit TfrmUsers(TMainfrm* Owner);
    ~TfrmUsers() override;

    QTreeWidget* TVUsers;
    QTabWidget* PageControl1;
    QWidget *tsGlobal, *TSDetails, *tsAnalyze, *tsSystem, *TSGrant;
    QLineEdit *edUser, *edFromhost, *edPwd, *edConfirm;
    TRxCheckListBox *clbUserpriv, *clbHostpriv, *clbDBpriv;
    TRxCheckListBox *clbDB, *clbTable, *clbCol, *RxCLBTP, *RxCLBTPCP, *RxCLBCP;
    QPushButton *btnAnal, *btnSave;
    QTreeWidget* TreeView1;
    QPlainTextEdit* MemoStupid;
    QPlainTextEdit* Memo1;
    TDCComboBox *DCCB1, *DCCBON, *DCCBAT;
    TRxCheckListBox* CheckListBox1;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit* eTo;
    QLineEdit* ePwdGrant;         // a password for GRANT; empty: the account's password stays
    QCheckBox* cbGrantOption;     // "WITH GRANT OPTION"
    TRxCheckListBox *RxCheckListBox1, *RxCheckListBox2, *RxCheckListBox3;
    QPushButton *BitBtn2, *BitBtn1;
    QLineEdit* eStatement;

    // The login of the project viewer when the window opened; every connection of the window uses it.
    std::string LoginUser, LoginPassword;
    // The main connection's database when the window opened (the main connection keeps it throughout).
    std::string SavedDatabase;
    // The database whose grant tables the window reads.
    static constexpr const char* GrantDatabase = "mysql";
    // The grant tables could not be read: the tree holds the login's own account and its grants come from
    // SHOW GRANTS.
    bool GrantTablesUnreadable = false;
    // An account was selected in the tree (its user name is empty for the anonymous account).
    bool AccountPicked = false;
    // The user stopped the window's opening (its log-in or its list of accounts): it was told once, and the
    // window does not open.
    bool OpeningStopped = false;
    // The last analysis (saved by btnSaveClick).
    TPrivilegeAnalysis Analysis;

    void FormCreate();
    void FormClose();
    void TVUsersChange(QTreeWidgetItem* Node);
    void clbDBClickCheck();
    void clbTableClickCheck();
    void RxCheckListBox1ClickCheck();
    void RxCheckListBox2ClickCheck();
    void RxCheckListBox3ClickCheck();
    void DCCBONEnter();
    void BitBtn2Click();
    void BitBtn1Click();
    void btnAnalClick();
    void btnSaveClick();

    // The node of an account text ("user@host"), nullptr when none.
    QTreeWidgetItem* FindAccount(const std::string& Text) const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Owns the window's connection components below; they go when the window goes.
    std::unique_ptr<TComponent> connection_;

public:
    // The window's own connection: to GrantDatabase (to no database when the login may not read it).
    TZMySqlDatabase* UsersDatabase;
    TZMySqlTransact* UsersTransact;
    TZMySqlQuery* UsersQuery;

private:
    // Reads the accounts into the tree. When the account list is refused, the tree holds the login's own
    // account and Unreadable the server's text; a stop, or a log-in whose own account cannot be read, ends
    // the opening with its box (OpeningStopped).
    void buildTree(std::string& Unreadable);
    bool connect(TDirectCommand& Cmd, const std::string& Database);
    void showError(const std::string& Text);
    void uncheckPrivLists();
    TMainfrm* main_;
    bool closed_ = false;
    // The account whose privileges the lists show (nullptr: none yet).
    QTreeWidgetItem* shownAccount_ = nullptr;
};
