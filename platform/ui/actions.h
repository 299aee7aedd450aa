#pragma once
// Actions: a command with a caption, category and enabled state that menu items and buttons execute.
#include <QAction>

#include <functional>
#include <string>

class TAction : public QAction {
public:
    TAction(const std::string& Name, const std::string& Category, const std::string& Caption, QObject* Owner);

    std::string Name;
    std::string Category;
    int Tag = 0;
    // The handler; an action without one does nothing when executed.
    std::function<void()> OnExecute;

    // Runs OnExecute when the action is enabled and has a handler; returns whether it ran. An exception
    // from the handler propagates to the caller (a triggered action routes it to the application).
    bool Execute();
};
