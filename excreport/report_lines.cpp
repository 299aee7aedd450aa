/*
 * Turns a code address, a call-stack entry or a set of registers into report text. Lookup fills a
 * MessageFields and Message then prints it; CallStackLine and Registers print data that their
 * caller has already gathered. The text is written through TSafeText into stack buffers or the
 * caller's own. The remaining helpers keep a signal flag, share one unloaded module entry and find
 * the std::exception in a thrown object.
 */
#include "excreport/report_lines.h"

#include "excreport/unmangle.h"

#include <cstring>

namespace ReportLines {

namespace {
// One flag for each thread, so a thread that reports a signal does not change what SignalContext
// answers on another.
thread_local bool inSignal = false;
} // namespace

bool SignalContext() noexcept { return inSignal; }
void SetSignalContext(bool On) noexcept { inSignal = On; }

void Lookup(const TModuleRef& Module, uintptr_t Address, bool ExactAddress, MessageFields& F) noexcept
{
    const char* file = Module.Debug ? Module.Path : ExcMagic().ProgramModule().FileName().c_str();
    TSafeText(F.ModuleName, sizeof F.ModuleName).S(FileNamePart(file));
    F.RelativeAddress = TModuleDebugInfo::RelativeTo(Address, Module.Base);
    // Set before the early return below, since Message reads a line of -1 and an empty SourceFile
    // as "UNKNOWN".
    F.UnitIndex = F.ProcIndex = F.FileIndex = F.Line = -1;
    F.SourceFile[0] = 0;
    if (!Module.Debug) return;
    // A return address is the instruction after the call, which may already belong to the next
    // line or procedure; one less falls inside the call. For a return to 0x1005 the lookups use
    // 0x1004, while F.RelativeAddress keeps 0x1005 for the report.
    const uint32_t at = ExactAddress ? F.RelativeAddress : F.RelativeAddress - 1;
    Module.Debug->FindLine(at, F.FileIndex, F.Line);
    Module.Debug->FindUnit(at, F.UnitIndex, F.ProcIndex);
    char path[257];
    if (F.FileIndex != -1 && Module.Debug->CopyName(F.FileIndex, path, sizeof path))
        TSafeText(F.SourceFile, sizeof F.SourceFile).S(FileNamePart(path));
}

void Message(TSafeText& Out, const char* ClassName, const char* Text, const MessageFields& F) noexcept
{
    Out.S("Exception '").S(ClassName).S("' in module ").S(F.ModuleName).S(" at ").Hex(F.RelativeAddress, 8);
    Out.S("\r\n").S(Text).S("\r\n\r\nSource file: ").S(F.SourceFile[0] ? F.SourceFile : "UNKNOWN").S(", Line ");
    if (F.Line != -1) Out.Dec(F.Line);
    else Out.S("UNKNOWN");
}

void CallStackLine(TSafeText& Out, const TCallStackEntry& E) noexcept
{
    Out.C(':').Hex(E.Address, 16).S(" [").S(E.ModuleName).C(']');
    char name[257];
    if (E.ProcIndex != -1 && E.Module->CopyName(E.ProcIndex, name, sizeof name)) {
        char decoded[2049];
        Unmangle(name, decoded, sizeof decoded, nullptr, nullptr, false, E.Module->UsesDotSeparator());
        if (decoded[0]) Out.C(' ').S(decoded);
    }
    if (E.Line != -1) {
        // Starts empty so that a failed CopyName still leaves a terminated text to print.
        char file[257] = "";
        E.Module->CopyName(E.FileIndex, file, sizeof file);
        Out.S(" (").S(FileNamePart(file)).S(", line ").Dec(E.Line).C(')');
    }
}

// Emit must use or copy each line before it returns, because the next line is built in the same
// buffer.
void Registers(const TCpuContext& C, void (*Emit)(void*, const char*), void* Data) noexcept
{
    char buf[256];
    TSafeText l(buf, sizeof buf);
    Emit(Data, "Registers:");
    l.S("RAX = ").Hex(C.Rax, 16).S("  CS = ").Hex(C.Cs, 4).S("  RIP = ").Hex(C.Rip, 16).S("  Flags = ").Hex(C.EFlags, 8);
    Emit(Data, l.Text());
    l.Clear();
    l.S("RBX = ").Hex(C.Rbx, 16).S("  SS = ").Hex(C.Ss, 4).S("  RSP = ").Hex(C.Rsp, 16).S("    RBP = ").Hex(C.Rbp, 16);
    Emit(Data, l.Text());
    l.Clear();
    l.S("RCX = ").Hex(C.Rcx, 16).S("  DS = ").Hex(C.Ds, 4).S("  RSI = ").Hex(C.Rsi, 16).S("    FS  = ").Hex(C.Fs, 4);
    Emit(Data, l.Text());
    l.Clear();
    l.S("RDX = ").Hex(C.Rdx, 16).S("  ES = ").Hex(C.Es, 4).S("  RDI = ").Hex(C.Rdi, 16).S("    GS  = ").Hex(C.Gs, 4);
    Emit(Data, l.Text());
    l.Clear();
    l.S("R8  = ").Hex(C.R8, 16).S("  R9  = ").Hex(C.R9, 16).S("  R10 = ").Hex(C.R10, 16).S("  R11 = ").Hex(C.R11, 16);
    Emit(Data, l.Text());
    l.Clear();
    l.S("R12 = ").Hex(C.R12, 16).S("  R13 = ").Hex(C.R13, 16).S("  R14 = ").Hex(C.R14, 16).S("  R15 = ").Hex(C.R15, 16);
    Emit(Data, l.Text());
    uint8_t code[16];
    // After a jump to a bad address RIP itself cannot be read, hence the checked read; when it
    // fails the block is left out.
    if (ReadOwnMemory(C.Rip, code, sizeof code)) {
        Emit(Data, "Code at CS:RIP");
        l.Clear();
        for (uint8_t b : code) l.Hex(b, 2).C(' ');
        Emit(Data, l.Text());
    }
    uint64_t stack[20];
    if (ReadOwnMemory(C.Rsp, stack, sizeof stack)) {
        Emit(Data, "Stack:");
        for (int row = 0; row < 4; ++row) {
            l.Clear();
            // Five words a row, upwards from RSP: row 2 begins with stack[10], at RSP + 80.
            for (int i = 0; i < 5; ++i) l.Hex(stack[row * 5 + i], 16).C(' ');
            Emit(Data, l.Text());
        }
    }
}

namespace {
TModuleDebugInfo noDebugInfo;  // never loaded; made at start-up, so a signal handler never constructs it
} // namespace

TModuleDebugInfo* ForeignModule() noexcept { return &noDebugInfo; }

const std::exception* AsStdException(const void* Object, const std::type_info* Type) noexcept
{
    if (!Object || !Type) return nullptr;
    void* p = const_cast<void*>(Object);
    // Asks the C++ runtime what a catch of std::exception would ask. A match moves p to the base
    // part, which need not be at the start of the object, so the result comes from p and not from
    // Object. A thrown int gives null.
    if (typeid(std::exception).__do_catch(Type, &p, 1)) return static_cast<const std::exception*>(p);
    return nullptr;
}

} // namespace ReportLines
