#pragma once
// The entry points the reporter diverts, as a table of seven targets written in a fixed order: the run
// time's message formatter and show routine (1, 2), the start-up frame's handler (6: no counterpart here,
// an empty target), the first-chance capture of C++ throws (3), the fatal signals (4), the terminate
// handler (5) and the application's show-exception method (7). Disabling puts back what was there.
#include <cstddef>

namespace ExcHooks {
// Writes the reporter's routines (true) or the saved originals (false) into every target.
void Write(bool Enable);
// Gives the calling thread an alternate signal stack, so that a stack overflow can still be reported.
// The thread that enables the reporter gets one at once; other threads get one at their first throw.
void EnsureAlternateStack() noexcept;
// Whether a fatal-signal report has begun (from then on it reads what it finds, and nothing it reads may
// be written again).
bool FatalReportStarted() noexcept;
} // namespace ExcHooks

// Appends a finished report text to the log (fatal-signal path).
void AppendReportText(const char* Text, size_t Size) noexcept;
