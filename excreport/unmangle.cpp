/*
 * Decodes mangled names that begin with "@" into readable C++ text, by recursive descent over a
 * local copy of the input. Unmangle prepares the copy and runs a Decoder: Name reads the scopes
 * and the name, FunctionType and Arguments the parameter list, and Type calls back into Name for
 * class names. All of them append to one output buffer, and some later move or erase text already
 * written there. Each recursion consumes input, so the input length bounds the depth. An error or
 * a full buffer leaves the whole descent by longjmp, and Unmangle then finishes off the partial
 * text.
 */
#include "excreport/unmangle.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

struct OperatorName {
    const char* Code;
    const char* Text;
};
// Searched in this order.
constexpr OperatorName Operators[] = {
    {"add", "+"}, {"adr", "&"}, {"and", "&"}, {"asg", "="}, {"land", "&&"}, {"lor", "||"}, {"call", "()"},
    {"cmp", "~"}, {"fnc", "()"}, {"dec", "--"}, {"dele", "delete"}, {"div", "/"}, {"eql", "=="}, {"geq", ">="},
    {"gtr", ">"}, {"inc", "++"}, {"ind", "*"}, {"leq", "<="}, {"lsh", "<<"}, {"lss", "<"}, {"mod", "%"},
    {"mul", "*"}, {"neq", "!="}, {"new", "new"}, {"not", "!"}, {"or", "|"}, {"rand", "&="}, {"rdiv", "/="},
    {"rlsh", "<<="}, {"rmin", "-="}, {"rmod", "%="}, {"rmul", "*="}, {"ror", "|="}, {"rplu", "+="},
    {"rrsh", ">>="}, {"rsh", ">>"}, {"rxor", "^="}, {"subs", "[]"}, {"sub", "-"}, {"xor", "^"}, {"arow", "->"},
    {"nwa", "new[]"}, {"dla", "delete[]"},
};

const char* typeLetterText(char c)
{
    switch (c) {
    case 'b': return "wchar_t";
    case 'c': return "char";
    case 'd': return "double";
    case 'e': return "...";
    case 'f': return "float";
    case 'g': return "long double";
    case 'i': return "int";
    case 'j': return "__int64";
    case 'l': return "long";
    case 'o': return "bool";
    case 's': return "short";
    case 'v': return "void";
    default: return nullptr;
    }
}

const char* conventionText(char c)
{
    switch (c) {
    case 'c': return "__cdecl ";
    case 'f': return "__fortran ";
    case 'i': return "__interrupt ";
    case 'p': return "__pascal ";
    case 'r': return "__fastcall ";
    case 's': return "__stdcall ";
    case 'y': return "__syscall ";
    default: return nullptr;  // "g" is __saveregs, kept apart
    }
}

constexpr int MaxRemembered = 36;  // arguments of one list that back-references can name
constexpr int MaxDimensionText = 90;
constexpr int MemberClassSize = 8192;
constexpr int InputCopySize = 1024;

struct ArgumentList {
    // Start and Length refer to the output buffer and hold no copy, so text in front of a recorded
    // argument must not move while its list is being read.
    int Start[MaxRemembered];
    int Length[MaxRemembered];
    int Count = 0;
};

class Decoder {
public:
    Decoder(char* in, char* out, int outLen, bool dot) : in_(in), out_(out), outEnd_(outLen - 1), dot_(dot) {}

    uint32_t Code = 0;
    // Runs f; an early stop (error or unknown input) returns false.
    template <class F>
    bool Run(F f)
    {
        // Stop returns here from any depth, without unwinding. Functions that can be active at
        // that moment must therefore have no locals with a destructor, and Stop may be called only
        // while f is running.
        if (setjmp(stop_) != 0) return false;
        f();
        return true;
    }

    // ---- input --------------------------------------------------------------------------------------
    char Peek(int ahead = 0) const
    {
        // Looks at every character up to the wanted one, so a distant Peek never reads past the
        // terminating zero or past limit_; both count as the end and give 0.
        for (int i = 0; i <= ahead; ++i) {
            if (pos_ + i >= limit_ || in_[pos_ + i] == 0) return 0;
        }
        return in_[pos_ + ahead];
    }
    bool InputRemains() const { return Peek() != 0; }
    char Next()
    {
        // Running out of input is an early stop too: callers that need one more character call
        // Next without a test of their own.
        const char c = Peek();
        if (c == 0) Stop();
        if (++consumed_ > UnmangleInputLimit) {
            Code |= umInputTooLong;
            Stop();
        }
        ++pos_;
        return c;
    }
    [[noreturn]] void Stop() { longjmp(stop_, 1); }

    // ---- output -------------------------------------------------------------------------------------
    void Put(char c)
    {
        // outEnd_ is the last byte of the buffer and is kept for the zero. Text is not terminated
        // after each character, so whoever ends the decoding has to do it.
        if (o_ >= outEnd_) {
            out_[o_] = 0;
            Code |= umBufferFull;
            Stop();
        }
        out_[o_++] = c;
    }
    void Put(const char* s)
    {
        while (*s) Put(*s++);
    }
    int Out() const { return o_; }
    void Truncate(int to) { o_ = to; }
    char LastOut() const { return o_ > 0 ? out_[o_ - 1] : 0; }
    const char* Sep() const { return dot_ ? "." : "::"; }
    // Moves the text [from, o_) to position at (at ≤ from), shifting what lies between to the right.
    void MoveTailTo(int at, int from)
    {
        // Lets a part that comes late in the input stand early in the text: "foo(int)void " with
        // at = 0 and from = 8 becomes "void foo(int)".
        const int len = o_ - from;
        if (len <= 0 || at >= from) return;
        std::rotate(out_ + at, out_ + from, out_ + o_);
        shiftRecorded(at, len);
    }

    // ---- grammar ------------------------------------------------------------------------------------
    void Name(bool inTemplate);
    void Type(int insertAt, bool omitVoid);
    void FunctionType(int insertAt);
    void Arguments(char terminator, bool function, bool templateList);
    void ShortTemplateArguments();

    // Recorded positions, used for the constructor's class name and the optional outputs.
    bool Recording = true;
    bool ScopeSeen = false;
    int NameStart = 0;
    int NameEnd = -1;
    int ComponentStart = 0;
    // Ends of the last scope name, of the separator after it and of the separator before it. In
    // "Sys::TFoo::" they are 9, 11 and 5; -1 means there has been none.
    int LastScopeEnd = -1, LastScopeSepEnd = -1, PrevScopeSepEnd = -1;
    char Attributes[32] = {};
    char MemberClass[MemberClassSize] = {};

    char* in_;
    int pos_ = 0;
    // In effect no limit: until Type narrows it for a class name with a length, the input ends at
    // its zero.
    int limit_ = 1 << 30;
    int consumed_ = 1;  // the leading "@" counts

private:
    void shiftRecorded(int at, int by)
    {
        // Positions at or behind the insertion point move with their text; the -1 of an unset one
        // stays, as at is never negative.
        for (int* p : {&NameStart, &NameEnd, &ComponentStart, &LastScopeEnd, &LastScopeSepEnd, &PrevScopeSepEnd})
            if (*p >= at) *p += by;
    }
    void special(bool& nameEnds);
    void templateComponent();
    void copyUntil(const char* stops)
    {
        while (Peek() && !strchr(stops, Peek())) Put(Next());
    }
    int decimal()
    {
        int n = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            n = n * 10 + (Next() - '0');
            // Stops long before n could overflow an int.
            if (n > 100000) Stop();
        }
        return n;
    }

    char* out_;
    int o_ = 0;
    int outEnd_;
    bool dot_;
    jmp_buf stop_;
};

void Decoder::Name(bool inTemplate)
{
    for (;;) {
        // Each pass reads one component. The start is overwritten every time, so after the loop it
        // is that of the last component.
        if (Recording) ComponentStart = o_;
        const char c = Peek();
        if (c >= '0' && c <= '9') {
            // Kinds exclude one another, so the old kind is cleared first, while the other bits of
            // Code stay.
            Code = (Code & ~umKindMask) | umVirtualTable;
            // The digit plus one is a set of three bits: '2' gives 3, which is "huge, fastthis".
            // Unmangle adds these words in parentheses after the name.
            const int bits = c - '0' + 1;
            static const char* const names[] = {"huge", "fastthis", "rtti"};
            Attributes[0] = 0;
            for (int b = 0; b < 3; ++b) {
                if (!(bits & (1 << b))) continue;
                if (Attributes[0]) strcat(Attributes, ", ");
                strcat(Attributes, names[b]);
            }
            Next();
        } else if (c == '$') {
            // Inside a template the "$" ends its name and starts its arguments, which
            // templateComponent reads.
            if (inTemplate) return;
            bool ends = false;
            special(ends);
            if (ends) return;
        } else if (c == '%') {
            templateComponent();
        } else if (c == '@') {
            // A component that itself begins with "@" carries a prefix: "@@foo" gives
            // "__linkproc__ foo". The rest is read as a complete name by the call below.
            Next();
            if (Peek() == '$') {
                Next();
                Put("__vdflg__ ");
                Code |= umVirtualFlag;
            } else {
                Put("__linkproc__ ");
                Code |= umLinkerProc;
            }
            Name(inTemplate);
            return;
        } else if (c == '_' && Peek(1) == '$' && Peek(2) && Peek(3)) {
            struct Table {
                char A, B;
                const char* Text;
                uint32_t Flag;
            };
            static const Table tables[] = {{'C', 'H', "chtbl", umCatchHandlers},
                                           {'D', 'C', "odtbl", umObjectDestructors},
                                           {'E', 'C', "ectbl", umExceptionEntry},
                                           {'F', 'L', "frndl", umFriendList},
                                           {'T', 'L', "thrwl", umThrowList}};
            const Table* hit = nullptr;
            for (const Table& t : tables)
                if (Peek(2) == t.A && Peek(3) == t.B) hit = &t;
            if (hit) {
                // The capitals after "_$" are dropped together with the one character that ends
                // them, and the name follows: "_$CH$foo" gives "__chtbl__ foo".
                Next(), Next();
                Put("__");
                Put(hit->Text);
                Put("__ ");
                Code |= hit->Flag;
                while (Peek() >= 'A' && Peek() <= 'Z') Next();
                Next();
                Name(inTemplate);
                return;
            }
            copyUntil(inTemplate ? "@$%" : "@$");
        } else {
            copyUntil(inTemplate ? "@$%" : "@$");
        }
        if (Peek() != '@') return;
        Next();
        if (Recording) {
            ScopeSeen = true;
            PrevScopeSepEnd = LastScopeSepEnd;
            LastScopeEnd = o_;
        }
        Put(Sep());
        if (Recording) LastScopeSepEnd = o_;
        // A name that ends in its separator stands for the class's table: "@TFoo@" gives "TFoo::"
        // with umVirtualTable.
        if (!InputRemains()) Code = (Code & ~umKindMask) | umVirtualTable;
    }
}

void Decoder::special(bool& nameEnds)
{
    Next();  // "$"
    const char a = Peek(), b = Peek(1);
    if (a == 'x' && (b == 'p' || b == 't')) {
        Next(), Next();
        Put("__tpdsc__ ");
        // Recording stays on here, so that the scope and base name of the described class can be
        // handed out as the name's own.
        Type(o_, false);
        Code = (Code & ~umKindMask) | umTypeDescriptor;
        nameEnds = true;
    } else if (a == 'b' && (b == 'c' || b == 'd') && Peek(2) == 't' && Peek(3) == 'r') {
        // Writes no text: the class name has to be repeated, which Unmangle does from the recorded
        // scope positions. This test must come before the operator branch, whose table has no
        // "ctr" or "dtr" and would stop.
        for (int i = 0; i < 4; ++i) Next();
        Code = (Code & ~umKindMask) | (b == 'c' ? umConstructor : umDestructor);
    } else if (a == 'b') {
        Next();
        char code[8];
        int n = 0;
        while (Peek() && Peek() != '$') {
            // Seven characters and the zero fill code; an operator code that long is in no table
            // entry anyway.
            if (n == 7) Stop();
            code[n++] = Next();
        }
        code[n] = 0;
        const OperatorName* op = nullptr;
        for (const OperatorName& o : Operators)
            if (!op && strcmp(o.Code, code) == 0) op = &o;
        if (!op) Stop();
        Put("operator ");
        Put(op->Text);
        Code = (Code & ~umKindMask) | umOperator;
    } else if (a == 'o') {
        Next();
        Put("operator ");
        const bool was = Recording;
        // A conversion to a class type must not replace the recorded scope of the class that owns
        // the operator.
        Recording = false;
        Type(o_, false);
        Recording = was;
        Code = (Code & ~umKindMask) | umConversion;
    } else if (a == 'v' && b == 's') {
        // Consumes "vs" and the two characters after it, which do not show in the text.
        for (int i = 0; i < 4; ++i) Next();
        Put("__vdthk__");
        Code = (Code & ~umKindMask) | umVirtualDestructorThunk;
    } else if (a == 'v' && b == 'c') {
        Next(), Next();
        Put("__thunk__ [");
        // One character, then three fields that each end in "$": "$vcK8$0$16$" gives "__thunk__
        // [K,8,0,16]".
        Put(Next());
        for (int i = 0; i < 3; ++i) {
            Put(',');
            copyUntil("$");
            Next();
        }
        Put(']');
        Code = (Code & ~umKindMask) | umThunk;
        nameEnds = true;
    } else {
        Stop();  // unknown special name
    }
}

void Decoder::templateComponent()
{
    Next();  // "%"
    bool shortForm = false;
    // Compared before Name consumes the characters. The "$" required right behind makes it a match
    // of the whole name, so a longer name with the same beginning does not count.
    for (const char* s : ShortFormTemplates) {
        const int n = int(strlen(s));
        bool same = Peek(n) == '$';
        for (int i = 0; i < n && same; ++i) same = Peek(i) == s[i];
        shortForm = shortForm || same;
    }
    Name(true);
    // Keeps "operator <" and the opening bracket from reading as "<<"; the blank before the
    // closing bracket does the same for ">>".
    if (LastOut() == '<') Put(' ');
    Put('<');
    const bool was = Recording;
    // Class names among the arguments must not replace the positions recorded for the name itself.
    Recording = false;
    if (Peek() == '$') Next();
    if (shortForm)
        ShortTemplateArguments();
    else
        Arguments('%', false, true);
    Recording = was;
    if (Peek() == '%') Next();
    if (LastOut() == '>') Put(' ');
    Put('>');
    // With "@" next the template is just a scope of a longer name, and the flag is for names that
    // end in one.
    if (Peek() != '@') Code |= umTemplate;
}

void Decoder::Type(int insertAt, bool omitVoid)
{
    bool isUnsigned = false, isVolatile = false, isConst = false, isSigned = false;
    for (;;) {
        const char m = Peek();
        if (m == 'u') isUnsigned = true;
        else if (m == 'w') isVolatile = true;
        else if (m == 'x') isConst = true;
        else if (m == 'z') isSigned = true;
        else if (m == 'y') {
            // The character after 'y' is consumed without being looked at; further marks or the
            // type itself follow it.
            Next();
            Put("__closure");
            Next();
            continue;
        } else break;
        Next();
    }
    const char c = Peek();
    bool marksAfter = false;
    if (c >= '1' && c <= '9') {
        const int n = decimal();
        int left = 0;
        while (left < n && Peek(left)) ++left;
        // Tested before any of the name is written: all n characters must be there and must fit
        // the input limit together with what has been consumed.
        if (consumed_ + n > UnmangleInputLimit || left < n) {
            Code |= umInputTooLong;
            Stop();
        }
        if (isConst) Put("const ");
        if (isVolatile) Put("volatile ");
        const int savedLimit = limit_;
        // Keeps Name inside its n characters: in "4TFooi" it sees "TFoo", and the "i" is left for
        // the next type. Whatever Name does not use is skipped, so reading goes on exactly behind
        // the class name.
        limit_ = pos_ + n;
        Name(false);
        while (pos_ < limit_ && Peek()) Next();
        limit_ = savedLimit;
    } else if (c == 'M') {
        Next();
        const int start = o_;
        Type(o_, false);
        const int len = o_ - start < MemberClassSize - 1 ? o_ - start : MemberClassSize - 1;
        memcpy(MemberClass, out_ + start, len);
        MemberClass[len] = 0;
        o_ = start;
        marksAfter = true;
    } else if (c == 'a') {
        // The bounds come before the element type in the input but after it in the text, so they
        // wait here: "a2$a3$i" gives "int[2][3]". A leading 0 is dropped, which makes "a0$i" into
        // "int[]".
        char dims[MaxDimensionText + 1];
        int d = 0;
        while (Peek() == 'a') {
            Next();
            if (Peek() == '0') Next();
            auto add = [&](char ch) {
                if (d >= MaxDimensionText) Stop();  // the dimension table is full: cut here
                dims[d++] = ch;
            };
            add('[');
            while (Peek() && Peek() != '$') add(Next());
            add(']');
            Next();
        }
        dims[d] = 0;
        Type(insertAt, false);
        Put(dims);
        marksAfter = true;
    } else if (c == 'p' || c == 'r') {
        Next();
        if (Peek() == 'q') {
            // The return type belongs in front of "(*)", not at the caller's insertion point:
            // "pqi$v" first gives "(*)(int)void " and then "void (*)(int)".
            const int at = o_;
            Put("(*)");
            Type(at, false);
        } else {
            Type(insertAt, false);
            Put(c == 'p' ? " *" : "&");
        }
        marksAfter = true;
    } else if (c == 'q') {
        FunctionType(insertAt);
        marksAfter = true;
    } else if (const char* text = typeLetterText(c)) {
        // A lone void as function parameter writes nothing, so "qv" gives "()". With a mark it is
        // written, and in both cases the letter is consumed.
        if (!(c == 'v' && omitVoid && !isConst && !isVolatile && !isSigned && !isUnsigned)) {
            if (isConst) Put("const ");
            if (isVolatile) Put("volatile ");
            if (isSigned) Put("signed ");
            if (isUnsigned) Put("unsigned ");
            Put(text);
        }
        Next();
    } else {
        Stop();  // unknown type
    }
    // Marks of a pointer, array or function follow its text, those of a plain type precede it:
    // "xpc" gives "char * const", but "pxc" gives "const char *".
    if (marksAfter) {
        if (isConst) Put(" const");
        if (isVolatile) Put(" volatile");
    }
}

void Decoder::FunctionType(int insertAt)
{
    Next();  // "q"
    const char* convention = "";
    bool saveregs = false;
    // Each further "q" brings one letter of calling convention. If there are several, the last one
    // is used; __saveregs is added to it.
    while (Peek() == 'q') {
        Next();
        const char k = Next();
        if (k == 'g') saveregs = true;
        else if (const char* t = conventionText(k)) convention = t;
        else Stop();
    }
    const bool was = Recording;
    Recording = false;
    Put('(');
    Arguments('$', true, false);
    Put(')');
    Recording = was;
    // The return type and the convention come last in the input. They are written from here on and
    // then moved as one piece: "foo$qqri$v" ends as "void __fastcall foo(int)".
    const int retStart = o_;
    bool hasReturn = false;
    if (Peek() == '$') {
        Next();
        Type(o_, false);
        hasReturn = true;
    }
    if (!hasReturn && !*convention && !saveregs) return;
    if (hasReturn) Put(' ');
    Put(convention);
    if (saveregs) Put("__saveregs ");
    MoveTailTo(insertAt, retStart);
}

void Decoder::Arguments(char terminator, bool function, bool templateList)
{
    ArgumentList list;
    bool first = true;
    while (Peek() && Peek() != terminator) {
        if (!first) Put(", ");
        first = false;
        const int start = o_;
        // The separator is already written, so the text of such a list ends in ", ..." when the
        // buffer has room.
        if (list.Count >= MaxRemembered) Stop();  // the back-reference table is full: cut here
        // Passes over the mark so that the back-reference behind it is recognized; the repeated
        // text does not show the mark.
        if ((Peek() == 'x' || Peek() == 'w') && Peek(1) == 't') Next();
        if (Peek() == 't') {
            const char k = Peek(1);
            int index = -1;
            // "t1" to "t9" are the first nine arguments, "ta" is the tenth. An index must lie
            // below the current count, so an argument can refer only to earlier ones.
            if (k >= '1' && k <= '9') index = k - '1';
            else if (k >= 'a' && k <= 'z') index = 9 + (k - 'a');
            if (index < 0 || index >= list.Count) Stop();  // a back-reference past the remembered arguments
            Next(), Next();
            const int from = list.Start[index], len = list.Length[index];
            for (int i = 0; i < len; ++i) Put(out_[from + i]);
        } else {
            // Noted before Type consumes the class name, so that a value of this type can be
            // written as "false" or "true" instead of a number.
            const bool boolClass = Peek() == '4' && Peek(1) == 'b' && Peek(2) == 'o' && Peek(3) == 'o' && Peek(4) == 'l';
            // A function type inserts its return type at this argument's own start or later, which
            // leaves the recorded earlier arguments in place.
            Type(o_, function);
            if (templateList && Peek() == '$') {
                Next();
                // "i$i16$" first writes "int" and then "16" over it, so the template reads "<16>".
                o_ = start;  // the value replaces its type
                const char kind = Next();
                if (kind == 'T') {
                    Put("<type ");
                } else if (kind == 'i' && boolClass) {
                    Put(Peek() == '0' ? "false" : "true");
                    while (Peek() && Peek() != '$') Next();
                } else if (kind == 'i' || kind == 'e' || kind == 'g' || kind == 'j') {
                    copyUntil("$");
                } else if (kind == 'm') {
                    // Two fields, the class and the member, joined as "TFoo::*Member".
                    copyUntil("$");
                    Next();
                    Put(Sep());
                    Put('*');
                    copyUntil("$");
                } else {
                    Stop();  // unknown template argument kind
                }
                if (Peek()) Next();
            }
        }
        list.Start[list.Count] = start;
        list.Length[list.Count] = o_ - start;
        ++list.Count;
    }
}

void Decoder::ShortTemplateArguments()
{
    // In this form a kind letter comes before every argument, types included: "ti$ji$16" gives
    // "int, 16". The closing "%" is left for templateComponent.
    char closing = 0;
    bool first = true;
    while (Peek() && Peek() != '%') {
        if (!first) Put(", ");
        first = false;
        const char kind = Next();
        if (kind == 'T') {
            Put("<type ");
            closing = '>';
        } else if (kind == 'e' || kind == 'g' || kind == 'j' || kind == 'm') {
            const int start = o_;
            // The type is decoded just to get past it in the input; resetting the output position
            // removes its text.
            Type(o_, false);
            o_ = start;
            Next();
            copyUntil(kind == 'm' ? "$" : "$%");
            if (kind == 'm') {
                Put(Sep());
                Put('*');
                if (Peek() == '$') Next();
                copyUntil("$%");
            } else if (closing) {
                Put(closing);
            }
        } else if (kind == 't') {
            Type(o_, false);
        } else {
            Stop();  // unknown template argument kind
        }
        if (Peek() && Peek() != '%') Next();
    }
}

void copyRange(char* to, const char* from, int len)
{
    // Negative when the name has no scope, as LastScopeEnd is then -1; the result is an empty
    // text. The target size is not checked, but the text is part of Dest, so MaxLen bytes are
    // enough.
    if (len < 0) len = 0;
    memcpy(to, from, len);
    to[len] = 0;
}

} // namespace

uint32_t Unmangle(const char* Source, char* Dest, int MaxLen, char* QualifierOut, char* BaseOut, bool WithArguments,
                  bool DotSeparator)
{
    // Dest must not be the same buffer as Source, which would read as empty after this.
    if (Dest && MaxLen > 0) Dest[0] = 0;  // an empty name decodes to an empty text, not to what the buffer held
    if (!Source || !*Source) return umNotMangled;
    if (!Dest || MaxLen <= 0) return umNoBuffer;
    if (Source[0] != '@') {
        int n = 0;
        while (n < MaxLen - 1 && Source[n]) {
            Dest[n] = Source[n];
            ++n;
        }
        Dest[n] = 0;
        return umNotMangled;
    }
    char input[InputCopySize];
    int n = 0;
    bool lower = false;
    while (n < InputCopySize - 1 && Source[n + 1]) {
        input[n] = Source[n + 1];
        lower = lower || (input[n] >= 'a' && input[n] <= 'z');
        ++n;
    }
    input[n] = 0;
    // The codes for types and functions are lower case, so a name without any small letter is
    // folded first: "@FOO$QI" decodes as "foo(int)".
    if (!lower)
        for (int i = 0; i < n; ++i)
            if (input[i] >= 'A' && input[i] <= 'Z') input[i] = char(input[i] - 'A' + 'a');

    Decoder d(input, Dest, MaxLen, DotSeparator);
    const bool complete = d.Run([&] {
        d.Name(false);
        // The name is complete; classes named in the parameter list must not move its recorded
        // positions.
        d.Recording = false;
        const uint32_t kind = d.Code & umKindMask;
        if (kind == umConstructor || kind == umDestructor) {
            if (kind == umDestructor) d.Put('~');
            // The class name lies between the last two separators. For "Sys::TFoo::" that is [5,
            // 9), which makes "Sys::TFoo::~TFoo" for a destructor; with a single scope it starts
            // at 0.
            const int from = d.PrevScopeSepEnd >= 0 ? d.PrevScopeSepEnd : 0;
            for (int i = from; i < d.LastScopeEnd; ++i) d.Put(Dest[i]);
        }
        d.NameEnd = d.Out();
        if (d.Peek() == '$' && WithArguments) {
            d.Next();
            d.FunctionType(0);
            if ((d.Code & umKindMask) == 0) d.Code |= umFunction;
        } else {
            if ((d.Code & umKindMask) == 0) d.Code |= umData;
            if (d.Attributes[0]) {
                d.Put(" (");
                d.Put(d.Attributes);
                d.Put(')');
            }
        }
    });
    if (!complete) {
        // Decoding stopped inside the name, so what there is of it counts as the name. This must
        // be taken before the dots are added.
        if (d.NameEnd < 0) d.NameEnd = d.Out();
        // Dots mark a cut text. Without room for three they replace the last characters: a full
        // buffer of 8 holding "abcdefg" becomes "abcd...". Input that simply ended too early gets
        // none.
        if (d.InputRemains() || (d.Code & umBufferFull)) {
            const int room = (MaxLen - 1) - d.Out();
            if (room >= 3) {
                for (int i = 0; i < 3; ++i) Dest[d.Out() + i] = '.';
                d.Truncate(d.Out() + 3);
            } else {
                for (int i = 1; i <= 3 && d.Out() - i >= 0; ++i) Dest[d.Out() - i] = '.';
            }
        }
    }
    if (d.ScopeSeen) d.Code |= umQualified;
    Dest[d.Out()] = 0;
    // QualifierOut and BaseOut are not written on this return, nor on the earlier ones for plain
    // names and missing buffers. An unknown type sets no bit in Code by itself, so the outputs are
    // then filled from the partial text.
    if (d.Code & umErrorMask) return d.Code;
    if (QualifierOut) {
        int from = d.NameStart;
        const uint32_t kind = d.Code & umKindMask;
        if (kind == umTypeDescriptor || (d.Code & 0x1FC00)) {
            // Leaves out the prefix word in front of the name: "__tpdsc__ Foo::Bar" has the
            // qualifier "Foo".
            const char* blank = strchr(Dest + from, ' ');
            if (blank) from = int(blank - Dest) + 1;
        }
        copyRange(QualifierOut, Dest + from, d.LastScopeEnd - from);
    }
    // For a constructor this is the repeated class name, since NameEnd was taken after Unmangle
    // had added it.
    if (BaseOut) copyRange(BaseOut, Dest + d.ComponentStart, d.NameEnd - d.ComponentStart);
    return d.Code;
}

std::string UnmangleName(const std::string& Name, bool DotSeparator)
{
    // Holds 2048 characters of text; a longer one comes back cut and marked with dots. The
    // parameter list is not decoded.
    char buf[2049];
    Unmangle(Name.c_str(), buf, sizeof buf, nullptr, nullptr, false, DotSeparator);
    return buf;
}
