#pragma once
// The class library's popup menu: a QMenu with the original's AutoPopup and Alignment, the component that
// popped it up, and one hook through which a test sees a popup instead of a real (blocking) menu loop.
#include <QMenu>
#include <QPointer>

#include <functional>

class TPopupMenu : public QMenu {
public:
    // Where the popup point lies on the menu: its left edge, its right edge or the middle of its width.
    enum TPopupAlignment { paLeft, paRight, paCenter };

    explicit TPopupMenu(QWidget* Parent = nullptr) : QMenu(Parent) {}

    // False: the menu shows only when a control asks for it by hand, never by a right click or a press.
    bool AutoPopup = true;
    TPopupAlignment Alignment = paLeft;
    // The control that showed the menu last.
    QPointer<QObject> PopupComponent;

    // Shows the menu at the screen point (X, Y) placed by Alignment and returns when it closes.
    void Popup(int X, int Y);

    // While set, Popup calls it (menu, screen point as given) instead of running the menu.
    static std::function<void(TPopupMenu& Menu, QPoint ScreenPoint)> PopupHook;
};
