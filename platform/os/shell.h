#pragma once
// Shell requests: opening a document, address or program with the desktop's default handler, and help.
// With $QUORVEX_SHELL_LOG set, a request is appended to that file as one line instead of being carried out:
//   open<TAB>target<TAB>parameters
//   help<TAB>help file<TAB>command<TAB>data
#include <string>

// Help commands of the original help engine that the windows use.
constexpr unsigned HELP_CONTEXT = 0x0001;
constexpr unsigned HELP_FINDER = 0x000B;

// Opens Target (a file, folder or address) with the "open" verb; does not wait. The result is whether
// the request could be handed on; callers of the original ignore it.
bool ShellOpen(const std::string& Target, const std::string& Parameters = {});

// Opens the help file at Command/Data (a context number or HELP_FINDER).
bool ShellHelp(const std::string& HelpFile, unsigned Command, unsigned long Data);
