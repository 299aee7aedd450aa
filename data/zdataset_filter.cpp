// TZDataset: the filter rule (the OnFilterRecord event, then the Filter expression, compiled into typed
// tests on the record layout where it only compares numbers, evaluated otherwise), Filter and Filtered.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/filter_parser.h"
#include "data/zdataset.h"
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

struct TZDataset::TFilterProgram {
    enum Kind : std::uint8_t { kInt, kDouble, kBool };
    // opFieldCompare: a field compared with a constant, the fusion of opField, opInt or opDouble and
    // opCompare (the common form "qty > 500" in one step).
    enum Code : std::uint8_t { opField, opInt, opDouble, opBool, opCompare, opAnd, opOr, opNot, opFieldCompare };
    enum Compare : std::uint8_t { cmpEq, cmpNe, cmpLt, cmpGt, cmpLe, cmpGe };
    struct Step {
        Code code;
        Kind kind;            // opField, opCompare: the kind of the value(s)
        Compare compare;      // opCompare
        const TSqlField* field;
        std::int64_t i;
        double d;
        std::int32_t flag;    // opField, opFieldCompare: the field's null flag from the record start
        TFieldType type;      // and its type, copied so that a test reads no descriptor
    };
    std::vector<Step> steps;
    int depth = 0;
    // The shapes run without the stack: one fused compare, or two joined by AND or OR.
    enum Shape : std::uint8_t { shapeGeneral, shapeOne, shapeAnd, shapeOr };
    Shape shape = shapeGeneral;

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
                step.field = field;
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
                    if (found == std::end(kCompares) || left != right || left == kBool)
                        return nullptr;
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
            program->depth = std::max(program->depth, static_cast<int>(kinds.size()));
        }
        if (kinds.size() != 1 || kinds.back() != kBool)
            return nullptr;
        program->Fuse();
        return program;
    }

    void Fuse()
    {
        std::vector<Step> fused;
        fused.reserve(steps.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            if (k + 2 < steps.size() && steps[k].code == opField && steps[k + 2].code == opCompare &&
                (steps[k + 1].code == opInt || steps[k + 1].code == opDouble)) {
                Step step = steps[k + 2];
                step.code = opFieldCompare;
                step.field = steps[k].field;
                step.flag = steps[k].flag;
                step.type = steps[k].type;
                step.i = steps[k + 1].i;
                step.d = steps[k + 1].d;
                fused.push_back(step);
                k += 2;
                continue;
            }
            fused.push_back(steps[k]);
        }
        steps = std::move(fused);
        if (steps.size() == 1 && steps[0].code == opFieldCompare)
            shape = shapeOne;
        else if (steps.size() == 3 && steps[0].code == opFieldCompare && steps[1].code == opFieldCompare &&
                 (steps[2].code == opAnd || steps[2].code == opOr))
            shape = steps[2].code == opAnd ? shapeAnd : shapeOr;
    }

    // One fused compare; false in Known when the field is null.
    [[gnu::always_inline]] static bool Test(const Step& S, const char* Record, bool& Known)
    {
        std::int64_t i = 0;
        double d = 0;
        Known = ReadField(S, Record, i, d);
        return Known && (S.kind == kInt ? Holds(S.compare, i, S.i) : Holds(S.compare, d, S.d));
    }

    template <class T>
    static bool Holds(Compare C, T A, T B)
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

    // Reads the value in place from the record's layout (null flag, then the value): a call per value
    // would cost more than the compare itself.
    static bool ReadField(const Step& S, const char* Record, std::int64_t& I, double& D)
    {
        const char* flag = Record + S.flag;
        if (*flag != 0)
            return false;
        const char* bytes = flag + 1;
        switch (S.type) {
        case ftSmallint: { std::int16_t v; std::memcpy(&v, bytes, 2); I = v; break; }
        case ftWord: { std::uint16_t v; std::memcpy(&v, bytes, 2); I = v; break; }
        case ftLargeint: std::memcpy(&I, bytes, 8); break;
        case ftFloat: std::memcpy(&D, bytes, 8); break;
        default: { std::int32_t v; std::memcpy(&v, bytes, 4); I = v; break; }
        }
        return true;
    }

    // The result for one record; false in Known when a field is null (the evaluator decides then). AND
    // with a false side is false and OR with a true side true, whatever the other side holds.
    [[gnu::always_inline]] bool Run(const char* Record, bool& Known) const
    {
        switch (shape) {
        case shapeOne: return Test(steps[0], Record, Known);
        case shapeAnd:
        case shapeOr: {
            const bool decisive = shape == shapeOr;
            bool knownLeft = false;
            const bool left = Test(steps[0], Record, knownLeft);
            if (knownLeft && left == decisive) {
                Known = true;
                return decisive;
            }
            const bool right = Test(steps[1], Record, Known);
            if (Known && right == decisive)
                return decisive;
            Known = Known && knownLeft;
            return Known && right;
        }
        case shapeGeneral: break;
        }
        return RunGeneral(Record, Known);
    }

    // Any other program, on a stack of values.
    [[gnu::noinline]] bool RunGeneral(const char* Record, bool& Known) const
    {
        struct Value {
            std::int64_t i;
            double d;
        };
        Value stack[TZParser::MaxParseItems];
        int top = 0;
        for (const Step& step : steps) {
            switch (step.code) {
            case opField:
                if (!ReadField(step, Record, stack[top].i, stack[top].d)) {
                    Known = false;
                    return false;
                }
                ++top;
                break;
            case opInt:
            case opBool: stack[top++].i = step.i; break;
            case opDouble: stack[top++].d = step.d; break;
            case opNot: stack[top - 1].i = !stack[top - 1].i; break;
            case opAnd: --top; stack[top - 1].i = stack[top - 1].i && stack[top].i; break;
            case opOr: --top; stack[top - 1].i = stack[top - 1].i || stack[top].i; break;
            case opCompare:
                --top;
                stack[top - 1].i = step.kind == kInt ? Holds(step.compare, stack[top - 1].i, stack[top].i)
                                                     : Holds(step.compare, stack[top - 1].d, stack[top].d);
                break;
            case opFieldCompare: {
                std::int64_t i = 0;
                double d = 0;
                if (!ReadField(step, Record, i, d)) {
                    Known = false;
                    return false;
                }
                stack[top++].i = step.kind == kInt ? Holds(step.compare, i, step.i) : Holds(step.compare, d, step.d);
                break;
            }
            }
        }
        Known = true;
        return stack[0].i != 0;
    }
};

// --- the filter rule

bool TZDataset::RecordPassesFilter(int Position)
{
    // The common case in a few instructions: a compiled expression, no event, a record inside the list.
    // Everything else, and a record the program cannot decide (a null value), takes the full rule.
    if (FilterProgram_ && FilterBindingsValid_ && FilterActive_ && !OnFilterRecord && Position >= 0 &&
        Position < SqlBuffer_->Count() && !FilterParser_->Equation().empty()) {
        // Records are tested in visible order, which after a sort is not their order in memory: the value
        // a few positions on is asked for now, so that it has arrived by the time its test comes.
        constexpr int kAhead = 8;
        if (Position + kAhead < SqlBuffer_->Count())
            __builtin_prefetch(static_cast<const char*>(SqlBuffer_->ItemAtChecked(Position + kAhead)) +
                               FilterProgram_->steps[0].flag);
        bool known = false;
        const bool passes = FilterProgram_->Run(static_cast<const char*>(SqlBuffer_->ItemAtChecked(Position)), known);
        if (known)
            return passes;
    }
    return RecordPassesFullFilter(Position);
}

bool TZDataset::RecordPassesFullFilter(int Position)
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

    if (!FilterBindingsValid_) {
        FilterBindings_.clear();
        for (int i = 0; i < FilterParser_->VariableCount(); ++i) {
            std::string name = FilterParser_->VariableNames(i);
            const TSqlField* field = SqlBuffer_->SqlFields().FindByAlias(name);
            if (field != nullptr)
                FilterBindings_.emplace_back(std::move(name), SqlBuffer_->SqlFields().IndexOf(field));
        }
        FilterProgram_ = TFilterProgram::Compile(*FilterParser_, SqlBuffer_->SqlFields());
        FilterBindingsValid_ = true;
    }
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

// --- Filtered and Filter

void TZDataset::SetFilteredValue(bool Value)
{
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
    SetFilterTextValue(text);
    if (text == FilterParser_->Equation())
        return;
    DisableControls();
    try {
        TBookmark bookmark = Active() ? GetBookmark() : TBookmark();
        FilterBindingsValid_ = false;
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
