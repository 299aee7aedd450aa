#pragma once
// What nothing of a user's action may leave behind once the program's main event loop has control back: no
// busy scope open, no command of the user's open or set aside, no stop held, no input filter of a wait, no
// window left disabled or blocked. Each part of the program that could leave something adds the rule it
// owns; the event loop's check (platform/ui/loop_check.h) and the tests, after every test, ask them all.
// Each deliverable has its own rules, as it has its own copy of the parts they belong to.
#include <functional>
#include <string>
#include <vector>

// A rule: "" while it holds, otherwise what was left, in a few words.
using TLoopRule = std::function<std::string()>;

// Adds Rule under Key (a rule already under Key is replaced); RemoveLoopRule takes it away again, as the
// thing it looks at goes.
void AddLoopRule(const void* Key, TLoopRule Rule);
void RemoveLoopRule(const void* Key);

// Asks every rule now: what each broken one found left.
std::vector<std::string> LoopBreaches();
