/*
 * Turns variants into SQL literals for statements, and field values into text and back.
 * VariantToSqlLiteral chooses the form by the variant's own type, whereas SqlTextToVariant and
 * VariantToSqlText go by the field type the caller names. Dates and floating-point numbers pass
 * through the routines of sql_extra in both directions. Other text bound for a statement is
 * escaped first and quoted second.
 */
#include "data/text/sql_types.h"

#include <array>

#include "data/text/sql_extra.h"
#include "platform/core/sysutils.h"

namespace {

// Adds the quotes and nothing else, so the caller must pass text that is already escaped or cannot
// contain a quote or backslash, such as a formatted date.
std::string quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

} // namespace

std::string EscapeSqlText(std::string_view text)
{
    std::string out;
    // An eighth extra is only a first guess at the room for backslashes; the string grows when
    // more are needed.
    out.reserve(text.size() + text.size() / 8 + 2);
    AppendEscapedSqlText(out, text);
    return out;
}

// The text must not be a view into out, because appending can move that buffer.
void AppendEscapedSqlText(std::string& out, std::string_view text)
{
    // the letter after the backslash for each byte that needs one, 0 for the others
    static constexpr auto kEscapes = [] {
        std::array<char, 256> table{};
        // This is the character '0', not the value 0, so a NUL byte still counts as one that needs
        // an escape.
        table[0] = '0';
        table['\n'] = 'n';
        table['\r'] = 'r';
        table[0x1A] = 'Z';
        table['"'] = '"';
        table['\''] = '\'';
        table['\\'] = '\\';
        return table;
    }();
    // runs of plain bytes go in whole: most of a long value needs no escape
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char escaped = kEscapes[static_cast<unsigned char>(text[i])];
        if (escaped == 0)
            continue;
        // Flushes the plain bytes before the escaped one. For it's, "it" is copied at index 2,
        // then the backslash and quote, and the run restarts at 3, leaving "s" for the final
        // append.
        out.append(text.data() + run, i - run);
        out += '\\';
        out += escaped;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string VariantToSqlLiteral(const Variant& value, uint8_t dialect)
{
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        return "NULL";
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return IntToStr(value.AsInt64());
    case varUInt64:
        // Unsigned values can exceed the largest signed 64-bit number, so they do not go through
        // AsInt64.
        return value.AsString();
    case varSingle:
    case varDouble:
    case varCurrency:
        return FloatToSqlText(value.AsDouble());
    case varDate:
        return quoted(DateTimeToSqlText(value.AsDateTime()));
    case varBoolean:
        // In any other dialect a Boolean leaves the switch and is written as its quoted text.
        if (dialect == 0)
            return value.AsBoolean() ? "'Y'" : "'N'";
        break;
    default:
        break;
    }
    // Texts are escaped: a value must never be able to end its literal and add SQL of its own.
    return quoted(EscapeSqlText(value.AsString()));
}

Variant SqlTextToVariant(std::string_view text, TFieldType fieldType, uint8_t dialect)
{
    switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return Variant(StrToIntDef(std::string(text), 0));
    case ftLargeint:
        return Variant(static_cast<long long>(StrToInt64Def(std::string(text), 0)));
    case ftBoolean: {
        // An empty text has no first character; the NUL put in its place matches no letter and
        // gives False.
        const char c = text.empty() ? '\0' : text[0];
        return Variant(c == 'T' || c == 'Y' || c == 't' || c == 'y');
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return Variant(SqlTextToFloatDef(text, 0));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Variant::FromDate(SqlTextToDateTime(text));
    default:
        return Variant(std::string(text));
    }
}

std::string VariantToSqlText(const Variant& value, TFieldType fieldType, uint8_t dialect)
{
    if (value.IsEmpty() || value.IsNull())
        return "NULL";
    try {
        switch (fieldType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return IntToStr(value.AsInt64());
        case ftBoolean:
            return value.AsBoolean() ? "Y" : "N";
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return FloatToSqlText(value.AsDouble());
        case ftDate:
            // The padded form always begins with a date, so there are ten characters to take even
            // when the day part is 0.
            return DateTimeToSqlTextPadded(value.AsDateTime()).substr(0, 10);
        case ftTime: {
            const std::string text = DateTimeToSqlTextPadded(value.AsDateTime());
            // In "0001-01-01 06:30:00" the time begins at index 11. At midnight the text has only
            // ten characters, and without the size test substr would throw and the handler below
            // would turn midnight into "NULL".
            return text.size() > 11 ? text.substr(11, 8) : std::string();
        }
        case ftDateTime:
            return DateTimeToSqlTextPadded(value.AsDateTime());
        default:
            return value.AsString();
        }
    } catch (const std::exception&) {
        return "NULL";
    }
}
