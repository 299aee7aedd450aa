#include "platform/core/loop_rules.h"

#include <algorithm>
#include <utility>

namespace {

struct TKeyedRule {
    const void* key;
    TLoopRule rule;
};

std::vector<TKeyedRule>& rules()
{
    static std::vector<TKeyedRule> all;
    return all;
}

} // namespace

void AddLoopRule(const void* Key, TLoopRule Rule)
{
    RemoveLoopRule(Key);
    rules().push_back({Key, std::move(Rule)});
}

void RemoveLoopRule(const void* Key)
{
    std::erase_if(rules(), [Key](const TKeyedRule& r) { return r.key == Key; });
}

std::vector<std::string> LoopBreaches()
{
    std::vector<std::string> found;
    // A copy: a rule may not change the list, but nothing of the check may break should one do so.
    const std::vector<TKeyedRule> now = rules();
    for (const TKeyedRule& r : now)
        if (std::string left = r.rule(); !left.empty()) found.push_back(std::move(left));
    return found;
}
