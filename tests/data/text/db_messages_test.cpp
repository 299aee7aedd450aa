/*
 * Pins down the numbered database messages: the text an id stands for, how an argument is put into
 * it and the exception class that carries it. The first test looks texts up by bare number, while
 * the second raises and formats them through named constants, so a change to either the table or
 * the raising code shows up here.
 */
#include <gtest/gtest.h>

#include "data/text/db_messages.h"
#include "platform/core/exceptions.h"

namespace {

TEST(DbMessages, TextsAsTheyStand)
{
    const std::pair<int, const char*> table[] = {
        {63100, "Dynamic library %s not found"},
        {63101, "Server connection error"},
        {63102, "Database creating error"},
        {63103, "Not connected yet"},
        {63109, "Database component not defined"},
        {63110, "Unknown type: "},
        {63111, "Bookmark not found"},
        {63112, "No more records"},
        {63114, "Internal error in function %s"},
        {63116, "Incorrect arguments number"},
        {63118, "Transaction component not defined"},
        {63120, ""},
        {63121, "Not in Insert or Edit mode"},
        {63124, "Incorrect links was defined"},
        {63125, "Cyclic link in Dataset"},
        {63126, "Error in detail query"},
        {63128, "Can't read the blob"},
        {63129, "Can't create the blob"},
        {63130, "Can't remove the blob"},
        {63131, "Dataset component not defined"},
        {63132, "UpdateSql query is empty"},
        {63134, "Error while posting updates"},
    };
    for (const auto& [id, text] : table)
        EXPECT_EQ(DbMessageText(id), text) << id;
    // A number absent from the table gives an empty text and no exception. As 63120 has an empty
    // text of its own, an empty result does not tell an unknown id from a known one.
    EXPECT_EQ(DbMessageText(63113), "");
}

TEST(DbMessages, RaisedAsDatabaseErrorsExceptTheLibraryLoader)
{
    try {
        RaiseDbMessage(dbmLibraryNotFound, "libmariadb.so.3");
        FAIL();
    } catch (const EDatabaseError&) {
        // Handlers are tried in order, so a database error lands here and fails the test before
        // the message check below could accept it.
        FAIL() << "the loader's message is a plain exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Dynamic library libmariadb.so.3 not found");
    }
    try {
        RaiseDbMessage(dbmInternalError, "AddRecord");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Internal error in function AddRecord");
    }
    EXPECT_THROW(RaiseDbMessage(dbmTransactionNotConnected), EDatabaseError);
    // This text has no %s, so the argument is dropped.
    EXPECT_EQ(FormatDbMessage(dbmNotConnected, "ignored"), "Not connected yet");
}

} // namespace
