#pragma once
// The statements a dataset writes its changes with: the key of a table's records, value literals, and the
// UPDATE, INSERT and DELETE texts for one changed record. Every name is backquoted and every text value
// escaped, so a name with a blank or a quote and a value with a quote or a backslash reach the server as
// they stand.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSqlBuffer;
struct TSqlField;

// Raised when a change cannot be written because no statement can say which row it concerns or what it
// holds; the change is never dropped silently.
inline constexpr std::string_view kNoUpdateTableText = "Cannot write the change: the statement names no table";
inline constexpr std::string_view kNoKeyFieldsText = "Cannot write the change: table %s has no columns to find the row by";
inline constexpr std::string_view kNoInsertFieldsText = "Cannot write the change: table %s has no columns to insert";
// Raised when a table without a key has a column whose value no WHERE clause can compare exactly (a
// geometry), or whose columns are not all fields of the dataset: the row cannot be singled out.
inline constexpr std::string_view kNotComparableText =
    "Cannot write the change: table %s has no key, and its column %s cannot be compared exactly to find the row";
inline constexpr std::string_view kColumnsMissingText =
    "Cannot write the change: table %s has no key, and not all of its columns are fields of the dataset";
// Raised when an edit changed a field that is no column of the table being written (a column of a joined
// table, an expression, an aggregate): the change would be lost.
inline constexpr std::string_view kFieldNotWritableText = "Cannot write the change: field %s is not a column of table %s";
// Raised when an UPDATE or DELETE found no row (the server counts matched rows on our connections).
inline constexpr std::string_view kRowNotFoundText = "Record not found or changed by another user";
// Raised by an apply when a change waiting in the update log has no record left in the dataset to send it
// from: the change is dropped, and the apply says so.
inline constexpr std::string_view kChangeRecordLostText =
    "Cannot write the change: its record is no longer held by the dataset, and the change was not sent";

// The key of a table's records in a record store.
struct TUpdateKey {
    std::vector<int> Positions;   // field descriptor positions, in key order
    bool Unique = false;          // from a primary or unique index: the WHERE clause names one row
};

// Key rule: the columns of the table's best index (primary over unique, the first of equal kind; indexes
// of other tables and plain indexes do not count), as far as they are fields; without such an index every
// field of the table that is no blob or memo, in field order. Tables compare without regard to case.
// Given a Record, a unique index one of whose columns is null in it does not count: two rows may both hold
// NULL there.
TUpdateKey FindUpdateKey(const TSqlBuffer& Buffer, std::string_view Table, const char* Record = nullptr);

// The value of a field as it stands in a SET or VALUES list: NULL, a plain number for the numeric types,
// otherwise the escaped text in apostrophes. A Boolean field writes its column's own literals.
std::string SqlFieldValue(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record);

// " WHERE " and one condition per key field joined by " AND ", empty without key fields. Without a unique
// key every field of the table takes part, each compared exactly (texts, memos and blobs by their bytes,
// doubles by their shortest round-trip literal, FLOAT by the server's own text form, NULL by IS NULL),
// and " LIMIT 1" follows, so that of two identical rows one is changed. Raises kNotComparableText for a
// column that cannot be compared exactly.
std::string BuildWhereClause(const TSqlBuffer& Buffer, std::string_view Table, const char* Record);

// Statement texts for one log entry (Old, the record before its first change) and the current record
// (New). Empty when there is nothing to send (an edit that changed no column of the table). Raise
// EDatabaseError with the texts above when the statement cannot be built.
std::string BuildUpdateStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old, const char* New);
// Dialect 0 leaves out an auto-increment column whose value is null (the server picks it).
std::string BuildInsertStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* New,
                                 std::uint8_t Dialect);
std::string BuildDeleteStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old);

// The table name as it goes into a statement: each dot-separated part backquoted once.
std::string QuoteUpdateTable(std::string_view Table);
