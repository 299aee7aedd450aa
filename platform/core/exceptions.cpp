/*
 * Raises the silent abort and words index errors: -1 gives "List index out of bounds (-1)".
 */
#include "platform/core/exceptions.h"

void Abort()
{
    throw EAbort("Operation aborted");
}

std::string ListIndexErrorText(int Index)
{
    return "List index out of bounds (" + std::to_string(Index) + ")";
}
