#pragma once
// The clause lines of the visual query builder: how a table, a field or a condition joins the statement
// in the builder's memo, one clause per line, and the result file's bytes.
#include <string>
#include <vector>

// The pieces of Text between occurrences of Separator, appended to List (an empty Text gives one empty
// piece, two adjacent separators an empty piece). Returns List.
std::vector<std::string>& SplitText(const std::string& Text, const std::string& Separator,
                                    std::vector<std::string>& List);

// Whether Line belongs to Keyword: one of its words, split at every single blank, equals it exactly.
bool LineHasKeyword(const std::string& Line, const std::string& Keyword);

// Adds Item to Keyword's line (the first line that belongs to it): appended after ", "; without such a
// line "select" opens a new first line and any other keyword a new last line. Without Item (null) it adds
// a "where" line, or an "and" line when some line already belongs to "where"; on an empty memo "where ".
void AddClauseItem(std::vector<std::string>& Lines, const std::string& Keyword, const std::string* Item);

// A name as it goes into the built SQL: as it stands when the server takes it so, backquoted (backquotes
// doubled) when it holds anything but letters, digits, "_" and "$", is only digits or is a reserved word.
std::string ClauseName(const std::string& Name);

// The result file's bytes: every line followed by CR LF.
std::string QueryBuilderResultText(const std::vector<std::string>& Lines);
