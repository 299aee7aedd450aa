#pragma once
// The data layer's numbered messages (63100-63134) and the helpers that raise them.
#include <string>
#include <string_view>

enum TDbMessage : int {
    dbmLibraryNotFound = 63100,      // "Dynamic library %s not found" (a plain Exception)
    dbmConnectError = 63101,
    dbmCreateDatabaseError = 63102,
    dbmNotConnected = 63103,
    dbmDatabaseNotDefined = 63109,
    dbmUnknownType = 63110,          // followed by the field's alias
    dbmBookmarkNotFound = 63111,
    dbmNoMoreRecords = 63112,
    dbmInternalError = 63114,        // "%s": the function's name
    dbmIncorrectArgumentsNumber = 63116,
    dbmTransactionNotDefined = 63118,
    dbmTransactionNotConnected = 63120, // raised with an empty message
    dbmNotInEditMode = 63121,
    dbmIncorrectLinks = 63124,
    dbmCyclicLink = 63125,
    dbmDetailQueryError = 63126,
    dbmBlobReadError = 63128,
    dbmBlobCreateError = 63129,
    dbmBlobRemoveError = 63130,
    dbmDatasetNotDefined = 63131,
    dbmUpdateSqlEmpty = 63132,
    dbmPostUpdatesError = 63134,
};

// The message's text as it stands in the table; an empty text for a number without one.
std::string_view DbMessageText(int id);

// The text with its one "%s" replaced by `arg` (texts without "%s" are returned as they are).
std::string FormatDbMessage(int id, std::string_view arg = {});

// Raises the message: EDatabaseError for every number but dbmLibraryNotFound, which is a plain Exception.
[[noreturn]] void RaiseDbMessage(int id, std::string_view arg = {});
