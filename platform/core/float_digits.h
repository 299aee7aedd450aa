#pragma once
// Decimal digits of a double for the class library's float formats (internal to platform/core).
#include <string>

// Value = 0.digits * 10^exponent; digits has no leading or trailing zeros (empty for zero).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The shortest digits that read back as Value (finite values only).
DecimalDigits ToDecimalDigits(double Value);
// Keeps `keep` significant digits, rounding half away from zero on the decimal digits (so 0.125 keeps
// two decimals as 0.13, as the class library's formats do).
void RoundDigits(DecimalDigits& D, int keep);
