#include "platform/ui/mdi.h"

#include "platform/ui/qt_text.h"

QMdiSubWindow* FindMdiChild(QMdiArea* Area, const std::string& Caption)
{
    if (!Area) return nullptr;
    const QString c = QStr(Caption);
    for (QMdiSubWindow* w : Area->subWindowList())
        if (w->windowTitle() == c || (w->widget() && w->widget()->windowTitle() == c)) return w;
    return nullptr;
}

void BringToFront(QMdiSubWindow* Child)
{
    if (!Child) return;
    if (Child->isMinimized()) Child->showNormal();
    Child->show();
    Child->raise();
    if (Child->mdiArea()) Child->mdiArea()->setActiveSubWindow(Child);
}

void CloseAllMdiChildrenBut(QMdiArea* Area, QWidget* Keep)
{
    if (!Area) return;
    for (QMdiSubWindow* w : Area->subWindowList()) {
        if (w == Keep || w->widget() == Keep) continue;
        w->close();
    }
}

QMdiSubWindow* MdiChildOf(QWidget* Widget)
{
    for (QWidget* w = Widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
}
