#pragma once
// Helpers for a multiple-document frame built on QMdiArea.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <string>

// The child window whose caption is exactly Caption, or nullptr.
QMdiSubWindow* FindMdiChild(QMdiArea* Area, const std::string& Caption);
// Restores a minimised child and makes it the active one.
void BringToFront(QMdiSubWindow* Child);
// Closes every child except Keep (each closes through its own close handler).
void CloseAllMdiChildrenBut(QMdiArea* Area, QWidget* Keep);
// The child window that holds Widget, or nullptr.
QMdiSubWindow* MdiChildOf(QWidget* Widget);
// Moves Child so that it lies within the visible part of its workspace (its top-left corner first, when it
// is larger than the workspace).
void KeepInsideArea(QMdiSubWindow* Child);
