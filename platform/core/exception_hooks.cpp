/*
 * Turns exceptions into text and passes C++ throws to a reporter before unwinding begins. Requests
 * for a message or a display go to the routine stored in their slot, and an empty slot leads to
 * the built-in text. A throw takes its own path: __cxa_throw collects the registers and the throw
 * site, hands them to ThrowCapture if that is set, then forwards to the next __cxa_throw, which
 * does the actual throwing.
 */
#include "platform/core/exception_hooks.h"

#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

namespace RunTimeHooks {
TExceptionMessageProc ExceptionMessage = nullptr;
TShowExceptionProc ShowException = nullptr;
TThrowCaptureProc ThrowCapture = nullptr;
} // namespace RunTimeHooks

int ExceptionErrorMessage(const std::exception* E, const std::type_info* Type, void* Address, char* Buffer, int Size)
{
    if (RunTimeHooks::ExceptionMessage) return RunTimeHooks::ExceptionMessage(E, Type, Address, Buffer, Size);
    if (!Buffer || Size <= 0) return 0;
    if (E) snprintf(Buffer, size_t(Size), "%s", E->what());
    else snprintf(Buffer, size_t(Size), "Exception of type %s", Type ? Type->name() : "unknown");
    // snprintf returns the length the full text would have had, so the length is measured on what
    // fitted: a text of 20 characters in a buffer of 8 gives 7.
    return int(strlen(Buffer));
}

void ShowRunTimeException(const std::exception* E, const std::type_info* Type, void* Address)
{
    if (RunTimeHooks::ShowException) {
        RunTimeHooks::ShowException(E, Type, Address);
        return;
    }
    char text[1024];
    const int n = ExceptionErrorMessage(E, Type, Address, text, sizeof text);
    if (::write(2, text, size_t(n)) < 0 || ::write(2, "\n", 1) < 0) return;
}

namespace {
using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));
}

// Every throw of the program enters here first. The registers are read before anything else runs; the
// throw site is the return address, and the thrower's frame is the one this frame links to.
extern "C" __attribute__((noinline)) void __cxa_throw(void* Object, std::type_info* Type,
                                                      void (*Destructor)(void*))
{
    TCpuContext c;
    asm volatile("mov %%rax, %0\n\tmov %%rbx, %1\n\tmov %%rcx, %2\n\tmov %%rdx, %3\n\t"
                 "mov %%rsi, %4\n\tmov %%rdi, %5\n\tmov %%r8, %6\n\tmov %%r9, %7"
                 : "=m"(c.Rax), "=m"(c.Rbx), "=m"(c.Rcx), "=m"(c.Rdx), "=m"(c.Rsi), "=m"(c.Rdi), "=m"(c.R8),
                   "=m"(c.R9));
    asm volatile("mov %%r10, %0\n\tmov %%r11, %1\n\tmov %%r12, %2\n\tmov %%r13, %3\n\t"
                 "mov %%r14, %4\n\tmov %%r15, %5\n\tpushf\n\tpop %6"
                 : "=m"(c.R10), "=m"(c.R11), "=m"(c.R12), "=m"(c.R13), "=m"(c.R14), "=m"(c.R15), "=m"(c.EFlags));
    uint16_t cs, ss, ds, es, fs, gs;
    asm volatile("mov %%cs, %0\n\tmov %%ss, %1\n\tmov %%ds, %2\n\tmov %%es, %3\n\tmov %%fs, %4\n\tmov %%gs, %5"
                 : "=r"(cs), "=r"(ss), "=r"(ds), "=r"(es), "=r"(fs), "=r"(gs));
    c.Cs = cs, c.Ss = ss, c.Ds = ds, c.Es = es, c.Fs = fs, c.Gs = gs;
    void** frame = static_cast<void**>(__builtin_frame_address(0));
    void* site = __builtin_return_address(0);
    c.Rbp = reinterpret_cast<uint64_t>(frame[0]);
    // frame[0] holds the saved rbp and frame[1] the return address, so frame + 2, 16 bytes up, is
    // the thrower's stack pointer once this call is popped.
    c.Rsp = reinterpret_cast<uint64_t>(frame + 2);
    c.Rip = reinterpret_cast<uint64_t>(site);
    if (RunTimeHooks::TThrowCaptureProc capture = RunTimeHooks::ThrowCapture) capture(Object, Type, site, frame[0], c);
    // RTLD_NEXT finds the definition behind this one; a plain call by name would come back here
    // without end. The static keeps the lookup to the first throw.
    static TCxaThrow next = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    next(Object, Type, Destructor);
    __builtin_unreachable();
}
