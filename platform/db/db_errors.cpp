/*
 * Fills message templates and throws the finished text, prefixed with the component's name if it
 * has one.
 */
#include "platform/db/db_errors.h"

#include "platform/core/component.h"
#include "platform/core/exceptions.h"

std::string FormatDbText(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string result;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Inserted text is not scanned again, so a "%s" inside an argument stays literal.
        // Placeholders beyond the last argument also stay, and surplus arguments are ignored.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != args.end()) {
            result.append(*next++);
            ++i;
        } else {
            result.push_back(format[i]);
        }
    }
    return result;
}

void DatabaseError(const std::string& message, const TComponent* component)
{
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}
