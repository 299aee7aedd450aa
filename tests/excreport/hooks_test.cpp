// The diverted entry points: enabling and disabling put exactly the reporter's routines or the original
// ones in place, and every thread keeps its own capture.
#include "excreport/exc_magic.h"
#include "platform/core/exception_hooks.h"
#include "platform/core/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/application_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <thread>

namespace {

// A snapshot of the diverted entry points, taken before and after each switch so that the states
// can be compared.
struct Installed {
    bool Message, Show, Capture, Application, Signal;
    void (*SegvHandler)(int, siginfo_t*, void*);  // whoever holds SIGSEGV (a sanitizer may hold it before us)
};

Installed installed()
{
    struct sigaction sa {};
    // Without a new action, sigaction only reports the current one and changes nothing.
    sigaction(SIGSEGV, nullptr, &sa);
    return {RunTimeHooks::ExceptionMessage != nullptr, RunTimeHooks::ShowException != nullptr,
            RunTimeHooks::ThrowCapture != nullptr, ApplicationShowExceptionSlot == &ShowApplicationException,
            (sa.sa_flags & SA_ONSTACK) != 0, sa.sa_sigaction};
}

TEST(ExceptionHooks, EnablingSwapsEveryTargetAndDisablingRestoresIt)
{
    TExcMagic& m = ExcMagic();
    ASSERT_TRUE(m.Enabled());  // armed before main
    const Installed on = installed();
    EXPECT_TRUE(on.Message && on.Show && on.Capture && on.Application && on.Signal);
    const std::terminate_handler reporterTerminate = std::get_terminate();

    m.SetEnabled(false);
    const Installed off = installed();
    // Signal is left out because an earlier holder of SIGSEGV may use an alternate stack as well;
    // the handler's address is compared instead.
    EXPECT_FALSE(off.Message || off.Show || off.Capture || off.Application);
    EXPECT_NE(off.SegvHandler, on.SegvHandler);
    EXPECT_NE(std::get_terminate(), reporterTerminate);
    // Emptied first, so that a null object after the throw proves that nothing was captured, not
    // just that an old record was there.
    ThreadCapture().Record = {};
    try {
        throw EConvertError("not captured");  // the capture is off
    } catch (const std::exception&) {
        EXPECT_EQ(ThreadCapture().Record.Object, nullptr);
    }
    m.SetEnabled(false);  // the same value again changes nothing
    EXPECT_FALSE(installed().Capture);

    m.SetEnabled(true);
    EXPECT_EQ(std::get_terminate(), reporterTerminate);
    const Installed again = installed();
    EXPECT_TRUE(again.Message && again.Show && again.Capture && again.Application && again.Signal);
    EXPECT_EQ(again.SegvHandler, on.SegvHandler);
    try {
        throw EConvertError("captured");
    } catch (const std::exception& e) {
        // The cast to const void* gives the start of the complete object, the address the capture
        // recorded, even if the std::exception part lies elsewhere in it.
        EXPECT_EQ(ThreadCapture().Record.Object, dynamic_cast<const void*>(&e));
        EXPECT_EQ(*ThreadCapture().Record.Type, typeid(EConvertError));
    }
}

// Two threads throw different types and hold their exceptions at the same time. If they shared one
// record, the later throw would have overwritten the earlier, and one thread would find a foreign
// object or type.
TEST(ExceptionHooks, EachThreadKeepsItsOwnCapture)
{
    std::atomic<int> thrown {0};
    std::atomic<bool> mixed {false};
    auto worker = [&](int n) {
        try {
            if (n == 1) throw EConvertError("one");
            throw EListError("two");
        } catch (const std::exception& e) {
            // Counted inside the handler, so a count of 2 means that both captures have already
            // happened.
            ++thrown;
            while (thrown < 2) std::this_thread::yield();  // both have thrown before either looks
            const TExceptionRecord& r = ThreadCapture().Record;
            if (r.Object != dynamic_cast<const void*>(&e)) mixed = true;
            if (*r.Type != (n == 1 ? typeid(EConvertError) : typeid(EListError))) mixed = true;
            if (r.FrameCount < 1) mixed = true;
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_FALSE(mixed);
}

} // namespace
