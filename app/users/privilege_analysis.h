#pragma once
// The privilege analysis of one account: which privileges it holds at each level of the grant tables
// (user, db, host, tables_priv, columns_priv), as a tree of nodes, explanation and warning lines, and a final
// list of security risks. The rules run over a source that answers the analysis' statements with rows, so
// the program reads them from the server and the tests from tables of rows.
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One row: column name in lower case -> value (nullopt for NULL).
using TGrantRow = std::map<std::string, std::optional<std::string>>;
using TGrantRows = std::vector<TGrantRow>;

class TGrantRowSource {
public:
    virtual ~TGrantRowSource() = default;
    // The rows of a statement (its lines joined by blanks). A statement that fails or gives no result set
    // gives no rows and the server's text in Error.
    virtual TGrantRows Rows(const std::vector<std::string>& Lines, std::string& Error) = 0;
};

// The analysis' reads. Every failure of a read is thrown, and the source says what it was: the rules go on
// past a refusal only where a part of the analysis may fail alone, and past a missing table only where
// today's servers no longer have one.
class TGrantReader {
public:
    enum class TFailure {
        Absent,   // the table or database read does not exist on the server (the host table of today's servers)
        Refused,  // the server refused that one statement (the log-in's rights); the connection goes on
        EndsAll,  // the user's stop, a lost connection, a fault of the program: no read after it stands
    };
    virtual ~TGrantReader() = default;
    // The rows of a statement (its lines joined by blanks); a statement that fails throws.
    virtual TGrantRows Read(const std::vector<std::string>& Lines) = 0;
    // What a failure thrown by Read was.
    virtual TFailure Failure(const std::exception& E) const = 0;
};

// The statements of the analysis; every value escaped and single-quoted, every name backquoted.
namespace GrantQueries {
std::vector<std::string> UserRow(const std::string& User, const std::string& Host);
std::vector<std::string> DatabaseList(const std::string& User, const std::string& Host);
std::vector<std::string> DbRow(const std::string& User, const std::string& Host, const std::string& Db);
std::vector<std::string> HostRows(const std::string& Host, const std::string& Db);
std::vector<std::string> Tables(const std::string& Db);
// Db empty: the rows of the account alone (no Db and Table_name lines).
std::vector<std::string> TablePrivs(const std::string& User, const std::string& Host, const std::string& Db = {},
                                    const std::string& Table = {});
std::vector<std::string> ColumnPrivs(const std::string& User, const std::string& Host, const std::string& Db = {},
                                     const std::string& Table = {});
std::vector<std::string> AnonymousWithHost();
std::vector<std::string> AnonymousAnyHost();
} // namespace GrantQueries

// A node of the analysis tree; Parent is the index of the parent node, -1 for a top node.
struct TAnalysisNode {
    int Parent = -1;
    std::string Text;
};

struct TPrivilegeAnalysis {
    std::vector<TAnalysisNode> Nodes;  // in the order they were added
    std::vector<std::string> Memo;
    bool Finished = false;              // the final analysis was written (the result can be saved)

    std::vector<int> Children(int Parent) const;
    // The node texts in tree order, each preceded by one TAB per level.
    std::vector<std::string> TreeLines() const;
};

// Analyses User@Host. An empty user name is the anonymous account, an empty host a role.
// A failed read ends the analysis, its exception going on to the caller with nothing of the analysis, except:
// a refused (or missing) read of a table's privileges ends only that table's part, and a refused or missing
// column-privilege read leaves the columns unlisted, each with a line that says so; and the host rows and a
// database's tables read as none where the server does not have them. A failure that ends everything
// (TFailure::EndsAll) ends the analysis wherever it happens.
TPrivilegeAnalysis AnalysePrivileges(TGrantReader& Source, const std::string& User, const std::string& Host);

// The saved form: the tree lines, an empty line, the memo lines; each line ends in CR LF.
std::string AnalysisFileText(const TPrivilegeAnalysis& Analysis);
// The file name proposed for an account's analysis: user "@" host "-anal.txt", a "/" of a host mask
// (10.0.0.0/255.0.0.0) written as "_" so that the name stays in the program folder.
std::string AnalysisFileName(const std::string& User, const std::string& Host);

// Whether a grant-table value means granted ('Y', or a Boolean field's true).
bool GrantValue(const std::optional<std::string>& Value);
