// The GRANT and REVOKE statement builder.
#include "app/users/grant_statement.h"

#include "app/server_texts.h"
#include "data/driver/mysql_api.h"

std::optional<std::vector<TObjectNamePart>> SplitObjectNameParts(const std::string& Object)
{
    std::vector<TObjectNamePart> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < Object.size(); ++i) {
        const char c = Object[i];
        if (c == '`') {
            if (quoted && i + 1 < Object.size() && Object[i + 1] == '`') {
                parts.back().Name += '`';
                ++i;
            } else {
                quoted = !quoted;
                parts.back().Quoted = true;
            }
        } else if (c == '.' && !quoted)
            parts.emplace_back();
        else
            parts.back().Name += c;
    }
    if (quoted) return std::nullopt;
    return parts;
}

std::optional<std::vector<std::string>> SplitObjectName(const std::string& Object)
{
    const auto parts = SplitObjectNameParts(Object);
    if (!parts) return std::nullopt;
    std::vector<std::string> names;
    for (const TObjectNamePart& p : *parts) names.push_back(p.Name);
    return names;
}

namespace {
// Letters, digits, "_", "$" and the bytes of non-ASCII characters: a name of only these reads back from the
// object text as itself, so it may stand there bare.
bool plainIdentifier(const std::string& n)
{
    if (n.empty()) return false;
    for (const char c : n) {
        const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ascii && static_cast<unsigned char>(c) < 0x80) return false;
    }
    return true;
}

// A name picked from a list, as the object text holds it: bare only when it is a plain identifier. Anything
// else (a "*", a blank at either end, a dot, a backquote) is backquoted, so that it is never read back as a
// wildcard, trimmed, or split.
std::string pickedName(const std::string& n) { return plainIdentifier(n) ? n : QuoteName(n); }

// Only a bare "*" is the wildcard: a backquoted one is a name like any other.
std::string objectPart(const TObjectNamePart& p) { return p.Name == "*" && !p.Quoted ? p.Name : QuoteName(p.Name); }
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
    const auto parts = SplitObjectNameParts(object);
    if (!parts || parts->size() > 3 || parts->front().Name.empty()) {
        out.Complete = false;
        return out;
    }
    std::string on, column;
    if (parts->size() == 1)
        on = objectPart(parts->front()) == "*" ? "*.*" : objectPart(parts->front()) + ".*";
    else
        on = objectPart((*parts)[0]) + "." + objectPart((*parts)[1]);
    if (parts->size() == 3) column = " (" + QuoteName((*parts)[2].Name) + ")";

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
