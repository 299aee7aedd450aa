#pragma once
// The application's show-exception method as a slot that an exception reporter diverts (empty: the plain
// message box). It exists before any application object, as the reporter is armed before main; an
// application object's own ShowExceptionHook still comes first.
#include <exception>

extern void (*ApplicationShowExceptionSlot)(const std::exception& E);
