#pragma once
// Program-wide state shared by the main window, the project viewer and the commands, and the texts and
// registry names they have in common.
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

// The settings key below HKEY_CURRENT_USER.
inline const std::string ProductSettingsKey = "\\Software\\Norvane\\Pellmoor";
// The same key as the existence test spells it (registry paths ignore letter case).
inline const std::string ProductSettingsKeyTest = "\\SOFTWARE\\NORVANE\\Pellmoor";
inline const std::string HostlistKey = ProductSettingsKey + "\\Hostlist";

// Design screen of the small-screen scaling.
constexpr int DesignScreenWidth = 800;
constexpr int DesignScreenHeight = 600;

// Host name of the chosen server, without a user prefix; every direct command connects to it.
extern std::string CurrentHost;
// The watch window is on.
extern bool WatchEnabled;
// Saved servers in registry order: user ">" host, and user ">" friendly name.
extern std::vector<std::string> HostsByAddress;
extern std::vector<std::string> HostsByFriendlyName;
// The data windows created last (they clear themselves on close through QPointer).
extern QPointer<QWidget> frmTable;
extern QPointer<QWidget> frmQuery;
extern QPointer<QWidget> frmQueryEntering;

// A message of the main window in English and in Croatian.
struct TBilingual {
    const char* English;
    const char* Croatian;
};

// Small text helpers of the application.
// The class library's StrToInt: decimal or $hex, optional sign and surrounding blanks; EConvertError
// "'<text>' is not a valid integer value" otherwise.
int StrToIntApp(const std::string& s);
