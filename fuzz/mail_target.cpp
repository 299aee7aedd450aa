// The mail routines: base64 of the input, in one piece and through the encoding stream written in pieces
// of input-chosen sizes, decodes back to the input; address lists and single addresses give bare
// addresses in lower case, one per entry.
#include "extlib/mail/base64_stream.h"
#include "extlib/mail/mime_utils.h"
#include "fuzz/fuzz_targets.h"
#include "platform/core/string_list.h"

namespace {

// Decodes independently of the encoders under test, so an encoding mistake cannot be cancelled out
// by a matching decoding mistake. Line breaks are skipped, which lets it take both the unbroken
// and the streamed form. "TWE=" gives 19, 22, 4: 'M' comes out after 12 bits, 'a' after the next
// 6, and the 2 bits left over are dropped.
std::string Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        // Padding ends the data: if it came out between two pieces, the result would be too short
        // and the comparison would fail.
        if (c == '=')
            break;
        const std::size_t v = alphabet.find(c);
        FuzzCheck(v != std::string::npos, "base64 uses only its alphabet");
        buffer = buffer << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace

void FuzzMail(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    // At least 1, or the write loop would never advance.
    const std::size_t piece = static_cast<std::size_t>(in.Int(1, 100));
    const std::string bytes = in.Rest();

    const std::string whole = Base64Encode(bytes);
    FuzzCheck(whole.size() % 4 == 0, "base64 comes in groups of four");
    FuzzCheck(Decode(whole) == bytes, "base64 decodes to the input");

    TStringStream target;
    {
        // The scope destroys the stream before the target is read, so whatever its destructor
        // still writes is included.
        TBase64EncodingStream stream(&target);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            stream.Write(bytes.data() + at, static_cast<std::int64_t>(std::min(piece, bytes.size() - at)));
    }
    const std::string streamed = target.DataString();
    // A full line takes 78 bytes with its break. 60 input bytes make 80 characters: a break at 76,
    // then a last line of 4 starting at 78. A break at the very end leaves nothing more to check.
    for (std::size_t at = 0; at < streamed.size(); at += 78) {
        const std::size_t end = streamed.find("\r\n", at);
        FuzzCheck(end == std::string::npos ? streamed.size() - at <= 76 : end - at == 76,
                  "stream lines hold 76 characters");
        if (end == std::string::npos)
            break;
    }
    FuzzCheck(Decode(streamed) == bytes, "the stream's base64 decodes to the input");

    const std::unique_ptr<TStringList> list = SplitAddresses(bytes);
    for (int i = 0; i < list->Count(); ++i) {
        const std::string& address = list->Strings(i);
        FuzzCheck(!address.empty(), "no address is empty");
        FuzzCheck(address.find(',') == std::string::npos, "an address holds no list separator: " + address);
        // Only ASCII capitals count; other bytes pass unchecked.
        for (const char c : address)
            FuzzCheck(!(c >= 'A' && c <= 'Z'), "addresses are lower case: " + address);
    }
    const std::string clean = CleanAddress(bytes, true);
    // The size test comes first because front and back need a non-empty string, and it stops a
    // lone bracket from passing. Input without any address must still give the pair.
    FuzzCheck(clean.size() >= 2 && clean.front() == '<' && clean.back() == '>', "a bracketed address has brackets");
}
