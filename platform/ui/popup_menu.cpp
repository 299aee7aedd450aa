#include "platform/ui/popup_menu.h"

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
    exec(at);
}
