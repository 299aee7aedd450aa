#pragma once
// Wildcard matching for the filter's LIKE and the grid's find dialog: "*" any run, "?" one character,
// "[abc]" / "[a-z]" one character of a set, "[!...]" or "[^...]" one character outside it. Letters A to Z
// match without regard to case; the whole text must match the whole pattern.
#include <string_view>

// Outcome of MatchPattern.
enum TMatchResult : int {
    mrMatch = 1,        // the text matches
    mrPatternEnded = 2, // the pattern ended before the text
    mrTextEnded = 3,    // the text ended before the pattern
    mrSetMismatch = 4,  // a set did not match
    mrLiteralMismatch = 5,
    mrMalformed = 6,    // "[]", an unclosed set or an unfinished range
};

TMatchResult MatchPattern(std::string_view Pattern, std::string_view Text);

// True exactly when MatchPattern gives mrMatch; a malformed pattern matches nothing.
bool WildcardMatch(std::string_view Pattern, std::string_view Text);
