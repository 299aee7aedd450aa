#pragma once
// Screen cursors: the cursor shown over the whole program while a command works.
#include <QCursor>

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHandPoint = -21;
// The program's own screen cursor 5, the hand the hyperlink label and link captions show.
constexpr TCursor crHandUrl = 5;

// The Qt shape of a cursor number.
Qt::CursorShape CursorShape(TCursor c);

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    // Shows c over every window of the program; crDefault gives every control its own cursor back.
    void SetCursor(TCursor c);
    int Width() const;
    int Height() const;

private:
    TCursor cursor_ = crDefault;
};

TScreen& Screen();

// Shows a cursor for its lifetime and restores the previous one, also when an exception leaves the scope.
class TCursorScope {
public:
    explicit TCursorScope(TCursor c) : previous_(Screen().Cursor()) { Screen().SetCursor(c); }
    ~TCursorScope() { Screen().SetCursor(previous_); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;

private:
    TCursor previous_;
};
