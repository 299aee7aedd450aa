/*
 * Pins down how Variant values calculate, convert, compare and combine, with the type of a result
 * counting as much as its value. Most cases are table rows; where a row holds an operation, it is
 * a function, so that it runs inside the loop under a trace naming the row. Arithmetic and logic
 * results go through CheckRows, while failing operations are caught and compared by message. Two
 * special values recur throughout: an empty Variant acts as 0 or as empty text depending on its
 * partner, while Null carries through arithmetic and sorts before other values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/core/variant.h"

namespace {

struct OpRow {
    const char* name;
    // Run by CheckRows and not while the table is built, so a failure or an exception falls under
    // the row's own trace.
    std::function<Variant()> op;
    Variant expected;   // compared by type and value
};

// Runs the rows in order and goes on after a mismatch, so one run reports each wrong row. The
// functions may hold references to the caller's locals, as they are called before this returns.
void CheckRows(const std::vector<OpRow>& rows)
{
    for (const OpRow& row : rows) {
        SCOPED_TRACE(row.name);
        Variant got = row.op();
        // SameAs is stricter than ==, which holds Variant(2) and Variant(2.0) equal. With == a
        // result of the right value but the wrong type would pass.
        EXPECT_TRUE(got.SameAs(row.expected)) << testing::PrintToString(got) << " expected "
                                              << testing::PrintToString(row.expected);
    }
}

TEST(Variant, ArithmeticResultTypes)
{
    // A true boolean counts as -1 in arithmetic, so b + i2 is 1. The default-constructed e is
    // empty, which is not the same as Null: e + i3 is 3, but Null() + i3 is Null.
    const Variant i2(2), i3(3), d25(2.5), s("7"), b(true), e;
    // The largest 32-bit integer: adding 1 has to give a 64-bit 2147483648 instead of wrapping
    // round.
    const Variant big(2147483647);
    // Some rows tell two roundings apart. For mod, 7.5 becomes 8 and 2.5 becomes 2, so the rest is
    // 0; rounding halves up would give 8 mod 3 = 2. For div, -7 by 2 is cut towards zero to -3,
    // where rounding down would give -4. Text is joined only by + with another text; beside a
    // number, or with another operator, it is read as a real number, so "7" + 2 is 9.0.
    CheckRows({
        {"int+int", [&] { return i2 + i3; }, Variant(5)},
        {"int/int is real", [&] { return i3 / i2; }, Variant(1.5)},
        {"int*double", [&] { return i3 * d25; }, Variant(7.5)},
        {"mod", [&] { return Variant(7) % Variant(3); }, Variant(1)},
        {"mod rounds doubles half to even", [&] { return Variant(7.5) % Variant(2.5); }, Variant(0)},
        {"div", [&] { return VarIntDiv(Variant(-7), Variant(2)); }, Variant(-3)},
        {"string+string concatenates", [&] { return s + Variant("1"); }, Variant("71")},
        {"string-string reads numbers", [&] { return s - Variant("1"); }, Variant(6.0)},
        {"string+int reads the number", [&] { return s + i2; }, Variant(9.0)},
        {"boolean is -1", [&] { return b + i2; }, Variant(1)},
        {"empty is 0", [&] { return e + i3; }, Variant(3)},
        {"empty beside a string is empty text", [&] { return e + Variant("x"); }, Variant("x")},
        {"Null wins", [&] { return Null() + i3; }, Null()},
        {"Null wins on the right", [&] { return s * Null(); }, Null()},
        {"int overflow widens", [&] { return big + Variant(1); }, Variant(2147483648LL)},
        {"smallint+byte", [&] { return Variant(int16_t(3)) + Variant(uint8_t(4)); }, Variant(7)},
        {"int64 stays int64", [&] { return Variant(5LL) - Variant(1); }, Variant(4LL)},
        {"currency keeps four decimals", [&] { return Variant(Currency::FromDouble(1.25)) * Variant(2); },
         Variant(Currency::FromDouble(2.5))},
        {"date plus days stays a date", [&] { return VarFromDateTime(10.5) + Variant(1); }, VarFromDateTime(11.5)},
        {"date minus date is days", [&] { return VarFromDateTime(10.5) - VarFromDateTime(8.0); }, Variant(2.5)},
        {"negate int", [&] { return -i3; }, Variant(-3)},
        {"negate Null", [&] { return -Null(); }, Null()},
        {"negate string", [&] { return -Variant("2.5"); }, Variant(-2.5)},
    });
}

TEST(Variant, ArithmeticErrors)
{
    struct Row {
        const char* name;
        std::function<void()> op;
        const char* message;
    };
    // A 32-bit sum widens, but a 64-bit one has no wider integer to go to and raises an error.
    // Division by zero has three messages: one for the integer operator, one for a real division,
    // and one for zero by zero. The one-element array has only index 0, so index 1 is already out
    // of bounds.
    const Row rows[] = {
        {"text that is no number", [] { Variant("abc") * Variant(2); }, "Invalid variant type conversion"},
        {"int div by zero", [] { Variant(1) % Variant(0); }, "Division by zero"},
        {"real div by zero", [] { Variant(1) / Variant(0); }, "Floating point division by zero"},
        {"zero by zero", [] { Variant(0.0) / Variant(0.0); }, "Invalid floating point operation"},
        {"int64 overflow", [] { Variant(9223372036854775807LL) + Variant(1); }, "Integer overflow"},
        {"array arithmetic", [] { VarArrayOf({1, 2}) + Variant(1); }, "Invalid variant operation"},
        {"Null to integer", [] { Null().AsInteger(); }, "Invalid variant type conversion"},
        {"out of integer range", [] { Variant(3e9).AsInteger(); }, "Variant overflow"},
        {"array bounds", [] { VarArrayOf({1})[1]; }, "Variant array index out of bounds"},
        {"not an array", [] { Variant(1).Elements(); }, "Variant is not an array"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.op();
            // Reached only when the operation raised nothing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), row.message);
        }
    }
    // The rows above catch the base class and compare only the text; these two lines fix the
    // classes that callers can catch.
    EXPECT_THROW(Variant(1) % Variant(0), EDivByZero);
    EXPECT_THROW(Variant("x") + Variant(1), EVariantError);
}

TEST(Variant, Conversions)
{
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);   // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    // Text with decimals is read as a number first and then rounded, so it is not rejected as an
    // integer.
    EXPECT_EQ(Variant("2.4").AsInteger(), 2);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(Currency::FromDouble(2.5)).AsInteger(), 2);
    EXPECT_DOUBLE_EQ(Variant("1e3").AsDouble(), 1000);
    EXPECT_TRUE(Variant("TRUE").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    // Any value but zero counts as true, and it is not rounded first: 0.1 as an integer would be
    // 0.
    EXPECT_TRUE(Variant(0.1).AsBoolean());
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
    // Empty reads as empty text everywhere, but Null does so only through VarToStr; AsString
    // raises an error for it.
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_THROW(Null().AsString(), EVariantError);

    struct Row {
        Variant v;
        const char* text;
    };
    // Reals are written with up to 15 significant digits, and a single with fewer, so that 0.1f
    // does not show the digits of its conversion to double. A date is a count of days with the
    // time as a fraction: 0.75 of a day is 18:00:00, and a time of zero is left out.
    const Row rows[] = {
        {Variant(true), "True"},
        {Variant(-12), "-12"},
        {Variant(0.1), "0.1"},
        {Variant(1.0 / 3), "0.333333333333333"},
        {Variant(1e20), "1E20"},
        {Variant(1.5e-7), "1.5E-7"},
        {Variant(0.1f), "0.1"},
        {Variant(Currency::FromDouble(-3.1)), "-3.1"},
        {Variant(18446744073709551615ULL), "18446744073709551615"},
        {VarFromDateTime(45000.0), "15.03.2023"},
        {VarFromDateTime(45000.75), "15.03.2023 18:00:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.v.AsString(), row.text);
    }
    // The way back from text, which also takes a time without seconds: 18 / 24 = 0.75.
    EXPECT_DOUBLE_EQ(Variant("15.03.2023 18:00").AsDateTime(), 45000.75);

    EXPECT_EQ(VarAsType(Variant("12"), varInteger).VarType(), varInteger);
    // Null stays Null whatever type is asked for, and raises no error here.
    EXPECT_TRUE(VarAsType(Null(), varString).IsNull());
    // A byte ends at 255, and a value beyond it is refused rather than cut to its low bits.
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantError);
    // The largest unsigned 64-bit value fits neither a signed integer nor a double exactly, so
    // reading the text by way of either would lose it.
    EXPECT_TRUE(VarAsType(Variant("18446744073709551615"), varUInt64).SameAs(Variant(18446744073709551615ULL)));
}

TEST(Variant, Comparison)
{
    struct Row {
        Variant l, r;
        int expected;
    };
    // Several rows fail if both sides are turned into the wrong common type. As doubles,
    // 9007199254740993 (2^53 + 1) and its neighbour would be equal; as signed 64-bit integers,
    // 18446744073709551615 would equal -1. False comes before true although true counts as -1 in
    // arithmetic. Null equals itself and sorts before numbers and even before empty text.
    const Row rows[] = {
        {Variant(1), Variant(2.5), -1},
        {Variant("abc"), Variant("abd"), -1},
        {Variant("B"), Variant("a"), -1},     // byte by byte, case-sensitive
        {Variant("10"), Variant(9), 1},       // text beside a number reads as a number
        {Variant("10"), Variant("9"), -1},    // two texts compare as texts
        {Null(), Null(), 0},
        {Null(), Variant(-5), -1},
        {Variant(""), Null(), 1},
        {Variant(false), Variant(true), -1},
        {Variant(), Variant(0), 0},
        {Variant(), Variant(""), 0},
        {VarFromDateTime(45000.0), Variant("16.03.2023"), -1},   // dates compare as dates
        {Variant(18446744073709551615ULL), Variant(-1), 1},
        {Variant(9007199254740993LL), Variant(9007199254740992LL), 1},   // beyond double precision
        {Variant(Currency::FromDouble(1.0001)), Variant(1), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.l) + " vs " + testing::PrintToString(row.r));
        EXPECT_EQ(VarCompare(row.l, row.r), row.expected);
        // Swapping the sides must turn the sign and leave 0 as it is, so each row also checks the
        // mixed types in the other order.
        EXPECT_EQ(VarCompare(row.r, row.l), -row.expected);
    }
    EXPECT_TRUE(Variant(2) == Variant(2.0));
    // Text that is no number cannot be ordered beside one, so the comparison raises an error
    // instead of giving an answer.
    EXPECT_THROW((void)(Variant("x") < Variant(1)), EVariantError);
}

TEST(Variant, LogicOperators)
{
    // Two integers combine bit by bit: 6 and 3 are 110 and 011, which leaves 010, or 2. Not of
    // integer 0 sets every bit and gives -1. Beside a boolean, text is read as a boolean, and so
    // is text on its own under not. Null wins even in "Null or true", where the other side alone
    // could decide.
    CheckRows({
        {"and booleans", [] { return VarAnd(Variant(true), Variant(false)); }, Variant(false)},
        {"or booleans", [] { return VarOr(Variant(true), Variant(false)); }, Variant(true)},
        {"xor booleans", [] { return VarXor(Variant(true), Variant(true)); }, Variant(false)},
        {"and integers is bitwise", [] { return VarAnd(Variant(6), Variant(3)); }, Variant(2)},
        {"or integers is bitwise", [] { return VarOr(Variant(4), Variant(1)); }, Variant(5)},
        {"boolean beside text", [] { return VarAnd(Variant(true), Variant("True")); }, Variant(true)},
        {"Null propagates", [] { return VarOr(Null(), Variant(true)); }, Null()},
        {"not boolean", [] { return VarNot(Variant(false)); }, Variant(true)},
        {"not integer", [] { return VarNot(Variant(0)); }, Variant(-1)},
        {"not text boolean", [] { return VarNot(Variant("false")); }, Variant(true)},
    });
}

TEST(Variant, ArraysAreValues)
{
    Variant a = VarArrayOf({1, "two", Null()});
    Variant b = a;
    // Changes the copy only; a[0] must still be 1 afterwards, so the two may not share elements
    // that can be written.
    b.SetElement(0, Variant(9));
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_EQ(b[0].AsInteger(), 9);
    // The high bound is the last index and not the count: three elements give 2.
    EXPECT_EQ(VarArrayHighBound(a), 2);
    EXPECT_TRUE(a.IsArray());
    // The type code of an array joins the array flag with the type of its elements, so comparing
    // it with varArray alone would not match.
    EXPECT_EQ(a.VarType(), varArray | varVariant);
    EXPECT_TRUE(a[2].IsNull());
}

}  // namespace
