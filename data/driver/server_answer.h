#pragma once
// What a failed call of the client library was: the server's answer (the user's stop, a lost connection, a
// refusal with the server's error number), which the user reads in a plain box, or a fault of the program (a
// statement that gave no result where rows are needed, a client error such as commands out of sync, a
// command begun inside another), which keeps its exception report with its log entry.
//
// A lost connection is what the connection says, never a number alone: a statement can carry any error
// number the server knows (a trigger's or a procedure's SIGNAL ... SET MYSQL_ERRNO = 1927), and the session
// lives on after it. A failure is a lost connection when the client library says so in its own numbers (it
// could not reach the server, the link broke), or when the server closed the connection after its error.
#include <string>
#include <string_view>

struct st_mysql;

// The server a connection talks to, where its kind matters (the form of a column's default in the
// information schema).
enum class TServerKind { Unknown, MariaDb, MySql };
// The kind of the server that sent Version, the text its greeting gave ("10.11.6-MariaDB-0+deb12u1").
TServerKind ServerKindOfVersion(std::string_view Version);
// The kind of Record's server; Unknown without a record or before its connect.
TServerKind ServerKindOf(const st_mysql* Record);

// Whether Error, met on Record's connection, says the connection is lost or was never made. The client
// library's numbers of a connection lost or not made mean it whatever the connection shows. A number the
// server may have sent (any of its own; the library's malformed or too large packet, which a server's error
// packet with a number of the library's range arrives as) means it only when the server has closed the
// connection after it: a refusal leaves it open, and the session, its variables and its transaction stay.
// A number that a server gives just before it closes (a killed session, an idle time-out, a shutdown) waits
// a moment for the close; any other looks without waiting. One failure is looked at once however often it is
// asked about (while the binding keeps the record); a success is never looked at. A command does not go on
// after a lost connection (CommandCannotGoOn), and its owner reconnects for the next statement.
bool ConnectionLost(unsigned int Error, const st_mysql* Record);
// Whether Error is one that only the client library gives: a number the server could not have sent (a
// server's error packet with such a number arrives as a malformed packet).
bool ClientLibraryError(unsigned int Error);
// Whether Error may have come from the server, in its error packet: every number but 0 and the client
// library's own, and the library's malformed or too large packet.
bool ServerMayHaveSaidIt(unsigned int Error);

// Whether the server has closed its end of Record's connection (or the link broke): read off the socket,
// without a call to the server; waits up to WaitMs milliseconds for the close. Pending bytes (an error packet
// not read yet, rows of a streamed result) do not hide it. False without a socket.
bool ServerHasClosed(const st_mysql* Record, int WaitMs = 0);

// Whether Text is what the user's stop of the running command left its calls: the stop's text (with the
// server's answer), or the text of the connection it dropped. False once the command has ended.
bool TheStopsText(const std::string& Text);

// The one question of every box: whether a failure with Error (0: none, such as a statement that gave no
// result where rows are needed) and Text is the server's answer, for a plain box with its text. Anything else
// is a fault of the program, for the exception report; a stop that holds the command does not change that.
bool TheServersAnswer(unsigned int Error, const std::string& Text);
