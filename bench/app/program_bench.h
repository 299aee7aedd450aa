#pragma once
// What the program's window benchmarks share: a private home for the program's files, the program's forms
// connected to the benchmark's server, and the timing helpers.
#include "app/data_module.h"
#include "app/main_window/project_viewer.h"
#include "app/startup.h"
#include "bench/common/bench_server.h"
#include "bench/common/timing.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// A fresh folder for the program's registry and files, set before the QApplication starts and removed at
// the end of the run.
class ProgramHome {
public:
    explicit ProgramHome(const std::string& name)
    {
        std::string pattern = "/tmp/quorvex-bench-" + name + "-XXXXXX";
        folder_ = mkdtemp(pattern.data());
        setenv("QUORVEX_HOME", folder_.c_str(), 1);
        setenv("QUORVEX_REGISTRY", (folder_ + "/registry.reg").c_str(), 1);
    }
    ~ProgramHome() { std::system(("rm -rf " + folder_).c_str()); }
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

private:
    std::string folder_;
};

// The program's forms, created and connected to `database` on the server as the connect dialog does.
inline void ConnectProgram(TApplication& app, const Server& server, const std::string& database)
{
    CreateProgramForms(app);
    frmProjectViewer->Framehost1->eSocket->setText(QString::number(server.port));
    TZMySqlDatabase* db = DM1->MySQLDatabase1;
    db->SetHost(server.host);
    db->SetLogin(server.user);
    db->SetPassword(server.password);
    db->SetPort(std::to_string(server.port));
    db->SetDatabase(database);
    db->Connect();
}

} // namespace bench
