// The exception report's name decoding and the build step's name mangling. (0) Any bytes decode into a
// buffer of any size: the text ends inside the buffer, does not depend on what the buffer held before,
// a cut text ends in "...", and a decode that was not cut gives what a large buffer gives. (1) A C++ name
// made of identifiers, templates and operators, mangled by the build step, decodes back to itself.
#include "excreport/unmangle.h"
#include "fuzz/fuzz_targets.h"
#include "tools/debuginfo/mangled_name.h"

#include <cctype>
#include <cstring>

namespace {

struct Decoded {
    std::string Text, Qualifier, Base;
    uint32_t Code = 0;
};

// Decodes into buffers of exactly MaxLen characters, first filled with Fill.
Decoded Decode(const std::string& name, int maxLen, bool arguments, bool dot, bool outputs, char fill)
{
    std::vector<char> dest(std::size_t(maxLen), fill), qualifier(std::size_t(maxLen), fill),
        base(std::size_t(maxLen), fill);
    Decoded d;
    d.Code = Unmangle(name.c_str(), dest.data(), maxLen, outputs ? qualifier.data() : nullptr,
                      outputs ? base.data() : nullptr, arguments, dot);
    const auto text = [&](const std::vector<char>& buffer, const char* what) {
        const void* end = std::memchr(buffer.data(), 0, buffer.size());
        FuzzCheck(end != nullptr, std::string("the ") + what + " ends inside its buffer: " + Printable(name));
        return std::string(buffer.data());
    };
    d.Text = text(dest, "text");
    if (outputs && !(d.Code & umErrorMask) && !(d.Code & umNotMangled)) {
        d.Qualifier = text(qualifier, "qualifier");
        d.Base = text(base, "base name");
    }
    return d;
}

void DecodeBytes(FuzzBytes& in)
{
    const std::uint8_t options = in.Byte();
    const bool arguments = options & 1, dot = options & 2, outputs = options & 4;
    const int maxLen = (options & 8) ? 2049 : in.Int(1, 300);
    const std::string name = in.Text(2000);

    const Decoded d = Decode(name, maxLen, arguments, dot, outputs, '\x7f');
    const Decoded again = Decode(name, maxLen, arguments, dot, outputs, '\x01');
    FuzzCheck(d.Text == again.Text && d.Code == again.Code && d.Qualifier == again.Qualifier && d.Base == again.Base,
              "the text does not depend on what the buffer held: " + Printable(name));

    const std::uint32_t known = umKindMask | umQualified | umTemplate | umVirtualFlag | umFriendList | umCatchHandlers |
                                umObjectDestructors | umThrowList | umExceptionEntry | umLinkerProc | umBufferFull |
                                umInputTooLong | umNotMangled;
    FuzzCheck((d.Code & ~known) == 0 && (d.Code & umKindMask) <= umVirtualDestructorThunk,
              "the result code holds only known bits: " + Printable(name));
    if (name.empty() || name[0] != '@') {
        FuzzCheck(d.Code == umNotMangled, "a name without \"@\" is no mangled name: " + Printable(name));
        FuzzCheck(d.Text == name.substr(0, std::size_t(maxLen - 1)), "a plain name comes back as it is: " + Printable(name));
        return;
    }
    if (d.Code & umBufferFull) {
        FuzzCheck(d.Text.size() == std::size_t(maxLen - 1), "a cut text fills its buffer: " + Printable(name));
        FuzzCheck(maxLen - 1 < 3 || d.Text.compare(d.Text.size() - 3, 3, "...") == 0,
                  "a cut text ends in \"...\": " + Printable(name));
    }
    if (maxLen < 2049 && !(d.Code & umBufferFull)) {
        const Decoded large = Decode(name, 2049, arguments, dot, outputs, '\0');
        FuzzCheck(d.Code == large.Code, "a text that fits its buffer decodes as in a large one: " + Printable(name));
        // A decode that stops early with fewer than three places left marks the cut over the end of its
        // text, where the large buffer's text has room to append it.
        const bool marked = large.Text.size() >= 3 && large.Text.compare(large.Text.size() - 3, 3, "...") == 0;
        const std::string stopped = marked ? large.Text.substr(0, large.Text.size() - 3) : std::string();
        const std::size_t dots = std::min<std::size_t>(3, stopped.size());
        const std::string overwritten = stopped.substr(0, stopped.size() - dots) + std::string(dots, '.');
        FuzzCheck(d.Text == large.Text || (marked && stopped.size() + 3 > std::size_t(maxLen - 1) && d.Text == overwritten),
                  "a text that fits its buffer is the text of a large buffer: " + Printable(name));
    }
}

// ---- C++ names through the build step -----------------------------------------------------------------

struct TypeText {
    const char* Cpp;      // as the C++ demangler prints it
    const char* Decoded;  // as the report's decoder prints it
};
constexpr TypeText Types[] = {
    {"int", "int"}, {"char const*", "const char *"}, {"unsigned long", "unsigned long"}, {"bool", "bool"},
    {"double", "double"}, {"std::string const&", "const std::string&"}, {"QObject*", "QObject *"},
    {"long long", "__int64"},
};
constexpr const char* OperatorSymbols[] = {"+", "-", "*", "/", "%", "==", "!=", "<", "<=", ">", ">=", "<<", ">>",
                                           "=", "+=", "-=", "()", "[]", "->", "!", "~", "&&", "||", "++", "--",
                                           "new", "delete", "new[]", "delete[]"};

std::string Identifier(FuzzBytes& in)
{
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char rest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    static const char* const words[] = {"operator", "TMainfrm", "new", "delete", "bool", "int", "ctr", "dtr", "std", "Set",
                                        "DynamicArray"};
    std::string id;
    const int parts = in.Int(1, 3);
    for (int p = 0; p < parts; ++p) {
        const std::uint8_t pick = in.Byte();
        if (pick < 64) {
            id += words[pick % std::size(words)];
        } else {
            const int length = in.Int(1, 6);
            for (int i = 0; i < length; ++i)
                id += (id.empty() ? first[in.Byte() % (sizeof first - 1)] : rest[in.Byte() % (sizeof rest - 1)]);
        }
    }
    if (id == "operator")
        id += '_';  // the keyword alone names no identifier
    return id;
}

void RoundTrip(FuzzBytes& in)
{
    std::string cpp, expected;
    std::string owner, ownerShown;  // the previous scope: its plain name and its text
    const int scopes = in.Int(1, 4);
    bool function = false;
    for (int i = 0; i < scopes; ++i) {
        const bool last = i + 1 == scopes;
        std::string part, shown;
        if (last && in.Byte() < 48) {
            const char* symbol = OperatorSymbols[in.Byte() % std::size(OperatorSymbols)];
            part = std::string("operator") + (std::isalpha(std::uint8_t(symbol[0])) ? " " : "") + symbol;
            shown = std::string("operator ") + symbol;
            function = true;
        } else {
            part = Identifier(in);
            // a last scope named like the one before it is that class's constructor, which shows the
            // class's text
            shown = last && part == owner ? ownerShown : part;
            if (!last && in.Byte() < 64) {
                const TypeText& t = Types[in.Byte() % std::size(Types)];
                owner = part;
                part += std::string("<") + t.Cpp + ">";
                shown += std::string("<") + t.Decoded + ">";
                ownerShown = shown;
            } else {
                owner = part;
                ownerShown = shown;
            }
        }
        cpp += (i ? "::" : "") + part;
        expected += (i ? "::" : "") + shown;
    }
    std::string arguments;
    if (function || in.Byte() < 160) {
        const int count = in.Int(0, 3);
        std::string list;
        for (int i = 0; i < count; ++i) {
            const TypeText& t = Types[in.Byte() % std::size(Types)];
            list += (i ? ", " : "") + std::string(t.Cpp);
            arguments += (i ? ", " : "") + std::string(t.Decoded);
        }
        cpp += "(" + list + ")";
        arguments = "(" + arguments + ")";
    }
    if (in.Byte() < 16)
        cpp += " [clone .cold]";

    const std::string mangled = MangleForReport(cpp);
    FuzzCheck(mangled.find(' ') == std::string::npos || mangled[0] != '@',
              "a mangled name holds no blank: " + cpp + " -> " + mangled);
    if (mangled.size() > std::size_t(UnmangleInputLimit))
        return;  // the decoder cuts it, as it should
    const std::string plain = Decode(mangled, 2049, false, false, false, '\x7f').Text;
    FuzzCheck(plain == expected, "\"" + cpp + "\" goes through \"" + mangled + "\" to \"" + plain + "\", not \"" +
                                     expected + "\"");
    if (mangled[0] == '@' && !arguments.empty()) {
        const std::string full = Decode(mangled, 2049, true, false, false, '\x7f').Text;
        FuzzCheck(full == expected + arguments, "\"" + cpp + "\" with its arguments decodes to \"" + full + "\", not \"" +
                                                    expected + arguments + "\"");
    }
}

} // namespace

void FuzzUnmangle(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    if (in.Byte() & 1)
        RoundTrip(in);
    else
        DecodeBytes(in);
}
