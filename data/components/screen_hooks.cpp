/*
 * Stores the application's two callbacks in function-local statics, which are built on first use
 * and so are ready even when a hook is installed during static initialization.
 */
#include "data/components/screen_hooks.h"

#include <utility>

namespace {
TShowWaitCursorFunc& WaitCursorHook()
{
    static TShowWaitCursorFunc hook;
    return hook;
}

TLoginDialogFunc& LoginDialogHook()
{
    static TLoginDialogFunc hook;
    return hook;
}
} // namespace

void SetSqlWaitCursorHook(TShowWaitCursorFunc hook)
{
    WaitCursorHook() = std::move(hook);
}

TSqlWaitCursor::TSqlWaitCursor(bool show)
{
    // Without a hook, or with show false, restore_ stays empty and the destructor does nothing.
    if (show && WaitCursorHook())
        restore_ = WaitCursorHook()();
}

TSqlWaitCursor::~TSqlWaitCursor()
{
    if (restore_)
        restore_();
}

void SetLoginDialogHook(TLoginDialogFunc hook)
{
    LoginDialogHook() = std::move(hook);
}

bool LoginDialog(const std::string& DatabaseName, std::string& UserName, std::string& Password)
{
    // True lets the connection attempt go on; only an installed dialog can return false.
    if (!LoginDialogHook())
        return true;
    return LoginDialogHook()(DatabaseName, UserName, Password);
}
