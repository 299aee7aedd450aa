#pragma once
// The program's side of the extension library Lindqor: one binding procedure for every call (load the
// library by its bare name, look up one export, call it, show the returned form modally, release it, free
// the library), and the exchange files through which the program hands data to the library's forms.
#include <string>
#include <vector>

// The library's bare name: the loader finds it beside the program (RUNPATH $ORIGIN).
extern const char* const LindqorLibraryName;
// The text of the exception raised when the library lacks the export.
extern const char* const GetProcAddressFailText;
// The head of the exception's text when the export gave no form; the export's name, the library's and the
// library's reason follow.
extern const char* const FormNotMadeText;

// The binding. A library that cannot be loaded makes it do nothing; a missing export raises Exception
// "[GetProcAddress Fail]" after the library is freed, and an export that gives no form (the library could not
// make it) raises Exception FormNotMadeText..., for the exception report. Errors while the form is shown or
// released are swallowed. The library is freed on every path; no form of it outlives the call.
void CallLindqor(const std::string& ExportName, const std::string& LibraryName = LindqorLibraryName);

// Exchange file names (in the program folder, which is also the current folder).
extern const char* const ConnectionParameterFile; // "paramf.txt"
extern const char* const TableParameterFile;     // "fprops.txt"
extern const char* const HostListFile;            // "fhost.txt"
extern const char* const ConnectedServerFile;     // "fserver.txt"
extern const char* const QueryBuilderResultFile;  // "vqbresult.txt"
extern const char* const TableStructureReport; // "struct.txt"

// An exchange file written for one library call and removed when the call is over (also when it fails).
// Lines end in CR LF, each value cut to 255 bytes. A file that holds a password is created with mode 0600
// before anything is written to it. Writing failures raise EFCreateError or EWriteError, and no partial
// file is left behind.
class TExchangeFile {
public:
    TExchangeFile(const std::string& Name, const std::vector<std::string>& Lines, bool HoldsPassword);
    ~TExchangeFile();
    TExchangeFile(const TExchangeFile&) = delete;
    TExchangeFile& operator=(const TExchangeFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes Lines to Path as an exchange file (see TExchangeFile).
void WriteExchangeFile(const std::string& Path, const std::vector<std::string>& Lines, bool HoldsPassword);

// The lines of "fhost.txt" from the saved servers (user ">" host each): the hosts, sorted without regard to
// letter case; of hosts that differ only in letter case the first in list order.
std::vector<std::string> HostListLines(const std::vector<std::string>& HostsByAddress);

// The five connection lines of the main database component: host, port, login, password, database.
std::vector<std::string> MainDatabaseLines();

// The server the program is connected to, as its direct commands reach it: the host and the port (decimal).
// Empty when the program is not connected or the port field holds no number.
std::vector<std::string> ConnectedServerLines();
