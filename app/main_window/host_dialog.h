#pragma once
// The server fields: the modal dialog "Host data entry" (TConnectFrm) and the frame that the project
// viewer places (TFramehost). Both carry the same fields; OK sets a confirmation mark (tag 5) that the
// calling command reads.
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

// The fields, labels and buttons that the dialog and the frame share.
struct THostFields {
    QLabel* lHost;
    QLabel* lFriendly;
    QLabel* lSocket;
    QLabel* lUser;
    QLabel* lPassword;
    QLabel* lConfirm;
    QLineEdit* eHost;
    QLineEdit* eFriendly;
    QLineEdit* eSocket;
    QLineEdit* eUser;
    QLineEdit* ePassword;
    QLineEdit* MaskEdit1;
    QCheckBox* CBSjetise;
    QPushButton* BitBtn1;  // "OK"
    QPushButton* BitBtn2;  // "Cancel"
    int ConfirmTag = 0;    // 5 once OK accepted the fields
    int CancelTag = 0;

    void Build(QWidget* Owner);
    std::string Text(QLineEdit* e) const;
    void SetText(QLineEdit* e, const std::string& s);
    // Validates the fields: host and user filled, passwords equal (the confirmation counts only when
    // ConfirmationMatters). Sets the mark and fills an empty friendly name; returns the verdict.
    bool Accept(bool ConfirmationMatters);
};

// Text shown when the two password fields differ.
extern const char* const PasswordsDifferText;

class TConnectFrm : public QDialog, public THostFields {
public:
    explicit TConnectFrm(QWidget* Owner);
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;
};

class TFramehost : public QFrame, public THostFields {
public:
    explicit TFramehost(QWidget* Parent);
    void BitBtn1Click();
    void BitBtn2Click();
};
