#pragma once
// Showing a text file that the program wrote for the user: the desktop's handler opens it; where none
// does, a read-only window of the program shows it, with the file's path as its caption, so the user
// always sees what was asked for.
#include <string>
#include <string_view>

class QWidget;

// Opens Path with the desktop's handler, or else shows it in a read-only window; returns that window
// (nullptr when the desktop took the file).
QWidget* OpenTextFile(const std::string& Path);

// The read-only window of Path's text (not modal; it deletes itself when closed). It stays above the
// window that is modal now, or else above the main form.
QWidget* ShowTextFile(const std::string& Path);

// Text as the read-only window shows it: each block of consecutive lines holding TAB characters is laid out
// in columns of blanks, each column as wide as its widest cell in the block (by the columns of a fixed-pitch
// font) and two blanks apart; every other line stays as it is. The file itself is never changed.
std::string LineUpTabColumns(std::string_view Text);
