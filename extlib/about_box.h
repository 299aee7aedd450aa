#pragma once
// TAboutBox: the library's about box (export CreateForm): product name and version, trademark line,
// ownership text with a hyperlink label to the maker's web site, credits, and "OK".
#include "controls/url_label.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class TAboutBox : public QDialog {
public:
    TAboutBox();

    QFrame* Panel1;
    QLabel* ImageStrip;   // the stretched picture strip at the top
    QLabel* ProgramIcon;  // the picture
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;    // the trademark line
    QLabel* Comments;     // ownership text
    TUrlLabel* UrlLabel1; // the maker's web site
    QLabel* Credits;      // heading
    QLabel* Credit1;
    QLabel* Credit2;
    QLabel* Credit3;
    QLabel* Credit4;
    QPushButton* OKButton;
};

// The maker's web site that the about box links to.
extern const char* const AboutHomePage;
