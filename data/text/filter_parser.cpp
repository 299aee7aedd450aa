/*
 * Turns a filter text into postfix items and evaluates them against named variables. SetEquation
 * takes tokens off the front of the text, and parse, led by operator priority, appends operands
 * before their operators. Evaluate then walks the items with a value stack, where operators and
 * function handlers pop their arguments and the result is pushed back. One parsed equation can be
 * evaluated repeatedly, with new variable values set in between. Exact decimal digits travel in a
 * second stack beside the values, so that comparing them need not go through floating point.
 */
#include "data/text/filter_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "data/text/wildcard.h"
#include "platform/core/sysutils.h"

namespace {

struct MessageEntry {
    int id;
    std::string_view text;
};

constexpr MessageEntry kParseMessages[] = {
    {pmSyntaxError, "Syntax error"},
    {pmIncorrectVariableIndex, "Incorrect variable index"},
    {pmIncorrectFunctionIndex, "Incorrect function index"},
    {pmTypesMismatch, "Types mismatch"},
    {pmFunctionNotFound, "Function \"%s\" not found"},
    {pmVariableNotFound, "Variable \"%s\" not found"},
    {pmIncorrectOperation, "Incorrect operation"},
    {pmEvaluationError, "Evalution error"},
    {pmStackFull, "Stack is full"},
    {pmStackEmpty, "Stack is empty"},
    {pmIncorrectParams, "Incorrect params in function \"%s\""},
};

// Nesting of parentheses, prefix operators and function calls: deep enough for any text that fits the
// postfix form, shallow enough that an overlong text cannot exhaust the machine stack.
constexpr int kMaxParseDepth = 200;

// The kinds that choose a conversion. Width makes no difference: a byte and a 64-bit number are
// both Integer.
enum class ValueKind { Integer, Double, String, Boolean, Date, Other };

ValueKind kindOf(const Variant& v)
{
    switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
    case varUInt64:
        return ValueKind::Integer;
    case varSingle:
    case varDouble:
    case varCurrency:
        return ValueKind::Double;
    case varString:
        return ValueKind::String;
    case varBoolean:
        return ValueKind::Boolean;
    case varDate:
        return ValueKind::Date;
    default:
        return ValueKind::Other;
    }
}

// Keeps the plain int form while the number fits: 2147483647 stays an int, 2147483648 becomes a
// 64-bit value.
Variant makeInteger(int64_t v)
{
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

// Maps every value entering the parser onto its five kinds. BIGINT columns arrive as 64-bit integers and
// stay integers.
Variant normalizeValue(const Variant& v)
{
    switch (v.VarType()) {
    case varNull:
        // A null takes part as 0. A stored variable is therefore never null, and a null from
        // GetVariable can only mean an unknown name.
        return Variant(0);
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return makeInteger(v.AsInt64());
    case varUInt64:
        // Above 9223372036854775807 a signed 64-bit value cannot hold the number, so it goes on as
        // a double, which may round it.
        if (v > Variant(static_cast<long long>(std::numeric_limits<int64_t>::max())))
            return Variant(v.AsDouble());
        return makeInteger(v.AsInt64());
    case varSingle:
    case varDouble:
    case varCurrency:
        return Variant(v.AsDouble());
    case varDate:
    case varString:
    case varBoolean:
        return v;
    default:
        RaiseParseError(pmTypesMismatch);
    }
}

// True for the SQL forms "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" and "hh:nn:ss".
bool isSqlDateText(std::string_view s)
{
    // In a picture "9" stands for any digit and every other character for itself. Only the shape
    // is checked: "2024-99-99" matches, and what becomes of it is up to SqlTextToDateTime.
    auto matches = [&](std::string_view picture) {
        if (s.size() != picture.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (picture[i] == '9' ? !IsTokenDigit(s[i]) : s[i] != picture[i])
                return false;
        return true;
    };
    return matches("9999-99-99") || matches("9999-99-99 99:99:99") || matches("99:99:99");
}

// A text as a date: the SQL forms, or the short date format.
TDateTime textToDate(const std::string& s)
{
    if (isSqlDateText(s))
        return SqlTextToDateTime(s);
    TDateTime value;
    if (TryStrToDateTime(s, value))
        return value;
    RaiseParseError(pmTypesMismatch);
}

// Numbers are taken as counts of days just as they stand; a Boolean has no date form and raises.
Variant toDate(const Variant& v)
{
    switch (kindOf(v)) {
    case ValueKind::Date:
        return v;
    case ValueKind::String:
        return Variant::FromDate(textToDate(v.AsString()));
    case ValueKind::Integer:
    case ValueKind::Double:
        return Variant::FromDate(v.AsDouble());
    default:
        RaiseParseError(pmTypesMismatch);
    }
}

// The truth of a comparison operator ("=", "<>", "<", ">", "<=", ">=") over an order of -1, 0 or 1.
Variant comparisonResult(std::string_view op, int c)
{
    if (op == "=")
        return Variant(c == 0);
    if (op == "<>")
        return Variant(c != 0);
    if (op == "<")
        return Variant(c < 0);
    if (op == ">")
        return Variant(c > 0);
    if (op == "<=")
        return Variant(c <= 0);
    // Only ">=" is left here, because both calls come after isComparison has accepted the
    // operator.
    return Variant(c >= 0);
}

// Value converted to the kind of Sample.
Variant convertValue(const Variant& sample, const Variant& value)
{
    const ValueKind from = kindOf(value);
    switch (kindOf(sample)) {
    case ValueKind::Integer:
        // A text beside an integer becomes a floating-point number so that its fraction survives:
        // 1 < '1.5' compares 1 with 1.5.
        if (from == ValueKind::String)
            return Variant(SqlTextToFloat(value.AsString()));
        return makeInteger(value.AsInt64());
    case ValueKind::Double:
        if (from == ValueKind::String)
            return Variant(SqlTextToFloat(value.AsString()));
        return Variant(value.AsDouble());
    case ValueKind::Boolean:
        switch (from) {
        case ValueKind::Boolean:
            return value;
        case ValueKind::Integer:
        case ValueKind::Double:
        case ValueKind::Date:
            return Variant(value.AsDouble() != 0);
        case ValueKind::String:
            return Variant(SqlTextToFloat(value.AsString()) != 0);
        default:
            RaiseParseError(pmTypesMismatch);
        }
    case ValueKind::String:
        return Variant(value.AsString());
    case ValueKind::Date:
        return toDate(value);
    default:
        RaiseParseError(pmTypesMismatch);
    }
}

// The value of the sample does not matter, only its kind, which picks the conversion. Any nonzero
// number is true, and a text counts by its numeric value, so '0' is false.
bool toBoolean(const Variant& v)
{
    return convertValue(Variant(true), v).AsBoolean();
}

double toDouble(const Variant& v)
{
    return convertValue(Variant(0.0), v).AsDouble();
}

// A higher number binds tighter. AND, OR and XOR share one level and group from the left, so a OR
// b AND c means (a OR b) AND c. NOT lies below the comparisons, so NOT a = 1 negates the whole
// comparison. An unknown operator gets 7, and if it gets through the parse, applyOperator refuses
// it.
int operatorPriority(const std::string& op)
{
    if (op == "AND" || op == "OR" || op == "XOR")
        return 1;
    if (op == "NOT")
        return 2;
    if (op == "=" || op == "<" || op == ">" || op == ">=" || op == "<=" || op == "<>")
        return 3;
    if (op == "LIKE")
        return 4;
    switch (op.empty() ? '\0' : op[0]) {
    case '+':
    case '-':
        return 4;
    case '*':
    case '/':
    case '%':
        return 5;
    case '^':
        return 6;
    default:
        return 7;
    }
}

bool isComparison(const std::string& op)
{
    return op == "=" || op == "<" || op == ">" || op == ">=" || op == "<=" || op == "<>";
}

// Pops the argument count and checks it before any argument is taken.
int popArgumentCount(TZParser& parser, std::string_view name, int least, int most)
{
    // parseFunctionCall appends the count after the arguments, so it lies on top of the stack. A
    // handler must pop it first and then exactly that many values; anything left behind would be
    // taken as an operand by the surrounding expression.
    const int count = parser.Pop().AsInteger();
    if (count < least || count > most)
        RaiseParseError(pmIncorrectParams, name);
    return count;
}

// No upper limit for the function itself; MaxStack still bounds how many arguments can be on the
// stack.
constexpr int kAny = std::numeric_limits<int>::max();

TParseFunction unaryMath(std::string_view name, double (*f)(double))
{
    return [name, f](TZParser& p) {
        popArgumentCount(p, name, 1, 1);
        return Variant(f(toDouble(p.Pop())));
    };
}

// MAX and MIN: the last argument first; another replaces the result only when it is greater (smaller).
TParseFunction extremum(std::string_view name, bool greatest)
{
    return [name, greatest](TZParser& p) {
        const int count = popArgumentCount(p, name, 1, kAny);
        // MAX(1, 5, 3) starts with 3, takes 5 because it is greater, and keeps it against 1.
        Variant result = p.Pop();
        for (int i = 1; i < count; ++i) {
            Variant arg = p.Pop();
            if (greatest ? arg > result : arg < result)
                result = std::move(arg);
        }
        return result;
    };
}

// The current time as text in the SQL form, such as "2024-03-05 07:08:09". The zero padding
// matters: isSqlDateText recognises only this fixed width, and through it the text is compared as
// a date with a date or a number of days.
Variant nowText(TZParser& p)
{
    popArgumentCount(p, "NOW", 0, 0);
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{y}, unsigned{mo}, unsigned{d},
                  unsigned{h}, unsigned{mi}, unsigned{s});
    return Variant(std::string(buf));
}

// Arguments come off the stack last one first, so SUM(1, 2, 3) adds 3 + 2, then 1.
Variant sumOf(TZParser& p)
{
    const int count = popArgumentCount(p, "SUM", 1, kAny);
    Variant result = p.Pop();
    for (int i = 1; i < count; ++i)
        result = result + p.Pop();
    return result;
}

Variant iif(TZParser& p)
{
    popArgumentCount(p, "IIF", 3, 3);
    // The arguments pop in reverse: the "else" value, the "then" value, and the condition last.
    // Both values have been computed by now, so an error in the one not chosen still raises.
    Variant otherwise = p.Pop();
    Variant then = p.Pop();
    return toBoolean(p.Pop()) ? then : otherwise;
}

} // namespace

// An unknown id gives an empty text. Only the first "%s" is filled in.
std::string ParseMessageText(int id, std::string_view arg)
{
    std::string text;
    for (const MessageEntry& m : kParseMessages)
        if (m.id == id)
            text = m.text;
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

void RaiseParseError(int id, std::string_view arg)
{
    throw EParseException(ParseMessageText(id, arg));
}

TZParser::TZParser(TComponent* AOwner) : TComponent(AOwner)
{
    // Both vectors get their full permitted size at once and need not reallocate while they fill.
    items_.reserve(MaxParseItems);
    stack_.reserve(MaxStack);
    // The built-in functions are registered like any others, so a later RegisterFunction under the
    // same name replaces one.
    RegisterFunction("NOW", nowText);
    RegisterFunction("MAX", extremum("MAX", true));
    RegisterFunction("MIN", extremum("MIN", false));
    RegisterFunction("IIF", iif);
    RegisterFunction("SUM", sumOf);
    RegisterFunction("SIN", unaryMath("SIN", [](double x) { return std::sin(x); }));
    RegisterFunction("COS", unaryMath("COS", [](double x) { return std::cos(x); }));
    RegisterFunction("TAN", unaryMath("TAN", [](double x) { return std::tan(x); }));
    RegisterFunction("EXP", unaryMath("EXP", [](double x) { return std::exp(x); }));
    RegisterFunction("LN", unaryMath("LN", [](double x) { return std::log(x); }));
    RegisterFunction("ABS", unaryMath("ABS", [](double x) { return std::fabs(x); }));
    RegisterFunction("SQRT", unaryMath("SQRT", [](double x) { return std::sqrt(x); }));
}

// ---- variables and functions ----

std::string TZParser::VariableNames(int Index) const
{
    if (Index < 0 || Index >= VariableCount())
        RaiseParseError(pmIncorrectVariableIndex);
    return variables_[static_cast<size_t>(Index)].first;
}

Variant TZParser::GetVariable(std::string_view Name) const
{
    const std::string key = AnsiUpperCase(std::string(Name));
    for (const auto& [name, value] : variables_)
        if (name == key)
            return value;
    return Null();
}

// A null for a known name leaves its value alone; parse relies on this to register the names it
// meets without wiping values set earlier. A new name given null starts as 0. The name's exact
// digits are dropped on each call, null included, because they belong to the former value.
void TZParser::SetVariable(std::string_view Name, const Variant& Value)
{
    const std::string key = AnsiUpperCase(std::string(Name));
    if (!decimals_.empty())
        decimals_.erase(std::remove_if(decimals_.begin(), decimals_.end(),
                                       [&](const auto& entry) { return entry.first == key; }),
                        decimals_.end());
    for (auto& [name, value] : variables_) {
        if (name == key) {
            if (!Value.IsNull())
                value = normalizeValue(Value);
            return;
        }
    }
    // Once MaxVariables names are held a further one is not stored, and Evaluate then raises
    // pmVariableNotFound for it.
    if (VariableCount() < MaxVariables)
        variables_.emplace_back(key, normalizeValue(Value));
}

void TZParser::SetDecimalVariable(std::string_view Name, const std::string& Digits)
{
    // The rounded number serves arithmetic, the digits serve exact comparison. This call must come
    // first, since it removes any digits held for the name. As parse also goes through
    // SetVariable, decimal values have to be set after SetEquation.
    SetVariable(Name, Variant(SqlTextToFloatDef(Digits, 0)));
    const std::string key = AnsiUpperCase(std::string(Name));
    for (auto& [name, digits] : decimals_) {
        if (name == key) {
            digits = Digits;
            return;
        }
    }
    decimals_.emplace_back(key, Digits);
}

std::string TZParser::DecimalDigits(std::string_view Name) const
{
    const std::string key = AnsiUpperCase(std::string(Name));
    for (const auto& [name, digits] : decimals_)
        if (name == key)
            return digits;
    return {};
}

// For a known name a new handler replaces the old one, while an empty handler changes nothing. New
// names are taken only up to MaxFunctions.
void TZParser::RegisterFunction(std::string_view Name, TParseFunction Handler)
{
    const std::string key = AnsiUpperCase(std::string(Name));
    for (auto& [name, handler] : functions_) {
        if (name == key) {
            if (Handler)
                handler = std::move(Handler);
            return;
        }
    }
    if (static_cast<int>(functions_.size()) < MaxFunctions)
        functions_.emplace_back(key, std::move(Handler));
}

TParseFunction TZParser::FindFunction(std::string_view Name) const
{
    const std::string key = AnsiUpperCase(std::string(Name));
    for (const auto& [name, handler] : functions_)
        if (name == key)
            return handler;
    return {};
}

// ---- parsing ----

void TZParser::SetEquation(const std::string& Value)
{
    // A parse that raised may have left items, a token handed back, a state or a depth behind, so
    // all of it is reset before the new text is read. Variables and functions stay.
    items_.clear();
    state_ = 0;
    depth_ = 0;
    pending_.reset();
    equation_ = Value;
    rest_ = Value;
    // Every operator has a priority above 0, so at this level only the end of the text, ")" or ","
    // stops the reading.
    parse(0);
    // A ")" or "," left over at the outermost level: the rest of the text would otherwise be ignored.
    if (readToken().kind != TokenKind::End)
        RaiseParseError(pmSyntaxError);
}

void TZParser::append(Variant value, TParseItemKind kind)
{
    if (static_cast<int>(items_.size()) >= MaxParseItems)
        RaiseParseError(pmSyntaxError);
    items_.push_back({std::move(value), kind});
}

// A token that parse handed back comes first; otherwise the next one is cut off the front of
// rest_. There is room for one waiting token, so parse returns straight after handing one back.
TZParser::Token TZParser::readToken()
{
    if (pending_) {
        Token t = std::move(*pending_);
        pending_.reset();
        return t;
    }
    Token t;
    std::string raw;
    const TTokenKind kind = ReadTokenSkipBreaks(rest_, raw);
    switch (kind) {
    case tkEnd:
    case tkKeyword:
        return t;
    case tkDelimiter:
        if (raw == "[") {
            // A missing "]" would silently drop the rest of the filter.
            const size_t close = rest_.find(']');
            if (close == std::string::npos)
                RaiseParseError(pmSyntaxError);
            t.kind = TokenKind::Identifier;
            // Everything up to the first "]" is the name as written, so [Unit-Price] is one
            // variable and not a subtraction.
            t.text = rest_.substr(0, close);
            rest_.erase(0, close + 1);
            return t;
        }
        // The two characters must stand together. In "a < = b" they stay two operators, and parse
        // refuses the second one.
        if (!rest_.empty() &&
            ((raw == ">" && rest_[0] == '=') || (raw == "<" && (rest_[0] == '=' || rest_[0] == '>')))) {
            raw += rest_[0];
            rest_.erase(0, 1);
        }
        t.kind = TokenKind::Operator;
        t.text = raw;
        return t;
    case tkQuoted:
        t.kind = TokenKind::String;
        t.text = UnquoteText(raw);
        t.value = Variant(t.text);
        return t;
    case tkNumber:
        // The tokenizer stops a number at the point, so the fraction is joined on here: "12" with
        // ".50" left in the text becomes "12.50", value 12.5.
        if (!rest_.empty() && rest_[0] == '.') {
            size_t n = 1;
            while (n < rest_.size() && IsTokenDigit(rest_[n]))
                ++n;
            raw += rest_.substr(0, n);
            rest_.erase(0, n);
            // "." is the decimal point whatever the format settings say.
            double d = 0;
            const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), d);
            if (ec != std::errc() || end != raw.data() + raw.size())
                throw EConvertError("'" + raw + "' is not a valid floating point value");
            t.kind = TokenKind::Float;
            t.value = Variant(d);
        } else {
            t.kind = TokenKind::Integer;
            t.value = makeInteger(StrToInt64(raw));
        }
        t.text = raw;
        return t;
    case tkWord: {
        // A quoted word is tested before the operator words, so a column named "AND" or "TRUE" can
        // be used by quoting it.
        if (IsNameQuoteChar(raw[0])) {
            t.kind = TokenKind::Identifier;
            t.text = UnquoteText(raw);
            return t;
        }
        const std::string upper = UpperCase(raw);
        if (upper == "AND" || upper == "NOT" || upper == "OR" || upper == "XOR" || upper == "LIKE") {
            t.kind = TokenKind::Operator;
            t.text = upper;
        } else if (upper == "TRUE" || upper == "FALSE") {
            t.kind = TokenKind::Boolean;
            t.text = upper;
            t.value = Variant(upper == "TRUE");
        } else {
            t.kind = TokenKind::Identifier;
            t.text = raw;
        }
        return t;
    }
    }
    return t;
}

// Looks ahead without taking a token: true when the text ends or a ")" follows, so the operator
// just read has no operand to its right.
bool TZParser::restEndsOperand()
{
    if (pending_)
        return pending_->kind == TokenKind::End || (pending_->kind == TokenKind::Operator && pending_->text == ")");
    const size_t at = rest_.find_first_not_of(" \t\r\n");
    return at == std::string::npos || rest_[at] == ')';
}

// Reads operands and those operators that bind tighter than level, appending them in postfix
// order. Returns 0 at the end, ")" or ",", otherwise the priority of the operator it handed back.
// 1 + 2 * 3 becomes 1 2 3 * +, because "*" (5) exceeds the level 4 given by "+"; in 1 * 2 + 3 the
// "+" is handed back and "*" is appended first. state_ is 0 at the start of an expression, 1 after
// an operand and 2 after an operator.
int TZParser::parse(int level)
{
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d)
        {
            // When this raises, the destructor does not run and the count stays one too high;
            // SetEquation sets it back to 0.
            if (++depth > kMaxParseDepth)
                RaiseParseError(pmSyntaxError);
        }
        ~DepthGuard() { --depth; }
    } guard(depth_);

    for (;;) {
        Token t = readToken();
        if (t.kind == TokenKind::End)
            return 0;
        if (t.kind == TokenKind::Operator && (t.text == ")" || t.text == ",")) {
            // The token belongs to whoever opened the parenthesis or call, so it is handed back
            // for that caller to check.
            pushBack(std::move(t));
            return 0;
        }
        if (t.kind == TokenKind::Operator && t.text == "(") {
            if (state_ == 1)
                RaiseParseError(pmSyntaxError);
            // Inside the parentheses a new expression begins, where a sign may stand as a prefix;
            // afterwards the whole group counts as one operand.
            state_ = 0;
            parse(0);
            const Token close = readToken();
            if (close.kind != TokenKind::Operator || close.text != ")")
                RaiseParseError(pmSyntaxError);
            state_ = 1;
            continue;
        }
        if (t.kind == TokenKind::Operator) {
            std::string op = t.text;
            const bool isNot = op == "NOT";
            // After an operator only an operand, "(" or NOT may follow. 2 * -3 therefore raises,
            // while 2 * (-3) is accepted.
            if (state_ == 2 && !isNot)
                RaiseParseError(pmSyntaxError);
            int priority = operatorPriority(op);
            const bool prefixSign = state_ == 0 && (op == "+" || op == "-");
            if (state_ == 0) {
                if (!isNot && !prefixSign)
                    RaiseParseError(pmSyntaxError);
                // A prefix sign has the same priority as "^", so it is applied first: -2 ^ 2 is
                // (-2) ^ 2, which gives 4.
                if (prefixSign)
                    priority = 6;
            }
            // Stopping at equal priority makes operators group from the left: 10 - 4 - 3 is (10 -
            // 4) - 3 = 3. NOT goes on at equal priority, so that NOT NOT a nests instead of ending
            // the inner call.
            if ((!isNot && priority <= level) || (isNot && priority < level)) {
                pushBack(std::move(t));
                return priority;
            }
            const bool dropped = prefixSign && op == "+";
            // Prefix minus gets its own sign because applyOperator pops one value for it and two
            // for "-". Prefix plus changes nothing and leaves no item.
            if (prefixSign && op == "-")
                op = "~";
            state_ = 2;
            // With nothing to the right the operator is still appended, and the missing operand
            // shows only in Evaluate: "a +" parses, then raises pmStackEmpty.
            while (!restEndsOperand()) {
                if (parse(priority) <= priority)
                    break;
            }
            if (!dropped)
                append(Variant(op), pikOperator);
            continue;
        }
        // An operand.
        if (state_ == 1)
            RaiseParseError(pmSyntaxError);
        state_ = 1;
        switch (t.kind) {
        case TokenKind::Identifier: {
            // A name followed by "(", with or without blanks between, is a function call; any
            // other name is a variable.
            const size_t at = rest_.find_first_not_of(" \t");
            if (!pending_ && at != std::string::npos && rest_[at] == '(') {
                rest_.erase(0, at + 1);
                parseFunctionCall(AnsiUpperCase(t.text));
                state_ = 1;
            } else {
                // Makes the name known, so that VariableNames can list what the equation uses.
                // Until a value is set it counts as 0.
                SetVariable(t.text, Null());
                append(Variant(t.text), pikVariable);
            }
            break;
        }
        case TokenKind::String:
            append(t.value, pikString);
            break;
        case TokenKind::Integer:
            append(t.value, pikInteger);
            break;
        case TokenKind::Float:
            append(t.value, pikFloat);
            break;
        case TokenKind::Boolean:
            append(t.value, pikBoolean);
            break;
        default:
            RaiseParseError(pmSyntaxError);
        }
    }
}

// Called with the "(" already taken. Each argument is parsed as an expression of its own, then the
// argument count and the function's name are appended, in the order the handlers expect on the
// stack.
void TZParser::parseFunctionCall(const std::string& name)
{
    int commas = 0;
    bool anyItem = false;
    for (;;) {
        const size_t before = items_.size();
        state_ = 0;
        parse(0);
        // Tells NOW() from MAX(5), neither of which has a comma: the first appended no item and
        // counts 0 arguments, the second counts 1. MAX(1, 5, 3) has two commas and counts 3.
        anyItem = anyItem || items_.size() > before;
        const Token t = readToken();
        if (t.kind == TokenKind::Operator && t.text == ",") {
            ++commas;
            continue;
        }
        if (t.kind == TokenKind::Operator && t.text == ")")
            break;
        RaiseParseError(pmSyntaxError);
    }
    append(Variant(commas + (anyItem ? 1 : 0)), pikInteger);
    append(Variant(name), pikFunction);
}

// ---- evaluation ----

Variant TZParser::Pop()
{
    if (stack_.empty())
        RaiseParseError(pmStackEmpty);
    Variant v = std::move(stack_.back());
    stack_.pop_back();
    // The digits must leave with their value, or the next value pushed to this place would be
    // compared by them.
    if (stackDigits_.size() > stack_.size())
        stackDigits_.resize(stack_.size());
    return v;
}

void TZParser::Push(const Variant& Value)
{
    if (static_cast<int>(stack_.size()) >= MaxStack)
        RaiseParseError(pmStackFull);
    stack_.push_back(Value);
}

// Works on the parsed items without changing them, so it can be called again after variables
// change. Both stacks are cleared first, as an evaluation that raised may have left values on
// them.
Variant TZParser::Evaluate()
{
    stack_.clear();
    stackDigits_.clear();
    for (const TParseItem& item : items_) {
        switch (item.ItemType) {
        case pikVariable: {
            const std::string name = item.ItemValue.AsString();
            Variant value = GetVariable(name);
            if (value.IsNull())
                RaiseParseError(pmVariableNotFound, name);
            Push(value);
            if (!decimals_.empty()) {
                if (std::string digits = DecimalDigits(name); !digits.empty()) {
                    // The digits lie at the same index as their value. Values without digits do
                    // not extend this stack, so the gap is filled with empty texts up to the one
                    // just pushed.
                    stackDigits_.resize(stack_.size());
                    stackDigits_.back() = std::move(digits);
                }
            }
            break;
        }
        case pikFunction: {
            const std::string name = item.ItemValue.AsString();
            // Functions are looked up here and not while parsing, so one may be registered after
            // SetEquation, and an unknown name raises only now.
            const TParseFunction handler = FindFunction(name);
            if (!handler)
                RaiseParseError(pmFunctionNotFound, name);
            Push(handler(*this));
            break;
        }
        case pikOperator:
            Push(applyOperator(item.ItemValue.AsString()));
            break;
        default:
            Push(item.ItemValue);
            break;
        }
    }
    // An equation without items raises here, since there is nothing to pop. A complete one leaves
    // exactly one value.
    Variant result = Pop();
    if (!stack_.empty())
        RaiseParseError(pmEvaluationError);
    return result;
}

Variant TZParser::applyOperator(const std::string& op)
{
    if (op == "NOT")
        return Variant(!toBoolean(Pop()));
    if (op == "~")
        return -Pop();
    const bool arithmetic = op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
    const bool comparison = isComparison(op);
    const bool logical = op == "AND" || op == "OR" || op == "XOR";
    // Checked before anything is popped, so an unknown operator is reported as such and not as an
    // empty stack.
    if (!arithmetic && !comparison && !logical && op != "^" && op != "LIKE")
        RaiseParseError(pmIncorrectOperation);

    // Digits have to be read before each Pop, which discards them. The right operand was pushed
    // last and comes off first.
    std::string rightDigits = stackDigits_.size() >= stack_.size() && !stack_.empty() ? stackDigits_[stack_.size() - 1] : "";
    Variant right = Pop();
    std::string leftDigits = stackDigits_.size() >= stack_.size() && !stack_.empty() ? stackDigits_[stack_.size() - 1] : "";
    Variant left = Pop();
    if (comparison && (!leftDigits.empty() || !rightDigits.empty())) {
        // A decimal compares exactly with whatever has exact digits too.
        auto digitsOf = [](const Variant& v) -> std::string {
            const ValueKind k = kindOf(v);
            if (k == ValueKind::Integer || k == ValueKind::Double) {
                if (k == ValueKind::Integer)
                    return std::to_string(v.AsInt64());
                // Room enough for any finite double in fixed notation; the largest has 309 digits
                // before the point.
                char buffer[400];
                const double d = v.AsDouble();
                if (!std::isfinite(d))
                    return {};
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
                return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
            }
            if (k == ValueKind::String && IsPlainDecimalText(v.AsString()))
                return v.AsString();
            return {};
        };
        if (leftDigits.empty())
            leftDigits = digitsOf(left);
        if (rightDigits.empty())
            rightDigits = digitsOf(right);
        // If one side has no exact digits, such as a date, a Boolean or a text that is no plain
        // decimal, the ordinary comparison below decides.
        if (!leftDigits.empty() && !rightDigits.empty()) {
            return comparisonResult(op, CompareDecimalDigits(leftDigits, rightDigits));
        }
    }
    if (arithmetic) {
        // Date plus or minus a number of days stays a date, so only a text is read as a date here.
        if (kindOf(left) == ValueKind::Date && kindOf(right) != ValueKind::String)
            right = kindOf(right) == ValueKind::Date ? right : Variant(toDouble(right));
        else
            right = convertValue(left, right);
        if (op == "+")
            return left + right;
        if (op == "-")
            return left - right;
        if (op == "*")
            return left * right;
        if (op == "/")
            return left / right;
        return left % right;
    }
    if (comparison) {
        // Dates compare as dates from either side, never as texts in the short date format.
        // Date and time columns may also arrive as plain numbers of days; beside a text in SQL date form
        // they compare as dates too.
        auto dateLike = [](const Variant& v, const Variant& other) {
            const ValueKind k = kindOf(v);
            if (k == ValueKind::Date)
                return true;
            const bool number = k == ValueKind::Double || k == ValueKind::Integer;
            return number && kindOf(other) == ValueKind::String && isSqlDateText(other.AsString());
        };
        // One date is enough to turn both sides into dates, so a text that cannot be read as one
        // raises pmTypesMismatch.
        if (dateLike(left, right) || dateLike(right, left)) {
            left = toDate(left);
            right = toDate(right);
        } else {
            // The left operand decides the kind: in 10 < '9' the text becomes a number, in '10' <
            // 9 the number becomes a text.
            right = convertValue(left, right);
        }
        return comparisonResult(op, VarCompare(left, right));
    }
    // Both operands have been evaluated by now, so a false left side does not spare the right one
    // from raising.
    if (op == "AND")
        return VarAnd(left, right);
    if (op == "OR")
        return VarOr(left, right);
    // True when exactly one side is: left without right, or right without left.
    if (op == "XOR")
        return VarOr(VarAnd(left, VarNot(right)), VarAnd(VarNot(left), right));
    if (op == "^") {
        const double base = toDouble(left);
        const double exponent = toDouble(right);
        // The power is taken of the absolute base, since std::pow gives NaN for a negative base
        // with a fractional exponent. (-2) ^ 3 has magnitude 8 and an odd exponent, so it gives
        // -8; (-2) ^ 2 gives 4.
        const double magnitude = std::pow(std::fabs(base), exponent);
        // An odd whole exponent keeps the sign of a negative base (also a negative odd one).
        const bool odd = std::fabs(std::fmod(std::nearbyint(exponent), 2.0)) == 1.0;
        return Variant(base < 0 && odd ? -magnitude : magnitude);
    }
    // LIKE: the right operand is the pattern.
    return Variant(WildcardMatch(convertValue(Variant(""), right).AsString(),
                                 convertValue(Variant(""), left).AsString()));
}

