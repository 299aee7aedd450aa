// TZDataset: the filter rule (the OnFilterRecord event, then the Filter expression, compiled into typed
// tests on the record layout where it only compares numbers, evaluated otherwise), Filter and Filtered.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "data/engine/zdataset.h"
#include "data/text/filter_parser.h"
#include "platform/core/sysutils.h"

namespace {

// Truth of a filter result: its text read as a number ("." and "," both decimal separators); a text that is
// no number passes, an empty one fails.
bool FilterResultPasses(const Variant& Result)
{
    if (Result.IsNull() || Result.IsEmpty())
        return false;
    if (Result.VarType() == varBoolean)
        return Result.AsBoolean();
    std::string text = Result.AsString();
    if (text.empty())
        return false;
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0')
        return true;
    return number != 0;
}

bool IsBooleanValue(const Variant& Value, bool Expected)
{
    return Value.VarType() == varBoolean && Value.AsBoolean() == Expected;
}

// One operation of the filter language on values without nulls, through a parser of its own.
// Operands with exact decimal digits keep them.
Variant ApplyThroughParser(TZParser& Scratch, const std::string& Equation, const Variant& A, const Variant& B,
                           const std::string& DigitsA = {}, const std::string& DigitsB = {})
{
    Scratch.SetEquation(Equation);
    if (DigitsA.empty())
        Scratch.SetVariable("A", A);
    else
        Scratch.SetDecimalVariable("A", DigitsA);
    if (DigitsB.empty())
        Scratch.SetVariable("B", B);
    else
        Scratch.SetDecimalVariable("B", DigitsB);
    return Scratch.Evaluate();
}

// Walks the parser's postfix form with some variables unknown (null), in three-valued logic: an operation
// on an unknown value is unknown, except that AND with a false side is false and OR with a true side is
// true. Everything else is computed by the filter language itself.
Variant EvaluateWithNulls(TZParser& Parser, const std::vector<std::string>& NullNames)
{
    TZParser scratch;
    std::vector<Variant> stack;
    // Beside stack: the exact digits of a decimal variable's value, else empty.
    std::vector<std::string> digits;
    auto pop = [&stack, &digits] {
        if (stack.empty())
            RaiseParseError(pmStackEmpty);
        Variant value = std::move(stack.back());
        stack.pop_back();
        if (digits.size() > stack.size())
            digits.resize(stack.size());
        return value;
    };
    auto digitsOfTop = [&stack, &digits]() -> std::string {
        return !stack.empty() && digits.size() >= stack.size() ? digits[stack.size() - 1] : std::string();
    };
    for (const TParseItem& item : Parser.ParseItems()) {
        switch (item.ItemType) {
        case pikVariable: {
            const std::string name = item.ItemValue.AsString();
            if (std::find(NullNames.begin(), NullNames.end(), AnsiUpperCase(name)) != NullNames.end()) {
                stack.push_back(Variant::Null());
                break;
            }
            Variant value = Parser.GetVariable(name);
            if (value.IsNull())
                RaiseParseError(pmVariableNotFound, name);
            stack.push_back(value);
            digits.resize(stack.size());
            digits.back() = Parser.DecimalDigits(name);
            break;
        }
        case pikFunction: {
            const std::string name = item.ItemValue.AsString();
            const TParseFunction handler = Parser.FindFunction(name);
            if (!handler)
                RaiseParseError(pmFunctionNotFound, name);
            const Variant count = pop();
            std::vector<Variant> arguments(static_cast<std::size_t>(std::max(count.AsInteger(), 0)));
            for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
                *it = pop();
            const bool unknown =
                std::any_of(arguments.begin(), arguments.end(), [](const Variant& v) { return v.IsNull(); });
            if (unknown) {
                stack.push_back(Variant::Null());
                break;
            }
            for (const Variant& argument : arguments)
                Parser.Push(argument);
            Parser.Push(count);
            stack.push_back(handler(Parser));
            break;
        }
        case pikOperator: {
            const std::string op = item.ItemValue.AsString();
            if (op == "NOT" || op == "~") {
                const Variant value = pop();
                stack.push_back(value.IsNull() ? Variant::Null()
                                               : ApplyThroughParser(scratch, op == "NOT" ? "NOT A" : "-A", value, 0));
                break;
            }
            const std::string rightDigits = digitsOfTop();
            const Variant right = pop();
            const std::string leftDigits = digitsOfTop();
            const Variant left = pop();
            if (op == "AND" && (IsBooleanValue(left, false) || IsBooleanValue(right, false)))
                stack.push_back(Variant(false));
            else if (op == "OR" && (IsBooleanValue(left, true) || IsBooleanValue(right, true)))
                stack.push_back(Variant(true));
            else if (left.IsNull() || right.IsNull())
                stack.push_back(Variant::Null());
            else
                stack.push_back(ApplyThroughParser(scratch, "A " + op + " B", left, right, leftDigits, rightDigits));
            break;
        }
        default:
            stack.push_back(item.ItemValue);
            break;
        }
    }
    Variant result = pop();
    if (!stack.empty())
        RaiseParseError(pmEvaluationError);
    return result;
}

} // namespace

// --- the compiled filter

// Reads a value of type T from the record bytes at Bytes.
template <class T>
[[gnu::always_inline]] inline T LoadValue(const char* Bytes)
{
    T value;
    std::memcpy(&value, Bytes, sizeof value);
    return value;
}

struct TZDataset::TFilterProgram {
    enum Kind : std::uint8_t { kInt, kDouble, kBool };
    enum Code : std::uint8_t { opField, opInt, opDouble, opBool, opCompare, opAnd, opOr, opNot, opTest };
    enum Compare : std::uint8_t { cmpEq, cmpNe, cmpLt, cmpGt, cmpLe, cmpGe };
    // A field compared with a number, as a range of the field's values: the value passes when it lies in
    // [lo, hi] (or outside it, for "<>"). Strict bounds become the next value inside, so that one test
    // serves all six comparisons; a NaN lies in no range, as it equals and orders with nothing.
    struct Test {
        std::int32_t flag = 0;   // the field's null flag from the record start; its value follows
        TFieldType type = ftInteger;
        bool outside = false;
        std::int64_t lo = 0, hi = 0;   // integer fields
        std::uint64_t span = 0;        // hi - lo, as the unsigned difference a value is tested by
        double dlo = 0, dhi = 0;       // float fields
    };
    struct Step {
        Code code;
        Kind kind;            // opField, opCompare: the kind of the value(s)
        Compare compare;      // opCompare
        std::int32_t flag;    // opField: the field's null flag from the record start
        TFieldType type;      // opField: the field's type, copied so that a test reads no descriptor
        std::int64_t i;       // opInt, opBool
        double d;             // opDouble
        Test test;            // opTest
    };
    std::vector<Step> steps;
    // The shapes that run without a stack: one test, or two joined by AND or OR.
    enum Shape : std::uint8_t { shapeGeneral, shapeOne, shapeAnd, shapeOr };
    Shape shape = shapeGeneral;
    Test first, second;
    // Marks Count visible positions from First on (at most 64): bit i of Passes for a record that passes,
    // of Unknown for one the program cannot decide (a null value). One loop made for the shape and the
    // field types, without a branch on the values.
    using MarkFunction = TFilterMark;
    MarkFunction mark = nullptr;

    static bool FieldKind(TFieldType Type, Kind& Result)
    {
        switch (Type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: Result = kInt; return true;
        case ftFloat: Result = kDouble; return true;
        default: return false;
        }
    }

    // The comparison that holds with its operands swapped: 5 < x is x > 5.
    static Compare Swapped(Compare C)
    {
        switch (C) {
        case cmpLt: return cmpGt;
        case cmpGt: return cmpLt;
        case cmpLe: return cmpGe;
        case cmpGe: return cmpLe;
        default: return C;
        }
    }

    // The test of a field (in Field) compared by C with the constant in Constant.
    static Test MakeTest(const Step& Field, Compare C, const Step& Constant)
    {
        Test t;
        t.flag = Field.flag;
        t.type = Field.type;
        t.outside = C == cmpNe;
        if (Field.kind == kDouble) {
            // an integer constant beside a float field is compared as a float, as the evaluator converts it
            const double c = Constant.code == opInt ? static_cast<double>(Constant.i) : Constant.d;
            constexpr double inf = std::numeric_limits<double>::infinity();
            t.dlo = -inf;
            t.dhi = inf;
            switch (C) {
            case cmpEq:
            case cmpNe: t.dlo = t.dhi = c; break;
            case cmpLt: t.dhi = std::nextafter(c, -inf); break;
            case cmpLe: t.dhi = c; break;
            case cmpGt: t.dlo = std::nextafter(c, inf); break;
            case cmpGe: t.dlo = c; break;
            }
            return t;
        }
        const std::int64_t c = Constant.i;
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
        t.lo = lowest;
        t.hi = highest;
        switch (C) {
        case cmpEq:
        case cmpNe: t.lo = t.hi = c; break;
        case cmpLt:
            if (c == lowest)
                t.lo = highest, t.hi = lowest;   // nothing is below the lowest value
            else
                t.hi = c - 1;
            break;
        case cmpLe: t.hi = c; break;
        case cmpGt:
            if (c == highest)
                t.lo = highest, t.hi = lowest;
            else
                t.lo = c + 1;
            break;
        case cmpGe: t.lo = c; break;
        }
        Settle(t);
        return t;
    }

    // An integer range's span; an empty one (nothing below the lowest value) becomes "outside every
    // value", which one unsigned difference can test.
    static void Settle(Test& T)
    {
        if (T.type == ftFloat)
            return;
        if (T.lo > T.hi) {
            T.lo = std::numeric_limits<std::int64_t>::min();
            T.hi = std::numeric_limits<std::int64_t>::max();
            T.outside = !T.outside;
        }
        T.span = static_cast<std::uint64_t>(T.hi) - static_cast<std::uint64_t>(T.lo);
    }

    // Null when the expression holds anything else than the forms above.
    static std::shared_ptr<TFilterProgram> Compile(TZParser& Parser, const TSqlFields& Fields)
    {
        static const std::pair<const char*, Compare> kCompares[] = {
            {"=", cmpEq}, {"<>", cmpNe}, {"<", cmpLt}, {">", cmpGt}, {"<=", cmpLe}, {">=", cmpGe}};
        auto program = std::make_shared<TFilterProgram>();
        std::vector<Kind> kinds;
        for (const TParseItem& item : Parser.ParseItems()) {
            Step step{};
            switch (item.ItemType) {
            case pikVariable: {
                const TSqlField* field = Fields.FindByAlias(item.ItemValue.AsString());
                if (field == nullptr || !FieldKind(field->FieldType, step.kind))
                    return nullptr;
                step.code = opField;
                step.flag = RecordHeaderSize + field->Offset;
                step.type = static_cast<TFieldType>(field->FieldType);
                kinds.push_back(step.kind);
                break;
            }
            case pikInteger:
                step.code = opInt;
                step.i = item.ItemValue.AsInt64();
                kinds.push_back(kInt);
                break;
            case pikFloat:
                step.code = opDouble;
                step.d = item.ItemValue.AsDouble();
                kinds.push_back(kDouble);
                break;
            case pikBoolean:
                step.code = opBool;
                step.i = item.ItemValue.AsBoolean() ? 1 : 0;
                kinds.push_back(kBool);
                break;
            case pikOperator: {
                const std::string op = item.ItemValue.AsString();
                // a minus before a number (the language's "(-5)") is the negative number
                if (op == "~" && !program->steps.empty() &&
                    (program->steps.back().code == opInt || program->steps.back().code == opDouble)) {
                    Step& constant = program->steps.back();
                    constant.i = -constant.i;
                    constant.d = -constant.d;
                    continue;
                }
                if (op == "NOT") {
                    if (kinds.empty() || kinds.back() != kBool)
                        return nullptr;
                    step.code = opNot;
                    break;
                }
                if (kinds.size() < 2)
                    return nullptr;
                const Kind right = kinds.back();
                kinds.pop_back();
                const Kind left = kinds.back();
                kinds.pop_back();
                if (op == "AND" || op == "OR") {
                    if (left != kBool || right != kBool)
                        return nullptr;
                    step.code = op == "AND" ? opAnd : opOr;
                } else {
                    const auto* found = std::find_if(std::begin(kCompares), std::end(kCompares),
                                                     [&](const auto& c) { return op == c.first; });
                    // mixed kinds follow the language's own conversions: left to the evaluator
                    if (found == std::end(kCompares) || left != right || left == kBool) {
                        // ... except a float field before an integer constant, which is compared as a float
                        const std::size_t n = program->steps.size();
                        const bool floatField = found != std::end(kCompares) && left == kDouble && right == kInt &&
                                                n >= 2 && program->steps[n - 2].code == opField &&
                                                program->steps[n - 1].code == opInt;
                        if (!floatField)
                            return nullptr;
                    }
                    step.code = opCompare;
                    step.kind = left;
                    step.compare = found->second;
                }
                kinds.push_back(kBool);
                break;
            }
            default: return nullptr;
            }
            program->steps.push_back(step);
        }
        if (kinds.size() != 1 || kinds.back() != kBool)
            return nullptr;
        program->Fuse();
        return program;
    }

    // A field and a constant (either first) and their comparison become one test.
    void Fuse()
    {
        std::vector<Step> fused;
        fused.reserve(steps.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (k + 2 < steps.size() && steps[k + 2].code == opCompare) {
                const Step& a = steps[k];
                const Step& b = steps[k + 1];
                const bool constB = b.code == opInt || b.code == opDouble;
                const bool constA = a.code == opInt || a.code == opDouble;
                if ((a.code == opField && constB) || (b.code == opField && constA)) {
                    Step step{};
                    step.code = opTest;
                    step.test = a.code == opField ? MakeTest(a, steps[k + 2].compare, b)
                                                  : MakeTest(b, Swapped(steps[k + 2].compare), a);
                    fused.push_back(step);
                    k += 2;
                    continue;
                }
            }
            fused.push_back(steps[k]);
        }
        steps = std::move(fused);
        if (steps.size() == 1 && steps[0].code == opTest) {
            shape = shapeOne;
            first = steps[0].test;
        } else if (steps.size() == 3 && steps[0].code == opTest && steps[1].code == opTest &&
                   (steps[2].code == opAnd || steps[2].code == opOr)) {
            shape = steps[2].code == opAnd ? shapeAnd : shapeOr;
            first = steps[0].test;
            second = steps[1].test;
            // "x > 500 AND x < 900" is one range of x: one test for each record
            if (shape == shapeAnd && first.flag == second.flag && !first.outside && !second.outside) {
                first.lo = std::max(first.lo, second.lo);
                first.hi = std::min(first.hi, second.hi);
                first.dlo = std::max(first.dlo, second.dlo);
                first.dhi = std::min(first.dhi, second.dhi);
                Settle(first);
                shape = shapeOne;
            }
        }
        mark = ChooseMark();
    }

    // --- deciding one record: 1 passes, 0 fails, -1 unknown (a null value; the evaluator decides)

    template <class T>
    [[gnu::always_inline]] static int Decide(const Test& Range, const char* Record)
    {
        const char* flag = Record + Range.flag;
        return *flag != 0 ? -1 : static_cast<int>(Holds<T>(Range, flag));
    }

    // Whether the value of one test's field in a record lies in its range, without a branch; the null flag
    // is not read. Integers compare as one unsigned difference.
    template <class T>
    [[gnu::always_inline]] static unsigned InRange(const Test& Range, const char* Flag)
    {
        if constexpr (std::is_floating_point_v<T>) {
            const double v = LoadValue<double>(Flag + 1);
            return (Range.dlo <= v) & (v <= Range.dhi);
        } else {
            const std::int64_t v = LoadValue<T>(Flag + 1);
            return static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(Range.lo) <= Range.span;
        }
    }

    // ... or outside it, for "<>".
    template <class T>
    [[gnu::always_inline]] static unsigned Holds(const Test& Range, const char* Flag)
    {
        return InRange<T>(Range, Flag) != static_cast<unsigned>(Range.outside);
    }

    // The marks of records without nulls come from one short loop (in the order of the records, as memory
    // is best read); a block with a null value among its tested fields is marked again record by record,
    // with AND and OR deciding what they can.
    template <class A, class B, Shape S>
    static void Mark(const TFilterProgram& P, TZItemList::TPositions Records, int First, int Count,
                     std::uint64_t& Passes, std::uint64_t& Unknown)
    {
        std::uint64_t inA = 0;
        std::uint64_t inB = 0;
        unsigned nulls = 0;
        for (int i = 0; i < Count; ++i) {
            const char* record = Records[First + i];
            const char* flagA = record + P.first.flag;
            nulls |= static_cast<unsigned char>(*flagA);
            inA |= std::uint64_t{InRange<A>(P.first, flagA)} << i;
            if constexpr (S != shapeOne) {
                const char* flagB = record + P.second.flag;
                nulls |= static_cast<unsigned char>(*flagB);
                inB |= std::uint64_t{InRange<B>(P.second, flagB)} << i;
            }
        }
        // "<>" passes outside its range: every bit of the block turned over
        const std::uint64_t block = Count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Count) - 1;
        const std::uint64_t passA = P.first.outside ? inA ^ block : inA;
        if constexpr (S == shapeOne) {
            Passes = passA;
        } else {
            const std::uint64_t passB = P.second.outside ? inB ^ block : inB;
            Passes = S == shapeAnd ? passA & passB : passA | passB;
        }
        Unknown = 0;
        if (nulls != 0)
            MarkWithNulls<A, B, S>(P, Records, First, Count, Passes, Unknown);
    }

    template <class A, class B, Shape S>
    [[gnu::noinline]] static void MarkWithNulls(const TFilterProgram& P, TZItemList::TPositions Records, int First,
                                                int Count, std::uint64_t& Passes, std::uint64_t& Unknown)
    {
        Passes = 0;
        Unknown = 0;
        for (int i = 0; i < Count; ++i) {
            const char* record = Records[First + i];
            const char* flagA = record + P.first.flag;
            const unsigned nullA = *flagA != 0;
            const unsigned passA = Holds<A>(P.first, flagA);
            unsigned pass, null;
            if constexpr (S == shapeOne) {
                pass = passA & !nullA;
                null = nullA;
            } else {
                const char* flagB = record + P.second.flag;
                const unsigned nullB = *flagB != 0;
                const unsigned passB = Holds<B>(P.second, flagB);
                const unsigned trueA = passA & !nullA, trueB = passB & !nullB;
                const unsigned falseA = !passA & !nullA, falseB = !passB & !nullB;
                // AND with a false side is false and OR with a true side true, whatever the other side holds
                if constexpr (S == shapeAnd) {
                    pass = trueA & trueB;
                    null = !pass & !(falseA | falseB);
                } else {
                    pass = trueA | trueB;
                    null = !pass & !(falseA & falseB);
                }
            }
            Passes |= std::uint64_t{pass} << i;
            Unknown |= std::uint64_t{null} << i;
        }
    }

    // Any other program: Run record by record.
    static void MarkGeneral(const TFilterProgram& P, TZItemList::TPositions Records, int First, int Count,
                            std::uint64_t& Passes, std::uint64_t& Unknown)
    {
        Passes = 0;
        Unknown = 0;
        for (int i = 0; i < Count; ++i) {
            bool known = false;
            const bool passes = P.RunGeneral(Records[First + i], known);
            Passes |= std::uint64_t{known && passes} << i;
            Unknown |= std::uint64_t{!known} << i;
        }
    }

    template <class A, Shape S>
    static MarkFunction ChooseSecond(TFieldType Second)
    {
        switch (Second) {
        case ftSmallint: return &Mark<A, std::int16_t, S>;
        case ftWord: return &Mark<A, std::uint16_t, S>;
        case ftLargeint: return &Mark<A, std::int64_t, S>;
        case ftFloat: return &Mark<A, double, S>;
        default: return &Mark<A, std::int32_t, S>;
        }
    }

    template <Shape S>
    static MarkFunction ChooseFirst(TFieldType First, TFieldType Second)
    {
        switch (First) {
        case ftSmallint: return ChooseSecond<std::int16_t, S>(Second);
        case ftWord: return ChooseSecond<std::uint16_t, S>(Second);
        case ftLargeint: return ChooseSecond<std::int64_t, S>(Second);
        case ftFloat: return ChooseSecond<double, S>(Second);
        default: return ChooseSecond<std::int32_t, S>(Second);
        }
    }

    MarkFunction ChooseMark() const
    {
        switch (shape) {
        case shapeOne: return ChooseFirst<shapeOne>(first.type, ftInteger);
        case shapeAnd: return ChooseFirst<shapeAnd>(first.type, second.type);
        case shapeOr: return ChooseFirst<shapeOr>(first.type, second.type);
        case shapeGeneral: break;
        }
        return &MarkGeneral;
    }

    // One test, by the field's type.
    static int DecideTest(const Test& Range, const char* Record)
    {
        switch (Range.type) {
        case ftSmallint: return Decide<std::int16_t>(Range, Record);
        case ftWord: return Decide<std::uint16_t>(Range, Record);
        case ftLargeint: return Decide<std::int64_t>(Range, Record);
        case ftFloat: return Decide<double>(Range, Record);
        default: return Decide<std::int32_t>(Range, Record);
        }
    }

    // The result for one record; false in Known when a field is null (the evaluator decides then).
    bool Run(const char* Record, bool& Known) const
    {
        int decided;
        switch (shape) {
        case shapeOne: decided = DecideTest(first, Record); break;
        case shapeAnd:
        case shapeOr: {
            const int decisive = shape == shapeOr ? 1 : 0;
            const int a = DecideTest(first, Record);
            if (a == decisive) {
                decided = a;
                break;
            }
            const int b = DecideTest(second, Record);
            decided = b == decisive ? b : (a < 0 || b < 0 ? -1 : 1 - decisive);
            break;
        }
        default: return RunGeneral(Record, Known);
        }
        Known = decided >= 0;
        return decided > 0;
    }

    // Any other program, on a stack of values.
    bool RunGeneral(const char* Record, bool& Known) const
    {
        struct Value {
            std::int64_t i;
            double d;
        };
        Value stack[TZParser::MaxParseItems];
        int top = 0;
        for (const Step& step : steps) {
            switch (step.code) {
            case opField: {
                const char* flag = Record + step.flag;
                if (*flag != 0) {
                    Known = false;
                    return false;
                }
                switch (step.type) {
                case ftSmallint: stack[top].i = LoadValue<std::int16_t>(flag + 1); break;
                case ftWord: stack[top].i = LoadValue<std::uint16_t>(flag + 1); break;
                case ftLargeint: stack[top].i = LoadValue<std::int64_t>(flag + 1); break;
                case ftFloat: stack[top].d = LoadValue<double>(flag + 1); break;
                default: stack[top].i = LoadValue<std::int32_t>(flag + 1); break;
                }
                ++top;
                break;
            }
            case opInt:
            case opBool: stack[top++].i = step.i; break;
            case opDouble: stack[top++].d = step.d; break;
            case opNot: stack[top - 1].i = !stack[top - 1].i; break;
            case opAnd: --top; stack[top - 1].i = stack[top - 1].i && stack[top].i; break;
            case opOr: --top; stack[top - 1].i = stack[top - 1].i || stack[top].i; break;
            case opCompare:
                --top;
                stack[top - 1].i = step.kind == kInt ? Compares(step.compare, stack[top - 1].i, stack[top].i)
                                                     : Compares(step.compare, stack[top - 1].d, stack[top].d);
                break;
            case opTest: {
                const int decided = DecideTest(step.test, Record);
                if (decided < 0) {
                    Known = false;
                    return false;
                }
                stack[top++].i = decided;
                break;
            }
            }
        }
        Known = true;
        return stack[0].i != 0;
    }

    template <class T>
    static bool Compares(Compare C, T A, T B)
    {
        switch (C) {
        case cmpEq: return A == B;
        case cmpNe: return A != B;
        case cmpLt: return A < B;
        case cmpGt: return A > B;
        case cmpLe: return A <= B;
        default: return A >= B;
        }
    }
};

// --- the filter rule

bool TZDataset::CompiledFilterApplies()
{
    if (!FilterActive_ || OnFilterRecord || FilterParser_->Equation().empty())
        return false;
    BindFilterVariables();
    return FilterProgram_ != nullptr;
}

void TZDataset::BindFilterVariables()
{
    if (FilterBindingsValid_)
        return;
    FilterBindings_.clear();
    for (int i = 0; i < FilterParser_->VariableCount(); ++i) {
        std::string name = FilterParser_->VariableNames(i);
        const TSqlField* field = SqlBuffer_->SqlFields().FindByAlias(name);
        if (field != nullptr)
            FilterBindings_.emplace_back(std::move(name), SqlBuffer_->SqlFields().IndexOf(field));
    }
    FilterProgram_ = FilterCompiling_ ? TFilterProgram::Compile(*FilterParser_, SqlBuffer_->SqlFields()) : nullptr;
    FilterMark_ = FilterProgram_ ? FilterProgram_->mark : nullptr;
    FilterBindingsValid_ = true;
}

bool TZDataset::RecordPassesFilter(int Position)
{
    // The common case in a few instructions: a compiled expression, no event, a record inside the list.
    // Everything else, and a record the program cannot decide (a null value), takes the full rule.
    if (FilterProgram_ && FilterBindingsValid_ && FilterActive_ && !OnFilterRecord && Position >= 0 &&
        Position < SqlBuffer_->Count() && !FilterParser_->Equation().empty()) {
        bool known = false;
        const bool passes = FilterProgram_->Run(static_cast<const char*>(SqlBuffer_->ItemAtChecked(Position)), known);
        if (known)
            return passes;
    }
    return RecordPassesFullFilter(Position);
}

int TZDataset::FindPassingRecordSlowly(int From, int To)
{
    // Once bound and compiled, the expression decides the records of a long walk in blocks.
    if (From != To && CompiledFilterApplies())
        return FindMarkedRecord(From, To);
    const int step = To >= From ? 1 : -1;
    for (int position = From; position != To; position += step)
        if (RecordPassesFilter(position))
            return position;
    return To;
}

const TZDataset::TFilterMarks& TZDataset::FilterMarksOf(int Block)
{
    TFilterMarks& marks = FilterMarks_;
    const std::uint64_t changes = SqlBuffer_->Changes();
    if (marks.block != Block || marks.changes != changes || marks.version != FilterVersion_) {
        const int first = Block * kFilterBlock;
        const int count = std::min(kFilterBlock, SqlBuffer_->Count() - first);
        FilterMark_(*FilterProgram_, SqlBuffer_->Positions(), first, count, marks.passes, marks.unknown);
        marks.block = Block;
        marks.changes = changes;
        marks.version = FilterVersion_;
    }
    return marks;
}

int TZDataset::FindMarkedRecordInBlocks(int From, int To)
{
    const bool forward = To > From;
    int position = From;
    while (position != To) {
        const int block = position / kFilterBlock;
        const int first = block * kFilterBlock;
        const TFilterMarks& marks = FilterMarksOf(block);
        // the block's positions from `position` on towards To, as bits
        const int low = forward ? position - first : std::max(To + 1 - first, 0);
        const int high = forward ? std::min(To - first, kFilterBlock) : position - first + 1;   // exclusive
        const std::uint64_t range = (high >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1) &
                                    ~((std::uint64_t{1} << low) - 1);
        std::uint64_t candidates = (marks.passes | marks.unknown) & range;
        while (candidates != 0) {
            const int bit = forward ? std::countr_zero(candidates) : 63 - std::countl_zero(candidates);
            const std::uint64_t one = std::uint64_t{1} << bit;
            // a record with a null value is decided by the evaluator, which leaves the records as they are
            if ((marks.passes & one) != 0 || RecordPassesFullFilter(first + bit))
                return first + bit;
            candidates &= ~one;
        }
        position = forward ? first + high : first + low - 1;
    }
    return To;
}

bool TZDataset::RecordPassesFullFilter(int Position)
{
    const bool passes = DecideFilterRule(Position);
    if (FilterActive_ && OnFilterRecord && Position >= 0 && Position < SqlBuffer_->Count()) {
        SyncFilterVerdicts();
        FilterVerdicts_.Keep(TSqlBuffer::RecordSerial(SqlBuffer_->Records(Position)), passes);
    }
    return passes;
}

bool TZDataset::DecideFilterRule(int Position)
{
    if (Position < 0 || Position >= SqlBuffer_->Count())
        return false;
    bool accept = true;
    if (FilterActive_ && OnFilterRecord) {
        const TDataSetState savedState = SetTempState(dsNewValue);
        const int savedIndex = CurrentIndex_;
        CurrentIndex_ = Position;
        try {
            OnFilterRecord(this, accept);
        } catch (...) {
            CurrentIndex_ = savedIndex;
            RestoreState(savedState);
            throw;
        }
        CurrentIndex_ = savedIndex;
        RestoreState(savedState);
    }
    if (!accept || !FilterActive_ || FilterParser_->Equation().empty())
        return accept;

    BindFilterVariables();
    const char* record = static_cast<const char*>(SqlBuffer_->ItemAtChecked(Position));
    if (FilterProgram_) {
        bool known = false;
        const bool passes = FilterProgram_->Run(record, known);
        if (known)
            return passes;
    }
    std::vector<std::string> nullNames;
    for (const auto& [name, position] : FilterBindings_) {
        const TSqlField* field = SqlBuffer_->SqlFields().Items(position);
        if (SqlBuffer_->IsFieldNull(field, record))
            nullNames.push_back(name);
        else if (field->FieldType == ftBCD)
            FilterParser_->SetDecimalVariable(name, SqlBuffer_->GetFieldValue(field, record).AsString());
        else
            FilterParser_->SetVariable(name, SqlBuffer_->GetFieldValue(field, record));
    }
    if (nullNames.empty())
        return FilterResultPasses(FilterParser_->Evaluate());
    // A null value is unknown, never the value another record left behind: the record passes only when
    // the expression holds whatever the null fields hold.
    return FilterResultPasses(EvaluateWithNulls(*FilterParser_, nullNames));
}

// --- the verdicts behind the record count

void TZDataset::SyncFilterVerdicts()
{
    const bool event = static_cast<bool>(OnFilterRecord);
    if (!SqlBuffer_->TakeRewrites(RewrittenSerials_) || VerdictsVersion_ != FilterVersion_ || VerdictsEvent_ != event) {
        FilterVerdicts_.Clear();
        VerdictsVersion_ = FilterVersion_;
        VerdictsEvent_ = event;
    } else {
        for (std::int32_t serial : RewrittenSerials_)
            FilterVerdicts_.Forget(serial);
    }
    // every record there is now may get a verdict: a later write into it must reach the log
    SqlBuffer_->WatchRewrites(SqlBuffer_->NextSerial());
}

TFilterVerdicts& TZDataset::CountedFilter()
{
    SyncFilterVerdicts();
    FilterVerdicts_.CountPositions(SqlBuffer_->Positions(), SqlBuffer_->Count(), SqlBuffer_->Reorders(),
                                   [this](int Position) { return DecideFilterRule(Position); });
    return FilterVerdicts_;
}

// --- Filtered and Filter

void TZDataset::SetFilteredValue(bool Value)
{
    // the records a filter passes are not those of the whole result when only some of it was read
    if (Value && !FilterActive_ && Active())
        RequireWholeResult();
    if (Value == FilterActive_) {
        SetFilteredFlag(Value);
        return;
    }
    DisableControls();
    TBookmark bookmark;
    try {
        if (Active())
            bookmark = GetBookmark();
        FilterActive_ = Value;
        SetFilteredFlag(Value);
        // switched on again, the filter decides afresh (its event may answer otherwise now)
        if (Value)
            ++FilterVersion_;
        if (Active()) {
            Resync({});
            First();
            if (!Value && BookmarkValid(bookmark))
                GotoBookmark(bookmark);
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TZDataset::SetFilterText(const std::string& Value)
{
    const std::string text = Trim(Value);
    if (FilterActive_ && Active() && !text.empty() && text != FilterParser_->Equation())
        RequireWholeResult();
    SetFilterTextValue(text);
    if (text == FilterParser_->Equation())
        return;
    DisableControls();
    try {
        TBookmark bookmark = Active() ? GetBookmark() : TBookmark();
        InvalidateFilter();
        FilterParser_->SetEquation(text);
        if (FilterActive_ && Active()) {
            Resync({});
            if (!text.empty())
                First();
            else if (BookmarkValid(bookmark))
                GotoBookmark(bookmark);
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}
