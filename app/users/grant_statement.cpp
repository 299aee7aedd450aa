// The GRANT and REVOKE statement builder.
#include "app/users/grant_statement.h"

#include "app/server_texts.h"
#include "data/driver/mysql_api.h"

std::optional<std::vector<std::string>> SplitObjectName(const std::string& Object)
{
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < Object.size(); ++i) {
        const char c = Object[i];
        if (c == '`') {
            if (quoted && i + 1 < Object.size() && Object[i + 1] == '`') {
                parts.back() += '`';
                ++i;
            } else
                quoted = !quoted;
        } else if (c == '.' && !quoted)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (quoted) return std::nullopt;
    return parts;
}

namespace {
// A name as the object text holds it: plain, or backquoted when it holds a dot or a backquote.
std::string pickedName(const std::string& n)
{
    return n.find_first_of(".`") == std::string::npos ? n : QuoteName(n);
}

std::string objectPart(const std::string& p) { return p == "*" ? p : QuoteName(p); }
std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
} // namespace

std::string GrantObjectText(const std::string& Database, const std::string& Table, const std::string& Column)
{
    if (Table.empty()) {
        const std::string pattern = MySqlQuoteGrantDatabase(Database);
        return pattern == QuoteName(Database) ? pickedName(Database) : pattern;
    }
    std::string out = pickedName(Database) + "." + pickedName(Table);
    if (!Column.empty()) out += "." + pickedName(Column);
    return out;
}

TGrantStatement BuildGrantStatement(const TGrantRequest& R)
{
    TGrantStatement out;
    const std::string verb = trim(R.Verb), object = trim(R.Object);
    if (verb.empty() || object.empty() || R.User.empty() || R.Host.empty()) return out;
    out.Complete = true;
    out.Text = verb;
    const auto parts = SplitObjectName(object);
    if (!parts || parts->size() > 3 || parts->front().empty()) {
        out.Complete = false;
        return out;
    }
    std::string on, column;
    if (parts->size() == 1)
        on = parts->front() == "*" ? "*.*" : objectPart(parts->front()) + ".*";
    else
        on = objectPart((*parts)[0]) + "." + objectPart((*parts)[1]);
    if (parts->size() == 3) column = " (" + QuoteName((*parts)[2]) + ")";

    std::string privs;
    if (!R.Privileges.empty() && R.Privileges.front() == "ALL")
        privs = "ALL";
    else
        for (const auto& p : R.Privileges) privs += (privs.empty() ? "" : ",") + p + column;
    if (privs.empty()) {
        out.Complete = false;
        return out;
    }
    const bool revoke = verb == "REVOKE";
    out.Text += " " + privs + " ON " + on + (revoke ? " FROM " : " TO ") + QuoteValue(R.User) + "@" + QuoteValue(R.Host);
    if (!revoke) {
        if (!R.Password.empty()) out.Text += " IDENTIFIED BY " + QuoteValue(R.Password);
        if (R.WithGrantOption) out.Text += " WITH GRANT OPTION";
    }
    return out;
}
