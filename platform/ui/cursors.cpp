/*
 * Translates the program's cursor numbers into Qt shapes and keeps one cursor for the whole
 * program as Qt's override cursor.
 */
#include "platform/ui/cursors.h"

#include <QGuiApplication>
#include <QScreen>

Qt::CursorShape CursorShape(TCursor c)
{
    switch (c) {
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::BusyCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHandPoint:
    case crHandUrl: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

void TScreen::SetCursor(TCursor c)
{
    if (c == cursor_) return;
    cursor_ = c;
    // The number is remembered even without a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    // Qt stacks override cursors, so the stack is emptied first; crDefault then leaves none.
    if (c != crDefault) QGuiApplication::setOverrideCursor(QCursor(CursorShape(c)));
}

int TScreen::Width() const
{
    auto* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const
{
    auto* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}
