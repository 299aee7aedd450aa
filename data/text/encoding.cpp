/*
 * Converts text between code pages through iconv, with a descriptor opened and closed inside each
 * call. The two names for UTF-8 text are first reduced to one, then both sides are mapped to
 * iconv's charset names, and the text passes through a fixed buffer into the result.
 */
#include "data/text/encoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

const char* charsetOf(TEncodingType e)
{
    switch (e) {
    case et866:
        return "CP866";
    case etKoi8r:
        return "KOI8-R";
    case etKoi8u:
        return "KOI8-U";
    case etIso88592:
        return "ISO-8859-2";
    case etNone:
    case etCp1251:
        break;
    }
    return "UTF-8";
}

TEncodingType normalized(TEncodingType e)
{
    return e == etCp1251 ? etNone : e;
}

} // namespace

std::string ConvertEncoding(std::string_view text, TEncodingType from, TEncodingType to)
{
    from = normalized(from);
    to = normalized(to);
    if (text.empty() || from == to)
        return std::string(text);
    const std::string target = std::string(charsetOf(to)) + "//TRANSLIT";
    iconv_t cd = iconv_open(target.c_str(), charsetOf(from));
    // Without a converter for this pair the text goes back as it came.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        // The buffer is full with input left; its bytes are already in the result, so the loop
        // goes on with an empty one.
        if (errno == E2BIG)
            continue;
        // An invalid or unconvertible sequence (or one cut off at the end): one "?" for its first byte, and on.
        out += '?';
        ++in;
        --inLeft;
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // A null input makes iconv write out what it still holds.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    iconv_close(cd);
    return out;
}
