/*
 * Turns a demangled C++ name into the compact form the report's decoder reads, such as
 * "@ns@Foo@bar$qi" for "ns::Foo::bar(int)". MangleForReport cuts the name at its top-level scopes
 * and encodes the argument list with type and each scope with component. type and className call
 * each other, since a template argument may itself be a class or a template. A type without a code
 * makes them return nullopt, which costs the name its argument list or leaves a component as text.
 * A name that cannot be encoded at all comes back readable.
 */
#include "tools/debuginfo/mangled_name.h"

#include "excreport/unmangle.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <optional>
#include <vector>

namespace {

struct OperatorCode {
    const char* Symbol;
    const char* Code;
};
// Longer symbols first, so that "<<=" is not read as "<<".
constexpr OperatorCode Operators[] = {
    {"new[]", "nwa"}, {"delete[]", "dla"}, {"new", "new"}, {"delete", "dele"}, {"()", "call"}, {"[]", "subs"},
    {"->", "arow"}, {"<<=", "rlsh"}, {">>=", "rrsh"}, {"&&", "land"}, {"||", "lor"}, {"==", "eql"},
    {"!=", "neq"}, {">=", "geq"}, {"<=", "leq"}, {"<<", "lsh"}, {">>", "rsh"}, {"++", "inc"}, {"--", "dec"},
    {"+=", "rplu"}, {"-=", "rmin"}, {"*=", "rmul"}, {"/=", "rdiv"}, {"%=", "rmod"}, {"&=", "rand"},
    {"|=", "ror"}, {"^=", "rxor"}, {"+", "add"}, {"-", "sub"}, {"*", "mul"}, {"/", "div"}, {"%", "mod"},
    {"&", "and"}, {"|", "or"}, {"^", "xor"}, {"~", "cmp"}, {"!", "not"}, {"=", "asg"}, {"<", "lss"},
    {">", "gtr"},
};

std::string trim(std::string s)
{
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool identifierChar(char c) { return isalnum(uint8_t(c)) || c == '_'; }

// Whether the keyword "operator" stands at s[at] on its own: "operator+", "operator int", but not the
// identifiers "operatorPriority" or "my_operator".
bool operatorAt(const std::string& s, size_t at)
{
    return s.compare(at, 8, "operator") == 0 && (at == 0 || !identifierChar(s[at - 1])) && at + 8 < s.size() &&
           !identifierChar(s[at + 8]);
}

size_t findOperator(const std::string& s)
{
    for (size_t at = s.find("operator"); at != std::string::npos; at = s.find("operator", at + 1))
        if (operatorAt(s, at)) return at;
    return std::string::npos;
}

// Length of the operator token after "operator" at s[at] (0 when none is known).
size_t operatorLength(const std::string& s, size_t at)
{
    for (const OperatorCode& o : Operators)
        if (s.compare(at, strlen(o.Symbol), o.Symbol) == 0) return strlen(o.Symbol);
    return 0;
}

// Splits at top-level separators: "::" (sep = ':') or "," (sep = ','), skipping bracketed parts and the
// symbol of an operator name.
std::vector<std::string> splitTop(const std::string& s, char sep)
{
    // There is at least one part, empty for empty text. "std::map<a::b, int>::find" split at ':'
    // gives "std", "map<a::b, int>" and "find".
    std::vector<std::string> parts;
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (operatorAt(s, i)) {
            size_t j = i + 8;
            while (j < s.size() && s[j] == ' ') ++j;
            const size_t n = operatorLength(s, j);
            if (n) {
                // Lands on the symbol's last character, and the loop steps past it. Read as
                // brackets, the signs in "operator<" or "operator->" would upset the depth and
                // hide later separators.
                i = j + n - 1;
                continue;
            }
        }
        const char c = s[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
        else if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
        else if (depth == 0 && sep == ':' && c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            parts.push_back(s.substr(from, i - from));
            from = i + 2;
            ++i;
        } else if (depth == 0 && sep == ',' && c == ',') {
            parts.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    }
    parts.push_back(s.substr(from));
    return parts;
}

std::optional<std::string> type(std::string t);

bool shortFormTemplate(const std::string& name)
{
    for (const char* s : ShortFormTemplates)
        if (name == s)
            return true;
    return false;
}

// A class or template name as its length-prefixed form.
std::optional<std::string> className(const std::string& name)
{
    // Scopes are joined by '@' and the whole gets its length in front: "ns::Foo" becomes
    // "6ns@Foo", and "Foo<int, char>" outside the short form becomes "8%Foo$ic%". An empty
    // argument list "<>" has no form and gives nullopt.
    std::string body;
    for (const std::string& part : splitTop(name, ':')) {
        const std::string p = trim(part);
        const size_t lt = p.find('<');
        // Blanks may stand inside template arguments ("char const*"), not in the name itself.
        if (p.empty() || p.find_first_of("@$%") != std::string::npos ||
            p.substr(0, lt).find_first_of("() ") != std::string::npos)
            return std::nullopt;
        if (!body.empty()) body += '@';
        if (lt == std::string::npos) {
            body += p;
            continue;
        }
        // Text after the closing bracket has no place in the form. The check also keeps the length
        // in the substr below from going under zero.
        if (p.back() != '>') return std::nullopt;
        std::string args;
        const bool shortForm = shortFormTemplate(p.substr(0, lt));
        for (const std::string& a : splitTop(p.substr(lt + 1, p.size() - lt - 2), ',')) {
            const auto ta = type(a);
            if (!ta) return std::nullopt;
            // Short-form templates mark each argument: <int, char> becomes "ti$tc" instead of
            // "ic".
            if (shortForm) args += args.empty() ? "t" : "$t";
            args += *ta;
        }
        body += "%" + p.substr(0, lt) + "$" + args + "%";
    }
    return std::to_string(body.size()) + body;
}

std::optional<std::string> type(std::string t)
{
    t = trim(t);
    if (t.empty()) return std::nullopt;
    // An rvalue reference gets the code of an ordinary one: "int&&" is read as "int&" and gives
    // "ri".
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "&&") == 0) t.pop_back();
    const char last = t.back();
    if (last == '*' || last == '&') {
        std::string inner = trim(t.substr(0, t.size() - 1));
        std::string mods;
        // const is expected after the type it belongs to, as the demangler writes it. "char
        // const*" loses the star, then the const, and comes out as "pxc".
        if (inner.size() > 6 && inner.compare(inner.size() - 6, 6, " const") == 0) {
            mods = "x";
            inner = trim(inner.substr(0, inner.size() - 6));
        }
        const auto in = type(inner);
        if (!in) return std::nullopt;
        return std::string(last == '*' ? "p" : "r") + mods + *in;
    }
    if (t.size() > 6 && t.compare(t.size() - 6, 6, " const") == 0) {
        const auto in = type(t.substr(0, t.size() - 6));
        return in ? std::optional<std::string>("x" + *in) : std::nullopt;
    }
    static const std::pair<const char*, const char*> base[] = {
        {"void", "v"}, {"bool", "o"}, {"char", "c"}, {"signed char", "zc"}, {"unsigned char", "uc"},
        {"wchar_t", "b"}, {"short", "s"}, {"unsigned short", "us"}, {"int", "i"}, {"unsigned int", "ui"},
        {"long", "l"}, {"unsigned long", "ul"}, {"long long", "j"}, {"unsigned long long", "uj"},
        {"float", "f"}, {"double", "d"}, {"long double", "g"}, {"...", "e"},
    };
    for (const auto& [name, code] : base)
        if (t == name) return std::string(code);
    // Function pointers, arrays and types in an anonymous namespace have no code here.
    if (t.find_first_of("()[]") != std::string::npos) return std::nullopt;
    return className(t);
}

// One scope component: operators, constructors and destructors get their codes; a template whose
// arguments map becomes "%name$args%"; anything else is kept as text. Only the last component can be a
// constructor or destructor: a namespace inside one of the same name ("ns::ns::f") is none.
std::string component(const std::string& c, const std::string& owner, bool last)
{
    if (operatorAt(c, 0)) {
        // "operator+" gives "$badd". What matches no symbol is tried as a type, so "operator int"
        // gives "$oi".
        std::string sym = trim(c.substr(8));
        for (const OperatorCode& o : Operators)
            if (sym == o.Symbol) return std::string("$b") + o.Code;
        if (const auto t = type(sym)) return "$o" + *t;  // conversion operator
        return c;
    }
    std::string plain = c;
    const size_t lt = c.find('<');
    if (lt != std::string::npos) plain = c.substr(0, lt);
    // The owner loses its template arguments, so that "Foo" inside "Foo<int>" is still seen as the
    // constructor.
    const std::string ownerPlain = last ? owner.substr(0, owner.find('<')) : std::string();
    if (!ownerPlain.empty() && plain == ownerPlain) return "$bctr";
    if (!ownerPlain.empty() && plain == "~" + ownerPlain) return "$bdtr";
    if (lt != std::string::npos && c.back() == '>' && c.find_first_of("@$%") == std::string::npos) {
        if (const auto t = className(c)) {
            // className puts the length in front, which a scope component does not carry: a result
            // such as "7%Foo$i%" is cut to "%Foo$i%".
            const size_t digits = t->find_first_not_of("0123456789");
            return t->substr(digits);
        }
    }
    return c;
}

} // namespace

std::string DemangleItanium(const std::string& LinkageName)
{
    int status = 0;
    // With null buffers the text comes from malloc, hence the free. Failure gives an empty string,
    // which procedureName takes as no linkage name.
    char* text = abi::__cxa_demangle(LinkageName.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !text) return "";
    std::string s = text;
    std::free(text);
    return s;
}

std::string MangleForReport(const std::string& Demangled)
{
    std::string s = trim(Demangled);
    const size_t clone = s.find(" [clone");
    if (clone != std::string::npos) s.erase(clone);
    // The decoder's own marks cannot stand in a name; "%" may, as the symbol of operator% and operator%=.
    bool marks = s.find_first_of("@$") != std::string::npos;
    // In "Big::operator%(int)" the '%' is at 13 and the keyword is found at 5, so it is no mark.
    for (size_t at = s.find('%'); at != std::string::npos && !marks; at = s.find('%', at + 1))
        marks = at < 8 || !operatorAt(s, at - 8);
    if (s.empty() || marks) return s;

    std::vector<std::string> parts = splitTop(s, ':');
    // The last component carries the argument list; a function template's text starts with its return type.
    std::string last = parts.back();
    std::optional<std::string> args;
    {
        int depth = 0;
        size_t open = std::string::npos;
        size_t start = 0;
        if (operatorAt(last, 0)) {
            size_t j = 8;
            while (j < last.size() && last[j] == ' ') ++j;
            // The symbol is skipped first: in "operator()(int)" the search starts at 10, past the
            // first pair of parentheses, and the '<' of "operator<" does not raise the depth.
            start = j + operatorLength(last, j);
        }
        for (size_t i = start; i < last.size(); ++i) {
            const char c = last[i];
            if (c == '(' && depth == 0) {
                open = i;
                break;
            }
            // Parentheses inside template arguments, as in "f<(Color)1>(int)", are passed over.
            if (c == '<') ++depth;
            else if (c == '>') --depth;
        }
        if (open != std::string::npos) {
            // The last parenthesis is taken, so a trailing "const" of a member function is dropped
            // with the list.
            const size_t close = last.rfind(')');
            const std::string list = close > open ? last.substr(open + 1, close - open - 1) : "";
            std::string codes;
            bool ok = true;
            if (trim(list).empty()) codes = "v";
            else
                for (const std::string& a : splitTop(list, ',')) {
                    const auto t = type(a);
                    if (!t) {
                        // One unknown type drops the whole list, since part of it would show a
                        // wrong signature.
                        ok = false;
                        break;
                    }
                    codes += *t;
                }
            if (ok) args = "$q" + codes;
            last = trim(last.substr(0, open));
        }
    }
    parts.back() = last;
    {
        // "void ns::f<int>": the return type stands before the first scope.
        std::string& first = parts.front();
        int depth = 0;
        size_t blank = std::string::npos;
        for (size_t i = 0; i < first.size(); ++i) {
            const char c = first[i];
            if (c == '<' || c == '(') ++depth;
            else if (c == '>' || c == ')') --depth;
            else if (c == ' ' && depth == 0) blank = i;
        }
        // The last blank outside brackets ends the return type, so "unsigned long ns" leaves "ns".
        // Names with an operator are left alone, as "operator new" would shrink to "new".
        if (blank != std::string::npos && findOperator(first) == std::string::npos)
            first = first.substr(blank + 1);
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string p = trim(parts[i]);
        if (p.empty()) return s;
        out += '@';
        // The first component gets no owner, so it cannot pass for a constructor.
        // "ns::Foo::Foo(int)" ends as "@ns@Foo@$bctr$qi".
        out += component(p, i > 0 ? trim(parts[i - 1]) : std::string(), i + 1 == parts.size());
    }
    if (args) out += *args;
    bool lower = false;
    // Codes such as "$qv" count as lower case too, so this concerns names in capitals without an
    // argument list, such as "MAIN".
    for (char c : out) lower = lower || (c >= 'a' && c <= 'z');
    if (!lower) return s;  // the decoder would read it in lower case
    return out;
}
