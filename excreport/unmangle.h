#pragma once
// Decoder of mangled procedure names as the debug information stores them: "@" starts a name and
// separates its scopes, "$" starts the argument part, "%" brackets a template.
//
// The decoder allocates nothing and raises nothing: it runs inside the fatal-signal report too. Its
// result code holds the kind in the low byte and flags and error bits above.
#include <cstdint>
#include <string>

enum : uint32_t {
    umFunction = 1, umConstructor = 2, umDestructor = 3, umOperator = 4, umConversion = 5, umData = 6,
    umThunk = 7, umTypeDescriptor = 8, umVirtualTable = 9, umVirtualDestructorThunk = 10,
    umKindMask = 0xFF,
    umQualified = 0x100, umTemplate = 0x200, umVirtualFlag = 0x400, umFriendList = 0x800,
    umCatchHandlers = 0x1000, umObjectDestructors = 0x2000, umThrowList = 0x4000, umExceptionEntry = 0x8000,
    umLinkerProc = 0x10000,
    umBufferFull = 0x1000000, umInputTooLong = 0x2000000, umNoBuffer = 0x4000000, umNotMangled = 0x40000000,
    umErrorMask = 0x3F000000 & ~0u,
};

// Templates whose arguments are written in the short form: each a kind letter ("t": a type), one character
// between them.
inline constexpr const char* ShortFormTemplates[] = {"Set", "DynamicArray", "SmallString", "DelphiInterface"};

// Longest input (the leading "@" included) the decoder reads; a longer name is cut with "...".
constexpr int UnmangleInputLimit = 250;

// Decodes the zero-terminated Source into Dest (at most MaxLen characters with the terminating zero).
// QualifierOut and BaseOut, when given, must hold MaxLen characters; they get the scope text and the last
// component. WithArguments asks for the argument list; DotSeparator joins scopes with "." instead of "::".
uint32_t Unmangle(const char* Source, char* Dest, int MaxLen, char* QualifierOut, char* BaseOut, bool WithArguments,
                  bool DotSeparator);

// The report's use of it: the qualified name without arguments, in a 2049-character buffer.
std::string UnmangleName(const std::string& Name, bool DotSeparator);
