#pragma once
// How many columns of a fixed-pitch text a character takes: the Far East's wide characters (Han, kana,
// Hangul, full-width forms, emoji) take two, combining marks and joiners none, everything else one. Texts
// laid out in columns with blanks (the text export, the structure report) pad by this, not by characters.
#include <string_view>

int CharDisplayWidth(char32_t Char);
// Whether a character is East Asian Wide or Fullwidth: two cells of a fixed-pitch text, as a terminal shows it.
bool IsWideChar(char32_t Char);
// The columns of a UTF-8 text; a byte that is no UTF-8 takes one.
int DisplayWidth(std::string_view Text);
