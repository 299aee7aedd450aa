#pragma once
// Shell requests: opening a document, address or program with the desktop's default handler, and help.
// With $QUORVEX_SHELL_LOG set, a request is appended to that file as one line instead of being carried out:
//   open<TAB>target<TAB>parameters
//   help<TAB>help file<TAB>command<TAB>data
#include <functional>
#include <string>

// Help commands of the original help engine that the windows use.
constexpr unsigned HELP_CONTEXT = 0x0001;
constexpr unsigned HELP_FINDER = 0x000B;

// Opens Target (a file, folder or address) with the "open" verb; does not wait. The result is whether
// the request could be handed on (false: no handler took it).
bool ShellOpen(const std::string& Target, const std::string& Parameters = {});

// What carries out an open request that is not logged: the desktop's default handler unless something else
// is put here (a test puts a handler that refuses, as a machine without a desktop does). Returns whether
// the request was taken.
extern std::function<bool(const std::string& Target)> ShellOpenHandler;

// Opens the help file at Command/Data (a context number or HELP_FINDER).
bool ShellHelp(const std::string& HelpFile, unsigned Command, unsigned long Data);
