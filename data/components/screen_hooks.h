#pragma once
// The two screen services the data layer's components use: the SQL wait cursor and the login dialog. The
// data layer has no windows of its own; the application installs both at start. Until it does, no cursor
// changes and connecting proceeds with the stored user name and password.
#include <functional>
#include <string>

// Shows the SQL wait cursor and returns what puts the previous cursor back.
using TShowWaitCursorFunc = std::function<std::function<void()>()>;
void SetSqlWaitCursorHook(TShowWaitCursorFunc hook);

// Shows the SQL wait cursor for its lifetime when `show` is true; the previous cursor comes back also
// when an exception leaves the scope.
class TSqlWaitCursor {
public:
    explicit TSqlWaitCursor(bool show = true);
    ~TSqlWaitCursor();
    TSqlWaitCursor(const TSqlWaitCursor&) = delete;
    TSqlWaitCursor& operator=(const TSqlWaitCursor&) = delete;

private:
    std::function<void()> restore_;
};

// The login dialog: shows the database name with the user name and password prefilled; on acceptance
// stores the user's entries back and returns true; false when the user cancels.
using TLoginDialogFunc = std::function<bool(const std::string& DatabaseName, std::string& UserName,
                                            std::string& Password)>;
void SetLoginDialogHook(TLoginDialogFunc hook);

// Runs the installed login dialog; true (values unchanged) when none is installed.
bool LoginDialog(const std::string& DatabaseName, std::string& UserName, std::string& Password);
