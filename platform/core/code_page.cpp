#include "platform/core/code_page.h"

#include <algorithm>
#include <iconv.h>

TCodePage::TCodePage(int Number) : number_(Number)
{
    const std::string name = "CP" + std::to_string(Number);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        char32_t out = 0;
        char* ip = &in;
        char* op = reinterpret_cast<char*>(&out);
        std::size_t il = 1, ol = sizeof out;
        // a byte the page leaves undefined fails to convert and maps to nothing
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && out >= 128)
            bytes_.emplace_back(out, static_cast<unsigned char>(b));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    std::sort(bytes_.begin(), bytes_.end());
}

int TCodePage::ByteOf(char32_t Char) const
{
    if (Char < 128)
        return static_cast<int>(Char);
    const auto at = std::lower_bound(bytes_.begin(), bytes_.end(), std::make_pair(Char, static_cast<unsigned char>(0)));
    return at != bytes_.end() && at->first == Char ? at->second : -1;
}

std::string TCodePage::FromUtf8(std::string_view Text, char Replacement) const
{
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size();) {
        bool ok = true;
        const int b = ByteOf(DecodeUtf8(Text, i, ok));
        out += ok && b >= 0 ? static_cast<char>(b) : Replacement;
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
