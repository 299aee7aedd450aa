#pragma once
// The check that nothing of a user's action is left once the program's main event loop has control back
// (the rules of platform/core/loop_rules.h). The windows' own rule lives here, as far as Qt's public state
// tells it: no top-level window is left disabled, no modal window is shown without a loop of its own, and no
// form's window is up while the form counts as hidden.
#include <string>
#include <vector>

// Adds the windows' rule. With Report, every time the event loop at MainLoopLevel (1: the application's) is
// about to sleep with something delivered since its last check, the rules are asked and each new breach is
// told once (on the standard error, as a warning of the category "quorvex.loop"); a breach that stays is not
// told again until the rules have held in between. A checked run of the program starts it; the tests ask the
// rules themselves after every test.
void StartLoopCheck(int MainLoopLevel, bool Report);

// Whether this run reports breaches (StartLoopCheck with Report).
bool LoopCheckReports();

// What the windows' rule finds left now ("" when nothing).
std::string WindowsLeft();
