#pragma once
// The application's event pump that the mail and cabinet code call while they wait, so that the form
// that started them stays responsive and its Cancel button works. The program sets it to
// QCoreApplication::processEvents; without one, waiting just waits.
#include <functional>

using TMessagePump = std::function<void()>;

// Replaces the pump; an empty function turns pumping off.
void SetMessagePump(TMessagePump Pump);

// Runs the pump once when one is set.
void KivProcessMessages();
