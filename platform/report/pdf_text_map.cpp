#include "platform/report/pdf_text_map.h"

#include <QByteArray>
#include <QFont>
#include <QPainterPath>
#include <QRawFont>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

// The objects of a PDF as Qt writes them: one cross-reference table, dictionaries as text, streams with
// their length given directly or by reference.
class PdfFile {
public:
    explicit PdfFile(std::string bytes) : d_(std::move(bytes)) {}

    bool ReadXref()
    {
        const std::size_t at = d_.rfind("startxref");
        if (at == std::string::npos)
            return false;
        xrefAt_ = std::strtoul(d_.c_str() + at + 9, nullptr, 10);
        if (xrefAt_ >= d_.size() || d_.compare(xrefAt_, 4, "xref") != 0)
            return false;
        std::istringstream in(d_.substr(xrefAt_ + 4, d_.find("trailer", xrefAt_) - xrefAt_ - 4));
        unsigned first = 0, count = 0;
        while (in >> first >> count)
            for (unsigned i = 0; i < count; ++i) {
                std::string offset, generation, kind;
                if (!(in >> offset >> generation >> kind))
                    return false;
                if (kind == "n")
                    offsets_[first + i] = std::strtoul(offset.c_str(), nullptr, 10);
            }
        const std::size_t trailer = d_.find("trailer", xrefAt_);
        if (trailer == std::string::npos)
            return false;
        trailer_ = d_.substr(trailer, d_.find(">>", trailer) - trailer);
        return !offsets_.empty();
    }

    // The object's text from its "obj" up to "stream" or "endobj".
    std::string Dict(int n) const
    {
        const auto at = offsets_.find(n);
        if (at == offsets_.end() || at->second >= d_.size())
            return {};
        const std::size_t start = d_.find("obj", at->second);
        const std::size_t end = std::min(d_.find("endobj", start), d_.find("stream", start));
        return start == std::string::npos || end == std::string::npos ? std::string() : d_.substr(start + 3, end - start - 3);
    }

    // The stream of object n, inflated when it is compressed.
    std::optional<std::string> Stream(int n) const
    {
        const std::string dict = Dict(n);
        const auto at = offsets_.find(n);
        if (dict.empty())
            return std::nullopt;
        std::size_t start = d_.find("stream", d_.find("obj", at->second));
        if (start == std::string::npos)
            return std::nullopt;
        start += 6;
        if (d_.compare(start, 2, "\r\n") == 0)
            start += 2;
        else if (start < d_.size() && d_[start] == '\n')
            ++start;
        long length = Number(dict, "/Length ");
        if (const int ref = Ref(dict, "/Length "); ref > 0)
            length = std::strtol(Dict(ref).c_str(), nullptr, 10);
        if (length < 0 || start + std::size_t(length) > d_.size())
            return std::nullopt;
        std::string data = d_.substr(start, std::size_t(length));
        if (dict.find("/FlateDecode") == std::string::npos)
            return data;
        // qUncompress reads the size the data will have from four leading bytes, and grows past a guess
        const long inflated = std::max(Number(dict, "/Length1 "), long(data.size()) * 4);
        QByteArray z(4, '\0');
        for (int i = 0; i < 4; ++i)
            z[i] = char((inflated >> (24 - 8 * i)) & 0xFF);
        z.append(data.data(), qsizetype(data.size()));
        const QByteArray out = qUncompress(z);
        if (out.isEmpty())
            return std::nullopt;
        return std::string(out.constData(), std::size_t(out.size()));
    }

    // "/Key N 0 R" of a dictionary: N, or 0.
    static int Ref(const std::string& dict, const char* key)
    {
        const std::size_t at = dict.find(key);
        if (at == std::string::npos)
            return 0;
        const char* p = dict.c_str() + at + std::strlen(key);
        while (*p == ' ' || *p == '[' || *p == '\n')
            ++p;
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        return end && std::strncmp(end, " 0 R", 4) == 0 ? int(n) : 0;
    }
    // "/Key N" of a dictionary: N, or -1.
    static long Number(const std::string& dict, const char* key)
    {
        const std::size_t at = dict.find(key);
        return at == std::string::npos ? -1 : std::strtol(dict.c_str() + at + std::strlen(key), nullptr, 10);
    }

    const std::map<int, std::size_t>& Offsets() const { return offsets_; }
    const std::string& Bytes() const { return d_; }
    std::size_t XrefAt() const { return xrefAt_; }
    const std::string& Trailer() const { return trailer_; }

private:
    std::string d_;
    std::map<int, std::size_t> offsets_;
    std::size_t xrefAt_ = 0;
    std::string trailer_;
};

// What tells glyphs apart here: contours and bounds in units of 2048 to the em.
struct Outline {
    int contours = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool Near(const Outline& o) const
    {
        constexpr double slack = 6;
        return contours == o.contours && std::abs(xMin - o.xMin) <= slack && std::abs(yMin - o.yMin) <= slack &&
               std::abs(xMax - o.xMax) <= slack && std::abs(yMax - o.yMax) <= slack;
    }
};

unsigned Be16(const std::string& s, std::size_t at) { return at + 2 <= s.size() ? (unsigned char)s[at] << 8 | (unsigned char)s[at + 1] : 0; }
unsigned long Be32(const std::string& s, std::size_t at) { return (unsigned long)Be16(s, at) << 16 | Be16(s, at + 2); }
int Signed16(const std::string& s, std::size_t at) { return int(short(Be16(s, at))); }

// The outlines of an embedded TrueType subset by glyph (its glyph index is the CID); an empty glyph has
// no entry.
std::map<unsigned, Outline> SubsetOutlines(const std::string& ttf)
{
    std::map<std::string, std::size_t> tables;
    for (unsigned i = 0, n = Be16(ttf, 4); i < n; ++i)
        tables[ttf.substr(12 + 16 * i, 4)] = Be32(ttf, 12 + 16 * i + 8);
    std::map<unsigned, Outline> out;
    if (!tables.count("head") || !tables.count("maxp") || !tables.count("loca") || !tables.count("glyf"))
        return out;
    const double scale = 2048.0 / std::max(1u, Be16(ttf, tables["head"] + 18));
    const bool longOffsets = Be16(ttf, tables["head"] + 50) != 0;
    const unsigned glyphs = Be16(ttf, tables["maxp"] + 4);
    const std::size_t loca = tables["loca"], glyf = tables["glyf"];
    for (unsigned g = 0; g < glyphs; ++g) {
        const std::size_t from = longOffsets ? Be32(ttf, loca + 4 * g) : 2 * Be16(ttf, loca + 2 * g);
        const std::size_t to = longOffsets ? Be32(ttf, loca + 4 * g + 4) : 2 * Be16(ttf, loca + 2 * g + 2);
        if (to <= from || glyf + to > ttf.size())
            continue;
        const std::size_t at = glyf + from;
        out[g] = {Signed16(ttf, at), Signed16(ttf, at + 2) * scale, Signed16(ttf, at + 4) * scale,
                  Signed16(ttf, at + 6) * scale, Signed16(ttf, at + 8) * scale};
    }
    return out;
}

// A ToUnicode map: the text of each CID, in UTF-16 code units, and where its entries stand in the map.
struct CidMap {
    std::map<unsigned, std::u16string> text;
    std::size_t from = 0, to = 0;  // from the line of its first bfchar or bfrange section to "endcmap"
};

std::optional<std::u16string> Units(const std::string& hex)
{
    if (hex.empty() || hex.size() % 4 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::u16string units;
    for (std::size_t at = 0; at < hex.size(); at += 4)
        units += char16_t(std::stoul(hex.substr(at, 4), nullptr, 16));
    return units;
}

// Reads the bfchar and bfrange sections of a ToUnicode map: a range's target counts up in its last unit,
// or is an array of targets. A map with anything else among them is not read, and stays as it is.
std::optional<CidMap> ReadCidMap(const std::string& cmap)
{
    CidMap map;
    const std::size_t first = std::min(cmap.find("beginbfchar"), cmap.find("beginbfrange"));
    map.to = cmap.find("endcmap");
    if (first == std::string::npos || map.to == std::string::npos || map.to < first)
        return std::nullopt;
    map.from = cmap.rfind('\n', first) + 1;  // the section's count stands before it on its line
    // the tokens: '<' with the digits of a hex string, '[' and ']', and 'w' with a word
    std::vector<std::pair<char, std::string>> tokens;
    for (std::size_t at = map.from; at < map.to;) {
        const char c = cmap[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (c == '<') {
            const std::size_t end = cmap.find('>', at);
            if (end > map.to)
                return std::nullopt;
            tokens.push_back({'<', cmap.substr(at + 1, end - at - 1)});
            at = end + 1;
        } else if (c == '[' || c == ']') {
            tokens.push_back({c, {}});
            ++at;
        } else {
            const std::size_t end = std::min(cmap.find_first_of(" \t\r\n<[]", at), map.to);
            tokens.push_back({'w', cmap.substr(at, end - at)});
            at = end;
        }
    }
    auto target = [&](std::size_t i) {
        return i < tokens.size() && tokens[i].first == '<' ? Units(tokens[i].second) : std::nullopt;
    };
    auto cid = [&](std::size_t i) {
        const auto units = target(i);
        return units && units->size() == 1 ? std::optional<unsigned>((*units)[0]) : std::nullopt;
    };
    std::string section;
    for (std::size_t i = 0; i < tokens.size();) {
        if (tokens[i].first == 'w') {
            const std::string& word = tokens[i++].second;
            if (word == "beginbfchar" || word == "beginbfrange")
                section = word;
            else if (word == "endbfchar" || word == "endbfrange")
                section.clear();
            else if (!section.empty() || word.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;  // only a section's count stands between the sections
        } else if (section == "beginbfchar") {
            const auto code = cid(i);
            const auto text = target(i + 1);
            if (!code || !text)
                return std::nullopt;
            map.text[*code] = *text;
            i += 2;
        } else if (section == "beginbfrange") {
            const auto lo = cid(i), hi = cid(i + 1);
            if (!lo || !hi || *hi < *lo)
                return std::nullopt;
            i += 2;
            if (i < tokens.size() && tokens[i].first == '[') {
                unsigned code = *lo;
                for (++i; i < tokens.size() && tokens[i].first == '<'; ++i, ++code) {
                    const auto text = target(i);
                    if (!text || code > *hi)
                        return std::nullopt;
                    map.text[code] = *text;
                }
                if (i >= tokens.size() || tokens[i++].first != ']')
                    return std::nullopt;
            } else {
                auto text = target(i++);
                if (!text)
                    return std::nullopt;
                for (unsigned code = *lo; code <= *hi; ++code, ++text->back())
                    map.text[code] = *text;
            }
        } else {
            return std::nullopt;
        }
    }
    return map;
}

// The map's text with the entries it has now, in bfchar sections of at most a hundred entries each.
std::string WriteCidMap(const std::string& cmap, const CidMap& map)
{
    std::string entries;
    std::size_t left = map.text.size();
    for (auto at = map.text.begin(); at != map.text.end();) {
        const std::size_t count = std::min<std::size_t>(100, left);
        entries += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = 0; i < count; ++i, ++at) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<%04X> <", at->first);
            entries += hex;
            for (char16_t unit : at->second) {
                std::snprintf(hex, sizeof hex, "%04X", unsigned(unit));
                entries += hex;
            }
            entries += ">\n";
        }
        entries += "endbfchar\n";
        left -= count;
    }
    return cmap.substr(0, map.from) + entries + cmap.substr(map.to);
}

std::u16string Utf16(char32_t c)
{
    if (c < 0x10000)
        return std::u16string(1, char16_t(c));
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

// The one character that a text of UTF-16 units is, or 0 for none or more.
char32_t OneCharacter(const std::u16string& units)
{
    if (units.size() == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF))
        return units[0];
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    return 0;
}

quint32 GlyphOf(const QRawFont& raw, char32_t c)
{
    if (!raw.supportsCharacter(uint(c)))
        return 0;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.isEmpty() ? 0 : glyphs[0];
}

// A font may draw several characters with one glyph (文 and the Kangxi radical ⽂, 金 and its
// compatibility ideograph), and a PDF's map names one of them for the glyph: it may be a character that
// no page shows. This finds, among the characters the pages show, the one that a font draws with the
// glyph of such a character. The fonts are read only when a map needs them.
class SharedGlyphs {
public:
    SharedGlyphs(const std::set<char32_t>& shown, const QStringList& families) : shown_(shown), families_(families) {}

    std::optional<char32_t> ShownFor(char32_t c)
    {
        if (!read_)
            ReadFaces();
        std::set<char32_t> found;
        for (const Face& face : faces_)
            if (const auto at = face.shownByGlyph.find(GlyphOf(face.raw, c)); at != face.shownByGlyph.end())
                found.insert(at->second.begin(), at->second.end());
        return found.size() == 1 ? std::optional<char32_t>(*found.begin()) : std::nullopt;
    }

private:
    struct Face {
        QRawFont raw;
        std::map<quint32, std::set<char32_t>> shownByGlyph;  // glyph 0, of no character, is left out
    };
    void ReadFaces()
    {
        read_ = true;
        for (const QString& family : families_)
            for (bool bold : {false, true}) {
                QFont f(family);
                f.setBold(bold);
                Face face{QRawFont::fromFont(f), {}};
                if (!face.raw.isValid())
                    continue;
                for (char32_t c : shown_)
                    if (const quint32 glyph = GlyphOf(face.raw, c); glyph != 0)
                        face.shownByGlyph[glyph].insert(c);
                faces_.push_back(std::move(face));
            }
    }
    const std::set<char32_t>& shown_;
    const QStringList& families_;
    bool read_ = false;
    std::vector<Face> faces_;
};

// The outline of each character in each family (regular and bold) that has it.
std::vector<std::pair<char32_t, Outline>> CandidateOutlines(const std::vector<char32_t>& chars, const QStringList& families)
{
    std::vector<std::pair<char32_t, Outline>> out;
    for (const QString& family : families)
        for (bool bold : {false, true}) {
            QFont f(family);
            f.setPixelSize(2048);
            f.setBold(bold);
            const QRawFont raw = QRawFont::fromFont(f);
            if (!raw.isValid())
                continue;
            for (char32_t c : chars) {
                const QString text = QString::fromUcs4(&c, 1);
                if (!raw.supportsCharacter(uint(c)))
                    continue;
                const QList<quint32> glyphs = raw.glyphIndexesForString(text);
                if (glyphs.isEmpty() || glyphs[0] == 0)
                    continue;
                const QPainterPath path = raw.pathForGlyph(glyphs[0]);
                const double scale = 2048.0 / raw.pixelSize();
                const QRectF box = path.boundingRect();
                int contours = 0;
                for (int i = 0; i < path.elementCount(); ++i)
                    contours += path.elementAt(i).isMoveTo();
                out.push_back({c, {contours, box.left() * scale, -box.bottom() * scale, box.right() * scale, -box.top() * scale}});
            }
        }
    return out;
}

}  // namespace

int MapGlyphsToPrintedText(std::string& Pdf, const std::vector<char32_t>& Chars, const QStringList& Families)
{
    if (Chars.empty())
        return 0;
    PdfFile pdf(Pdf);
    if (!pdf.ReadXref())
        return 0;
    const std::set<char32_t> shown(Chars.begin(), Chars.end());
    std::vector<char32_t> beyondTheBmp;
    for (char32_t c : shown)
        if (c > 0xFFFF)
            beyondTheBmp.push_back(c);
    const auto candidates = CandidateOutlines(beyondTheBmp, Families);
    SharedGlyphs shared(shown, Families);
    std::map<int, std::string> newMaps;  // ToUnicode object -> its new text
    int mapped = 0;
    for (const auto& [n, offset] : pdf.Offsets()) {
        const std::string font = pdf.Dict(n);
        if (font.find("/Subtype /Type0") == std::string::npos)
            continue;
        const int toUnicode = PdfFile::Ref(font, "/ToUnicode ");
        const auto cmap = pdf.Stream(toUnicode);
        auto map = cmap ? ReadCidMap(*cmap) : std::nullopt;
        if (!map)
            continue;
        int count = 0;
        // a glyph whose character the map names is shown for another character of the same glyph
        for (auto& [cid, text] : map->text) {
            const char32_t named = OneCharacter(text);
            if (named == 0 || shown.count(named))
                continue;
            if (const auto c = shared.ShownFor(named)) {
                text = Utf16(*c);
                ++count;
            }
        }
        // a glyph of a character beyond U+FFFF has no entry: it is known by its outline
        const int descendant = PdfFile::Ref(font, "/DescendantFonts ");
        const int descriptor = PdfFile::Ref(pdf.Dict(descendant), "/FontDescriptor ");
        const int file = PdfFile::Ref(pdf.Dict(descriptor), "/FontFile2 ");
        const auto ttf = file && !candidates.empty() ? pdf.Stream(file) : std::nullopt;
        for (const auto& [cid, outline] : ttf ? SubsetOutlines(*ttf) : std::map<unsigned, Outline>()) {
            if (cid == 0 || map->text.count(cid))
                continue;
            std::optional<char32_t> match;
            bool ambiguous = false;
            for (const auto& [c, candidate] : candidates)
                if (candidate.Near(outline)) {
                    ambiguous = ambiguous || (match && *match != c);
                    match = c;
                }
            if (!match || ambiguous)
                continue;
            map->text[cid] = Utf16(*match);
            ++count;
        }
        if (count == 0)
            continue;
        newMaps[toUnicode] = WriteCidMap(*cmap, *map);
        mapped += count;
    }
    if (newMaps.empty())
        return 0;
    // an incremental update: the new maps as new versions of their objects, a cross-reference section
    // for them and a trailer that points back to the file's own
    std::string update = "\n";
    std::size_t at = pdf.Bytes().size() + 1;
    std::string xref = "xref\n";
    for (const auto& [n, text] : newMaps) {
        char line[48];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        xref += std::to_string(n) + " 1\n" + line;
        const std::string object = std::to_string(n) + " 0 obj\n<< /Length " + std::to_string(text.size()) + " >>\nstream\n" +
                                   text + "\nendstream\nendobj\n";
        update += object;
        at += object.size();
    }
    std::string trailer = pdf.Trailer();  // "trailer\n<< ... "
    trailer += "/Prev " + std::to_string(pdf.XrefAt()) + "\n>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    update += xref + trailer;
    Pdf += update;
    return mapped;
}
