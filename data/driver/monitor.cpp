#include "data/driver/monitor.h"

#include <algorithm>

namespace {
constexpr std::string_view kResultOk = "OK.";
}

void TZMonitorList::AddMonitor(TZMonitor* monitor)
{
    if (monitor && std::find(items_.begin(), items_.end(), monitor) == items_.end())
        items_.push_back(monitor);
}

void TZMonitorList::DeleteMonitor(TZMonitor* monitor)
{
    auto it = std::find(items_.begin(), items_.end(), monitor);
    if (it != items_.end())
        items_.erase(it);
}

TZMonitor* TZMonitorList::Get(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)] : nullptr;
}

void TZMonitorList::MonitorQuery(const std::string& sql, std::string_view Result, bool IsError) noexcept
{
    const int count = Count();
    if (count == 0)
        return;
    try {
        const std::string result(IsError ? Result : kResultOk);
        // Everyone present at the start hears the report, unless a handler destroyed it meanwhile.
        const std::vector<TZMonitor*> present = items_;
        for (TZMonitor* monitor : present) {
            if (std::find(items_.begin(), items_.end(), monitor) == items_.end())
                continue;
            try {
                // A copy, because the handler may destroy its own monitor.
                if (const TMonitorEvent handler = monitor->OnMonitorEvent)
                    handler(sql, result);
            } catch (...) {
                // A monitor's failure must never fail the statement that was reported.
            }
        }
    } catch (...) {
        // Out of memory while copying the texts: the report is dropped, the driver goes on.
    }
}

TZMonitorList& MonitorList()
{
    // Never destroyed: monitors that are globals of other modules may outlive any static object here and
    // still unregister themselves at exit.
    static TZMonitorList* list = new TZMonitorList;
    return *list;
}

TZMySqlMonitor::TZMySqlMonitor(TComponent* AOwner) : TZMonitor(AOwner)
{
    MonitorList().AddMonitor(this);
}

TZMySqlMonitor::~TZMySqlMonitor()
{
    MonitorList().DeleteMonitor(this);
}
