#pragma once
// TfrmProjectViewer: the permanent child window of the main window (closing it minimises it). It holds the
// server fields and shows the saved servers, the databases, the tables, the saved queries and scripts of
// the chosen host and database, and the active users.
#include "app/main_window/host_dialog.h"
#include "controls/files_scanner.h"
#include "controls/status/friendly_status_bar.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include <string>

class TfrmProjectViewer : public QWidget {
public:
    TfrmProjectViewer();
    ~TfrmProjectViewer() override;

    QTabWidget* PageControl1;
    TFramehost* Framehost1;
    QListWidget* LVHosts;
    QListWidget* LVDB;
    QListWidget* LVTables;
    QListWidget* LVQueries;
    QListWidget* LVScripts;
    QListWidget* LVReports;
    QListWidget* LVCurrentUsers;
    QSpinBox* seLimit;
    QPushButton* sbPrev;
    QPushButton* sbNext;
    QPushButton* sbNewquery;
    QPushButton* sbVQB;
    QCheckBox* cbStoreResult;
    QCheckBox* cbCachedUpdates;
    QCheckBox* cbAutoEmail;
    QPushButton* sbEmailset;
    QPushButton* sbAUXconnection;
    QPushButton* sbCloseAUXconnection;
    QPushButton* sbViewUsers;
    TFriendlyStatusBar* FriendlyStatusBar1;
    TFilesScanner FS1;
    QMenu* PPMLVDB;
    QMenu* PPMLVTables;
    QMenu* PPMQuery;
    QMenu* PPMLVReports;
    QAction* Explain1;   // "Explain" of the queries popup
    QAction* Analyise1;  // "Analyize" of the tables popup
    // The mode marks: 5 while Explain runs a saved query; 5 from Analyse until a query window has opened
    // its result (the query window sets it back to 0).
    int Explain1Tag = 0;
    int Analyise1Tag = 0;

    // Page indexes.
    enum { TSServers, TSDatabases, TSTables, TSQueries, TSScripts, TSReports, TSSettings, TSUsers };

    // Shows a page without running the page-change rules (as a program's own page switch does).
    void SetActivePage(int Index);
    int ActivePage() const { return PageControl1->currentIndex(); }
    QListWidgetItem* AddItem(QListWidget* List, const std::string& Caption, int Image);
    void SetItemImage(QListWidgetItem* Item, int Image);
    static int ItemImage(const QListWidgetItem* Item);
    // A saved server's item (image 0) whose caption is user>friendly name or user>host, as ByFriendlyName
    // says; the item keeps that kind, whichever way "By friendly name" is set later.
    QListWidgetItem* AddHostItem(const std::string& Caption, bool ByFriendlyName);
    // Whether the server item's caption was made with the friendly name.
    static bool ShowsFriendlyName(const QListWidgetItem* Item);

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void PageControl1Change();
    void Framehost1BitBtn1Click();
    void Framehost1ePasswordKeyPress();
    void LVHostsDblClick();
    void LVDBDblClick();
    void LVTablesDblClick();
    void LVQueriesDblClick();
    void sbNewqueryClick();
    void Explain1Click();
    void Analyise1Click();
    void cbAutoEmailClick();
    void sbEmailsetClick();
    // "Q builder": the visual query builder of the extension library; its result opens in a new SQL
    // editor window.
    void sbVQBClick();
    // Lists the files of the "scripts" folder that match Pattern into FS1.
    void ScanProjectFiles(const std::string& Pattern);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void emptyListMessage(const char* text);
    void fillSavedFiles(QListWidget* list, const char* extension, int image);
    bool settingPage_ = false;
};

// The project viewer created at start.
extern TfrmProjectViewer* frmProjectViewer;
