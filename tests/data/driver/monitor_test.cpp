/*
 * Tests how SQL reports reach the monitors registered in the list that MonitorList() returns. A
 * TZMySqlMonitor joins that list on construction and leaves it on destruction, so object scope
 * drives most of the cases. Reports are sent with MonitorQuery and arrive through each monitor's
 * OnMonitorEvent handler, which here mostly appends to a local Reports vector. The list outlives
 * each test, so counts are compared with a starting value, not with zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "data/driver/monitor.h"

namespace {

using Reports = std::vector<std::pair<std::string, std::string>>;

// Keeps a reference to the vector, so it must outlive any report sent to m.
void record(TZMonitor& m, Reports& into)
{
    m.OnMonitorEvent = [&into](const std::string& sql, const std::string& result) { into.emplace_back(sql, result); };
}

TEST(Monitor, SuccessReportsOkWhateverTheDriverPassed)
{
    TZMySqlMonitor monitor;
    Reports got;
    record(monitor, got);
    // With the last argument false the passed text is dropped and "OK." is reported; with true the
    // text goes through unchanged.
    MonitorList().MonitorQuery("SELECT 1", "some leftover error", false);
    MonitorList().MonitorQuery("DROP DATABASE x", "Fail.", true);
    EXPECT_EQ(got, (Reports{{"SELECT 1", "OK."}, {"DROP DATABASE x", "Fail."}}));
}

TEST(Monitor, FailingHandlerDoesNotStopTheOthers)
{
    TZMySqlMonitor first, second;
    first.OnMonitorEvent = [](const std::string&, const std::string&) { throw std::runtime_error("boom"); };
    Reports got;
    record(second, got);
    EXPECT_NO_THROW(MonitorList().MonitorQuery("BEGIN", "", false));
    EXPECT_EQ(got.size(), 1u);
}

TEST(Monitor, DestroyedMonitorIsGoneAndListCleansUp)
{
    const int before = MonitorList().Count();
    // Declared outside the inner scope so it can still be checked after the monitor is gone.
    Reports got;
    {
        TZMySqlMonitor monitor;
        record(monitor, got);
        EXPECT_EQ(MonitorList().Count(), before + 1);
    }
    EXPECT_EQ(MonitorList().Count(), before);
    MonitorList().MonitorQuery("COMMIT", "", false);
    EXPECT_TRUE(got.empty());
    TZMonitor stranger;
    MonitorList().DeleteMonitor(&stranger); // not in the list: ignored
    EXPECT_EQ(MonitorList().Count(), before);
}

TEST(Monitor, HandlerMayDestroyMonitorsDuringAReport)
{
    auto victim = std::make_unique<TZMySqlMonitor>();
    TZMySqlMonitor killer;
    Reports got;
    TZMySqlMonitor witness;
    record(witness, got);
    killer.OnMonitorEvent = [&](const std::string&, const std::string&) { victim.reset(); };
    auto self = std::make_unique<TZMySqlMonitor>();
    self->OnMonitorEvent = [&](const std::string&, const std::string&) { self.reset(); };
    // The report must survive the list shrinking under it; later monitors may or may not see it, but no one
    // may be called after being destroyed.
    MonitorList().MonitorQuery("X", "", false);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(self, nullptr);
    // The killer's handler runs again here, but resetting the already empty victim does nothing.
    // Checking only the last entry allows for either outcome of "X" at the witness.
    MonitorList().MonitorQuery("Y", "", false);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got.back().first, "Y");
}

} // namespace

namespace {

TEST(Monitor, OwnerFreesItsMonitorAndItLeavesTheList)
{
    const int before = MonitorList().Count();
    {
        TComponent owner;
        new TZMySqlMonitor(&owner);   // owned: the owner frees it
        EXPECT_EQ(MonitorList().Count(), before + 1);
    }
    EXPECT_EQ(MonitorList().Count(), before);
}

} // namespace
