#pragma once
// The run time's exception entry points as replaceable slots, the way the class library's own run time
// lets an exception reporter divert them. Each slot is empty (the run time's default) until a reporter
// stores its routine; the reporter restores what it found when it lets go.
//
// The C++ throw entry itself (__cxa_throw) is interposed by this layer: every throw of the program passes
// the thread's CPU context and the throw site to ThrowCapture before the unwinder starts, so a report can
// show where an exception was raised, not only where it was caught.
#include <cstdint>
#include <exception>
#include <typeinfo>

// x86-64 general registers as seen at a capture point.
struct TCpuContext {
    uint64_t Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rbp, Rsp, R8, R9, R10, R11, R12, R13, R14, R15, Rip, EFlags;
    uint16_t Cs, Ss, Ds, Es, Fs, Gs;
};

namespace RunTimeHooks {

// Formats an exception's message into Buffer (Size characters with the terminating zero); returns the
// text's length. Type is the thrown object's type; E is set when the object is a std::exception.
using TExceptionMessageProc = int (*)(const std::exception* E, const std::type_info* Type, void* Address, char* Buffer,
                                      int Size);
// Shows an exception that no handler of the program took.
using TShowExceptionProc = void (*)(const std::exception* E, const std::type_info* Type, void* Address);
// First-chance capture of a C++ throw: the thrown object and its type, the throw site (a return address),
// the thrower's frame pointer and the registers at the throw. Must not throw.
using TThrowCaptureProc = void (*)(void* Object, const std::type_info* Type, void* Address, void* Frame,
                                   const TCpuContext& Context);

extern TExceptionMessageProc ExceptionMessage;
extern TShowExceptionProc ShowException;
extern TThrowCaptureProc ThrowCapture;

} // namespace RunTimeHooks

// The run time's message of an exception: the ExceptionMessage slot when set, else "<what>" of a
// std::exception or "Exception of type <type>".
int ExceptionErrorMessage(const std::exception* E, const std::type_info* Type, void* Address, char* Buffer, int Size);
// The run time's show routine: the ShowException slot when set, else the message on standard error.
void ShowRunTimeException(const std::exception* E, const std::type_info* Type, void* Address);
