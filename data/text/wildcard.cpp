#include "data/text/wildcard.h"

#include <algorithm>
#include <string>

namespace {

std::string lowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Matches one text character against the set whose "[" is at p[pi]; on success pi is left on the set's "]".
TMatchResult matchSet(std::string_view p, size_t& pi, unsigned char ch)
{
    ++pi;
    bool invert = false;
    if (pi < p.size() && (p[pi] == '!' || p[pi] == '^')) {
        invert = true;
        ++pi;
    }
    if (pi >= p.size() || p[pi] == ']')
        return mrMalformed;
    bool member = false;
    while (!member && p[pi] != ']') {
        const unsigned char first = static_cast<unsigned char>(p[pi]);
        unsigned char last = first;
        ++pi;
        if (pi >= p.size())
            return mrMalformed;
        if (p[pi] == '-') {
            ++pi;
            if (pi >= p.size() || p[pi] == ']')
                return mrMalformed;
            last = static_cast<unsigned char>(p[pi]);
            ++pi;
            if (pi >= p.size())
                return mrMalformed;
        }
        member = ch >= std::min(first, last) && ch <= std::max(first, last);
    }
    if (member == invert)
        return mrSetMismatch;
    while (p[pi] != ']') {
        ++pi;
        if (pi >= p.size())
            return mrMalformed;
    }
    return mrMatch;
}

// Matches pattern and text, both lower-cased. A "*" searches the text for the places where the rest of the
// pattern may start; a failure there (pattern ended, set or literal mismatch) moves on to the next place, while
// running out of text ends the whole match. Because such a failure never returns to an earlier "*", only the
// latest one needs remembering, so the match runs in a loop rather than recursing once per "*" (a long pattern
// could otherwise exhaust the stack).
TMatchResult matchLowered(std::string_view p, std::string_view t)
{
    size_t pi = 0, ti = 0;
    bool haveStar = false;
    size_t starNext = 0;   // pattern position of the character after the latest star run
    size_t candidate = 0;  // next text position to try for it
    for (;;) {
        TMatchResult r = mrMatch;
        bool atStar = false, stopped = true;
        for (;; ++pi, ++ti) {
            if (pi >= p.size()) {
                stopped = false;
                break;
            }
            if (ti >= t.size()) {
                r = p[pi] == '*' && pi + 1 == p.size() ? mrMatch : mrTextEnded;
                break;
            }
            if (p[pi] == '*') {
                atStar = true;
                break;
            }
            if (p[pi] == '[') {
                r = matchSet(p, pi, static_cast<unsigned char>(t[ti]));
                if (r != mrMatch)
                    break;
            } else if (p[pi] != '?' && p[pi] != t[ti]) {
                r = mrLiteralMismatch;
                break;
            }
        }
        if (!stopped)
            r = ti == t.size() ? mrMatch : mrPatternEnded;

        if (atStar) {
            // The run of "*" and "?": each "?" takes one character, unless it ends the pattern.
            size_t q = pi, k = ti;
            for (; q < p.size() && (p[q] == '*' || p[q] == '?'); ++q)
                if (p[q] == '?' && k < t.size() && q + 1 < p.size())
                    ++k;
            if (k == t.size())
                return mrTextEnded;
            if (q == p.size())
                return mrMatch;
            haveStar = true;
            starNext = q;
            candidate = k;
        } else if (!haveStar || (r != mrPatternEnded && r != mrSetMismatch && r != mrLiteralMismatch)) {
            return r;
        }
        const char c = p[starNext];
        while (candidate < t.size() && t[candidate] != c && c != '[')
            ++candidate;
        if (candidate >= t.size())
            return mrTextEnded;
        pi = starNext;
        ti = candidate++;
    }
}

} // namespace

TMatchResult MatchPattern(std::string_view Pattern, std::string_view Text)
{
    return matchLowered(lowerAscii(Pattern), lowerAscii(Text));
}

bool WildcardMatch(std::string_view Pattern, std::string_view Text)
{
    return MatchPattern(Pattern, Text) == mrMatch;
}
