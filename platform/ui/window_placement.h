#pragma once
// Where new top-level windows appear. A window manager normally keeps windows on the screen and honours
// a maximised state; without one (or when a window is placed from its parent's position) a window can
// hang off the screen's edge, or a maximised one open at its design size in the corner.
class QWidget;

// Puts a window that is about to be shown inside its screen's available area: a maximised window takes
// the whole area; any other keeps its size and moves only as far as it must (to the area's top-left
// corner when it is larger than the area).
void PlaceOnScreen(QWidget& window);

// While on, every top-level window and dialog is placed by PlaceOnScreen as it is shown. The application
// object turns it on for its lifetime.
void KeepNewWindowsOnScreen(bool on);
