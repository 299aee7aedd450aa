#pragma once
// The text of the exception an action raises, or "no error": lets a table of cases compare what went wrong.
#include "platform/core/exceptions.h"

#include <functional>
#include <string>

namespace testing_support {

inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace testing_support
