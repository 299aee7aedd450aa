// The privilege analysis rules: user row, administrative and global groups, databases with their db and
// host rows, tables with their tables_priv and columns_priv rows, and the final risk list.
#include "app/users/privilege_analysis.h"

#include "app/server_texts.h"
#include "app/user_files.h"
#include "data/driver/mysql_api.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

namespace GrantQueries {
namespace {
// The escaping keeps a quote inside a user, host or database name from ending the literal early.
std::string v(const std::string& s) { return QuoteValue(s); }
// Takes the db rows of exactly this host plus those without a host. A row for the host "%" is
// found only when the account's own host is "%" as well, because this is an equality and not a
// pattern match.
std::string hostLine(const std::string& Host) { return "AND ((d.Host = " + v(Host) + ") OR (d.Host IS NULL) OR (d.Host = ''))"; }
} // namespace

std::vector<std::string> UserRow(const std::string& User, const std::string& Host)
{
    return {"SELECT * FROM user u WHERE u.User = " + v(User), "AND u.Host = " + v(Host)};
}
// A database may have one row for the host and another without a host. DISTINCT lists its name
// once, so that databases() analyses it once.
std::vector<std::string> DatabaseList(const std::string& User, const std::string& Host)
{
    return {"SELECT DISTINCT d.Db FROM db d WHERE d.User = " + v(User), hostLine(Host)};
}
// Db is the text exactly as DatabaseList returned it, escapes included, since it is compared with
// the stored column value and not used as a pattern.
std::vector<std::string> DbRow(const std::string& User, const std::string& Host, const std::string& Db)
{
    return {"SELECT * FROM db d WHERE d.User = " + v(User), hostLine(Host), "AND d.Db = " + v(Db)};
}
std::vector<std::string> HostRows(const std::string& Host, const std::string& Db)
{
    return {"SELECT * FROM host h WHERE h.Host = " + v(Host), "AND h.Db = " + v(Db)};
}
// Needs the plain database name, which databases() gets from GrantDatabaseName(): the name becomes
// a backquoted identifier here, where a backslash from the stored pattern would count as part of
// the name.
std::vector<std::string> Tables(const std::string& Db) { return {"SHOW TABLES FROM " + QuoteName(Db)}; }

namespace {
// The table name goes into the statement unescaped, so it has to be a fixed name like those the
// two callers below pass; the other values are quoted.
std::vector<std::string> privRows(const char* table, const std::string& User, const std::string& Host,
                                  const std::string& Db, const std::string& Table)
{
    std::vector<std::string> out{std::string("SELECT * FROM ") + table + " t WHERE t.User = " + v(User),
                                 "AND t.Host = " + v(Host)};
    // An empty Db drops the table condition too and selects the rows of the account in all
    // databases, which is what withoutDbRows() and the account-wide call in columns() rely on.
    if (!Db.empty()) {
        out.push_back("AND t.Db = " + v(Db));
        out.push_back("AND t.Table_name = " + v(Table));
    }
    return out;
}
} // namespace
std::vector<std::string> TablePrivs(const std::string& User, const std::string& Host, const std::string& Db,
                                    const std::string& Table)
{
    return privRows("tables_priv", User, Host, Db, Table);
}
std::vector<std::string> ColumnPrivs(const std::string& User, const std::string& Host, const std::string& Db,
                                     const std::string& Table)
{
    return privRows("columns_priv", User, Host, Db, Table);
}
// Anonymous accounts have the user name '' (and, without a password, the password '').
std::vector<std::string> AnonymousWithHost()
{
    return {"SELECT * FROM user u WHERE (u.User = '') AND ((u.Host = '') OR (u.Host = '%')) AND (u.Password = '')"};
}
// Leaves out the host condition, so any row that AnonymousWithHost() finds is found here as well,
// and finalAnalysis() then prints both warnings.
std::vector<std::string> AnonymousAnyHost() { return {"SELECT * FROM user u WHERE (u.User = '') AND (u.Password = '')"}; }
} // namespace GrantQueries

// Nothing (a NULL, or a column that get() did not find) counts as not granted. "y", "True" and "1"
// count as granted; "N", "" and any other text do not.
bool GrantValue(const std::optional<std::string>& Value)
{
    if (!Value) return false;
    std::string s = *Value;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s == "Y" || s == "TRUE" || s == "1";
}

// Scans all nodes, so the children come out in the order they were added. A parent of -1 gives the
// top nodes.
std::vector<int> TPrivilegeAnalysis::Children(int Parent) const
{
    std::vector<int> out;
    for (int i = 0; i < int(Nodes.size()); ++i)
        if (Nodes[i].Parent == Parent) out.push_back(i);
    return out;
}

// Walks depth first and indents by one TAB per level: a top node has none, its children one. The
// walk ends because a node is added only after its parent, so no node can be its own ancestor.
std::vector<std::string> TPrivilegeAnalysis::TreeLines() const
{
    std::vector<std::string> out;
    std::function<void(int, int)> walk = [&](int parent, int level) {
        for (int i : Children(parent)) {
            out.push_back(std::string(size_t(level), '\t') + Nodes[i].Text);
            walk(i, level + 1);
        }
    };
    walk(-1, 0);
    return out;
}

std::string AnalysisFileName(const std::string& User, const std::string& Host)
{
    return FileNamePart(User + "@" + Host) + "-anal.txt";
}

// The tree comes first, then one blank line, then the memo. Lines end in CR LF on all platforms,
// the last one included.
std::string AnalysisFileText(const TPrivilegeAnalysis& Analysis)
{
    std::string out;
    for (const auto& l : Analysis.TreeLines()) out += l + "\r\n";
    out += "\r\n";
    for (const auto& l : Analysis.Memo) out += l + "\r\n";
    return out;
}

namespace {
// The values index PrivName and the flag arrays of Analyser, so a new privilege goes before pCount
// and its name at the same position in PrivName.
enum TPriv { pSelect, pInsert, pUpdate, pDelete, pCreate, pDrop, pGrant, pReferences, pIndex, pAlter, pReload,
             pShutdown, pProcess, pFile, pCount };
// Used in two ways: with "_priv" added as a column name of the user, db and host tables, and
// compared without regard to case with the items of the Table_priv and Column_priv sets.
const char* const PrivName[pCount] = {"Select", "Insert", "Update", "Delete", "Create", "Drop", "Grant",
                                      "References", "Index", "Alter", "Reload", "Shutdown", "Process", "File"};
std::string col(TPriv p) { return std::string(PrivName[p]) + "_priv"; }

// The line that says what a privilege on the mysql database allows, or nullptr for those without
// one, such as Select and Create. tableLevel changes only the wording for Grant.
const char* riskLine(TPriv p, bool tableLevel)
{
    switch (p) {
    case pInsert: return "  USER IS ABLE TO INSERT INTO GRANT TABLES!";
    case pUpdate: return "  USER IS ABLE TO UPDATE GRANT TABLES!";
    case pDelete: return "  USER IS ABLE TO DELETE FROM GRANT TABLES!";
    case pDrop: return "  USER IS ABLE TO DROP mysql DATABASE!";
    case pGrant:
        return tableLevel ? "  USER IS ABLE TO GRANT HIS/HERS PRIVILEGES ON mysql DATABASE TO OTHERS!"
                          : "  USER IS ABLE TO GRANT HIS/HERS RIGHTS ON mysql DATABASE TO OTHERS!";
    case pIndex: return "  USER IS ABLE TO ALTER INDEXES ON GRANT TABLES!";
    case pAlter: return "  USER IS ABLE TO ALTER GRANT TABLES!";
    default: return nullptr;
    }
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Row keys are looked up in lower case, so "Select_priv" finds "select_priv"; a key stored with
// capitals would not be found. A missing column and a NULL value both give nullopt.
std::optional<std::string> get(const TGrantRow& r, const std::string& name)
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto it = r.find(key);
    return it == r.end() ? std::nullopt : it->second;
}
// For callers to whom a missing column, a NULL and an empty text mean the same, as with the host
// of a db row.
std::string text(const TGrantRow& r, const std::string& name) { return get(r, name).value_or(""); }

// The items of a privilege set ("Select,Insert"); empty items are dropped.
std::vector<std::string> splitSet(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Without a further comma, p is the text's length, and start then passes it and ends the loop.
    // In "Select,,Insert" p is 6, 7 and 14: the first and last give an item, the middle one has p
    // equal to start and gives none.
    while (start <= s.size()) {
        const size_t p = std::min(s.find(',', start), s.size());
        if (p > start) out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
    return out;
}

// Holds the state of one analysis. Run() moves the result out, so an object serves for one run
// only. The reader is kept by reference and must outlive the object.
class Analyser {
public:
    Analyser(TGrantReader& src, std::string u, std::string h) : src_(src), u_(std::move(u)), h_(std::move(h)) {}

    // The order matters: the two groups fill global_, which databases() needs to find overrides
    // and finalAnalysis() needs for its list, and databases() decides through noDb_ whether the
    // account-wide part follows.
    TPrivilegeAnalysis Run()
    {
        const TGrantRows user = rows(GrantQueries::UserRow(u_, h_));
        // The exact comparison also turns away a row whose user name differs from the requested
        // one, for instance in case, should the server's own comparison let it through.
        if (user.empty() || text(user[0], "user") != u_) {
            line("User is unable to connect because there is no entry in USER table!");
            line("Exiting...");
            // Leaves before Finished is set, so the caller can tell this result from a complete
            // one. The explicit move is needed because a member, unlike a local variable, is
            // copied on return.
            return std::move(a_);
        }
        group(user[0], "ADMINISTRATIVE", {pReload, pShutdown, pGrant, pProcess, pFile});
        group(user[0], "GLOBAL", {pSelect, pInsert, pUpdate, pDelete, pCreate, pDrop, pReferences, pIndex, pAlter});
        databases();
        // noDb_ is also set when a listed database had no row on the second read, so this part can
        // follow databases that were analysed normally.
        if (noDb_) withoutDbRows();
        finalAnalysis();
        a_.Finished = true;
        return std::move(a_);
    }

private:
    using TFailure = TGrantReader::TFailure;

    // A read the analysis cannot go on without: its failure ends the analysis.
    TGrantRows rows(const std::vector<std::string>& sql) { return src_.Read(sql); }
    // A read of a table or database that today's servers may not have: its absence reads as no rows.
    TGrantRows rowsIfThere(const std::vector<std::string>& sql)
    {
        try {
            return src_.Read(sql);
        } catch (const std::exception& e) {
            // Only absence becomes an empty result; a refused statement still ends the analysis.
            // The bare throw passes the exception on with its original type.
            if (src_.Failure(e) != TFailure::Absent) throw;
            return {};
        }
    }
    // Whether a failure ends only the part that met it: the server refused the one statement, or has not
    // the table; the user's stop and a lost connection end the whole analysis wherever they happen.
    bool endsPartOnly(const std::exception& e) const { return src_.Failure(e) != TFailure::EndsAll; }
    void line(const std::string& s) { a_.Memo.push_back(s); }
    // Returns the new node's index, to be used as a parent later; an index stays valid when the
    // vector grows, where a pointer might not. Adding a top node moves lastTop_, which
    // withoutDbRows() and columns() attach to.
    int node(int parent, const std::string& t)
    {
        a_.Nodes.push_back({parent, t});
        if (parent < 0) lastTop_ = int(a_.Nodes.size()) - 1;
        return int(a_.Nodes.size()) - 1;
    }
    bool mysqlDb(const std::string& d) const { return upper(d) == "MYSQL"; }
    // The heading depends on the text: a privilege without a risk line leaves no heading behind.
    void risk(TPriv p, bool tableLevel)
    {
        if (const char* r = riskLine(p, tableLevel)) {
            line("DEADLY SECURITY RISK:");
            line(r);
        }
    }

    // Adds a top node with one child for each privilege held and records it in global_. The top is
    // made at the first privilege held, so a group without any leaves no empty node and no entry
    // in groupTops_.
    void group(const TGrantRow& row, const char* title, std::initializer_list<TPriv> privs)
    {
        int top = -1;
        for (TPriv p : privs) {
            if (!GrantValue(get(row, col(p)))) continue;
            global_[p] = true;
            if (top < 0) top = node(-1, title);
            node(top, col(p));
        }
        if (top >= 0) groupTops_.push_back(top);
    }

    void databases()
    {
        const TGrantRows list = rows(GrantQueries::DatabaseList(u_, h_));
        if (list.empty()) {
            noDb_ = true;
            return;
        }
        const int dbs = node(-1, "DBs");
        // Recorded before any database is added, so it may stay without children; withoutDbRows()
        // checks for that.
        groupTops_.push_back(dbs);
        for (const TGrantRow& l : list) {
            const std::string d = text(l, "db");
            // Must be cleared for each database, or tableRow() would report overrides by
            // privileges that belong to the database before.
            dbFlags_ = {};
            const TGrantRows dbRow = rows(GrantQueries::DbRow(u_, h_, d));
            if (dbRow.empty()) {
                // The database gets no node and no memo line, but the account-wide part will run
                // after the loop.
                noDb_ = true;
                continue;
            }
            const std::string dbHost = text(dbRow[0], "host");
            // Host rows count only for a db row without a host, so they are read only then. The host table is
            // gone from today's servers: its absence reads as no rows.
            const TGrantRows hostRows = dbHost.empty() ? rowsIfThere(GrantQueries::HostRows(h_, d)) : TGrantRows();
            line("DATABASE " + d);
            const int dn = node(dbs, d);
            // A privilege ends as held, overridden by the user table, or absent. Held wins, and
            // gives a plain node and a flag in dbFlags_; overridden gives an "-OVERRIDE" node;
            // absent leaves no trace.
            for (TPriv p : {pSelect, pInsert, pUpdate, pDelete, pCreate, pDrop, pGrant, pReferences, pIndex, pAlter}) {
                const bool g = global_[p];
                const bool dbX = GrantValue(get(dbRow[0], col(p)));
                const std::string a = "Entry in DB table " + col(p) + " = False OVERRIDDEN by USER table entry " +
                                      col(p) + " = True!";
                bool holds = false, over = false;
                std::string memo;
                // A db row with a host decides by itself. With Select_priv "N" there and "Y" in
                // the user row, the tree gets "Select_priv-OVERRIDE" and the memo the sentence in
                // a.
                if (!dbHost.empty()) {
                    if (dbX) holds = true;
                    else if (g) over = true, memo = a;
                } else if (!hostRows.empty()) {
                    // Without a host in the db row both rows must agree: db "Y" and host "N" is
                    // not held, and shows as an override if the user row has "Y".
                    if (dbX && GrantValue(get(hostRows[0], col(p)))) holds = true;
                    else if (g)
                        over = true, memo = "Entry in DB and/or HOST table " + col(p) +
                                            " = False OVERRIDDEN by USER table entry " + col(p) + " = True!";
                } else if (g) {
                    // With neither a host nor a host row, a "Y" in the db row does not count and
                    // only the user row can give the privilege. The sentence speaks of a False
                    // entry, so it is left out when the db row says "Y".
                    over = true;
                    if (!dbX) memo = a;
                }
                if (holds) {
                    node(dn, col(p));
                    // Set for held privileges only, not for overridden ones, because tableRow()
                    // names the db table as the source of what it finds here.
                    dbFlags_[p] = true;
                    if (mysqlDb(d)) risk(p, false);
                } else if (over) {
                    node(dn, col(p) + "-OVERRIDE");
                    if (!memo.empty()) line(memo);
                }
            }
            // The db row holds a pattern (`a\_b` for the database a_b); the tables and the table-level rows
            // belong to the database it names, by its plain name.
            const std::string named = GrantDatabaseName(d);
            // Added even when no table follows, so a database without tables shows an empty TABLES
            // node.
            const int tables = node(dn, "TABLES");
            // A db row may name a database that was never made (or dropped since): it has no tables.
            for (const TGrantRow& t : rowsIfThere(GrantQueries::Tables(named))) {
                // SHOW TABLES returns a single column whose name contains the database's name, so
                // the value is taken by position and not by column name.
                const std::string name = t.empty() ? std::string() : t.begin()->second.value_or("");
                table(named, name, node(tables, name));
            }
        }
    }

    // The table-privilege set and column-privilege set of one tables_priv row, under the node tn.
    void tableRow(const TGrantRow& r, const std::string& d, const std::string& t, int tn, bool withHeading)
    {
        // A NULL or missing column skips the whole step, while an empty set passes it without
        // items and so without a heading.
        if (const auto tp = get(r, "table_priv")) {
            const auto items = splitSet(*tp);
            if (!items.empty() && withHeading) line(t + " table.");
            for (const auto& item : items) {
                const std::string up = upper(item);
                // Whole names are compared, so an item such as "Create View" matches nothing here
                // and gets no node.
                for (TPriv p : {pSelect, pInsert, pUpdate, pDelete, pCreate, pDrop, pGrant, pIndex, pReferences, pAlter})
                    if (up == upper(PrivName[p])) {
                        node(tn, col(p));
                        // Has to be complete before the override loop below, which takes an unset
                        // flag to mean that the table row lacks the privilege.
                        tableFlags_[p] = true;
                        if (withHeading && mysqlDb(d)) risk(p, true);
                    }
            }
        }
        // Finds what the database gives but the table row does not name: with Select held on the
        // database and a set of "Insert", the node gets "Insert_priv" and then
        // "Select_priv-OVERRIDE". This runs per tables_priv row, so a table without one shows no
        // overrides.
        for (TPriv p : {pSelect, pInsert, pUpdate, pDelete, pGrant, pCreate, pDrop, pReferences, pIndex, pAlter})
            if (dbFlags_[p] && !tableFlags_[p]) {
                line("Entry in TABLES_PRIV table " + col(p) + " = False OVERRIDDEN by DB table entry " + col(p) +
                     " = True!");
                node(tn, col(p) + "-OVERRIDE");
            }
        if (const auto cp = get(r, "column_priv")) {
            const auto items = splitSet(*cp);
            if (!items.empty()) line(t + " table(Column_priv).");
            for (const auto& item : items) {
                const std::string up = upper(item);
                // These four are the privileges that MySQL can grant on single columns.
                for (TPriv p : {pSelect, pInsert, pUpdate, pReferences})
                    if (up == upper(PrivName[p])) {
                        // The "-C" marks a privilege that holds for some columns only, as against
                        // the plain node for the whole table.
                        node(tn, col(p) + "-C");
                        // Any flag set here makes columns() read columns_priv; with none that
                        // query is not sent.
                        colFlags_[p] = true;
                        // Of the four, only Insert and Update have a risk line. The false has no
                        // effect, since the level changes only the text for Grant.
                        if (withHeading && mysqlDb(d) && (p == pInsert || p == pUpdate)) risk(p, false);
                    }
            }
        }
    }

    // The columns of a table (or of the account alone when d is empty) under the node tn.
    void columns(const std::string& d, const std::string& t, bool hadRows, int tn, bool underLastTop)
    {
        // The tables_priv rows announce column privileges in Column_priv, so they decide whether
        // the second table is worth reading.
        const bool anyCol = std::any_of(colFlags_.begin(), colFlags_.end(), [](bool b) { return b; });
        if (hadRows && anyCol) {
            // The column-privilege read may fail alone: the columns are then not listed, and what the
            // tables_priv rows said of them stands. The memo says so, so that the missing column nodes are not
            // taken for columns without privileges.
            TGrantRows cols;
            try {
                cols = rows(d.empty() ? GrantQueries::ColumnPrivs(u_, h_) : GrantQueries::ColumnPrivs(u_, h_, d, t));
            } catch (const std::exception& e) {
                if (!endsPartOnly(e)) throw;
                line((d.empty() ? std::string("The column privileges of the account's tables")
                                : "The column privileges on table " + t) +
                     " were not read: " + e.what());
            }
            // The account-wide call passes -1 for tn. Without this node the columns would become
            // top nodes and move lastTop_ as they were added.
            if (underLastTop && !cols.empty())
                tn = node(lastTop_, text(cols[0], "table_name") + ": Columns_priv table");
            for (const TGrantRow& c : cols) {
                node(tn, text(c, "column_name"));
                // The memo gets the set as the server sent it, such as "Select,Insert", without
                // splitting it.
                if (!text(c, "column_priv").empty()) line(text(c, "column_priv"));
            }
        } else {
            // Reached both when the rows had an empty Column_priv and when there were no
            // tables_priv rows at all.
            line("No entries from columns_priv table will ever get processed ");
            line("because of empty field Column_priv in tables_priv table!");
        }
    }

    void table(const std::string& d, const std::string& t, int tn)
    {
        // Cleared before the read, so that nothing of the previous table shows in this one.
        // dbFlags_ stays, as it belongs to the database that all these tables share.
        tableFlags_ = {};
        colFlags_ = {};
        noTableRows_ = false;
        TGrantRows tp;
        try {
            tp = rows(GrantQueries::TablePrivs(u_, h_, d, t));
        } catch (const std::exception& e) {
            // A table whose privileges cannot be read ends its part; the memo says so, so that the table
            // without privilege nodes is not taken for one without privileges.
            if (!endsPartOnly(e)) throw;
            line("The privileges on table " + t + " were not read: " + e.what());
            return;
        }
        noTableRows_ = tp.empty();
        for (const TGrantRow& r : tp) tableRow(r, d, t, tn, true);
        if (!tp.empty()) line("---------------------");
        // Called even without rows, so that the memo says why no columns are listed.
        columns(d, t, !tp.empty(), tn, false);
    }

    // Lists the account's table rows without going through databases. The nodes go under the last
    // top node made so far, and the calls pass an empty database name, which turns off the risk
    // lines for the mysql database.
    void withoutDbRows()
    {
        line("No entries in DB table.");
        line("Only GLOBAL/TABLE privs apply for this user!");
        // Taken once, before any node is added here, so that the user name and TABLES get the same
        // parent even if lastTop_ moves in between.
        const int last = lastTop_;
        // With no groups at all this is false too, and the user name is then added as a node.
        const bool anyChild = std::any_of(groupTops_.begin(), groupTops_.end(),
                                          [&](int top) { return !a_.Children(top).empty(); });
        auto underLast = [&](const std::string& t) {
            a_.Nodes.push_back({last, t});
            // With no top node yet, last is -1 and these nodes become tops themselves. For an
            // account without any group, the user name and TABLES both do, and lastTop_ ends at
            // TABLES, where columns() then puts its node.
            if (last < 0) lastTop_ = int(a_.Nodes.size()) - 1;
            return int(a_.Nodes.size()) - 1;
        };
        if (!anyChild) underLast(u_);
        const int tables = underLast("TABLES");
        tableFlags_ = {};
        colFlags_ = {};
        // Called without a database, so it returns the account's rows for all databases together.
        const TGrantRows tp = rows(GrantQueries::TablePrivs(u_, h_));
        for (const TGrantRow& r : tp) {
            const std::string t = text(r, "table_name");
            // Makes one node per row, so tables of the same name in two databases appear as two
            // nodes. The false leaves out the table's heading in the memo.
            tableRow(r, "", t, node(tables, t), false);
        }
        line("---------------------");
        noTableRows_ = tp.empty();
        columns("", "", !tp.empty(), -1, true);
    }

    // Judges by the user row alone, through global_, and by the two queries for anonymous
    // accounts; what databases and tables grant is not counted here.
    void finalAnalysis()
    {
        line("");
        line("FINAL ANALYSIS FOR USER " + u_ + "@" + h_);
        line("");
        // Only the presence of a row matters; its contents are not looked at. Both queries concern
        // the whole server, so the warnings do not depend on the analysed account.
        if (!rows(GrantQueries::AnonymousWithHost()).empty()) {
            line("DEADLY SECURITY RISK:");
            line("  ANONYMUS USERS EXIST!");
        }
        if (!rows(GrantQueries::AnonymousAnyHost()).empty()) {
            line("DEADLY SECURITY RISK:");
            line("  ANONYMUS USERS EXIST (NO HOST CHECKING)!");
            line("LOGICAL RISK:");
            line("  ANONYMUS USER MAY TAKE PRECEDENCE OVER NORMAL USER ENTRY");
            line("  CAUSING ACCESS DENIED (FOR REGULAR USER)... USING PASSWORD \"YES\"!");
        }
        const auto& g = global_;
        // Prints its lines together or not at all, which keeps a heading with its explanation.
        auto block = [&](bool on, std::initializer_list<const char*> lines) {
            if (on)
                for (const char* l : lines) line(l);
        };
        // Comes in addition to the separate blocks below: an account with File, Grant and Reload
        // gets this text and then those for File, Reload and Grant as well.
        block(g[pFile] && g[pGrant] && g[pReload],
              {"DEADLY SECURITY RISK:", "  USER IS ABLE TO SELECT ALL DATA AND EXPORT IT.",
               "  WHICH ACTUALLY MEANS HE/SHE CAN \"STEAL\" ALL DATA FROM SERVER",
               "  AND HE/SHE CAN GRANT THAT RIGHT TO OTHERS!"});
        block(g[pFile], {"HIGH SECURITY RISK:", "  USER IS ABLE TO SELECT ALL DATA AND EXPORT IT.",
                         "  THIS ACTUALLY MEANS HE/SHE CAN \"STEAL\" ALL DATA FROM SERVER!"});
        block(g[pProcess], {"SECURITY RISK:", "  USER IS ABLE TO TERMINATE ANY RUNNING CONNECTION."});
        block(g[pShutdown], {"SECURITY RISK:", "  USER IS ABLE TO SHUTDOWN SERVER."});
        block(g[pReload], {"USER IS ABLE TO RELOAD SECURITY TABLES."});
        block(g[pGrant], {"SECURITY RISK:", "  USER IS ABLE TO GRANT HIS/HERS RIGHTS TO OTHERS."});
        block(g[pSelect], {"SECURITY RISK:", "  USER IS ABLE TO SELECT FROM ANY DATABASE."});
        block(g[pInsert], {"SECURITY RISK:", "  USER IS ABLE TO INSERT INTO ALL TABLES."});
        block(g[pUpdate], {"SECURITY RISK:", "  USER IS ABLE TO UPDATE ALL TABLES."});
        block(g[pDelete], {"HIGH SECURITY RISK:", "  USER IS ABLE TO DELETE FROM ANY TABLE.",
                           "  THIS MEANS EVEN IF USER HAS NO DROP PRIVILEGE THAT HE/SHE CAN DROP DATA&TABLES FROM ALL "
                           "DATABASES!"});
        block(g[pCreate], {"USER IS ABLE TO CREATE NEW DATABASE/TABLE."});
        block(g[pDrop], {"HIGH SECURITY RISK:", "  USER IS ABLE TO DROP ALL DATA!"});
        block(g[pIndex], {"USER IS ABLE TO MODIFY/DROP INDEXES."});
        block(g[pAlter], {"SECURITY RISK:", "  USER IS ABLE TO MODIFY ALL TABLES."});
        line("---------------");
    }

    TGrantReader& src_;
    std::string u_, h_;
    TPrivilegeAnalysis a_;
    // Indexed by TPriv, with different lifetimes: global_ lasts for the run, dbFlags_ is cleared
    // per database, and the other two per table. In withoutDbRows() those two are cleared once and
    // gather over all rows.
    std::array<bool, pCount> global_{}, dbFlags_{}, tableFlags_{}, colFlags_{};
    bool noDb_ = false, noTableRows_ = false;
    // Index of the newest top node in a_.Nodes, -1 while there is none.
    int lastTop_ = -1;
    std::vector<int> groupTops_;
};
} // namespace

// Uses a fresh Analyser, so no state passes from one account to the next. A failure that is not
// absorbed inside reaches the caller as an exception, and the partial result is lost with it.
TPrivilegeAnalysis AnalysePrivileges(TGrantReader& Source, const std::string& User, const std::string& Host)
{
    return Analyser(Source, User, Host).Run();
}
