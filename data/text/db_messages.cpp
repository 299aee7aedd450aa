/*
 * Keeps the data layer's numbered texts in one constant table and throws them as exceptions.
 * RaiseDbMessage has FormatDbMessage build the text, which takes the entry from DbMessageText and
 * fills in the argument. No state is kept between calls.
 */
#include "data/text/db_messages.h"

#include "platform/core/exceptions.h"

namespace {

struct MessageEntry {
    int id;
    std::string_view text;
};

// Searched from the front by id, so the order of entries carries no meaning, but of two entries
// with one id the second would never be reached.
constexpr MessageEntry kMessages[] = {
    {dbmLibraryNotFound, "Dynamic library %s not found"},
    {dbmConnectError, "Server connection error"},
    {dbmCreateDatabaseError, "Database creating error"},
    {dbmNotConnected, "Not connected yet"},
    {dbmDatabaseNotDefined, "Database component not defined"},
    {dbmUnknownType, "Unknown type: "},
    {dbmBookmarkNotFound, "Bookmark not found"},
    {dbmNoMoreRecords, "No more records"},
    {dbmInternalError, "Internal error in function %s"},
    {dbmIncorrectArgumentsNumber, "Incorrect arguments number"},
    {dbmTransactionNotDefined, "Transaction component not defined"},
    {dbmTransactionNotConnected, ""},
    {dbmNotInEditMode, "Not in Insert or Edit mode"},
    {dbmIncorrectLinks, "Incorrect links was defined"},
    {dbmCyclicLink, "Cyclic link in Dataset"},
    {dbmDetailQueryError, "Error in detail query"},
    {dbmBlobReadError, "Can't read the blob"},
    {dbmBlobCreateError, "Can't create the blob"},
    {dbmBlobRemoveError, "Can't remove the blob"},
    {dbmDatasetNotDefined, "Dataset component not defined"},
    {dbmUpdateSqlEmpty, "UpdateSql query is empty"},
    {dbmPostUpdatesError, "Error while posting updates"},
};

} // namespace

std::string_view DbMessageText(int id)
{
    for (const MessageEntry& m : kMessages)
        if (m.id == id)
            return m.text;
    return {};
}

std::string FormatDbMessage(int id, std::string_view arg)
{
    std::string text(DbMessageText(id));
    // With an empty argument the placeholder is simply cut out: dbmInternalError alone gives
    // "Internal error in function ".
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

void RaiseDbMessage(int id, std::string_view arg)
{
    std::string text = FormatDbMessage(id, arg);
    // A handler that catches only EDatabaseError lets this one pass.
    if (id == dbmLibraryNotFound)
        throw Exception(text);
    throw EDatabaseError(text);
}
