/*
 * Maps MySQL column types to dataset field types along two separate paths. Result columns go
 * through one switch on the numeric type code, where sign and character set settle only what the
 * code leaves open. Type texts are lower-cased, cut to their base word and compared with lists of
 * whole words, while the numbers in parentheses supply size and decimals. Enum texts may need a
 * further scan of their quoted values. No state is kept between calls.
 */
#include "data/driver/type_mapping.h"

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

constexpr int kDefaultStringSize = 50;
constexpr int kDefaultFloatDecimals = 4;

// Changes bytes one for one, so an offset found in the result is valid in the original text too;
// ColumnTypeToFieldType relies on this for `start`.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The numbers between the first "(" and its ")": "decimal(10,2)" gives 10 and 2.
std::vector<int> TypeParameters(std::string_view text)
{
    std::vector<int> numbers;
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos)
        return numbers;
    const std::size_t close = text.find(')', open);
    // Without a closing parenthesis the rest of the text is taken as the list.
    std::string_view inside = text.substr(open + 1, close == std::string_view::npos ? text.npos : close - open - 1);
    while (!inside.empty()) {
        const std::size_t comma = inside.find(',');
        std::string_view item = inside.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        int value = 0;
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The first item that is not a number ends the list, so the quoted values of an enum give
        // no parameters and the callers' defaults apply.
        if (error != std::errc())
            break;
        numbers.push_back(value);
        if (comma == std::string_view::npos)
            break;
        inside.remove_prefix(comma + 1);
    }
    return numbers;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, of which only
// C3 counts, giving 1.
int Utf8Length(std::string_view text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasWord(std::string_view lowerText, std::string_view word)
{
    std::size_t at = 0;
    while ((at = lowerText.find(word, at)) != std::string_view::npos) {
        // A match counts only with no word character on either side. In "int(10) unsigned" the
        // word is found at 8, after a blank, and ends with the text at 16, so it is accepted.
        const bool startOk = at == 0 || !IsWordChar(lowerText[at - 1]);
        const std::size_t end = at + word.size();
        const bool endOk = end == lowerText.size() || !IsWordChar(lowerText[end]);
        if (startOk && endOk)
            return true;
        at = end;
    }
    return false;
}

bool OneOf(const std::string& word, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

TFieldType MySqlTypeToFieldType(int typeCode, unsigned int flags, unsigned int charsetnr)
{
    const bool isUnsigned = (flags & UNSIGNED_FLAG) != 0;
    switch (typeCode & 0xFF) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ftBCD;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ftFloat;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return ftInteger;
    // An unsigned 32-bit value reaches 4294967295, beyond a signed 32-bit integer; the narrower
    // types above fit whatever their sign.
    case MYSQL_TYPE_LONG:
        return isUnsigned ? ftLargeint : ftInteger;
    case MYSQL_TYPE_LONGLONG:
        return ftLargeint;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ftDate;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return ftTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return ftDateTime;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
        return ftBlob;
    case MYSQL_TYPE_JSON:
        return ftMemo;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return charsetnr == kBinaryCharsetNr ? ftBlob : ftMemo;
    default:
        return ftString;
    }
}

TFieldType ColumnTypeToFieldType(std::string_view typeText, int& size, int& decimals)
{
    // Both outputs are reset first, since most branches below return without setting them.
    size = 0;
    decimals = 0;
    const std::string text = Lower(typeText);
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    std::size_t end = start;
    while (end < text.size() && IsWordChar(text[end]))
        ++end;
    const std::string base = text.substr(start, end - start);
    if (base.empty())
        return ftUnknown;
    // Parsing starts behind the base word, so the digits in names such as "int8" or "float4" are
    // not taken for parameters.
    const std::vector<int> params = TypeParameters(std::string_view(text).substr(end));
    const bool isUnsigned = HasWord(text, "unsigned");

    if (OneOf(base, {"bigint", "serial", "int8"}))
        return ftLargeint;
    if (OneOf(base, {"int", "integer", "int4"}))
        return isUnsigned ? ftLargeint : ftInteger;
    if (OneOf(base, {"tinyint", "smallint", "mediumint", "middleint", "int1", "int2", "int3", "year", "bool",
                     "boolean"}))
        return ftInteger;
    if (OneOf(base, {"double", "float", "real", "float4", "float8"})) {
        // Only a second number is a count of decimals: "float(7,3)" gives 3, while "float(24)" and
        // a plain "double" give the default of 4.
        decimals = params.size() >= 2 ? params[1] : kDefaultFloatDecimals;
        return ftFloat;
    }
    if (OneOf(base, {"decimal", "numeric", "dec", "fixed", "number"})) {
        // A bare "decimal" is decimal(10,0) in MySQL, hence 10 and 0; "decimal(12)" gives 12 and
        // 0.
        size = params.empty() ? 10 : params[0];
        decimals = params.size() >= 2 ? params[1] : 0;
        return ftBCD;
    }
    if (OneOf(base, {"char", "varchar", "character", "nchar", "nvarchar", "binary", "varbinary", "varchar2"})) {
        size = params.empty() ? kDefaultStringSize : params[0];
        return ftString;
    }
    if (base == "date")
        return ftDate;
    if (base == "datetime" || base == "timestamp")
        return ftDateTime;
    if (base == "time")
        return ftTime;
    if (OneOf(base, {"tinyblob", "blob", "mediumblob", "longblob", "bit", "geometry", "point", "linestring",
                     "polygon", "multipoint", "multilinestring", "multipolygon", "geometrycollection"}))
        return ftBlob;
    // Must come before the memo list, which holds "long" as well and would make "long varbinary" a
    // text.
    if (base == "long" && HasWord(text, "varbinary"))
        return ftBlob;
    if (OneOf(base, {"tinytext", "text", "mediumtext", "longtext", "long", "json", "clob"}))
        return ftMemo;
    if (base == "enum") {
        // Blanks are dropped so that "ENUM('Y', 'N')" compares equal to "enum('y','n')". The
        // comparison covers the whole remaining text, so a third value or anything after the
        // parenthesis makes the column a string.
        const std::string compact = [&] {
            std::string c;
            for (char ch : text.substr(start))
                if (ch != ' ')
                    c += ch;
            return c;
        }();
        if (OneOf(compact, {"enum('y','n')", "enum('n','y')", "enum('t','f')", "enum('f','t')"}))
            return ftBoolean;
        // Measured on the original text, not the lower-cased copy; `start` skips the same leading
        // blanks in both.
        size = EnumMaxLength(typeText.substr(start));
        return ftString;
    }
    if (base == "set") {
        // A set value may join several members with commas, so the size is an upper bound taken
        // from the text after "set(". For "set('a','b')" that is 12 - 4 = 8, while the longest
        // value, "a,b", has 3 characters. The max keeps a bare "set" from giving a negative size.
        size = std::max(0, static_cast<int>(typeText.size() - start) - 4);
        return ftString;
    }
    if (base == "uuid") {
        // The text forms at their longest: 32 hex digits and 4 hyphens here, 4 groups of 3 digits
        // with 3 dots for inet4, 8 groups of 4 digits with 7 colons for inet6.
        size = 36;
        return ftString;
    }
    if (base == "inet4") {
        size = 15;
        return ftString;
    }
    if (base == "inet6") {
        size = 39;
        return ftString;
    }
    return ftMemo;
}

int EnumMaxLength(std::string_view typeText)
{
    const std::size_t open = typeText.find('(');
    if (open == std::string_view::npos)
        return 0;
    int longest = 0;
    std::size_t i = open + 1;
    while (i < typeText.size()) {
        const char quote = typeText[i];
        // Everything outside quotes is skipped, commas and the closing parenthesis included;
        // inside quotes those same characters belong to the value.
        if (quote != '\'' && quote != '"') {
            ++i;
            continue;
        }
        std::string value;
        ++i;
        while (i < typeText.size()) {
            const char c = typeText[i];
            // The doubled quote must be tested before the single one, or 'it''s' would end after
            // "it". As it stands the value is it's, 4 characters.
            if (c == quote && i + 1 < typeText.size() && typeText[i + 1] == quote) {
                value += c;
                i += 2;
            } else if (c == quote) {
                ++i;
                break;
            } else if (c == '\\' && i + 1 < typeText.size()) {
                // A backslash makes the next character part of the value, so an escaped quote does
                // not end it.
                value += typeText[i + 1];
                i += 2;
            } else {
                value += c;
                ++i;
            }
        }
        longest = std::max(longest, Utf8Length(value));
    }
    return longest;
}
