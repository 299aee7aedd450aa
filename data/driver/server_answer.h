#pragma once
// What a failed call of the client library was: the server's answer (the user's stop, a lost connection, a
// refusal with the server's error number), which the user reads in a plain box, or a fault of the program (a
// statement that gave no result where rows are needed, a client error such as commands out of sync, a
// command begun inside another), which keeps its exception report with its log entry.
#include <string>

// Whether Error says the connection is lost or was never made: the network's or the server's state (the
// server went away, an administrator killed the connection, it could not be reached, the link broke while
// reading or writing). The one list of it; a command does not go on after it (CommandCannotGoOn).
bool ConnectionLost(unsigned int Error);
// Whether Error is one of the client library's own (a lost connection among them, and faults such as commands
// out of sync), rather than a number the server gives its refusals. A command does not go on after any.
bool ClientLibraryError(unsigned int Error);
// Whether Error is a number the server gives its own refusals.
bool ServerErrorNumber(unsigned int Error);

// Whether Text is what the user's stop of the running command left its calls: the stop's text (with the
// server's answer), or the text of the connection it dropped. False once the command has ended.
bool TheStopsText(const std::string& Text);

// The one question of every box: whether a failure with Error (0: none, such as a statement that gave no
// result where rows are needed) and Text is the server's answer, for a plain box with its text. Anything else
// is a fault of the program, for the exception report; a stop that holds the command does not change that.
bool TheServersAnswer(unsigned int Error, const std::string& Text);
