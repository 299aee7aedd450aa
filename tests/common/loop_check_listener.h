#pragma once
// After every test, as the program's main event loop would have control back: the event loop runs until
// nothing is left to deliver, then every rule of what an action may leave (platform/core/loop_rules.h) is
// asked, the extension library's too while it is loaded, and the windows' state that only Qt's private
// headers tell, and each breach fails the test that left it.
#include <gtest/gtest.h>

namespace testing_support {

// Installs the check ahead of the result printer, so that a breach is told with its test; the test mains call it.
void InstallLoopCheck();

// What is left now, the library's included ("" when nothing); a test that means to leave something
// (none should) can look for itself.
std::string LeftAfterActions();

// The windows Qt still counts as blocked by a modal window once none is left ("" when none).
std::string BlockedWindowsLeft();

} // namespace testing_support
