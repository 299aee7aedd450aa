/*
 * Checks that Abort throws an EAbort with a fixed message and that EDatabaseError is an Exception.
 */
#include <gtest/gtest.h>

#include "platform/core/exceptions.h"

TEST(Exceptions, AbortIsSilentKindOfException)
{
    try {
        Abort();
        FAIL() << "Abort returned";
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    EXPECT_THROW(throw EDatabaseError("x"), Exception);
}
