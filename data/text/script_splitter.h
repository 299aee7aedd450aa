#pragma once
// Splits a script into its statements the way the server reads them.
#include <string>
#include <string_view>
#include <vector>

// The statements of `script`, in order. A ";" ends a statement only outside quoted texts ('…', "…"),
// backquoted names and comments ("#" and "-- " to the end of the line, "/* … */"). Line breaks inside a
// statement are kept, because the server ends "#" and "-- " comments only at a line feed. Blanks and
// ordinary comments before a statement are dropped, as are statements made of nothing else; executable
// comments ("/*! … */", "/*+ … */") are statement text.
std::vector<std::string> SplitSqlScript(std::string_view script);
