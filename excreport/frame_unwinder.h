#pragma once
// The stack of a fatal signal, walked from the interrupted registers with the code's own unwinding tables
// (the .eh_frame_hdr index and the call-frame information it points to), found through the module map of
// the moment. A function that set up no frame (a leaf that stores through a null pointer, a C library
// routine) still names its caller this way. Where a module has no table for its code the frame pointers
// lead on. Every read of memory is a checked read, and nothing allocates or takes a lock, so the walk runs
// inside the signal handler.
#include "excreport/module_map.h"
#include "platform/core/exception_hooks.h"

#include <cstdint>

// Registers in the DWARF numbering of x86-64: RAX RDX RCX RBX RSI RDI RBP RSP R8..R15, then the code address.
struct TFrameRegisters {
    static constexpr int Count = 17;
    static constexpr int Rbp = 6, Rsp = 7, Code = 16;
    uint64_t Value[Count] = {};
    uint32_t Known = 0;  // one bit per register: its value is known in this frame
    bool Has(int r) const { return (Known >> r) & 1; }
    void Set(int r, uint64_t v)
    {
        Value[r] = v;
        Known |= 1u << r;
    }
    static TFrameRegisters From(const TCpuContext& C);
};

namespace FrameUnwinder {

enum class TStep { Stepped, NoTable, EndOfStack };

// One step through the call-frame information: Regs, of the frame running at Regs.Value[Code], become its
// caller's. Exact: that address is the interrupted instruction itself, not a return address; on return it
// tells the same of the caller's. NoTable when no table covers the code or its rules cannot be followed;
// EndOfStack when the table says the frame has no caller.
TStep Step(TModuleMap& Map, TFrameRegisters& Regs, bool& Exact) noexcept;

// The code addresses of the stack, the interrupted instruction first, at most Max of them into Out;
// returns how many. A frame without a table steps by its frame pointer, and a first frame outside every
// module (a call through a bad pointer) by the return address at the stack pointer.
int CollectFrames(TModuleMap& Map, const TCpuContext& Context, uintptr_t* Out, int Max) noexcept;

} // namespace FrameUnwinder
