/*
 * Appends strings and numbers to a caller's buffer through calls that can be chained. Each append
 * ends in C, which drops what does not fit, so a line that is too long is cut without an error. As
 * long as the size is not 0, the buffer holds a zero-terminated text after every call.
 */
#pragma once
// A fixed-buffer text writer for building report lines without allocating: the fatal-signal report uses
// the same line builders as the ordinary one.
#include <cstddef>
#include <cstdint>

class TSafeText {
public:
    TSafeText(char* Buffer, size_t Size) : buf_(Buffer), size_(Size) { Clear(); }
    void Clear()
    {
        len_ = 0;
        if (size_) buf_[0] = 0;
    }
    TSafeText& S(const char* Text)
    {
        while (Text && *Text) C(*Text++);
        return *this;
    }
    TSafeText& S(const char* Text, size_t Count)
    {
        for (size_t i = 0; i < Count && Text[i]; ++i) C(Text[i]);
        return *this;
    }
    TSafeText& C(char c)
    {
        // One byte is kept for the zero: a buffer of 8 takes 7 characters.
        if (len_ + 1 < size_) {
            buf_[len_++] = c;
            buf_[len_] = 0;
        }
        return *this;
    }
    // Upper-case hexadecimal, at least Width digits.
    TSafeText& Hex(uint64_t Value, int Width)
    {
        char digits[17];
        int n = 0;
        // Runs at least once, so 0 still gives a digit; Hex(0x1F, 4) gives "001F".
        do {
            digits[n++] = "0123456789ABCDEF"[Value & 15];
            Value >>= 4;
        } while (Value && n < 16);
        for (int i = n; i < Width; ++i) C('0');
        while (n) C(digits[--n]);
        return *this;
    }
    TSafeText& Dec(long long Value, int Width = 0)
    {
        char digits[24];
        int n = 0;
        const bool neg = Value < 0;
        // Negated as unsigned, because the lowest long long has no positive counterpart. Width
        // leaves out the sign: Dec(-5, 3) gives "-005".
        unsigned long long v = neg ? 0ull - (unsigned long long)Value : (unsigned long long)Value;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (neg) C('-');
        for (int i = n; i < Width; ++i) C('0');
        while (n) C(digits[--n]);
        return *this;
    }
    const char* Text() const { return buf_; }
    size_t Length() const { return len_; }

private:
    char* buf_;
    size_t size_;
    size_t len_ = 0;
};

// The file-name part of a path.
inline const char* FileNamePart(const char* Path)
{
    // The result points into Path and lives no longer than it; null gives "".
    const char* last = Path;
    for (const char* p = Path; p && *p; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    return last ? last : "";
}
