#pragma once
// How the query road decides whether a statement text returns rows (and so opens as a dataset in a query
// window) or runs as a command; and the private scratch file through which an editor's text reaches a new
// query window.
#include <string>
#include <string_view>
#include <vector>

// The first word of Sql in upper case, after leading blanks and comments ("-- ", "#", "/* */") and an
// opening parenthesis ("(SELECT ...)" gives "SELECT").
std::string LeadingSqlWord(std::string_view Sql);
// True for the statements of today's servers that return a result set: SELECT, SHOW, DESCRIBE, DESC,
// EXPLAIN, WITH, VALUES, TABLE, HELP, CALL and the table maintenance statements ANALYZE, CHECK, CHECKSUM,
// OPTIMIZE and REPAIR.
bool ReturnsRows(std::string_view Sql);

// A file of the program folder, readable by its owner alone, removed when this object goes (on every
// path, also when the road fails). Lines are written with CR LF ends.
class TQueryScratchFile {
public:
    explicit TQueryScratchFile(const std::vector<std::string>& Lines);
    ~TQueryScratchFile();
    TQueryScratchFile(const TQueryScratchFile&) = delete;
    TQueryScratchFile& operator=(const TQueryScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
