// TEkRTF: the body scan: markers, their classification, field references and scan blocks.
#include <cctype>

#include "grids/reports/rtf_run.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"

namespace {

// Copies the template's body to the output marker by marker, putting variables and field values in
// place of the markers. ScanBody writes the text before a marker, reads, splits and classifies the
// marker, then hands it to the variable, field, table row or scan block code. A scan block is a
// jump: OpenScan saves the position after its marker, and EndScan moves pos back there while
// records remain. The methods share pos, the brace depth and the row state.
constexpr int MaxMarker = 200;

// The range '!' to ':' takes in digits, parentheses, comma, dot and colon, so FFIX(a.SUM,10,2)
// stays one name. A space is outside it and goes to the codes.
bool IsNameChar(unsigned char c)
{
    return std::isalpha(c) || c == '_' || (c >= '!' && c <= ':');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The position (0-based) of c in s strictly after the first and before the last character, or npos.
bool InnerHas(const std::string& s, char c)
{
    if (s.size() < 3)
        return false;
    const std::size_t at = s.find(c, 1);
    return at != std::string::npos && at < s.size() - 1;
}

}  // namespace

// All or nothing: codes with a brace are kept whole so that the output's groups stay balanced, and
// codes without one are dropped.
std::string TEkRTF::Run::BracesKept(const std::string& codes)
{
    return codes.find_first_of("{}") != std::string::npos ? codes : std::string();
}

bool TEkRTF::Run::DelimiterAhead() const
{
    if (Peek(1) != '\\')
        return false;
    if (Peek(2) == '\\')
        return Peek(3) != '*';
    return Peek(2) == '\'' && Peek(3) == '5' && (Peek(4) == 'c' || Peek(4) == 'C');
}

// Valid only when DelimiterAhead() holds. The length counts characters returned by Next, not
// template bytes, since line breaks may lie between them.
int TEkRTF::Run::DelimiterLength() const { return Peek(2) == '\\' ? 2 : 4; }

TEkRTF::Run::MarkerRead TEkRTF::Run::ReadMarker(std::string& raw)
{
    raw.clear();
    while (!End() && !DelimiterAhead()) {
        // Exactly 200 characters still make a marker if the delimiter follows at once. Otherwise
        // raw keeps the 200 read so far and pos stays after them.
        if (static_cast<int>(raw.size()) == MaxMarker)
            return Unterminated;
        raw += Next();
    }
    if (End())
        return Unterminated;
    for (int n = DelimiterLength(); n > 0; --n)
        Next();
    return Marker;
}

void TEkRTF::Run::SplitMarker(const std::string& raw, std::string& name, std::string& codes) const
{
    name.clear();
    codes.clear();
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\\') {
            // A hex escape is decoded into the name: \'e8 gives 14 * 16 + 8 = 232. A zero byte is
            // dropped.
            if (i + 3 < raw.size() + 0 && raw[i + 1] == '\'' && HexValue(raw[i + 2]) >= 0 && HexValue(raw[i + 3]) >= 0) {
                const int v = HexValue(raw[i + 2]) * 16 + HexValue(raw[i + 3]);
                if (v)
                    name += static_cast<char>(v);
                i += 4;
            } else if (i + 1 < raw.size() && (raw[i + 1] == '{' || raw[i + 1] == '}')) {
                name += raw[i + 1];
                i += 2;
            } else {
                // A control word inside the marker goes to the codes, so "a.\b NAME" gives the
                // name "a.NAME" and the codes "\b ".
                std::size_t end = i + 1;
                while (end < raw.size() && raw[end] != '\\' && raw[end] != ' ' && raw[end] != '{' && raw[end] != '}')
                    ++end;
                codes += raw.substr(i, end - i);
                i = end;
            }
        } else {
            (IsNameChar(c) ? name : codes) += static_cast<char>(c);
            ++i;
        }
    }
    name = Trim(name);
}

// Returns the variable's number from 1 up, -1 for a dotted field, -2 for a field with a colon, -3
// for SCAN, -4 for ENDSCAN and 0 for plain text.
int TEkRTF::Run::Classify(const std::string& name) const
{
    std::string core = name;
    const std::size_t open = name.find('(');
    // The first argument of a format call decides the kind: FFIX(a.SUM,10,2) is judged by "a.SUM".
    // Empty parentheses leave the whole name.
    if (open != std::string::npos) {
        std::size_t close = name.find(',', open);
        if (close == std::string::npos)
            close = name.find(')', open);
        if (close != std::string::npos && close > open + 1)
            core = name.substr(open + 1, close - open - 1);
    }
    int result = InnerHas(core, '.') ? -1 : rtf.VariableIndex(core);
    if (result == 0) {
        const std::string upper = UpperCase(name);
        if (upper == "ENDSCAN")
            result = -4;
        else if (upper.compare(0, 5, "SCAN(") == 0 && name.find(')') != std::string::npos && name.find(')') > 5)
            result = -3;
    }
    // An inner colon outranks both a dot and a variable of that name.
    if (result != -3 && result != -4 && InnerHas(core, ':'))
        result = -2;
    return result;
}

char TEkRTF::Run::LetterOf(const std::string& qualifier) const
{
    if (qualifier.size() == 1)
        return static_cast<char>(std::tolower(static_cast<unsigned char>(qualifier[0])));
    const std::string upper = UpperCase(qualifier);
    for (const auto& [n, letter] : names)
        if (n == upper)
            return letter;
    return 0;
}

// The letter is an index into sets: 'C' or 'c' gives 2, or -1 when fewer than three datasets were
// passed.
int TEkRTF::Run::SetOfLetter(char letter) const
{
    const int i = std::tolower(static_cast<unsigned char>(letter)) - 'a';
    return i >= 0 && i < static_cast<int>(sets.size()) ? i : -1;
}

void TEkRTF::Run::ScanBody()
{
    // text up to the next marker
    while (!End() && !DelimiterAhead())
        Write(NextRow());
    if (End())
        return;
    // pos may stand on skipped line breaks. TableRow compares this position with the one it finds
    // itself, so it must be that of the delimiter's own first character.
    int markerAt = pos;  // the delimiter's first character
    while (!Read(markerAt))
        ++markerAt;
    for (int n = DelimiterLength(); n > 0; --n)
        Next();
    std::string raw;
    if (ReadMarker(raw) == Unterminated) {
        Write("\\\\" + raw);
        return;
    }
    std::string name, codes;
    SplitMarker(raw, name, codes);
    const int result = Classify(name);
    const std::string literal = "\\\\" + raw + "\\\\";
    if (result > 0 || result == -1 || result == -2) {
        // Inside a row the marker is not replaced here: TableRow goes back to the row's start and
        // reads all its markers again.
        if (rowStart) {
            TableRow(markerAt);
            return;
        }
        if (result > 0) {
            TEkValueFormat fmt;
            TEkRTF::ParseValueFormat(name, fmt);
            WriteVariable(result, fmt, codes);
        } else {
            FieldReference(raw, name, codes, result);
        }
    } else if (result == -3 && !scanOpen && !rowStart) {
        // One return position is kept, so blocks do not nest; a SCAN inside an open block or a
        // table row goes out as text.
        OpenScan(raw, name, codes);
    } else if (result == -4 && scanOpen) {
        EndScan(raw, codes);
    } else {
        Write(literal);
    }
}

void TEkRTF::Run::FieldReference(const std::string& raw, std::string name, const std::string& codes, int result)
{
    TEkValueFormat fmt;
    TEkRTF::ParseValueFormat(name, fmt);
    const std::size_t sep = name.find(result == -1 ? '.' : ':');
    const char letter = sep == std::string::npos ? 0 : LetterOf(name.substr(0, sep));
    const int set = letter ? SetOfLetter(letter) : -1;
    TField* field = set >= 0 ? sets[static_cast<std::size_t>(set)]->FindField(name.substr(sep + 1)) : nullptr;
    if (!field) {
        Write("\\\\" + raw + "\\\\");
        return;
    }
    // Past the last record the field gives a space, but its codes are still written to keep their
    // braces and formatting.
    if (sets[static_cast<std::size_t>(set)]->Eof()) {
        Write(" " + codes);
        return;
    }
    WriteField(field, fmt, codes);
}

void TEkRTF::Run::OpenScan(const std::string& raw, const std::string& name, const std::string& codes)
{
    const std::size_t open = name.find('('), close = name.find(')');
    const std::string x = Trim(name.substr(open + 1, close - open - 1));
    const char letter = x.empty() ? 0 : LetterOf(x);
    const int set = letter ? SetOfLetter(letter) : -1;
    if (set < 0) {
        Write("\\\\" + raw + "\\\\");
        return;
    }
    Write(BracesKept(codes));
    scanOpen = true;
    scanSet = set;
    // Saved after the codes are written, so a later pass neither repeats them nor starts at
    // another depth. An empty dataset does not skip the block; its text still goes out once.
    returnPos = pos;
    scanDepth = depth;
    scanRowStart = rowStart;
    scanRowDepth = rowDepth;
    DropEmptyParagraph();
    // the whole result first: one that cannot be read to its end fails here rather than reporting a part
    sets[static_cast<std::size_t>(set)]->Last();
    sets[static_cast<std::size_t>(set)]->First();
}

void TEkRTF::Run::EndScan(const std::string&, const std::string& codes)
{
    Write(codes);
    TDataSet* d = sets[static_cast<std::size_t>(scanSet)];
    d->Next();
    if (!d->Eof()) {
        // Each pass starts in the groups the first one started in: a block that opens or closes more
        // groups than it ends would otherwise pile them up once per record.
        BalanceTo(scanDepth);
        pos = returnPos;
        rowStart = scanRowStart;
        rowDepth = scanRowDepth;
        return;
    }
    scanOpen = false;
    DropEmptyParagraph();
}

void TEkRTF::Run::DropEmptyParagraph()
{
    // This is a look ahead: pos is put back on both ways out, and the text passed over is copied
    // later by ScanBody.
    const int saved = pos;
    Next();  // the character right after the marker
    std::string collected;
    for (;;) {
        if (End()) {
            pos = saved;
            return;
        }
        const char c = Next();
        // a backslash escaped by the one before it (the template's "\\par" is the text "\par") starts no
        // control word
        if (c == '\\' && BackslashesBefore(pos - 1) % 2 == 0 && PeekWord("par") &&
            !std::isalnum(static_cast<unsigned char>(Peek(4))))
            break;
        collected += c;
    }
    std::string name, codes;
    SplitMarker(collected, name, codes);
    // No name means that just spaces, braces and control words stood before the paragraph mark.
    if (name.empty()) {
        // the backslash was read just before pos; "par" follows (line breaks may lie between)
        int p = pos - 1;
        for (int n = 0; n < 4 && p <= len; ++p) {
            if (n > 0 && At(p) < 32)
                continue;
            // Overwriting with a CR, which Read passes over, hides the mark without moving any
            // saved position. The change stays in buf for later passes.
            buf[static_cast<std::size_t>(p - 1)] = '\r';
            ++n;
        }
        // The space ends the control word; left alone, it would show as text.
        if (p <= len && At(p) == ' ')
            buf[static_cast<std::size_t>(p - 1)] = '\r';
    }
    pos = saved;
}
