#include "platform/ui/popup_menu.h"

#include "platform/ui/modal_loop.h"

std::function<void(TPopupMenu& Menu, QPoint ScreenPoint)> TPopupMenu::PopupHook;

void TPopupMenu::Popup(int X, int Y)
{
    if (PopupHook) {
        PopupHook(*this, QPoint(X, Y));
        return;
    }
    QPoint at(X, Y);
    const int width = sizeHint().width();
    if (Alignment == paRight) at.rx() -= width;
    if (Alignment == paCenter) at.rx() -= width / 2;
    // The menu runs a loop of its own: a command that shows it waits, as for a dialog.
    TModalLoop loop;
    exec(at);
}
