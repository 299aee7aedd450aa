#pragma once
// What a failed call of the client library was: the server's answer (the user's stop, a lost connection, a
// refusal with the server's error number), which the user reads in a plain box, or a fault of the program (a
// statement that gave no result where rows are needed, a client error such as commands out of sync, a
// command begun inside another), which keeps its exception report with its log entry.
#include <string>
#include <string_view>

struct st_mysql;

// The server a connection talks to, as far as the meaning of its error numbers goes: MariaDB and MySQL
// give some of the same numbers different meanings (4031 is a trigger that FOLLOWS names no trigger on
// MariaDB, an idle connection the server closed on MySQL).
enum class TServerKind { Unknown, MariaDb, MySql };
// The kind of the server that sent Version, the text its greeting gave ("10.11.6-MariaDB-0+deb12u1").
TServerKind ServerKindOfVersion(std::string_view Version);
// The kind of Record's server; Unknown without a record or before its connect.
TServerKind ServerKindOf(const st_mysql* Record);

// Whether Error, met on Record's connection, says the connection is lost or was never made: the network's or
// the server's state (the server went away, an administrator killed the connection, the server ended it for
// idleness, it could not be reached, the link broke while reading or writing). The one list of it; a command
// does not go on after it (CommandCannotGoOn), and its owner reconnects for the next statement. The client
// library's numbers mean the same for every server; a server's own number counts only where that server
// gives it this meaning (Record: the connection it came from; without one, no server number counts).
bool ConnectionLost(unsigned int Error, const st_mysql* Record);
bool ConnectionLost(unsigned int Error, TServerKind Kind);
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
