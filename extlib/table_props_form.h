#pragma once
// TfrmPropstbl: the table structure viewer (export CreateFormTp), "View MySQL table structure". Opening it
// reads the connection and the table from "fprops.txt", connects on a connection of its own, and shows the
// table's columns (SHOW FIELDS) and indexes (SHOW KEYS) in two string grids; "Print struct" writes both as
// the report "struct.txt".
#include "platform/ui/string_grid.h"

#include <QDialog>
#include <QPushButton>

#include <string>
#include <vector>

// The six lines of "fprops.txt".
struct TTableParameters {
    std::string Host;
    int Port = 0;
    std::string Login;
    std::string Password;
    std::string Database;
    std::string Table;
};

// Reads the table parameter file; false when it cannot be read, is implausibly large or its port line is
// not a number from 0 to 65535. Missing lines read as empty.
bool ReadTableParameterFile(const std::string& FileName, TTableParameters& Params);

class TfrmPropstbl : public QDialog {
public:
    TfrmPropstbl();

    TStringGrid* StringGrid1; // fields
    TStringGrid* StringGrid2; // indexes
    QPushButton* BitBtn2;     // "Print struct"
    QPushButton* BitBtn1;     // "Close"

    // The table named by the parameter file (empty before the form was shown).
    const std::string& TableName() const { return table_; }

    void FormShow();
    void BitBtn2Click();
    void BitBtn1Click();
    // The report's text, CR LF line ends.
    std::string StructureReport() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string table_;
};

// Exchange file names in the program folder.
extern const char* const TableParameterFileName;  // "fprops.txt"
extern const char* const TableStructureReportName; // "struct.txt"
// The row label of grid row n (counted from 1): "  n." up to 9, " n." from 10.
std::string GridRowLabel(long long n);
