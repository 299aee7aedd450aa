/*
 * Checks the filter expression parser by setting an equation, binding variables and comparing the
 * resulting Variant in type and value. SetEquation turns the text into postfix items and registers
 * the names it meets; Evaluate then works through the items on the parser's stack. Errors
 * therefore fall into two groups, those raised while the equation is set and those raised at
 * evaluation. Table tests build a new parser per case, while tests of kept variables, stack limits
 * and recovery after errors hold on to one. The last test feeds reproducible random texts to a
 * single parser.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/text/filter_parser.h"
#include "platform/core/sysutils.h"

namespace {

// Evaluates an equation with the given variable values bound first.
Variant evaluate(const std::string& equation, std::initializer_list<std::pair<const char*, Variant>> vars = {})
{
    // Parsing comes first and registers the names it meets with 0; binding then replaces those
    // zeros before evaluation reads them. The parser is local, so no variable carries over from
    // one case to the next.
    TZParser parser;
    parser.SetEquation(equation);
    for (const auto& [name, value] : vars)
        parser.SetVariable(name, value);
    return parser.Evaluate();
}

// The message of the EParseException the call raises, or "" when it raises none.
template <class F>
std::string parseError(F call)
{
    // Other exception classes, such as EConvertError, pass through and fail the calling test. An
    // EParseException with an empty message would look the same as no exception.
    try {
        call();
    } catch (const EParseException& e) {
        return e.Message();
    }
    return "";
}

struct ValueCase {
    const char* equation;
    Variant expected;
};

void expectValues(std::initializer_list<ValueCase> cases,
                  std::initializer_list<std::pair<const char*, Variant>> vars = {})
{
    for (const ValueCase& c : cases) {
        try {
            const Variant v = evaluate(c.equation, vars);
            // The type is checked apart from the value, so "12 / 4 / 3" has to give 1.0 as a
            // double and "10 - 4 - 3" has to give 3 as an integer.
            EXPECT_EQ(v.VarType(), c.expected.VarType()) << c.equation;
            // The tolerance is for doubles alone; the type test comes first, so AsDouble is not
            // asked of a text result.
            const bool close = v.VarType() == varDouble && std::fabs(v.AsDouble() - c.expected.AsDouble()) < 1e-12;
            EXPECT_TRUE(v.SameAs(c.expected) || close) << c.equation << " gave " << v.AsString();
        } catch (const std::exception& e) {
            // Caught inside the loop, so the failure names its equation and the remaining cases
            // still run.
            ADD_FAILURE() << c.equation << " raised " << e.what();
        }
    }
}

TEST(FilterParser, PrioritiesAndGrouping)
{
    // Operators of equal priority group from the left: "2 ^ 3 ^ 2" is 8 ^ 2 = 64, not 2 ^ 9 = 512.
    // A leading minus binds tighter than the power, so "-2 ^ 2" is 4. NOT applies after a
    // comparison but before OR. On integers AND works bit by bit: 6 AND 3 is 110 and 011 in
    // binary, giving 010, which is 2.
    expectValues({
        {"1 + 2 * 3", Variant(7)},
        {"(1 + 2) * 3", Variant(9)},
        {"2 ^ 3 ^ 2", Variant(64.0)},
        {"-2 ^ 2", Variant(4.0)},
        {"(-2) ^ 3", Variant(-8.0)},
        {"(-2) ^ (-1)", Variant(-0.5)},
        {"7 % 3", Variant(1)},
        {"10 - 4 - 3", Variant(3)},
        {"12 / 4 / 3", Variant(1.0)},
        {"+5 - (-2)", Variant(7)},
        {"1 < 2 AND 3 < 2", Variant(false)},
        {"1 < 2 OR 3 < 2", Variant(true)},
        {"NOT 1 = 2", Variant(true)},
        {"NOT 1 = 1 OR 1 = 1", Variant(true)},
        {"TRUE XOR FALSE", Variant(true)},
        {"true xor true", Variant(false)},
        {"6 AND 3", Variant(2)},
        {"3>=3", Variant(true)},
        {"3<>3", Variant(false)},
        {"3 <= 2", Variant(false)},
    });
}

TEST(FilterParser, PostfixShowsGrouping)
{
    // Operands come before their operator. A call lists its arguments, then their count, then the
    // name, so in "MAX(a, 2)" the first "2" is the argument and the second the count, and "NOW()"
    // still has a count of 0. The sign in "(-b)" becomes "~" to keep it apart from subtraction.
    struct Case {
        const char* equation;
        std::vector<std::string> postfix;
    } cases[] = {
        {"NOT a = b", {"a", "b", "=", "NOT"}},
        {"NOT a AND b", {"a", "NOT", "b", "AND"}},
        {"a * (-b)", {"a", "b", "~", "*"}},
        {"[last name] = 'X'", {"last name", "X", "="}},
        {"`order total` > 1", {"order total", "1", ">"}},
        {"MAX(a, 2)", {"a", "2", "2", "MAX"}},
        {"NOW()", {"0", "NOW"}},
    };
    for (const Case& c : cases) {
        TZParser parser;
        parser.SetEquation(c.equation);
        std::vector<std::string> got;
        // Comparing the item texts alone shows order and grouping, not the kind of item: the
        // variable [last name] and the constant 'X' both appear without their delimiters.
        for (const TParseItem& item : parser.ParseItems())
            got.push_back(item.ItemValue.AsString());
        EXPECT_EQ(got, c.postfix) << c.equation;
    }
}

TEST(FilterParser, TypeConversionFollowsTheLeftOperand)
{
    // The right operand is brought to the type of the left one: in "1 + 2.4" the 2.4 becomes 2 and
    // the sum is the integer 3, while "2.5 + 1" stays a double. A text on the left makes "+" join
    // texts. For the same reason '10' sorts before '9' as text, but 10 < '9' compares numbers and
    // is false.
    expectValues({
        {"1 + 2.4", Variant(3)},
        {"2.5 + 1", Variant(3.5)},
        {"'a' + 1", Variant("a1")},
        {"1 + '2,5'", Variant(3.5)},          // a text read as a number becomes a double
        {"'10' < '9'", Variant(true)},         // texts compare byte by byte
        {"10 < '9'", Variant(false)},
        {"'abc' = 'ABC'", Variant(false)},
        {"NOT 'x'", Variant(true)},            // a text that is no number is 0, so false
        {"NOT 0.5", Variant(false)},
        {"IIF(1 > 2, 'a', 'b')", Variant("b")},
        {"IIF('1', 'a', 'b')", Variant("a")},
    });
}

TEST(FilterParser, VariablesAndLike)
{
    // In LIKE patterns "*" stands for a run of characters and "?" for a single one, and case is
    // ignored, so 'J?HN' matches John. The sum 42 * 2 + 9000000000 starts with a small integer and
    // must widen to 64 bits to reach 9000000084.
    expectValues(
        {
            {"name LIKE 'j*'", Variant(true)},
            {"NAME like 'J?HN'", Variant(true)},
            {"name LIKE '*x*'", Variant(false)},
            {"[last name] = 'X'", Variant(true)},
            {"[LAST NAME] + name", Variant("XJohn")},
            {"age * 2 + big", Variant(9000000084LL)},
            {"price > 9.99", Variant(true)},
            {"flag", Variant(true)},
            {"missing = 0", Variant(true)},    // registered with 0 and never bound
        },
        {{"name", Variant("John")},
         {"last name", Variant("X")},
         {"age", Variant(42)},
         {"big", Variant(9000000000LL)},
         {"price", Variant(Currency::FromDouble(10))},
         {"flag", Variant(true)}});
}

TEST(FilterParser, DatesCompareChronologically)
{
    // Day 45296. "born + 1" is therefore midnight of 6 January, and stamp below, a plain number
    // for noon on the 5th, is 45296.5, which is why it can be compared both with date texts and
    // with 45000. The case with NOW() needs a machine clock past this date.
    const Variant born = VarFromDateTime(EncodeDate(2024, 1, 5));
    // As texts in the short date format "05.01.2024" would sort before "31.12.2023".
    expectValues(
        {
            {"born > '2023-12-31'", Variant(true)},
            {"born < '2023-12-31'", Variant(false)},
            {"'2023-12-31' < born", Variant(true)},
            {"born = '2024-01-05'", Variant(true)},
            {"born >= '06.01.2024'", Variant(false)},
            {"born > other", Variant(true)},
            {"born + 1 > '2024-01-05 12:00:00'", Variant(true)},
            {"born < NOW()", Variant(true)},
            {"MAX(born, other) = born", Variant(true)},
            {"stamp > '2024-01-05 11:59:59'", Variant(true)},   // a date-time held as a number of days
            {"stamp < '2024-01-05'", Variant(false)},
            {"'2024-01-06' > stamp", Variant(true)},
            {"stamp > 45000", Variant(true)},
        },
        {{"born", born},
         {"other", VarFromDateTime(EncodeDate(2023, 12, 31))},
         {"stamp", Variant(EncodeDate(2024, 1, 5) + EncodeTime(12, 0, 0, 0))}});
}

TEST(FilterParser, Functions)
{
    // MAX, MIN and SUM keep the integer type, while ABS(-2) gives a double. The nested case shows
    // that argument counts do not mix: SUM takes its count 2 with 2 and 3 and leaves 5, then MAX
    // takes its own count 2 with 1 and 5, and 5 * 2 is 10.
    expectValues({
        {"MAX(3, 7, 5)", Variant(7)},
        {"MIN(3, 7, 5)", Variant(3)},
        {"max(3)", Variant(3)},
        {"SUM(1, 2, 3)", Variant(6)},
        {"SIN(0)", Variant(0.0)},
        {"COS(0)", Variant(1.0)},
        {"ABS(-2)", Variant(2.0)},
        {"SQRT(16)", Variant(4.0)},
        {"EXP(0)", Variant(1.0)},
        {"LN(1)", Variant(0.0)},
        {"TAN(0)", Variant(0.0)},
        {"MAX(1, SUM(2, 3)) * 2", Variant(10)},
    });
    const std::string now = evaluate("NOW()").AsString();
    // Fatal on a mismatch, because the checks below index up to position 16. Only separators are
    // compared, as the digits change with the clock.
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[16], ':');
}

TEST(FilterParser, RegisteredFunctionsAndVariables)
{
    TZParser parser;
    // A registered function finds its argument count on top of the stack and has to pop it before
    // the arguments; its return value becomes the value of the call. With x at 20 it pops 1, then
    // 20, and returns 40, so the whole equation gives 41.
    parser.RegisterFunction("twice", [](TZParser& p) {
        if (p.Pop().AsInteger() != 1)
            RaiseParseError(pmIncorrectParams, "TWICE");
        return p.Pop() * Variant(2);
    });
    parser.SetEquation("Twice(x) + 1");
    parser.SetVariable("X", Variant(20));
    EXPECT_EQ(parser.Evaluate().AsInteger(), 41);
    // A Null value leaves a variable as it was; names ignore case.
    parser.SetVariable("x", Null());
    EXPECT_EQ(parser.GetVariable("X").AsInteger(), 20);
    EXPECT_TRUE(parser.GetVariable("nobody").IsNull());
    // The equation wrote x and the binding X, yet both refer to a single entry.
    EXPECT_EQ(parser.VariableCount(), 1);
    EXPECT_EQ(parser.VariableNames(0), "X");
    // Variables stay across equations.
    parser.SetEquation("x * 2");
    EXPECT_EQ(parser.Evaluate().AsInteger(), 40);
    EXPECT_EQ(parser.Equation(), "x * 2");
    EXPECT_FALSE(parser.FindFunction("nothing"));
    EXPECT_TRUE(parser.FindFunction("sqrt"));
}

TEST(FilterParser, EveryMessage)
{
    // A sign directly after an operator is refused, so "a * -b" fails where "a * (-b)" parses.
    // Function names and argument counts are looked at only during evaluation, which lets "FOO(1)"
    // through the parse, and the message gives the name in upper case. "1 +" also parses, then
    // fails when the operator finds one operand instead of two. The last row expects no error at
    // all.
    struct Case {
        const char* equation;
        bool atParse;   // raised when the equation is set, else at evaluation
        const char* message;
    } cases[] = {
        {"F(1, 2", true, "Syntax error"},
        {"a * -b", true, "Syntax error"},
        {"1 2", true, "Syntax error"},
        {"* 2", true, "Syntax error"},
        {"(1 + 2", true, "Syntax error"},
        {"a = 1) OR b", true, "Syntax error"},
        {"a = 1, b", true, "Syntax error"},
        {"[last name = 1", true, "Syntax error"},
        {"1 (2)", true, "Syntax error"},
        {"a - -b", true, "Syntax error"},
        {"FOO(1)", false, "Function \"FOO\" not found"},
        {"foo(1)", false, "Function \"FOO\" not found"},
        {"a . b", false, "Incorrect operation"},
        {"NOW(1)", false, "Incorrect params in function \"NOW\""},
        {"IIF(1, 2)", false, "Incorrect params in function \"IIF\""},
        {"MAX()", false, "Incorrect params in function \"MAX\""},
        {"SIN(1, 2)", false, "Incorrect params in function \"SIN\""},
        {"1 +", false, "Stack is empty"},
        {"", false, "Stack is empty"},
        {"TRUE = 'x'", false, ""},
    };
    for (const Case& c : cases) {
        TZParser parser;
        const std::string atParse = parseError([&] { parser.SetEquation(c.equation); });
        if (c.atParse) {
            EXPECT_EQ(atParse, c.message) << c.equation;
            // A refused equation leaves nothing to evaluate for this case.
            continue;
        }
        EXPECT_EQ(atParse, "") << c.equation;
        EXPECT_EQ(parseError([&] { parser.Evaluate(); }), c.message) << c.equation;
    }
}

TEST(FilterParser, MessagesWithoutAnEquation)
{
    TZParser parser;
    EXPECT_EQ(parseError([&] { parser.VariableNames(0); }), "Incorrect variable index");
    EXPECT_EQ(parseError([&] { parser.SetVariable("a", Variant::FromDate(1)); }), "");
    EXPECT_EQ(parseError([&] { parser.SetVariable("b", Variant(std::vector<Variant>{Variant(1)})); }),
              "Types mismatch");
    // An empty Variant is refused, unlike Null(), which is silently ignored.
    EXPECT_EQ(parseError([&] { parser.SetVariable("c", Variant()); }), "Types mismatch");
    EXPECT_EQ(parseError([&] { parser.Pop(); }), "Stack is empty");
    // The failed Pop above shows that the stack is empty here, so exactly MaxStack values fit and
    // the next Push is refused.
    for (int i = 0; i < TZParser::MaxStack; ++i)
        parser.Push(Variant(i));
    EXPECT_EQ(parseError([&] { parser.Push(Variant(0)); }), "Stack is full");
    EXPECT_EQ(ParseMessageText(pmIncorrectFunctionIndex), "Incorrect function index");
    // A value left over on the stack: a function that pushes an extra value.
    parser.RegisterFunction("LEAK", [](TZParser& p) {
        p.Pop();
        p.Push(Variant(1));
        return Variant(2);
    });
    // The stack is still full from the loop above, so this relies on it being emptied before the
    // items run; otherwise the result would be "Stack is full". LEAK pops its count 0, pushes 1
    // and returns 2, leaving two values where one is expected.
    parser.SetEquation("LEAK()");
    EXPECT_EQ(parseError([&] { parser.Evaluate(); }), "Evalution error");
}

TEST(FilterParser, VariableLimitReportsTheTwentyFirstName)
{
    std::string equation = "v1";
    for (int i = 2; i <= 21; ++i)
        equation += " + v" + std::to_string(i);
    TZParser parser;
    // Setting the equation does not complain about the surplus name: 20 variables are kept and v21
    // is missed only when evaluation asks for it.
    parser.SetEquation(equation);
    EXPECT_EQ(parser.VariableCount(), 20);
    EXPECT_EQ(parseError([&] { parser.Evaluate(); }), "Variable \"v21\" not found");
}

TEST(FilterParser, OverlongAndDeepTextsAreRefused)
{
    // 101 postfix items fit; one more is refused instead of written past the end.
    auto sum = [](int terms) {
        std::string s = "1";
        for (int i = 1; i < terms; ++i)
            s += "+1";
        return s;
    };
    TZParser parser;
    parser.SetEquation(sum(51));   // 51 constants and 50 operators
    EXPECT_EQ(parser.ParseItems().size(), 101u);
    EXPECT_EQ(parser.Evaluate().AsInteger(), 51);
    // 52 constants and 51 operators make 103 items, over the limit of 101.
    EXPECT_EQ(parseError([&] { parser.SetEquation(sum(52)); }), "Syntax error");
    // Parentheses add no postfix items, so the item limit alone would not stop this text; nesting
    // needs a bound of its own.
    EXPECT_EQ(parseError([&] { parser.SetEquation(std::string(100000, '(') + "1" + std::string(100000, ')')); }),
              "Syntax error");
    EXPECT_EQ(parseError([&] { parser.SetEquation(std::string(100000, '-') + "1"); }), "Syntax error");
    std::string nots;
    for (int i = 0; i < 100000; ++i)
        nots += "NOT ";
    EXPECT_EQ(parseError([&] { parser.SetEquation(nots + "1"); }), "Syntax error");
    // Length by itself is no reason to refuse: the 200000 letters form one variable name, hence
    // one item.
    EXPECT_EQ(parseError([&] { parser.SetEquation("MAX(" + std::string(200000, 'a') + ")"); }), "");
    // Still usable after the refusals.
    parser.SetEquation("2 * 3");
    EXPECT_EQ(parser.Evaluate().AsInteger(), 6);
}

TEST(FilterParser, ConversionErrorsPassThrough)
{
    TZParser parser;
    EXPECT_THROW(parser.SetEquation("12abc = 1"), EConvertError);
    EXPECT_THROW(parser.SetEquation("99999999999999999999 = 1"), EConvertError);
    // Parses without complaint; the division is carried out, and raises, in Evaluate.
    parser.SetEquation("1 / 0");
    EXPECT_ANY_THROW(parser.Evaluate());
}

TEST(FilterParser, HugeExponentTextIsInfinityNeverZero)
{
    // Read without overflowing an integer on the way, and never as 0: as a number in a comparison it is
    // infinity; as a value of its own it is no valid number.
    EXPECT_THROW(evaluate("-'1e99999999999999999999'"), Exception);
    EXPECT_TRUE(evaluate("1.5 < '1e99999999999999999999'").AsBoolean());
    EXPECT_FALSE(evaluate("0 = '1e99999999999999999999'").AsBoolean());
}

} // namespace

namespace {

TEST(FilterParser, ArbitraryTextsGiveAnErrorOrAValueNeverACrash)
{
    static const char* const pieces[] = {"(", ")", ",", "+", "-", "*", "/", "%", "^", "=", "<", ">", "<>", " AND ",
                                         " OR ", " NOT ", " LIKE ", " XOR ", "1", "2.5", "'a*'", "\"x\"", "a",
                                         "[b c]", "`d`", "MAX(", "IIF(", "NOW()", "SIN(", "[", "]", "'", "\\",
                                         "TRUE", "0", ".", "\r\n", "~", "!"};
    // A fixed seed makes the run repeatable, so a failing text turns up again at the same round.
    unsigned seed = 11;
    int values = 0, errors = 0;
    // Shared by all rounds, so each equation also tests that the parser recovered from whatever
    // the previous one did.
    TZParser parser;
    for (int round = 0; round < 20000; ++round) {
        std::string equation;
        const int count = 1 + round % 17;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat after short cycles, so the piece is
            // picked from the upper ones.
            equation += pieces[(seed >> 16) % std::size(pieces)];
        }
        try {
            parser.SetEquation(equation);
            parser.SetVariable("a", Variant(3));
            parser.Evaluate();
            ++values;
        } catch (const Exception&) {
            ++errors;   // EParseException, or a conversion error of the class library
        }
    }
    // Both outcomes must be common; otherwise the test would still pass if the parser refused
    // nearly everything or accepted nearly everything.
    EXPECT_GT(values, 100);
    EXPECT_GT(errors, 100);
}

} // namespace
