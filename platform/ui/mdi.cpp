/*
 * Finds, activates, closes and repositions the child windows of a QMdiArea; a null area or child
 * is ignored.
 */
#include "platform/ui/mdi.h"

#include <algorithm>

#include "platform/ui/qt_text.h"

QMdiSubWindow* FindMdiChild(QMdiArea* Area, const std::string& Caption)
{
    if (!Area) return nullptr;
    const QString c = QStr(Caption);
    // The caption may be set on the frame or on the widget inside it; the first match is returned.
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
        // Keep may be the child window itself or the widget it holds.
        if (w == Keep || w->widget() == Keep) continue;
        w->close();
    }
}

QMdiSubWindow* MdiChildOf(QWidget* Widget)
{
    // The walk starts at Widget itself, so a child window yields itself.
    for (QWidget* w = Widget; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
}

void KeepInsideArea(QMdiSubWindow* Child)
{
    QMdiArea* area = Child ? Child->mdiArea() : nullptr;
    if (!area || Child->isMaximized() || Child->isMinimized()) return;
    const QSize view = area->viewport()->size();
    const QRect g = Child->geometry();
    // The outer max wins for an oversized child: 1000 wide in a view of 800 gives at most -200,
    // hence 0.
    const int x = std::max(0, std::min(g.x(), view.width() - g.width()));
    const int y = std::max(0, std::min(g.y(), view.height() - g.height()));
    if (x != g.x() || y != g.y()) Child->move(x, y);
}
