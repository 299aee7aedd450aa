// TMainfrm: the saved-server list in the registry, its in-memory mirrors and the host dialogs.
#include "app/main_window/host_dialog.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "platform/os/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <memory>

namespace {
// fill() puts the entry in place of "%s", so a message passed to it must hold that placeholder in
// both languages.
const TBilingual MsgDuplicate{"User/Host combination %s allready exists!", "Korisnik/Host kombinacija %s već postoji!"};
const TBilingual MsgAdded{"Host %s added to the list!", "Host %s dodan u listu!"};
const TBilingual MsgRemoved{"Host %s removed from the list!", "Host %s pobrisan iz liste!"};
const TBilingual MsgInvalidHost{"Invalid host name!", "Neispravno ime Hosta!"};
const TBilingual MsgNoHosts{"No hosts in database!", "Nema hostova u bazi!"};
const TBilingual MsgHeadFriendly{"Hosts(friendly names):\n\r", "Hostovi(prijateljski):\n\r"};
const TBilingual MsgHeadAddress{"Hosts:\n\r", "Hostovi:\n\r"};
const TBilingual MsgListFull{"The server list is full: it holds at most 255 servers!",
                             "Lista servera je puna: prima najviše 255 servera!"};
const char* const MsgRegistryError = "Registry error!";

// The list numbers its servers in 8 bits: key H0 does not exist, so 255 is the most it can hold.
constexpr int MaxHosts = 255;

// Replaces the first "%s" only and does not scan the inserted value again. A pattern without "%s"
// makes find answer npos, and replace then throws std::out_of_range.
std::string fill(const std::string& pattern, const std::string& value)
{
    std::string s = pattern;
    s.replace(s.find("%s"), 2, value);
    return s;
}

// Numbering starts at 1: hostKey(3) is the list key followed by "\H3".
std::string hostKey(int i) { return HostlistKey + "\\H" + std::to_string(i); }

void showMessage(const std::string& text) { Dialogs().ShowMessage(text); }

// The number of saved servers a host command may pick from; with none it says so and answers 0.
int savedHostsOrTell(TMainfrm& main)
{
    TRegistry probe;
    const int count = probe.KeyExists(HostlistKey) ? main.RepairedHostCount() : 0;
    if (count == 0) showMessage(main.Msg(MsgNoHosts));
    return count;
}
} // namespace

// Answers how many servers can be read as H1, H2 and so on without a gap, and corrects "Count" in
// the registry when it differs. With H1, H2 and H4 present the answer is 2, because the walk ends
// at the first missing key. Without a list key it answers 0 and creates nothing.
int TMainfrm::RepairedHostCount()
{
    TRegistry reg;
    if (!reg.OpenKey(HostlistKey, false)) return 0;
    int stored = -1;
    // A "Count" that is absent or not an integer leaves -1, which no real count can equal, so the
    // value is written afresh below.
    if (reg.ValueExists("Count") && reg.GetDataType("Count") == rdInteger) stored = reg.ReadInteger("Count");
    // Only the entries that exist count, H1 upwards: a count that says more (a damaged value such as
    // 0x7fffffff) would list blank servers, and reading them would write them back as real entries.
    const int limit = stored >= 1 && stored <= MaxHosts ? stored : MaxHosts;
    // hostKey gives the path from the root, so it is asked through an object with no key open; reg
    // stays on the list key for writing "Count".
    TRegistry probe;
    int count = 0;
    while (count < limit && probe.KeyExists(hostKey(count + 1))) ++count;
    // With 5 stored and only H1 to H3 present, 3 is written back. A missing "Count" over an empty
    // list becomes 0.
    if (count != stored) reg.WriteInteger("Count", count);
    return count;
}

// Rebuilds both mirrors and the visible list from the registry. The mirrors are emptied first, so
// without a list key they end up empty.
void TMainfrm::ActionGethostsExecute()
{
    HostsByAddress.clear();
    HostsByFriendlyName.clear();
    TRegistry reg;
    if (!reg.KeyExists(HostlistKey)) return;
    const int count = RepairedHostCount();
    TfrmProjectViewer* pv = frmProjectViewer;
    if (pv) pv->LVHosts->clear();
    for (int i = 1; i <= count; ++i) {
        try {
            TRegistry key;
            key.OpenKey(hostKey(i), true);
            const std::string user = key.ReadString("User");
            const std::string byAddress = user + ">" + key.ReadString("Host");
            const std::string byFriendly = user + ">" + key.ReadString("Friendly");
            // Both mirrors grow only after all three values have been read, so an entry whose read
            // throws is left out of both and the two lists keep matching positions.
            HostsByAddress.push_back(byAddress);
            HostsByFriendlyName.push_back(byFriendly);
            const bool friendly = ByFriendlyName1->isChecked();
            if (pv) pv->AddHostItem(friendly ? byFriendly : byAddress, friendly);
        } catch (const std::exception&) {
            showMessage(MsgRegistryError);
        }
    }
}

// Turns the chosen caption back into a saved server and fills the connection fields from it. The
// item is used again after ResetWorkspace, for its caption and its image, so it must still be in
// the list by then.
void TMainfrm::ActionSelecthostExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv || !pv->LVHosts->currentItem()) return;
    QListWidgetItem* selected = pv->LVHosts->currentItem();
    // Asked before anything changes: if the user cancels, CurrentHost and the connection fields
    // stay as they were.
    if (!SettleBeforeWorkspaceCloses()) return;
    ResetWorkspace();
    const std::string caption = StdStr(selected->text());
    std::string name = caption;
    // "root>db1" gives the user "root" and the name "db1". A caption without '>' is taken whole as
    // the host name, and the user field is left alone.
    const size_t gt = caption.find('>');
    if (gt != std::string::npos) {
        pv->Framehost1->SetText(pv->Framehost1->eUser, caption.substr(0, gt));
        name = caption.substr(gt + 1);
        TRegistry probe;
        if (!probe.KeyExists(HostlistKey)) {
            name.clear();
        } else {
            const int count = RepairedHostCount();
            // The caption is of the kind the list was filled with: the menu item may have been turned since.
            const bool friendly = TfrmProjectViewer::ShowsFriendlyName(selected);
            for (int i = 1; i <= count; ++i) {
                try {
                    TRegistry key;
                    key.OpenKey(hostKey(i), true);
                    const std::string pair = key.ReadString("User") + ">" + key.ReadString(friendly ? "Friendly" : "Host");
                    // For a friendly caption such as "root>Office" this is where "Office" is
                    // exchanged for the entry's real host. The first match wins; with no match,
                    // the part after '>' stays as the name.
                    if (pair == caption) {
                        name = key.ReadString("Host");
                        pv->Framehost1->SetText(pv->Framehost1->eFriendly, key.ReadString("Friendly"));
                        pv->Framehost1->SetText(pv->Framehost1->eSocket, key.ReadString("TCPSocket"));
                        break;
                    }
                } catch (const std::exception&) {
                    showMessage(MsgRegistryError);
                }
            }
        }
    }
    CurrentHost = name;
    pv->Framehost1->SetText(pv->Framehost1->eHost, name);
    pv->Framehost1->ePassword->setFocus();
    for (int i = 0; i < pv->LVHosts->count(); ++i)
        pv->SetItemImage(pv->LVHosts->item(i), pv->LVHosts->item(i) == selected ? 9 : 0);
    // The list stays locked while a server is chosen; ActionClearExecute unlocks it.
    pv->LVHosts->setEnabled(false);
}

void TMainfrm::ActionAddhostExecute()
{
    {
        // Creates the list key on first use. RepairedHostCount opens it without creating it, so
        // this has to come first.
        TRegistry reg;
        reg.OpenKey(HostlistKey, true);
    }
    const int count = RepairedHostCount();
    if (count >= MaxHosts) {
        showMessage(Msg(MsgListFull));
        return;
    }
    // The new server goes after the last counted one: with 3 saved servers it becomes H4.
    const int number = count + 1;
    auto dlg = std::make_unique<TConnectFrm>(this);
    if (OnHostDialog) OnHostDialog(*dlg);
    Dialogs().ShowModal(*dlg);
    if (dlg->ConfirmTag != 5) return;
    const std::string host = dlg->Text(dlg->eHost), user = dlg->Text(dlg->eUser);
    // Duplicates are looked for in the mirror, not in the registry, by exact user and host. The
    // friendly name and the socket play no part.
    if (!HostsByAddress.empty()) {
        for (const auto& entry : HostsByAddress)
            if (entry == user + ">" + host) {
                showMessage(fill(Msg(MsgDuplicate), entry));
                return;
            }
    }
    TRegistry reg;
    reg.OpenKey(HostlistKey, true);
    // If the work ended between this write and the creation of the new key, RepairedHostCount
    // would bring the count down again. In the opposite order the new key would lie beyond "Count"
    // and not be listed.
    reg.WriteInteger("Count", number);
    TRegistry key;
    key.OpenKey(hostKey(number), true);
    key.WriteString("TCPSocket", dlg->Text(dlg->eSocket));
    key.WriteString("Host", host);
    key.WriteString("Friendly", dlg->Text(dlg->eFriendly));
    key.WriteString("User", user);
    if (dlg->CBSjetise->isChecked()) {
        key.WriteInteger("Rememberpwd", 1);
        key.WriteString("Password", dlg->Text(dlg->ePassword));
    } else {
        key.WriteInteger("Rememberpwd", 0);
    }
    // Keeps the mirrors in step without a reload, so that the next duplicate check and the two
    // view commands know the new server.
    HostsByAddress.push_back(user + ">" + host);
    HostsByFriendlyName.push_back(user + ">" + dlg->Text(dlg->eFriendly));
    showMessage(fill(Msg(MsgAdded), user + ">" + host));
    if (TfrmProjectViewer* pv = frmProjectViewer) {
        const bool friendly = ByFriendlyName1->isChecked();
        pv->AddHostItem(key.ReadString("User") + ">" + key.ReadString(friendly ? "Friendly" : "Host"), friendly);
    }
}

// Looks up the saved server that matches the connection fields, lets the user edit it in the
// dialog, and rewrites the same numbered key, so its place in the list does not change.
void TMainfrm::ActionModifyhostExecute()
{
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return;
    const std::string fieldHost = pv->Framehost1->Text(pv->Framehost1->eHost);
    const std::string fieldUser = pv->Framehost1->Text(pv->Framehost1->eUser);
    if (fieldHost.empty() || fieldUser.empty()) return;
    const int count = savedHostsOrTell(*this);
    if (count == 0) return;
    auto dlg = std::make_unique<TConnectFrm>(this);
    dlg->SetText(dlg->eHost, CurrentHost);
    dlg->SetText(dlg->eUser, fieldUser);
    int found = 0;
    for (int i = 1; i <= count && !found; ++i) {
        try {
            TRegistry key;
            if (!key.OpenKey(hostKey(i), false)) continue;
            if (key.ReadString("Host") == fieldHost && key.ReadString("User") == fieldUser) {
                dlg->SetText(dlg->eFriendly, key.ReadString("Friendly"));
                dlg->SetText(dlg->eSocket, key.ReadString("TCPSocket"));
                dlg->CBSjetise->setChecked(key.ReadInteger("Rememberpwd") == 1);
                dlg->SetText(dlg->ePassword, key.ReadString("Password"));
                // Set last, after all reads: an entry that throws halfway does not count as found,
                // and the search goes on with the next key.
                found = i;
            }
        } catch (const std::exception&) {
            showMessage(MsgRegistryError);
        }
    }
    if (OnHostDialog) OnHostDialog(*dlg);
    Dialogs().ShowModal(*dlg);
    if (dlg->ConfirmTag != 5) return;
    // Without a matching saved server there is no key to rewrite: writing one anyway would overwrite
    // another server's entry.
    if (!found) {
        showMessage(Msg(MsgInvalidHost));
        return;
    }
    // Asked once the dialog is confirmed and the key is known, yet before the first change, so a
    // cancel leaves both the registry entry and the workspace untouched.
    if (!SettleBeforeWorkspaceCloses()) return;
    CurrentHost = dlg->Text(dlg->eHost);
    ResetWorkspace();
    pv->LVHosts->clear();
    tbOpenDirectScript->setEnabled(false);
    TRegistry key;
    key.OpenKey(hostKey(found), true);
    key.WriteString("Host", CurrentHost);
    key.WriteString("User", dlg->Text(dlg->eUser));
    key.WriteString("Friendly", dlg->Text(dlg->eFriendly));
    key.WriteString("TCPSocket", dlg->Text(dlg->eSocket));
    if (dlg->CBSjetise->isChecked()) {
        key.WriteInteger("Rememberpwd", 1);
        key.WriteString("Password", dlg->Text(dlg->ePassword));
    } else {
        key.WriteInteger("Rememberpwd", 0);
        // The key may still hold a password from an earlier save, which would otherwise stay there
        // after the box was unticked.
        key.WriteString("Password", "");
    }
    // The key was rewritten directly, so the mirrors and the emptied list are loaded again from
    // the registry.
    Action("ActionGethosts")->Execute();
}

// Removes one server and closes the gap in the numbering. It does nothing while the address mirror
// is empty, so the list must have been loaded, or a server added, beforehand.
void TMainfrm::ActionDeletehostExecute()
{
    if (HostsByAddress.empty()) return;
    TfrmProjectViewer* pv = frmProjectViewer;
    if (!pv) return;
    const int n = savedHostsOrTell(*this);
    if (n == 0) return;
    auto dlg = std::make_unique<TConnectFrm>(this);
    TFramehost* f = pv->Framehost1;
    dlg->SetText(dlg->eHost, f->Text(f->eHost));
    dlg->SetText(dlg->eFriendly, f->Text(f->eFriendly));
    dlg->SetText(dlg->eSocket, f->Text(f->eSocket));
    dlg->SetText(dlg->ePassword, f->Text(f->ePassword));
    dlg->SetText(dlg->eUser, f->Text(f->eUser));
    if (OnHostDialog) OnHostDialog(*dlg);
    Dialogs().ShowModal(*dlg);
    if (dlg->ConfirmTag != 5) return;
    // Only user and host identify the server; changes to the other dialog fields have no effect on
    // the search.
    const std::string wanted = dlg->Text(dlg->eUser) + ">" + dlg->Text(dlg->eHost);
    int index = 0;
    for (int i = 1; i <= n && i <= int(HostsByAddress.size()); ++i)
        if (HostsByAddress[size_t(i - 1)] == wanted) {
            // The position in the mirror gives the key number: a match at HostsByAddress[2] means
            // key H3.
            index = i;
            break;
        }
    if (!index) {
        showMessage(Msg(MsgInvalidHost));
        return;
    }
    if (!SettleBeforeWorkspaceCloses()) return;
    TRegistry reg;
    reg.OpenKey(HostlistKey, true);
    reg.WriteInteger("Count", n - 1);
    reg.DeleteKey("H" + std::to_string(index));
    // Moves the later keys down by one, lowest first, so each target name is already free.
    // Deleting 2 of 4 turns H3 into H2, then H4 into H3. With a gap left at H2, RepairedHostCount
    // would stop at 1 and the later servers would drop out of the list.
    for (int k = index + 1; k <= n; ++k) reg.MoveKey("H" + std::to_string(k), "H" + std::to_string(k - 1));
    ResetWorkspace();
    pv->LVHosts->clear();
    tbOpenDirectScript->setEnabled(false);
    Action("ActionGethosts")->Execute();
    showMessage(fill(Msg(MsgRemoved), CurrentHost));
    CurrentHost.clear();
}

// Shows the mirror as the last load or addition left it, without reading the registry; an empty
// mirror gives the heading alone.
void TMainfrm::ActionViewFriendlyExecute()
{
    std::string text = Msg(MsgHeadFriendly);
    for (const auto& e : HostsByFriendlyName) text += e + "\n\r";
    showMessage(text);
}

void TMainfrm::ActionViewbyipExecute()
{
    std::string text = Msg(MsgHeadAddress);
    for (const auto& e : HostsByAddress) text += e + "\n\r";
    showMessage(text);
}

// Returns the window to the state before a server was chosen: the workspace is reset, the host
// list unlocked and the first page shown. The connection fields keep their text.
void TMainfrm::ActionClearExecute()
{
    // The program's close clears the workspace too, and nothing may stop the program from ending.
    if (!closed_ && !SettleBeforeWorkspaceCloses()) return;
    ResetWorkspace();  // which also closes the auxiliary connection and drops a loaded direct script
    TfrmProjectViewer* pv = frmProjectViewer;
    if (pv) {
        pv->LVHosts->setEnabled(true);
        pv->sbAUXconnection->setChecked(false);
        pv->sbCloseAUXconnection->setChecked(false);
    }
    Application->ProcessMessages();
    Screen().SetCursor(crDefault);
    // Has to come before the panels are filled below, or the host and user just written would be
    // wiped.
    ClearStatusPanels();
    if (pv) {
        std::string host = pv->Framehost1->Text(pv->Framehost1->eHost);
        // The host field may hold a "user>host" pair; "root>db1" is shown as "db1".
        if (size_t gt = host.find('>'); gt != std::string::npos) host.erase(0, gt + 1);
        FRSB1->SetPanelText(0, host);
        FRSB1->SetPanelText(1, pv->Framehost1->Text(pv->Framehost1->eUser));
        pv->setFocus();
        pv->SetActivePage(0);
    }
}
