#pragma once
// TfrmBugreport: the mail settings form (export CreateFormBr), "Settings for automatic error mailing". It
// shows the SMTP settings of the registry key Mailsettings (writing a default for each missing value when it
// opens) and writes them all back on "Exit".
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>

class TfrmBugreport : public QDialog {
public:
    TfrmBugreport();

    QLineEdit* eServer;   // "Outgoing server:"
    QLineEdit* eUID;      // "User ID:"
    QLineEdit* eFromA;    // "From (address):"
    QLineEdit* eFromN;    // "From (name):"
    QLineEdit* ePort;     // "Port:"
    QGroupBox* rgEncoding;
    QRadioButton* rbMime; // "uuMime" (item 0)
    QRadioButton* rbCode; // "uuCode" (item 1)
    QPushButton* btnExit;

    int EncodingIndex() const { return rbCode->isChecked() ? 1 : 0; }
    void SetEncodingIndex(int Index);

    void FormShow();
    void btnExitClick();

protected:
    void showEvent(QShowEvent* e) override;
};

// The design-time outgoing server of the settings form.
extern const char* const DefaultOutgoingServer;
