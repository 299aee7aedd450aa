#pragma once
// Monitors: every statement, connect and disconnect that the drivers make is reported, with its result text,
// to every live TZMySqlMonitor of the program.
//
// Drivers report with  MonitorList().MonitorQuery(sql, resultText, isError);
// on success pass isError = false (the monitors then receive "OK." whatever the result text says).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

// A monitor's event: the statement text and its result text ("OK." on success). No Sender.
using TMonitorEvent = std::function<void(const std::string& Sql, const std::string& Result)>;

class TZMonitor : public TComponent {
public:
    explicit TZMonitor(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    TMonitorEvent OnMonitorEvent;
};

// The live monitors in order of creation. The list does not own them.
class TZMonitorList {
public:
    // Appends a monitor (once).
    void AddMonitor(TZMonitor* monitor);
    // Removes a monitor; one that is not in the list is ignored.
    void DeleteMonitor(TZMonitor* monitor);
    int Count() const { return static_cast<int>(items_.size()); }
    TZMonitor* Get(int index) const;

    // Reports one statement to every monitor present at the start of the call. A handler's exception is
    // swallowed and the next monitor still gets the report; nothing ever reaches the reporting driver. With
    // no monitor this costs nothing. Handlers may create or destroy monitors meanwhile. The statement reaches
    // them as it is, not copied: it may carry a long value.
    void MonitorQuery(const std::string& Sql, std::string_view Result, bool IsError) noexcept;

private:
    std::vector<TZMonitor*> items_;
};

// The program's one monitor list; it lives until the process ends.
TZMonitorList& MonitorList();

// A monitor that receives the reports of every driver of the program from its creation to its destruction.
class TZMySqlMonitor : public TZMonitor {
public:
    explicit TZMySqlMonitor(TComponent* AOwner = nullptr);
    ~TZMySqlMonitor() override;
};
