/*
 * Paints the dialog's two pictures in memory and lays out its labels at fixed pixel positions
 * inside a sunken panel, with the button that ends the dialog below it. The constructor does the
 * work once, taking the pictures from two painting helpers and the labels from a small factory.
 * Each child hangs on the panel or the dialog, so Qt deletes it along with the box.
 */
#include "extlib/about_box.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

const char* const AboutHomePage = "https://quorvex.example.org/";

namespace {
// The strip across the top: the product's colours running from dark to light.
QPixmap stripPicture(int w, int h)
{
    QPixmap p(w, h);
    QPainter g(&p);
    QLinearGradient grad(0, 0, w, 0);
    grad.setColorAt(0, QColor(0x10, 0x30, 0x60));
    grad.setColorAt(1, QColor(0x70, 0xa8, 0xe0));
    g.fillRect(p.rect(), grad);
    QFont f("Sans");
    f.setPixelSize(h / 2);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    // Only the left edge moves in by 12 pixels, so the text stays vertically centred in the strip.
    g.drawText(p.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Quorvex");
    return p;
}

// The picture: a stack of three database discs.
QPixmap programPicture(int w, int h)
{
    QPixmap p(w, h);
    // A new pixmap starts with undefined contents, so it is cleared first and the panel shows
    // through around the discs.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const int dw = 90, dh = 22, x = (w - dw) / 2;
    // Runs from the bottom disc up, y = 72, 46, 20, so that each disc is painted over the top of
    // the one below it. The lowest ends at 72 + 26 + 22 = 120, the height the constructor asks
    // for.
    for (int i = 2; i >= 0; --i) {
        const int y = 20 + i * 26;
        g.setPen(QPen(QColor(0x10, 0x30, 0x60), 2));
        g.setBrush(QColor(0x40 + i * 0x20, 0x80 + i * 0x18, 0xc0));
        g.drawRect(x, y + dh / 2, dw, 26);
        g.drawEllipse(x, y + 26, dw, dh);
        g.drawEllipse(x, y, dw, dh);
    }
    return p;
}

QLabel* text(QWidget* parent, const char* s, int x, int y, int w, int h)
{
    auto* l = new QLabel(s, parent);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(true);
    return l;
}
} // namespace

TAboutBox::TAboutBox()
{
    setObjectName("AboutBox");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setFixedSize(298, 358);
    // The bold font further down is copied from font() and so starts from this 8-point size.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 8, 281, 305);

    ImageStrip = new QLabel(Panel1);
    ImageStrip->setGeometry(4, 4, 273, 69);
    ImageStrip->setPixmap(stripPicture(273, 69));
    ImageStrip->setScaledContents(true);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(4, 78, 180, 120);
    ProgramIcon->setPixmap(programPicture(180, 120));

    QFont bold = font();
    bold.setBold(true);
    ProductName = text(Panel1, "Quorvex", 184, 84, 92, 20);
    ProductName->setFont(bold);
    Version = text(Panel1, "Version 1.0", 184, 104, 92, 16);
    Copyright = text(Panel1, "Quorvex and Lindqor are trademarks of Norvane.", 184, 124, 92, 70);
    Comments = text(Panel1, "Freeware by Norvane. Visit us at:", 8, 202, 265, 14);
    UrlLabel1 = new TUrlLabel(Panel1);
    UrlLabel1->setObjectName("UrlLabel1");
    UrlLabel1->SetCaption(AboutHomePage);
    UrlLabel1->URL = AboutHomePage;
    UrlLabel1->setGeometry(8, 217, 265, 14);
    Credits = text(Panel1, "Credits:", 8, 236, 265, 14);
    Credits->setFont(bold);
    Credit1 = text(Panel1, "MySQL client library: MariaDB Connector/C", 14, 250, 260, 13);
    Credit2 = text(Panel1, "Window toolkit: the Qt project", 14, 263, 260, 13);
    Credit3 = text(Panel1, "JPEG support: libjpeg-turbo", 14, 276, 260, 13);
    Credit4 = text(Panel1, "Compression: zlib", 14, 289, 260, 13);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setGeometry(111, 324, 75, 25);
    // done() hides the dialog and makes mrOk the result that exec() returns.
    connect(OKButton, &QPushButton::clicked, this, Guarded([this](bool) { done(mrOk); }));
}
