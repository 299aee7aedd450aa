#pragma once
// TfrmGrants: the grants wizard (export CreateFormGr), "Grants wizard". Seven pages moved through by their
// Back, Next and Finish buttons: the new account, the server and the grantor (checked at once against the
// server), global privileges, the database, database privileges, a table and its privileges, and columns
// with theirs. Every statement runs on a connection of the grantor and creates the account and grants its
// privileges with account statements. The servers come from "fhost.txt"; "fserver.txt", when the program
// wrote it, names the server the program is connected to and its port.
#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QStackedWidget;
class QPushButton;
class TRxCheckListBox;

class TfrmGrants : public QDialog {
public:
    TfrmGrants();

    QStackedWidget* PC1;
    QLineEdit *edUser, *edFromhost, *edPwd, *edConfirm;
    QLineEdit *Grantor, *GrantorPWD;
    TRxCheckListBox *clbHosts, *clbUserpriv, *clbDB, *clbHostpriv, *clbDBpriv, *clbTable, *clbTablepriv,
        *clbTableColpriv, *clbCol, *clbColpriv;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9,
        *BitBtn10, *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn14, *BitBtn15, *BitBtn16, *BitBtn17, *BitBtn18;

    void FormShow();
    void clbHostsClickCheck();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();
    void BitBtn13Click();
    void BitBtn14Click();
    void BitBtn15Click();
    void BitBtn16Click();
    void BitBtn17Click();
    void BitBtn18Click();

    // The four statement steps; true when their statements went through (or there was nothing to grant), false
    // when the user declined, and the press goes on. A failed connect, a stop or a lost connection ends the
    // press that runs the step after its one box (a silent abort); a refused statement ends it after the
    // server's text and the step's "Failed to set privileges(...)!". Either way the press sends nothing more,
    // its page stays and Finish does not close the wizard. An account that exists is refused by the server:
    // its password and privileges stay as they were.
    bool InsertUser();
    bool InsertHostAndDb();
    bool InsertTablesPriv();
    bool InsertColumnsPriv();

    // Whether the grantor check passed for the server now checked.
    bool GrantorChecked() const { return grantorPassed_; }
    // The port to connect to Host on: that of the server the program is connected to (from "fserver.txt")
    // for that server, the client's default (0) for any other.
    unsigned ServerPort(const std::string& Host) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void goPage(int Index);
    std::string account() const;
    std::string currentTable() const;
    std::string currentColumn() const;
    bool grantorPassed_ = false;
    bool shown_ = false;
    // A database was checked on its page; otherwise the database privileges are for every database.
    bool databaseChosen_ = false;
    std::string connectedHost_;
    unsigned connectedPort_ = 0;
};

// The server the statements go to (set by the grantor check) and the database the database, table and
// column privileges are for (set on leaving the database page). Kept while the library stays loaded.
extern std::string GrantServerHost;
extern std::string GrantDatabase;
// Exchange file of the server list.
extern const char* const HostListFileName; // "fhost.txt"
// Exchange file of the server the program is connected to: its host, then its port.
extern const char* const ConnectedServerFileName; // "fserver.txt"
