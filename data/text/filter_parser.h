#pragma once
// TZParser: the expression language of a dataset's Filter text. Setting Equation turns the text into a
// postfix form once; Evaluate runs that form on a stack with the variables' current values.
//
// Values inside the parser are of five kinds: integer, double, string, Boolean and date. Dates stay dates
// (rather than becoming texts in the short date format), so that comparisons between them, and between a
// date and a text such as '2024-01-31', are chronological.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/exceptions.h"
#include "platform/core/variant.h"

// Every error of the filter language (messages below); conversion errors of the class library (an integer
// constant out of range, a division by zero) pass through as they are.
class EParseException : public Exception {
public:
    using Exception::Exception;
};

enum TParseMessage : int {
    pmSyntaxError = 63017,          // "Syntax error"
    pmIncorrectVariableIndex = 63018,
    pmIncorrectFunctionIndex = 63019,
    pmTypesMismatch = 63020,
    pmFunctionNotFound = 63021,     // %s: the upper-cased function name
    pmVariableNotFound = 63022,     // %s: the name as written
    pmIncorrectOperation = 63023,
    pmEvaluationError = 63024,
    pmStackFull = 63025,
    pmStackEmpty = 63026,
    pmIncorrectParams = 63027,      // %s: the function's name
};

// The message's text with its "%s" (if any) replaced by `arg`.
std::string ParseMessageText(int id, std::string_view arg = {});
[[noreturn]] void RaiseParseError(int id, std::string_view arg = {});

enum TParseItemKind : uint8_t {
    pikFunction = 0,  // value: the upper-cased function name; preceded by its argument count
    pikVariable = 1,  // value: the name as written
    pikOperator = 2,  // value: the operator text ("~" is the prefix minus)
    pikString = 3,
    pikInteger = 4,
    pikFloat = 5,
    pikBoolean = 6,
};

struct TParseItem {
    Variant ItemValue;
    TParseItemKind ItemType;
};

class TZParser;
// A function of the language: pops its argument count (an integer) and then its arguments, last first,
// from the parser's stack, and returns its result.
using TParseFunction = std::function<Variant(TZParser& Parser)>;

class TZParser : public TComponent {
public:
    static constexpr int MaxParseItems = 101;
    static constexpr int MaxStack = 100;
    static constexpr int MaxVariables = 20;
    static constexpr int MaxFunctions = 20;

    // Registers NOW, MAX, MIN, IIF, SUM, SIN, COS, TAN, EXP, LN, ABS and SQRT.
    explicit TZParser(TComponent* AOwner = nullptr);

    const std::string& Equation() const { return equation_; }
    // Replaces the postfix form by the text's (variables and functions stay). A malformed text raises
    // "Syntax error", also for one that needs more than MaxParseItems items or nests too deeply; the
    // postfix form is then incomplete until the next assignment.
    void SetEquation(const std::string& Value);

    // Runs the postfix form. Raises EParseException for a missing variable or function, an unknown
    // operator, a stack that overflows or runs dry, or values left over.
    Variant Evaluate();

    int VariableCount() const { return static_cast<int>(variables_.size()); }
    // Upper-cased name; an index outside 0..VariableCount-1 raises "Incorrect variable index".
    std::string VariableNames(int Index) const;
    // The variable's value, Null when there is no such variable (names ignore case).
    Variant GetVariable(std::string_view Name) const;
    // An existing variable takes the value unless it is Null; a new one is added (Null counting as 0)
    // while there are fewer than MaxVariables. Values of other kinds than the five raise "Types mismatch".
    void SetVariable(std::string_view Name, const Variant& Value);

    // A variable holding a DECIMAL value: its exact digits (a plain decimal text) and, for arithmetic and
    // functions, their nearest double. A comparison with such a value compares exactly, as decimals: the
    // other side's digits (a number's shortest round-trip digits, another decimal's, or a text's when it is
    // a plain decimal) against these. SetVariable of the same name forgets the digits.
    void SetDecimalVariable(std::string_view Name, const std::string& Digits);
    // The digits of a decimal variable; empty for another variable or none.
    std::string DecimalDigits(std::string_view Name) const;

    // An existing name gets the new handler (when one is given); a new one is added while there are fewer
    // than MaxFunctions.
    void RegisterFunction(std::string_view Name, TParseFunction Handler);
    // The handler, or an empty one.
    TParseFunction FindFunction(std::string_view Name) const;

    // For function handlers: the evaluation stack.
    Variant Pop();
    void Push(const Variant& Value);

    // The postfix form of the current equation.
    const std::vector<TParseItem>& ParseItems() const { return items_; }

private:
    enum class TokenKind { End, Operator, Identifier, String, Integer, Float, Boolean };
    struct Token {
        TokenKind kind = TokenKind::End;
        std::string text;   // operators upper-cased; identifiers and strings without their quotes
        Variant value;      // constants
    };

    Token readToken();
    void pushBack(Token token) { pending_ = std::move(token); }
    bool restEndsOperand();   // nothing more to read, or a ")" next
    int parse(int level);
    void parseFunctionCall(const std::string& name);
    void append(Variant value, TParseItemKind kind);
    Variant applyOperator(const std::string& op);

    std::string equation_;
    std::string rest_;                 // the text still to parse
    std::optional<Token> pending_;     // a token put back
    int state_ = 0;                    // 0 expecting an operand, 1 after an operand, 2 after an operator
    int depth_ = 0;                    // nesting of parse() calls, bounded against runaway recursion
    std::vector<TParseItem> items_;
    std::vector<std::pair<std::string, Variant>> variables_;
    std::vector<std::pair<std::string, TParseFunction>> functions_;
    std::vector<Variant> stack_;
    // Beside stack_: the exact digits of a value that came from a decimal variable, else empty.
    std::vector<std::string> stackDigits_;
    std::vector<std::pair<std::string, std::string>> decimals_;   // upper-cased name, digits
};

