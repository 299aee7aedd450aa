// The filter parser: an equation from the input, evaluated with a few variables; and number texts as the
// filter reads them. Parse and conversion errors are answers; anything else is a fault.
#include <cmath>

#include "data/text/filter_parser.h"
#include "data/text/sql_extra.h"
#include "fuzz/fuzz_targets.h"
#include "platform/core/sysutils.h"

namespace {

void CheckNumberText(const std::string& text)
{
    double plain = 0;
    double wide = 0;
    const bool valid = TryStrToFloat(text, plain);
    const bool validWide = TryStrToFloatOrInfinity(text, wide);
    FuzzCheck(!valid || (validWide && plain == wide && !std::isnan(plain)), "a number reads the same both ways: " + text);
    if (validWide && !valid)
        FuzzCheck(std::isinf(wide), "only a number too large for a double is infinity: " + text);
    if (validWide)
        FuzzCheck(SqlTextToFloat(text) == wide || text.find_first_of(",.") != std::string::npos,
                  "the SQL number text reads the number: " + text);
}

} // namespace

void FuzzFilter(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const int mode = in.Byte() % 2;
    const std::string text = in.Rest();
    if (mode == 1) {
        CheckNumberText(text);
        return;
    }
    TZParser parser;
    try {
        parser.SetEquation(text);
    } catch (const Exception&) {
        return;
    }
    parser.SetVariable("a", Variant(3));
    parser.SetVariable("b", Variant(std::string("1e99999999999999999999")));
    parser.SetVariable("c", Variant(2.5));
    Variant first;
    try {
        first = parser.Evaluate();
    } catch (const Exception&) {
        return;
    }
    // Evaluating the same postfix form again gives the same kind of value (NOW() may move on).
    Variant second;
    try {
        second = parser.Evaluate();
    } catch (const Exception&) {
        FuzzCheck(false, "a second evaluation raised where the first gave a value: " + text);
    }
    FuzzCheck(first.VarType() == second.VarType(), "two evaluations give values of one kind: " + text);
}
