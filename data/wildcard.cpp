/*
 * Matches a whole text against a wildcard pattern and reports how the attempt ended. Both strings
 * are lower-cased first, then matchLowered walks them in step, one character at a time. At a "*"
 * it hands the remainder to matchAfterStar, which calls it back for each place where the rest may
 * start, so the recursion deepens with each run of stars. The result codes steer this search: a
 * mismatch or leftover text tries the next place, while the other outcomes end it.
 */
#include "data/wildcard.h"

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

TMatchResult matchLowered(std::string_view p, std::string_view t);

// The pattern starts at a "*".
TMatchResult matchAfterStar(std::string_view p, std::string_view t)
{
    if (p.empty() || t.empty())
        return mrTextEnded;
    size_t pi = 0, ti = 0;
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) {
        if (p[pi] == '?' && ti < t.size() && pi + 1 < p.size())
            ++ti;
        ++pi;
    }
    if (ti == t.size())
        return mrTextEnded;
    if (pi == p.size())
        return mrMatch;
    const char c = p[pi];
    for (size_t k = ti; k < t.size(); ++k) {
        // The next literal must occur at k, which saves a call for other places; a set may accept
        // various characters, so it is tried everywhere.
        if (t[k] != c && c != '[')
            continue;
        const TMatchResult r = matchLowered(p.substr(pi), t.substr(k));
        // Running out of text is final, since later starts have even less. "*ab" on "aab" fails at
        // k=0 with a literal mismatch and matches at k=1.
        if (r != mrPatternEnded && r != mrSetMismatch && r != mrLiteralMismatch)
            return r;
    }
    return mrTextEnded;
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
        // Taking min and max lets a range run backwards, so [z-a] equals [a-z].
        member = ch >= std::min(first, last) && ch <= std::max(first, last);
    }
    if (member == invert)
        return mrSetMismatch;
    // The loop above stops at the first hit, so the rest of the set is skipped here: for "b" in
    // "[a-cx]" pi moves from "x" to "]", and the caller's increment steps past it.
    while (p[pi] != ']') {
        ++pi;
        if (pi >= p.size())
            return mrMalformed;
    }
    return mrMatch;
}

TMatchResult matchLowered(std::string_view p, std::string_view t)
{
    size_t pi = 0, ti = 0;
    for (; pi < p.size(); ++pi, ++ti) {
        // With the text used up, only a single closing "*" still matches: "ab*" accepts "ab".
        if (ti >= t.size())
            return p[pi] == '*' && pi + 1 == p.size() ? mrMatch : mrTextEnded;
        switch (p[pi]) {
        case '*':
            return matchAfterStar(p.substr(pi), t.substr(ti));
        case '[': {
            const TMatchResult r = matchSet(p, pi, static_cast<unsigned char>(t[ti]));
            if (r != mrMatch)
                return r;
            break;
        }
        case '?':
            break;
        default:
            if (p[pi] != t[ti])
                return mrLiteralMismatch;
        }
    }
    // Leftover text makes matchAfterStar try again: "*a" on "aba" stops at the first "a", then
    // matches at the last.
    return ti == t.size() ? mrMatch : mrPatternEnded;
}

} // namespace

TMatchResult MatchPattern(std::string_view Pattern, std::string_view Text)
{
    // The lowered copies are temporaries that live until the call returns, so the views into them
    // stay valid throughout the match.
    return matchLowered(lowerAscii(Pattern), lowerAscii(Text));
}

bool WildcardMatch(std::string_view Pattern, std::string_view Text)
{
    return MatchPattern(Pattern, Text) == mrMatch;
}
