/*
 * Ties an action's trigger to its handler, so a menu item or button takes the same path as a
 * direct call to Execute.
 */
#include "platform/ui/actions.h"

#include "platform/ui/application.h"
#include "platform/ui/qt_text.h"

TAction::TAction(const std::string& Name_, const std::string& Category_, const std::string& Caption, QObject* Owner)
    : QAction(QStr(Caption), Owner), Name(Name_), Category(Category_)
{
    setObjectName(QStr(Name_));
    connect(this, &QAction::triggered, this, Guarded([this](bool) { Execute(); }));
}

bool TAction::Execute()
{
    // A direct call reaches this without any check by Qt, hence the enabled test.
    if (!isEnabled() || !OnExecute) return false;
    OnExecute();
    return true;
}
