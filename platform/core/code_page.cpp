#include "platform/core/code_page.h"

#include <algorithm>
#include <iconv.h>

namespace {

// The characters of some bytes of a page; empty when they do not convert. The converters of the pages
// that write accents as marks after their letter (1255, 1258) hold a letter back until they see whether a
// mark follows: only the flush at the end gives a lone letter out, so every conversion ends with one.
std::u32string Decode(iconv_t cd, const unsigned char* Bytes, std::size_t Count)
{
    char32_t out[8] = {};
    char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(Bytes));
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = Count, ol = sizeof out;
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<std::size_t>(-1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (!ok || il != 0)
        return {};
    return std::u32string(out, static_cast<std::size_t>(op - reinterpret_cast<char*>(out)) / sizeof(char32_t));
}

// The marks that these pages put after a letter: combining diacritics and Hebrew points.
bool CombiningMark(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7); }

}  // namespace

TCodePage::TCodePage(int Number) : number_(Number)
{
    const std::string name = "CP" + std::to_string(Number);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    std::vector<unsigned char> marks, letters;
    for (int b = 128; b < 256; ++b) {
        const unsigned char in = static_cast<unsigned char>(b);
        // a byte the page leaves undefined fails to convert and maps to nothing
        const std::u32string c = Decode(cd, &in, 1);
        if (c.size() != 1 || c[0] < 128)
            continue;
        bytes_.emplace_back(c[0], in);
        (CombiningMark(c[0]) ? marks : letters).push_back(in);
    }
    std::sort(bytes_.begin(), bytes_.end());
    if (!marks.empty()) {
        for (int b = 'A'; b <= 'z'; ++b)
            if (b <= 'Z' || b >= 'a')
                letters.push_back(static_cast<unsigned char>(b));
        // a letter and a mark that the converter joins into one character: the page's way to write it
        for (unsigned char letter : letters)
            for (unsigned char mark : marks) {
                const unsigned char in[2] = {letter, mark};
                const std::u32string c = Decode(cd, in, 2);
                if (c.size() == 1 && ByteOf(c[0]) < 0)
                    pairs_.push_back({c[0], {letter, mark}});
            }
        std::sort(pairs_.begin(), pairs_.end());
        pairs_.erase(std::unique(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                     pairs_.end());
    }
    iconv_close(cd);
}

int TCodePage::ByteOf(char32_t Char) const
{
    if (Char < 128)
        return static_cast<int>(Char);
    const auto at = std::lower_bound(bytes_.begin(), bytes_.end(), std::make_pair(Char, static_cast<unsigned char>(0)));
    return at != bytes_.end() && at->first == Char ? at->second : -1;
}

std::string TCodePage::BytesOf(char32_t Char) const
{
    if (const int b = ByteOf(Char); b >= 0)
        return std::string(1, static_cast<char>(b));
    const auto at = std::lower_bound(pairs_.begin(), pairs_.end(), Char,
                                     [](const auto& p, char32_t c) { return p.first < c; });
    if (at == pairs_.end() || at->first != Char)
        return {};
    return {static_cast<char>(at->second[0]), static_cast<char>(at->second[1])};
}

std::string TCodePage::FromUtf8(std::string_view Text, char Replacement, std::size_t MaxBytes, int* Replaced,
                                bool* Cut) const
{
    if (Cut)
        *Cut = false;
    std::string out;
    out.reserve(std::min(Text.size(), MaxBytes));
    for (std::size_t i = 0; i < Text.size();) {
        bool ok = true;
        const char32_t c = DecodeUtf8(Text, i, ok);
        std::string bytes = ok ? BytesOf(c) : std::string();
        const bool lacking = bytes.empty();
        if (lacking)
            bytes.assign(1, Replacement);
        if (out.size() + bytes.size() > MaxBytes) {
            if (Cut)
                *Cut = true;
            break;
        }
        out += bytes;
        if (lacking && Replaced)
            ++*Replaced;
    }
    return out;
}

char32_t DecodeUtf8(std::string_view Text, std::size_t& i, bool& Ok)
{
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    Ok = true;
    if (c < 0x80) {
        ++i;
        return c;
    }
    const int n = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
    bool valid = n > 0 && i + static_cast<std::size_t>(n) < Text.size();
    char32_t v = n > 0 ? c & (0x3F >> n) : 0;
    for (int k = 1; valid && k <= n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(Text[i + static_cast<std::size_t>(k)]);
        valid = (cc & 0xC0) == 0x80;
        v = (v << 6) | (cc & 0x3F);
    }
    if (!valid) {
        ++i;
        Ok = false;
        return c;
    }
    i += static_cast<std::size_t>(n) + 1;
    return v;
}
