/*
 * Splits a double into decimal digits and rounds them as text, so the rounding sees 1.005 as 1005
 * and not as its slightly smaller binary value.
 */
#include "platform/core/float_digits.h"

#include <charconv>
#include <cmath>

DecimalDigits ToDecimalDigits(double Value)
{
    DecimalDigits d;
    d.negative = std::signbit(Value);
    if (Value == 0) return d;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific);
    std::string s(buf, r.ptr);   // d.ddde[+-]xx
    size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    int exp10 = std::stoi(s.substr(e + 1));
    for (char c : mant)
        if (c != '.') d.digits += c;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Scientific form has one digit before the point and this form none, hence the 1: 125 prints
    // as 1.25e+02 and becomes 125 with exponent 3.
    d.exponent = exp10 + 1;
    return d;
}

void RoundDigits(DecimalDigits& D, int keep)
{
    if (keep >= static_cast<int>(D.digits.size())) return;
    if (keep < 0) {
        D.digits.clear();
        return;
    }
    bool up = D.digits[keep] >= '5';
    D.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && D.digits[i] == '9') D.digits[i--] = '0';
        if (i >= 0) {
            ++D.digits[i];
        } else {
            // Every kept digit was a 9, or none was kept: 9.96 at two digits becomes 1 with
            // exponent 2, which is 10.
            D.digits.insert(D.digits.begin(), '1');
            ++D.exponent;
        }
    }
    while (!D.digits.empty() && D.digits.back() == '0') D.digits.pop_back();
}
