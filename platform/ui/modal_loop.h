#pragma once
// A loop of its own that the program's code runs (a dialog's, a menu's, a drag's), as the dialog service's
// OnModalLoop hears of it: from before the loop's window is made until the loop has ended, so that the
// program tells an action taken there from the code that runs the loop.
#include "platform/ui/dialogs.h"

#include <functional>

class TModalLoop {
public:
    explicit TModalLoop(const TDialogService& Service = Dialogs());
    ~TModalLoop();
    TModalLoop(const TModalLoop&) = delete;
    TModalLoop& operator=(const TModalLoop&) = delete;

private:
    const std::function<void(bool)> hook_;
};
