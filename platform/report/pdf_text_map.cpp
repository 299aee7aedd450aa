#include "platform/report/pdf_text_map.h"

#include <QByteArray>
#include <QFont>
#include <QPainterPath>
#include <QRawFont>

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

// The CIDs a ToUnicode map already maps.
std::set<unsigned> MappedCids(const std::string& cmap)
{
    std::set<unsigned> cids;
    auto section = [&](const char* begin, const char* end, bool ranges) {
        for (std::size_t at = cmap.find(begin); at != std::string::npos; at = cmap.find(begin, at + 1)) {
            std::istringstream lines(cmap.substr(at, cmap.find(end, at) - at));
            std::string line;
            std::getline(lines, line);
            while (std::getline(lines, line)) {
                unsigned a = 0, b = 0;
                if (std::sscanf(line.c_str(), ranges ? "<%x> <%x>" : "<%x>", &a, &b) < 1)
                    continue;
                for (unsigned c = a; c <= (ranges ? b : a) && c < 0x10000; ++c)
                    cids.insert(c);
            }
        }
    };
    section("beginbfrange", "endbfrange", true);
    section("beginbfchar", "endbfchar", false);
    return cids;
}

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

std::string Utf16Hex(char32_t c)
{
    char buf[24];
    c -= 0x10000;
    std::snprintf(buf, sizeof buf, "%04X%04X", unsigned(0xD800 + (c >> 10)), unsigned(0xDC00 + (c & 0x3FF)));
    return buf;
}

}  // namespace

int MapGlyphsBeyondTheBmp(std::string& Pdf, const std::vector<char32_t>& Chars, const QStringList& Families)
{
    if (Chars.empty())
        return 0;
    PdfFile pdf(Pdf);
    if (!pdf.ReadXref())
        return 0;
    const auto candidates = CandidateOutlines(Chars, Families);
    std::map<int, std::string> newMaps;  // ToUnicode object -> its new text
    int mapped = 0;
    for (const auto& [n, offset] : pdf.Offsets()) {
        const std::string font = pdf.Dict(n);
        if (font.find("/Subtype /Type0") == std::string::npos)
            continue;
        const int toUnicode = PdfFile::Ref(font, "/ToUnicode ");
        const int descendant = PdfFile::Ref(font, "/DescendantFonts ");
        const int descriptor = PdfFile::Ref(pdf.Dict(descendant), "/FontDescriptor ");
        const int file = PdfFile::Ref(pdf.Dict(descriptor), "/FontFile2 ");
        const auto cmap = pdf.Stream(toUnicode);
        const auto ttf = file ? pdf.Stream(file) : std::nullopt;
        if (!cmap || !ttf || cmap->find("endcmap") == std::string::npos)
            continue;
        const std::set<unsigned> known = MappedCids(*cmap);
        std::string entries;
        int count = 0;
        for (const auto& [cid, outline] : SubsetOutlines(*ttf)) {
            if (cid == 0 || known.count(cid))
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
            char cidHex[16];
            std::snprintf(cidHex, sizeof cidHex, "%04X", cid);
            entries += std::string("<") + cidHex + "> <" + Utf16Hex(*match) + ">\n";
            ++count;
        }
        if (count == 0)
            continue;
        std::string text = *cmap;
        text.insert(text.find("endcmap"), std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n");
        newMaps[toUnicode] = std::move(text);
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
