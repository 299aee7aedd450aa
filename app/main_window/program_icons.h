#pragma once
// The program's pictures: its own icon, which every window without a picture of its own carries (never
// the toolkit's default), and the image list of the project viewer, whose pictures also mark the child
// windows of each kind.
#include <QIcon>

// The program's icon: a database drum.
const QIcon& ProgramIcon();

// The project viewer's pictures by number: 0 server, 1 database, 2 table, 3 script, 4 query, 5 reports,
// 6 table opened, 7 "Other", 8 users, 9 chosen server, 10 chosen database, 11 query run.
QIcon ImageListPicture(int Image);
