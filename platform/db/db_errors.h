/*
 * Supplies message templates, a formatter that fills them and a function that throws the result. A
 * template with placeholders goes through FormatDbText first; one without is turned into a
 * std::string and passed to DatabaseError directly, as the edit verbs do with NotEditing.
 */
#pragma once
// The dataset framework's own error texts and the helper that raises them as EDatabaseError.
#include <initializer_list>
#include <string>
#include <string_view>

// Only a pointer is needed here, so includers are spared the component header.
class TComponent;

namespace dbtext {
// Placeholders are filled purely by position, so rewording a text must keep their number and order
// or the callers' arguments land in the wrong places.
inline constexpr std::string_view FieldNotFound = "Field '%s' not found";
inline constexpr std::string_view DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view NotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view FieldReadOnly = "Field '%s' cannot be modified";
// Raised by Post, with the field's display name.
inline constexpr std::string_view FieldRequired = "Field '%s' must have a value";
// Raised by Resync under rmExact, and so by GotoBookmark when its record is gone.
inline constexpr std::string_view RecordNotFound = "Record not found or changed by another user";
// The value comes first and the field name second, the order ConversionError expects of its
// Format.
inline constexpr std::string_view InvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr std::string_view InvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr std::string_view InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
// Takes value, field, lower and upper bound: 300, Age, 0 and 255 end in "The allowed range is 0 to
// 255".
inline constexpr std::string_view FieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view FieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view InvalidConversion = "Invalid conversion of field '%s' to %s";
inline constexpr std::string_view DataSetMissing = "Field '%s' has no dataset";
inline constexpr std::string_view DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view CircularDataLink = "Circular datalinks are not allowed";
inline constexpr std::string_view ParamNotFound = "Parameter '%s' not found";
inline constexpr std::string_view IndexNotFound = "Index '%s' not found";
inline constexpr std::string_view FieldIndexError = "Field index out of range";
inline constexpr std::string_view BufferCountError = "Buffer count must be at least 1";
} // namespace dbtext

// The text with each "%s" replaced in turn by the next argument.
std::string FormatDbText(std::string_view format, std::initializer_list<std::string_view> args);

// Raises EDatabaseError; with a named component the message is prefixed "Name: ", as the class library does.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);
