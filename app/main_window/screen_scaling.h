#pragma once
// The small-screen rule of the program's windows: a window designed for 800 x 600 pixels shrinks to a smaller
// screen by the screen's share of the design size.
class QWidget;

// True when the screen is narrower than the design width and at the same time lower than its height.
bool IsSmallScreen(int ScreenWidth, int ScreenHeight);
// Scales Window for such a screen: its height by ScreenHeight : 600 and its width by ScreenWidth : 800 (the
// product first, in integers), and every control in it by ScreenWidth : 800 — the positions and sizes of
// those that no layout places, and the font sizes. Returns false (and changes nothing) on a larger screen.
bool ScaleForSmallScreen(QWidget& Window, int ScreenWidth, int ScreenHeight);
