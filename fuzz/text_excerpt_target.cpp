// The text excerpt of a hint: limits from the input's first bytes, the text from the rest. The excerpt is
// the text itself when nothing had to change; otherwise its lines, in order, are pieces of the text that
// follow one another (a piece ends at the text's own line feed or where a long line was wrapped), cut only
// between characters, each within the wrap length unless it is one character, within the byte and line
// limits, and ended with "…" when anything was left out.
#include "fuzz/fuzz_targets.h"
#include "platform/ui/long_text_view.h"

#include <algorithm>

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at `at` (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF), 0 when none starts there.
std::size_t WellFormed(const std::string& t, std::size_t at)
{
    const auto b = [&](std::size_t k) { return at + k < t.size() ? static_cast<unsigned char>(t[at + k]) : 0u; };
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    const auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    if (in(c, 0xC2, 0xDF)) return in(b(1), 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (in(c, 0xF1, 0xF3)) return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Whether a cut at `at` falls inside a well-formed character.
bool InsideCharacter(const std::string& t, std::size_t at)
{
    for (std::size_t back = 1; back <= 3 && back <= at; ++back)
        if (!Continuation(t[at - back]))
            return WellFormed(t, at - back) > back;
    return false;
}

}  // namespace

void FuzzTextExcerpt(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const std::size_t maxBytes = static_cast<std::size_t>(in.Int(0, 400));
    const int maxLines = in.Int(0, 20);
    const std::size_t wrap = static_cast<std::size_t>(in.Int(0, 40));
    const std::string text = in.Rest();
    const std::string excerpt = TextExcerpt(text, maxBytes, maxLines, wrap);
    if (excerpt == text)
        return;
    // Checks the excerpt read with or without a closing "…" of its own (the text may end in one); the
    // broken rule, or nothing.
    const auto broken = [&](bool ellipsis) -> std::string {
        const std::string body = excerpt.substr(0, excerpt.size() - (ellipsis ? kEllipsis.size() : 0));
        std::size_t at = 0;  // where the next piece starts in the text
        int lines = 0;
        for (std::size_t from = 0;;) {
            const std::size_t lf = body.find('\n', from);
            const std::string piece = body.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
            if (text.compare(at, piece.size(), piece) != 0) return "each line is the next piece of the text";
            if (InsideCharacter(text, at) || InsideCharacter(text, at + piece.size()))
                return "pieces start and end between characters";
            if (wrap > 0 && piece.size() > wrap &&
                (piece.size() > 4 || std::any_of(piece.begin() + 1, piece.end(), [](char c) { return !Continuation(c); })))
                return "a piece is no longer than the wrap length unless it is one character";
            ++lines;
            at += piece.size();
            if (lf == std::string::npos) break;
            if (at < text.size() && text[at] == '\n') ++at;  // the text's own line end; else a wrap
            from = lf + 1;
        }
        if (lines > std::max(maxLines, 1)) return "no more lines than asked";
        if (at > maxBytes) return "no more bytes than asked";
        // A line shown whole takes its line feed along; an excerpt of nothing but "…" showed no line.
        const bool shownLine = !(ellipsis && body.empty());
        const std::size_t rest = shownLine && at < text.size() && text[at] == '\n' ? at + 1 : at;
        if (ellipsis != (rest < text.size())) return "\"…\" ends the excerpt exactly when something was left out";
        return {};
    };
    const bool closed = excerpt.size() >= kEllipsis.size() &&
                        excerpt.compare(excerpt.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0;
    const std::string rule = broken(closed);
    FuzzCheck(rule.empty() || (closed && broken(false).empty()),
              rule + ": " + Printable(text) + "\n excerpt: " + Printable(excerpt));
}
