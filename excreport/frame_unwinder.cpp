/*
 * Walks the call stack of this process from a set of registers, using the modules' unwinding
 * tables. For one hop, step finds the FDE covering the code address through the sorted table in
 * the module's header, runs the CIE's and the FDE's instructions into a TRow, computes the CFA
 * from that row and recovers the caller's registers. CollectFrames repeats this and falls back to
 * the chain of saved frame pointers where the tables give no answer. The tables are read through
 * TMemory and TCursor, which turn a failed read into a NoTable result.
 */
#include "excreport/frame_unwinder.h"

#include "excreport/exc_magic.h"

#include <cstring>

namespace {

using FrameUnwinder::TStep;

// Checked reads of this process's memory through a few cached blocks: the tables are read a few bytes at
// a time, and each uncached read is a system call.
class TMemory {
public:
    // A request of up to half a block is answered from a cached block that holds all of it, or
    // loads the block around At. Larger requests, those that cross a block's edge and those whose
    // block cannot be read go straight to ReadOwnMemory.
    bool Read(uintptr_t At, void* Out, size_t Size) noexcept
    {
        if (Size <= BlockSize / 2) {
            for (Block& b : blocks_)
                if (b.Size && At >= b.Start && At - b.Start + Size <= b.Size) {
                    std::memcpy(Out, b.Data + (At - b.Start), Size);
                    return true;
                }
            Block& b = blocks_[next_++ % BlockCount];
            // Marks the block empty first, so a failed read leaves no stale data that a later call
            // could match.
            b.Size = 0;
            // Rounds down to a block boundary: 0x1234 becomes 0x1200. The mask needs BlockSize to
            // be a power of two.
            const uintptr_t start = At & ~uintptr_t(BlockSize - 1);
            if (ReadOwnMemory(start, b.Data, BlockSize)) {
                b.Start = start;
                b.Size = BlockSize;
                if (At - start + Size <= BlockSize) {
                    std::memcpy(Out, b.Data + (At - start), Size);
                    return true;
                }
            }
        }
        return ReadOwnMemory(At, Out, Size);
    }
    template <class T>
    bool Get(uintptr_t At, T& Value) noexcept
    {
        return Read(At, &Value, sizeof Value);
    }

private:
    static constexpr size_t BlockSize = 256;
    static constexpr int BlockCount = 4;
    struct Block {
        uintptr_t Start = 0;
        size_t Size = 0;
        uint8_t Data[BlockSize];
    };
    Block blocks_[BlockCount];
    unsigned next_ = 0;
};

// Pointer encodings of the unwinding tables.
enum : uint8_t {
    // The low four bits give the stored form, the bits of 0x70 the base that is added, and 0x80
    // says the result is the address of the value.
    PeAbs = 0x00, PeUleb = 0x01, PeUdata2 = 0x02, PeUdata4 = 0x03, PeUdata8 = 0x04, PeSleb = 0x09,
    PeSdata2 = 0x0A, PeSdata4 = 0x0B, PeSdata8 = 0x0C, PePcRel = 0x10, PeDataRel = 0x30, PeIndirect = 0x80,
    PeOmit = 0xFF,
};

// Reads the tables' fields in order; any failed read clears Ok, and everything after reads as 0.
struct TCursor {
    TMemory& Mem;
    uintptr_t At;
    bool Ok = true;

    template <class T>
    T Fixed() noexcept
    {
        T v {};
        if (Ok && Mem.Get(At, v)) At += sizeof v;
        else Ok = false, v = T {};
        return v;
    }
    // Seven bits per byte, lowest first, until a byte without the top bit: 0x90 0x02 gives 16 +
    // 256 = 272. More than ten bytes clear Ok. A failed read gives 0 for the byte, which also ends
    // the loop.
    uint64_t Uleb() noexcept
    {
        uint64_t v = 0;
        for (int shift = 0; Ok && shift < 70; shift += 7) {
            const uint8_t b = Fixed<uint8_t>();
            if (shift < 64) v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Ok = false;
        return 0;
    }
    // Like Uleb, but bit 0x40 of the last byte is the sign and fills the bits above: 0x78 alone
    // gives -8. Nothing is filled from bit 64 on, where the shift would be undefined.
    int64_t Sleb() noexcept
    {
        uint64_t v = 0;
        int shift = 0;
        for (; Ok && shift < 70; shift += 7) {
            const uint8_t b = Fixed<uint8_t>();
            if (shift < 64) v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (shift + 7 < 64 && (b & 0x40)) v |= ~uint64_t(0) << (shift + 7);
                return int64_t(v);
            }
        }
        Ok = false;
        return 0;
    }
    uint64_t Encoded(uint8_t Encoding, uintptr_t DataBase = 0) noexcept
    {
        if (Encoding == PeOmit) return 0;
        // Relative values count from the field's own address, so it is kept before the read moves
        // At. A stored -0x100 at 0x5000 gives 0x4F00.
        const uintptr_t field = At;
        uint64_t v = 0;
        switch (Encoding & 0x0F) {
        case PeAbs: case PeUdata8: case PeSdata8: v = Fixed<uint64_t>(); break;
        case PeUleb: v = Uleb(); break;
        case PeSleb: v = uint64_t(Sleb()); break;
        case PeUdata2: v = Fixed<uint16_t>(); break;
        case PeSdata2: v = uint64_t(int64_t(Fixed<int16_t>())); break;
        case PeUdata4: v = Fixed<uint32_t>(); break;
        case PeSdata4: v = uint64_t(int64_t(Fixed<int32_t>())); break;
        default: Ok = false; return 0;
        }
        switch (Encoding & 0x70) {
        case 0x00: break;
        case PePcRel: v += field; break;
        case PeDataRel: v += DataBase; break;
        default: Ok = false; return 0;  // text- and function-relative values never occur in these tables
        }
        if (Encoding & PeIndirect) {
            uint64_t target = 0;
            if (!Mem.Get(uintptr_t(v), target)) Ok = false;
            v = target;
        }
        return v;
    }
};

// ---- rules -----------------------------------------------------------------------------------------

enum class TRuleKind : uint8_t { Same, Undefined, Offset, ValOffset, Register, Expression, ValExpression };

// How to recover one register of the caller. Offset and Expression lead to an address that holds
// the value, while ValOffset and ValExpression give the value itself. Same keeps the callee's
// value.
struct TRule {
    TRuleKind Kind = TRuleKind::Same;
    int64_t Value = 0;    // offset from the CFA, or a register number
    uintptr_t Expr = 0;   // a DWARF expression's bytes
    uint64_t ExprLength = 0;
};

// The rules that hold at one code address. The CFA, the frame's fixed reference address, is either
// a register plus an offset or an expression. The defaults, Rsp + 8, fit a procedure's first
// instruction, where the return address is on top of the stack.
struct TRow {
    bool CfaIsExpression = false;
    int CfaRegister = TFrameRegisters::Rsp;
    int64_t CfaOffset = 8;
    uintptr_t CfaExpr = 0;
    uint64_t CfaExprLength = 0;
    TRule Rules[TFrameRegisters::Count];
};

// What a CIE says for the FDEs that refer to it: the factors that scale the instructions'
// operands, the pointer form of the FDEs and the span of the initial instructions.
struct TCie {
    uint64_t CodeAlign = 1;
    int64_t DataAlign = -8;
    uint64_t ReturnRegister = TFrameRegisters::Code;
    uint8_t FdeEncoding = PeAbs;
    bool HasAugmentationData = false;
    bool SignalFrame = false;
    uintptr_t Instructions = 0, End = 0;
};

// A CIE or FDE's length and where its body ends; 64-bit lengths included.
bool entryBounds(TCursor& c, uintptr_t& End, bool& Wide) noexcept
{
    // The length does not count itself, so End is measured from the position after it. A zero
    // length, which ends a table, and lengths above 4 GiB are refused.
    uint64_t length = c.Fixed<uint32_t>();
    Wide = length == 0xFFFFFFFF;
    if (Wide) length = c.Fixed<uint64_t>();
    if (!c.Ok || length == 0 || length > (uint64_t(1) << 32)) return false;
    End = c.At + uintptr_t(length);
    return true;
}

bool readCie(TMemory& mem, uintptr_t At, TCie& Cie) noexcept
{
    TCursor c {mem, At};
    bool wide = false;
    if (!entryBounds(c, Cie.End, wide)) return false;
    const uint64_t id = wide ? c.Fixed<uint64_t>() : c.Fixed<uint32_t>();
    // A zero id marks a CIE; in an FDE the same field holds the distance to its CIE.
    if (id != 0) return false;
    const uint8_t version = c.Fixed<uint8_t>();
    if (version != 1 && version != 3 && version != 4) return false;
    char augmentation[8];
    int n = 0;
    for (;;) {
        const char ch = char(c.Fixed<uint8_t>());
        if (!c.Ok || ch == 0) break;
        if (n == int(sizeof augmentation) - 1) return false;
        augmentation[n++] = ch;
    }
    augmentation[n] = 0;
    if (version == 4) {
        c.Fixed<uint8_t>();  // address size
        c.Fixed<uint8_t>();  // segment size
    }
    Cie.CodeAlign = c.Uleb();
    Cie.DataAlign = c.Sleb();
    Cie.ReturnRegister = version == 1 ? c.Fixed<uint8_t>() : c.Uleb();
    if (augmentation[0] == 'z') {
        Cie.HasAugmentationData = true;
        const uint64_t length = c.Uleb();
        // Taken before the letters are read, so that At can jump there whatever they consumed.
        const uintptr_t dataEnd = c.At + length;
        for (int i = 1; i < n && c.Ok; ++i) {
            switch (augmentation[i]) {
            case 'R': Cie.FdeEncoding = c.Fixed<uint8_t>(); break;
            case 'L': c.Fixed<uint8_t>(); break;
            // The personality pointer is not used, but it has to be read to reach the fields of
            // the letters after it.
            case 'P': c.Encoded(c.Fixed<uint8_t>()); break;
            case 'S': Cie.SignalFrame = true; break;
            default: i = n; break;  // unknown: the length says where the data ends
            }
        }
        c.At = dataEnd;
    } else if (n > 0) {
        return false;  // an augmentation without its length cannot be skipped
    }
    Cie.Instructions = c.At;
    return c.Ok && Cie.ReturnRegister < TFrameRegisters::Count && Cie.Instructions <= Cie.End;
}

// The FDE covering Pc through the module's .eh_frame_hdr (a sorted table of start addresses).
bool findFde(TMemory& mem, uintptr_t Header, uintptr_t Pc, TCie& Cie, uintptr_t& Instructions, uintptr_t& End,
             uintptr_t& Start) noexcept
{
    TCursor c {mem, Header};
    const uint8_t version = c.Fixed<uint8_t>();
    const uint8_t framePtrEncoding = c.Fixed<uint8_t>();
    const uint8_t countEncoding = c.Fixed<uint8_t>();
    const uint8_t tableEncoding = c.Fixed<uint8_t>();
    // Just this encoding gives rows of two 4-byte offsets, and the search below counts on 8 bytes
    // per row.
    if (!c.Ok || version != 1 || tableEncoding != (PeDataRel | PeSdata4)) return false;
    c.Encoded(framePtrEncoding, Header);
    const uint64_t count = c.Encoded(countEncoding, Header);
    if (!c.Ok || count == 0 || count > (uint64_t(1) << 28)) return false;
    const uintptr_t table = c.At;
    // The last entry that starts at or below Pc.
    uint64_t lo = 0, hi = count;
    // lo stays a candidate and hi lies beyond it. Row 0 is never compared in the loop, which is
    // why the start of the row found is checked against Pc after the search.
    while (hi - lo > 1) {
        const uint64_t mid = (lo + hi) / 2;
        int32_t start = 0;
        if (!mem.Get(table + mid * 8, start)) return false;
        if (Header + int64_t(start) <= Pc) lo = mid;
        else hi = mid;
    }
    int32_t entry[2];
    if (!mem.Read(table + lo * 8, entry, sizeof entry) || Header + int64_t(entry[0]) > Pc) return false;

    TCursor f {mem, uintptr_t(Header + int64_t(entry[1]))};
    bool wide = false;
    if (!entryBounds(f, End, wide)) return false;
    const uintptr_t idField = f.At;
    const uint64_t cieOffset = wide ? f.Fixed<uint64_t>() : f.Fixed<uint32_t>();
    // The CIE lies cieOffset bytes before the id field itself; zero would mean the table led to a
    // CIE.
    if (!f.Ok || cieOffset == 0 || !readCie(mem, idField - cieOffset, Cie)) return false;
    Start = f.Encoded(Cie.FdeEncoding);
    // The range is a length, so just the form of the encoding applies, without a base or
    // indirection.
    const uint64_t range = f.Encoded(Cie.FdeEncoding & 0x0F);
    // The search finds the nearest start at or below Pc, which may belong to a procedure that ends
    // before it.
    if (!f.Ok || Pc < Start || Pc - Start >= range) return false;
    if (Cie.HasAugmentationData) f.At += f.Uleb();
    Instructions = f.At;
    return f.Ok && Instructions <= End;
}

// Runs call-frame instructions from Row up to (and including) the rows for Pc; Initial is the row the
// CIE's instructions made, for the restore instructions. Stops at End or at the first row past Pc.
bool runInstructions(TMemory& mem, const TCie& Cie, uintptr_t At, uintptr_t End, uintptr_t Location, uintptr_t Pc,
                     const TRow& Initial, TRow& Row) noexcept
{
    constexpr int MaxRemembered = 16;
    TRow remembered[MaxRemembered];
    int depth = 0;
    TCursor c {mem, At};
    TRule ignored;  // registers beyond the general ones (vector registers) do not matter here
    auto rule = [&](uint64_t reg) -> TRule* { return reg < uint64_t(TFrameRegisters::Count) ? &Row.Rules[reg] : &ignored; };
    // Returns false once the new location lies past Pc; the run then ends before the next row's
    // rules are applied. From 0x1000 with a step of 4, a CodeAlign of 1 and Pc 0x1002, the row of
    // 0x1000 stands.
    auto advance = [&](uint64_t delta) { Location += delta * Cie.CodeAlign; return Location <= Pc; };
    while (c.Ok && c.At < End) {
        const uint8_t op = c.Fixed<uint8_t>();
        const uint8_t low = op & 0x3F;
        switch (op & 0xC0) {
        case 0x40:
            if (!advance(low)) return true;
            continue;
        // 0x86 0x02 with a DataAlign of -8 says register 6 is saved at CFA - 16.
        case 0x80:
            *rule(low) = {TRuleKind::Offset, int64_t(c.Uleb()) * Cie.DataAlign};
            continue;
        case 0xC0:
            // While the CIE's own instructions run, Initial and Row are the same object, and this
            // changes nothing.
            if (low < TFrameRegisters::Count) Row.Rules[low] = Initial.Rules[low];
            continue;
        }
        switch (op) {
        case 0x00: break;  // nop
        case 0x01: Location = c.Encoded(Cie.FdeEncoding); if (Location > Pc) return true; break;
        case 0x02: if (!advance(c.Fixed<uint8_t>())) return true; break;
        case 0x03: if (!advance(c.Fixed<uint16_t>())) return true; break;
        case 0x04: if (!advance(c.Fixed<uint32_t>())) return true; break;
        case 0x05: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::Offset, int64_t(c.Uleb()) * Cie.DataAlign}; break; }
        case 0x06: { const uint64_t r = c.Uleb(); if (r < TFrameRegisters::Count) Row.Rules[r] = Initial.Rules[r]; break; }
        case 0x07: *rule(c.Uleb()) = {TRuleKind::Undefined}; break;
        case 0x08: *rule(c.Uleb()) = {TRuleKind::Same}; break;
        case 0x09: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::Register, int64_t(c.Uleb())}; break; }
        // Saves the whole row, the CFA's rule included, and the next instruction brings it back.
        // More than 16 nested saves, or a restore without a save, fails the run.
        case 0x0A: if (depth == MaxRemembered) return false; remembered[depth++] = Row; break;
        case 0x0B: if (depth == 0) return false; Row = remembered[--depth]; break;
        case 0x0C: Row.CfaRegister = int(c.Uleb()); Row.CfaOffset = int64_t(c.Uleb()); Row.CfaIsExpression = false; break;
        case 0x0D: Row.CfaRegister = int(c.Uleb()); Row.CfaIsExpression = false; break;
        case 0x0E: Row.CfaOffset = int64_t(c.Uleb()); break;
        // Notes where the expression lies and steps over it; step evaluates it when the row for Pc
        // is known.
        case 0x0F: Row.CfaExprLength = c.Uleb(); Row.CfaExpr = c.At; c.At += Row.CfaExprLength; Row.CfaIsExpression = true; break;
        case 0x10: case 0x16: {
            TRule* r = rule(c.Uleb());
            const uint64_t length = c.Uleb();
            *r = {op == 0x10 ? TRuleKind::Expression : TRuleKind::ValExpression, 0, c.At, length};
            c.At += length;
            break;
        }
        case 0x11: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::Offset, c.Sleb() * Cie.DataAlign}; break; }
        case 0x12: Row.CfaRegister = int(c.Uleb()); Row.CfaOffset = c.Sleb() * Cie.DataAlign; Row.CfaIsExpression = false; break;
        case 0x13: Row.CfaOffset = c.Sleb() * Cie.DataAlign; break;
        case 0x14: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::ValOffset, int64_t(c.Uleb()) * Cie.DataAlign}; break; }
        case 0x15: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::ValOffset, c.Sleb() * Cie.DataAlign}; break; }
        case 0x2E: c.Uleb(); break;  // the size of pushed arguments: nothing to do when only walking
        case 0x2F: { const uint64_t r = c.Uleb(); *rule(r) = {TRuleKind::Offset, -int64_t(c.Uleb()) * Cie.DataAlign}; break; }
        // The operands of an unknown instruction have no known length, so the run cannot go on
        // past it.
        default: return false;
        }
    }
    return c.Ok;
}

// Evaluates a DWARF expression of the unwinding tables (the small part of the language they use).
bool evaluate(TMemory& mem, uintptr_t At, uint64_t Length, const TFrameRegisters& Regs, bool PushCfa, uint64_t Cfa,
              uint64_t& Result) noexcept
{
    constexpr int Depth = 32;
    uint64_t stack[Depth];
    int sp = 0;
    auto push = [&](uint64_t v) { if (sp == Depth) return false; stack[sp++] = v; return true; };
    auto reg = [&](uint64_t r, uint64_t& v) {
        if (r >= uint64_t(TFrameRegisters::Count) || !Regs.Has(int(r))) return false;
        v = Regs.Value[r];
        return true;
    };
    // Expressions for registers start with the CFA on the stack; the expression that computes the
    // CFA starts empty.
    if (PushCfa) push(Cfa);
    TCursor c {mem, At};
    const uintptr_t end = At + Length;
    for (int steps = 0; c.Ok && c.At < end; ++steps) {
        // Branches can jump back, so a limit on steps ends a loop that would never stop.
        if (steps > 1000) return false;
        const uint8_t op = c.Fixed<uint8_t>();
        uint64_t a = 0, b = 0, v = 0;
        if (op >= 0x30 && op <= 0x4F) { if (!push(op - 0x30)) return false; continue; }  // lit0..lit31
        if (op >= 0x70 && op <= 0x8F) {                                                   // breg0..breg31
            // 0x77 with an offset of 8 pushes register 7, Rsp, plus 8. A register whose value is
            // not known fails the evaluation.
            const int64_t off = c.Sleb();
            if (!reg(op - 0x70, v) || !push(v + uint64_t(off))) return false;
            continue;
        }
        auto pop = [&](uint64_t& x) { if (sp == 0) return false; x = stack[--sp]; return true; };
        switch (op) {
        case 0x03: if (!push(c.Fixed<uint64_t>())) return false; break;  // addr
        case 0x06: if (!pop(a) || !mem.Get(uintptr_t(a), v) || !push(v)) return false; break;  // deref
        case 0x08: if (!push(c.Fixed<uint8_t>())) return false; break;
        case 0x09: if (!push(uint64_t(int64_t(c.Fixed<int8_t>())))) return false; break;
        case 0x0A: if (!push(c.Fixed<uint16_t>())) return false; break;
        case 0x0B: if (!push(uint64_t(int64_t(c.Fixed<int16_t>())))) return false; break;
        case 0x0C: if (!push(c.Fixed<uint32_t>())) return false; break;
        case 0x0D: if (!push(uint64_t(int64_t(c.Fixed<int32_t>())))) return false; break;
        case 0x0E: case 0x0F: if (!push(c.Fixed<uint64_t>())) return false; break;
        case 0x10: if (!push(c.Uleb())) return false; break;
        case 0x11: if (!push(uint64_t(c.Sleb()))) return false; break;
        case 0x12: if (sp == 0 || !push(stack[sp - 1])) return false; break;                 // dup
        case 0x13: if (!pop(a)) return false; break;                                         // drop
        case 0x14: if (sp < 2 || !push(stack[sp - 2])) return false; break;                  // over
        case 0x15: { const uint8_t i = c.Fixed<uint8_t>(); if (i >= sp || !push(stack[sp - 1 - i])) return false; break; }
        case 0x16: if (sp < 2) return false; a = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = a; break;
        // Moves the top entry below the next two: 1 2 3 with 3 on top becomes 3 1 2.
        case 0x17: if (sp < 3) return false; a = stack[sp - 1]; stack[sp - 1] = stack[sp - 2];
                   stack[sp - 2] = stack[sp - 3]; stack[sp - 3] = a; break;                  // rot
        case 0x19: if (!pop(a) || !push(int64_t(a) < 0 ? 0 - a : a)) return false; break;    // abs
        case 0x1F: if (!pop(a) || !push(0 - a)) return false; break;                         // neg
        case 0x20: if (!pop(a) || !push(~a)) return false; break;                            // not
        case 0x23: if (!pop(a) || !push(a + c.Uleb())) return false; break;                  // plus_uconst
        case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x21: case 0x22: case 0x24: case 0x25:
        case 0x26: case 0x27: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E:
            // The top entry is the right operand: pushing 10 and then 3 makes 0x1C give 7.
            if (!pop(b) || !pop(a)) return false;
            switch (op) {
            case 0x1A: v = a & b; break;
            case 0x1B: if (b == 0) return false; v = uint64_t(int64_t(a) / int64_t(b)); break;
            case 0x1C: v = a - b; break;
            case 0x1D: if (b == 0) return false; v = a % b; break;
            case 0x1E: v = a * b; break;
            case 0x21: v = a | b; break;
            case 0x22: v = a + b; break;
            // Shifting a 64-bit value by 64 or more is undefined in C++, so these cases are
            // answered by hand: 0, or for 0x26 copies of the sign bit.
            case 0x24: v = b < 64 ? a << b : 0; break;
            case 0x25: v = b < 64 ? a >> b : 0; break;
            case 0x26: v = uint64_t(int64_t(a) >> (b < 64 ? b : 63)); break;
            case 0x27: v = a ^ b; break;
            case 0x29: v = a == b; break;
            case 0x2A: v = int64_t(a) >= int64_t(b); break;
            case 0x2B: v = int64_t(a) > int64_t(b); break;
            case 0x2C: v = int64_t(a) <= int64_t(b); break;
            case 0x2D: v = int64_t(a) < int64_t(b); break;
            case 0x2E: v = a != b; break;
            }
            if (!push(v)) return false;
            break;
        // Both jumps count from the byte after their operand. A target past the end finishes the
        // loop, and one before the start is refused below.
        case 0x28: { const int16_t skip = c.Fixed<int16_t>(); if (!pop(a)) return false; if (a) c.At += skip; break; }  // bra
        case 0x2F: { const int16_t skip = c.Fixed<int16_t>(); c.At += skip; break; }                                   // skip
        case 0x92: { const uint64_t r = c.Uleb(); const int64_t off = c.Sleb(); if (!reg(r, v) || !push(v + uint64_t(off))) return false; break; }
        case 0x96: break;  // nop
        default: return false;
        }
        if (c.At < At) return false;
    }
    if (!c.Ok || sp == 0) return false;
    Result = stack[sp - 1];
    return true;
}

} // namespace

TFrameRegisters TFrameRegisters::From(const TCpuContext& C)
{
    TFrameRegisters r;
    // The order is the register numbering of the unwinding tables on x86-64, not the usual one:
    // Rdx is 1 and Rcx 2. Rules are indexed by these numbers, so the order must not change.
    const uint64_t values[Count] = {C.Rax, C.Rdx, C.Rcx, C.Rbx, C.Rsi, C.Rdi, C.Rbp, C.Rsp, C.R8,
                                    C.R9,  C.R10, C.R11, C.R12, C.R13, C.R14, C.R15, C.Rip};
    for (int i = 0; i < Count; ++i) r.Set(i, values[i]);
    return r;
}

namespace {

// Takes Regs from a frame to its caller. Regs and Exact are written just before Stepped is
// returned, so every other result leaves them as they were.
TStep step(TMemory& mem, TModuleMap& Map, TFrameRegisters& Regs, bool& Exact) noexcept
{
    if (!Regs.Has(TFrameRegisters::Code)) return TStep::NoTable;
    // A return address may lie past the end of its procedure (a call that never returns ends it): the
    // call instruction's last byte is the one looked up.
    const uintptr_t pc = Regs.Value[TFrameRegisters::Code] - (Exact ? 0 : 1);
    TModuleMap::Module* module = Map.Find(pc);
    const uintptr_t header = module ? TModuleMap::FindUnwindTable(*module) : 0;
    if (!header) return TStep::NoTable;
    TCie cie;
    uintptr_t instructions = 0, end = 0, start = 0;
    if (!findFde(mem, header, pc, cie, instructions, end, start)) return TStep::NoTable;
    TRow initial;
    initial.Rules[TFrameRegisters::Rsp].Kind = TRuleKind::Same;
    // A limit of UINTPTR_MAX lets the CIE's instructions run to their end. The row they leave is
    // both the starting point of the FDE's run and the source for its restore instructions.
    if (!runInstructions(mem, cie, cie.Instructions, cie.End, 0, UINTPTR_MAX, initial, initial)) return TStep::NoTable;
    TRow row = initial;
    if (!runInstructions(mem, cie, instructions, end, start, pc, initial, row)) return TStep::NoTable;

    uint64_t cfa = 0;
    if (row.CfaIsExpression) {
        if (!evaluate(mem, row.CfaExpr, row.CfaExprLength, Regs, false, 0, cfa)) return TStep::NoTable;
    } else {
        if (row.CfaRegister < 0 || row.CfaRegister >= TFrameRegisters::Count || !Regs.Has(row.CfaRegister))
            return TStep::NoTable;
        // With Rsp at 0x7000 and an offset of 16 the CFA is 0x7010, and a return address saved at
        // CFA - 8 is read from 0x7008.
        cfa = Regs.Value[row.CfaRegister] + uint64_t(row.CfaOffset);
    }
    const TRule& ra = row.Rules[cie.ReturnRegister];
    // The tables mark the outermost frame by an undefined return address.
    if (ra.Kind == TRuleKind::Undefined) return TStep::EndOfStack;

    TFrameRegisters caller;
    caller.Set(TFrameRegisters::Rsp, cfa);  // the CFA is the caller's stack pointer before its call
    for (int r = 0; r < TFrameRegisters::Count; ++r) {
        const TRule& rule = row.Rules[r];
        uint64_t v = 0;
        switch (rule.Kind) {
        case TRuleKind::Same:
            // Rsp already holds the CFA, and the callee's value must not replace it.
            if (r == TFrameRegisters::Rsp) continue;
            if (Regs.Has(r)) caller.Set(r, Regs.Value[r]);
            continue;
        // Clearing the bit matters for Rsp, which was set before the loop.
        case TRuleKind::Undefined: caller.Known &= ~(1u << r); continue;
        case TRuleKind::Offset: if (!mem.Get(uintptr_t(cfa + uint64_t(rule.Value)), v)) return TStep::NoTable; break;
        case TRuleKind::ValOffset: v = cfa + uint64_t(rule.Value); break;
        case TRuleKind::Register:
            if (rule.Value < 0 || rule.Value >= TFrameRegisters::Count || !Regs.Has(int(rule.Value))) continue;
            v = Regs.Value[rule.Value];
            break;
        case TRuleKind::Expression:
            if (!evaluate(mem, rule.Expr, rule.ExprLength, Regs, true, cfa, v) || !mem.Get(uintptr_t(v), v))
                return TStep::NoTable;
            break;
        case TRuleKind::ValExpression:
            if (!evaluate(mem, rule.Expr, rule.ExprLength, Regs, true, cfa, v)) return TStep::NoTable;
            break;
        }
        caller.Set(r, v);
    }
    // When the CIE names another register for the return address, its recovered value becomes the
    // caller's code address.
    if (cie.ReturnRegister != TFrameRegisters::Code) {
        if (!caller.Has(int(cie.ReturnRegister))) return TStep::NoTable;
        caller.Set(TFrameRegisters::Code, caller.Value[cie.ReturnRegister]);
    }
    if (!caller.Has(TFrameRegisters::Code)) return TStep::NoTable;
    Regs = caller;
    Exact = cie.SignalFrame;  // the frame of a signal handler's return leads to an interrupted instruction
    return TStep::Stepped;
}

} // namespace

namespace FrameUnwinder {

TStep Step(TModuleMap& Map, TFrameRegisters& Regs, bool& Exact) noexcept
{
    TMemory mem;  // a walk's own cache: memory may change between walks
    return step(mem, Map, Regs, Exact);
}

// Writes code addresses into Out, the innermost first, and returns how many there are. Where the
// walk breaks off, the addresses found so far remain.
int CollectFrames(TModuleMap& Map, const TCpuContext& Context, uintptr_t* Out, int Max) noexcept
{
    if (Max <= 0) return 0;
    TMemory mem;
    TFrameRegisters regs = TFrameRegisters::From(Context);
    // The context's Rip is the instruction itself, not a return address, so it is looked up
    // unchanged.
    bool exact = true;
    int n = 0;
    Out[n++] = Context.Rip;
    // Out has at least one free entry whenever the body runs, and the body adds at most one.
    for (int hop = 0; hop < 4096 && n < Max; ++hop) {
        // step works on copies, because regs is still needed by the fallback and by the stack
        // check below.
        TFrameRegisters next = regs;
        bool nextExact = exact;
        const TStep how = step(mem, Map, next, nextExact);
        if (how == TStep::EndOfStack) break;
        if (how == TStep::NoTable) {
            const uint64_t sp = regs.Value[TFrameRegisters::Rsp], fp = regs.Value[TFrameRegisters::Rbp];
            uint64_t link[2];
            next = TFrameRegisters();
            if (hop == 0 && !Map.Find(Context.Rip)) {
                // Code outside every module (a jump to a bad address): the call that led there left its
                // return address on top of the stack.
                if (!ReadOwnMemory(sp, link, sizeof link[0])) break;
                next.Set(TFrameRegisters::Code, link[0]);
                next.Set(TFrameRegisters::Rsp, sp + 8);
                if (regs.Has(TFrameRegisters::Rbp)) next.Set(TFrameRegisters::Rbp, fp);
            } else {
                // A procedure that keeps a frame pointer holds the caller's Rbp at fp and the
                // return address at fp + 8. The saved Rbp must be above fp, or the chain would not
                // move towards the stack's base.
                if (!regs.Has(TFrameRegisters::Rbp) || !ReadOwnMemory(fp, link, sizeof link) || link[0] <= fp) {
                    // A frame pointer that leads nowhere still holds its frame's return address.
                    if (regs.Has(TFrameRegisters::Rbp) && ReadOwnMemory(fp + 8, &link[1], sizeof link[1]) &&
                        link[1] >= 4096 && Map.Find(link[1]) && fp > sp)
                        Out[n++] = link[1];
                    break;
                }
                // With fp at 0x7000 the return address is at 0x7008, and the caller's Rsp before
                // the call was 0x7010.
                next.Set(TFrameRegisters::Code, link[1]);
                next.Set(TFrameRegisters::Rsp, fp + 16);
                next.Set(TFrameRegisters::Rbp, link[0]);
            }
            // Both fallbacks give a return address, so the next lookup uses the byte before it.
            nextExact = false;
        }
        const uint64_t code = next.Value[TFrameRegisters::Code];
        // Each caller's frame lies above its callee's: anything else is a corrupt stack.
        if (code < 4096 || !next.Has(TFrameRegisters::Rsp) || next.Value[TFrameRegisters::Rsp] <= regs.Value[TFrameRegisters::Rsp])
            break;
        regs = next;
        exact = nextExact;
        Out[n++] = uintptr_t(code);
    }
    return n;
}

} // namespace FrameUnwinder
