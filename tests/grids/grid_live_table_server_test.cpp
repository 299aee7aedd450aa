// The extended grid over a live table of the sandbox server: text, numbers, dates, a Boolean, a memo and a
// picture column painted through the data layer's query, saved as a screenshot (grid_live_table.png); and
// the export of long texts, read back by python's csv module.
#include "grids/ex_rx_db_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

#include "data/components/mysql_dataset.h"
#include "platform/core/string_list.h"
#include "platform/db/fields.h"
#include "platform/ui/dialogs.h"
#include "tests/data/driver/server_fixture.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "grid_live_table";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // never destroyed: a QApplication torn down among the static destructors crashes the exit
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void OpenQuery(TZMySqlQuery& query, driver_test::ConnectedComponents& c, const char* text)
{
    query.SetDatabase(&c.database);
    query.SetTransaction(&c.transaction);
    TStringList sql;
    sql.SetText(text);
    query.SetSql(sql);
    query.Open();
}

// A small JPEG portrait in a given colour, as a BLOB literal.
std::string JpegLiteral(QColor background, QColor face)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(face);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(32, 20), 11, 13);
        p.drawEllipse(QPoint(32, 52), 22, 16);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return "X'" + bytes.toHex().toStdString() + "'";
}

TEST(GridLiveTable, PaintsEveryKindOfColumn)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    driver_test::ScratchDatabase scratch(server, "grid");
    {
        driver_test::RawConnection raw(server, scratch.Name());
        raw.Exec("CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2), born DATE, "
                 "active ENUM('Y','N'), notes TEXT, photo BLOB)");
        const QColor colours[] = {QColor(70, 130, 180), QColor(205, 92, 92), QColor(60, 179, 113),
                                  QColor(218, 165, 32), QColor(147, 112, 219)};
        const char* rows[] = {
            "1,'Ana Horvat',1250.50,'1984-03-12','Y','Prefers e-mail.\\nCalls back on Fridays.'",
            "2,'Marko Kovačević',98.00,'1990-11-02','N','Account on hold'",
            "3,'Ivana Babić',45000.75,'1975-07-30','Y',NULL",
            "4,'Luka Novak',0.00,'2001-01-15','N','New customer, first order pending review by the sales team'",
            "5,'Petra Jurić',-310.20,'1968-05-21','Y','Moved to Split'",
        };
        for (int i = 0; i < 5; ++i)
            raw.Exec(std::string("INSERT INTO people VALUES (") + rows[i] + "," +
                     (i == 2 ? std::string("NULL") : JpegLiteral(colours[i], QColor(250, 224, 196))) + ")");
    }
    driver_test::ConnectedComponents c(server, scratch.Name());
    TZMySqlQuery query;
    OpenQuery(query, c, "SELECT * FROM people ORDER BY id");
    ASSERT_EQ(query.FieldByName("active")->DataType(), ftBoolean);
    ASSERT_TRUE(query.FieldByName("photo")->IsBlob());

    TDataSource source;
    source.SetDataSet(&query);
    TExRxDBGrid grid;
    grid.setWindowTitle("people");
    grid.resize(760, 260);
    grid.show();
    grid.SetDataSource(&source);
    grid.SetTitleButtons(true);
    grid.SetUseRowColors(true);
    grid.SetDefaultRowHeight(44);
    grid.OnGetBtnParams = [](TObject*, TField* f, TFont&, TColor&, TSortMarker& marker, bool) {
        if (f->FieldName() == "name")
            marker = smUp;
    };
    grid.Columns()[0]->SetWidth(34);
    grid.Columns()[1]->SetWidth(130);
    grid.Columns()[2]->SetWidth(80);
    grid.Columns()[5]->SetWidth(190);
    grid.Columns()[6]->SetWidth(70);
    query.Next();  // the current record is the second
    QApplication::processEvents();

    const QImage shot = grid.grab().toImage();
    ASSERT_TRUE(shot.save("grid_live_table.png"));

    // the picture cell of the first row shows the JPEG: its background colour is in the middle of the cell
    const TRect photo = grid.CellRect(7, 1);
    const QPoint inGrid = grid.viewport()->mapTo(&grid, QPoint(photo.Left + 8, photo.Top + photo.Height() / 2));
    const QColor seen = shot.pixelColor(inGrid);
    EXPECT_NEAR(seen.red(), 70, 24);
    EXPECT_NEAR(seen.blue(), 180, 24);
    // the Boolean cells are check boxes, not the text "Y"
    const TRect active = grid.CellRect(5, 1);
    int frame = 0;
    for (int x = active.Left; x < active.Right; ++x) {
        const QPoint at = grid.viewport()->mapTo(&grid, QPoint(x, active.Top + active.Height() / 2));
        frame += shot.pixelColor(at) == ColorToQColor(clGray);
    }
    EXPECT_EQ(frame, 2);  // the left and right sides of the flat box
}

std::string Md5(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

TEST(GridLiveTable, ExportWritesLongTextsWholeForACsvReader)
{
    QUORVEX_REQUIRE_SERVER(server);
    App();
    driver_test::ScratchDatabase scratch(server, "grid_export");
    // a megabyte of text with everything a delimited file must carry: delimiters, quotes, line breaks
    std::string body;
    for (int i = 0; body.size() < 1024 * 1024; ++i)
        body += "line " + std::to_string(i) + ", said \"Mirna Čulić\"\r\n" + (i % 7 ? "" : "\n");
    {
        driver_test::RawConnection raw(server, scratch.Name());
        raw.Exec("CREATE TABLE notes (id INT PRIMARY KEY, body MEDIUMTEXT, note VARCHAR(20)) CHARSET utf8mb4");
        raw.Exec("INSERT INTO notes VALUES (1, CONVERT(X'" + QByteArray::fromStdString(body).toHex().toStdString() +
                 "' USING utf8mb4), 'plain'), (2, NULL, 'x, \"y\"'), (3, 'short\r\nline', NULL)");
    }
    driver_test::ConnectedComponents c(server, scratch.Name());
    TZMySqlQuery query;
    OpenQuery(query, c, "SELECT * FROM notes ORDER BY id");
    ASSERT_TRUE(query.FieldByName("body")->IsBlob());
    TDataSource source;
    source.SetDataSet(&query);
    TExRxDBGrid grid;
    grid.resize(600, 200);
    grid.SetDataSource(&source);
    grid.ExportDelimiter = Comma;
    Dialogs().SetScripted(true);
    QTemporaryDir dir;
    const std::string file = dir.filePath("notes.csv").toStdString();
    grid.ExportGrid(file);

    // per row: the number of values and the MD5 of each as python's csv module reads them (its limit on a
    // value's size raised past the megabyte)
    const std::string command =
        "/usr/bin/python3 -c \"import csv, hashlib, sys\n"
        "csv.field_size_limit(1 << 30)\n"
        "for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
        "    print(len(r), *[hashlib.md5(v.encode()).hexdigest() for v in r])\" " + file;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_EQ(pclose(pipe), 0) << out;
    const std::string expected = "3 " + Md5("1") + " " + Md5(body) + " " + Md5("plain") + "\n" +
                                 "3 " + Md5("2") + " " + Md5("") + " " + Md5("x, \"y\"") + "\n" +
                                 "3 " + Md5("3") + " " + Md5("short\r\nline") + " " + Md5("") + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
