#pragma once
// The lines of a report, built into fixed buffers so that the ordinary report and the fatal-signal
// report write exactly the same text.
#include "excreport/exc_magic.h"
#include "excreport/safe_text.h"

namespace ReportLines {

struct MessageFields {
    char ModuleName[261] = {};  // file-name part of the module holding the address
    uint32_t RelativeAddress = 0;
    int UnitIndex = -1, ProcIndex = -1, FileIndex = -1, Line = -1;
    char SourceFile[257] = {};  // file-name part of the source file ("" when none)
};

// True while the calling thread builds a fatal-signal report (no allocation allowed then).
bool SignalContext() noexcept;
void SetSignalContext(bool On) noexcept;

// Looks Address up in the module that holds it: module file name, relative address, unit, procedure, file
// and line. Only that module's own debug information is asked; an address in no module is named after the
// program, is reckoned from 0 instead of a module's base and has no source line.
void Lookup(const TModuleRef& Module, uintptr_t Address, bool ExactAddress, MessageFields& Fields) noexcept;
// "Exception '%s' in module %s at %p\r\n%s\r\n\r\nSource file: %s, Line %s".
void Message(TSafeText& Out, const char* ClassName, const char* Text, const MessageFields& Fields) noexcept;
// ":%p [%s]" with " %s" (the decoded procedure) and " (%s, line %d)" where known.
void CallStackLine(TSafeText& Out, const TCallStackEntry& Entry) noexcept;
// "Registers:", the register lines, then "Code at CS:RIP" and "Stack:" blocks where readable.
void Registers(const TCpuContext& C, void (*Emit)(void* Data, const char* Line), void* Data) noexcept;
// A module entry without debug information, for a module whose own cannot be read.
TModuleDebugInfo* ForeignModule() noexcept;
// The std::exception inside a thrown object of type Type, or null.
const std::exception* AsStdException(const void* Object, const std::type_info* Type) noexcept;

} // namespace ReportLines
