/*
 * Builds and parses small pieces of mail text: dates with a zone offset, message identifiers,
 * boundaries, address lists and content types. The functions work on their arguments, the clock
 * and the environment; the state kept between calls is a locked random generator and a table of
 * extensions read once. Zone offsets run through one chain, from the system's local time to
 * minutes of bias to the text that ends a mail date. Address lists are stripped of quoted parts,
 * cut at commas, and each piece is then reduced to the bare address.
 */
#include "extlib/mail/mime_utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/core/sysutils.h"

namespace {

constexpr char kDefaultContentType[] = "application/octet-stream";
constexpr char kSystemMimeTypes[] = "/etc/mime.types";

// One generator for the process: identifiers made within the same clock tick must still differ.
std::string RandomLetters(int count, char last)
{
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}() ^ static_cast<unsigned>(std::time(nullptr))};
    std::lock_guard lock(mutex);
    // Both bounds are inclusive, so last = 't' draws from the 20 letters a to t.
    std::uniform_int_distribution<int> letter(0, last - 'a');
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('a' + letter(generator));
    return s;
}

std::tm LocalNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The table is filled on the first call and kept for the life of the process, so later edits to
// the system file go unnoticed. If the file can't be opened the map stays empty and every lookup
// ends at the default type.
const std::map<std::string, std::string>& SystemMimeTypes()
{
    static const std::map<std::string, std::string> types = [] {
        std::map<std::string, std::string> m;
        std::ifstream in(kSystemMimeTypes);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            std::string type, extension;
            fields >> type;
            while (fields >> extension)
                m.emplace(LowerCase(extension), type); // the first type named for an extension wins
        }
        return m;
    }();
    return types;
}

} // namespace

// Empty parts fail, so "1..2.3" and "1.2.3.4." are refused. Comparing end with the end of the part
// rejects trailing characters such as "4x".
bool IsDottedQuad(const std::string& Text)
{
    int parts = 0;
    size_t pos = 0;
    for (;;) {
        size_t dot = Text.find('.', pos);
        std::string part = Text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        int value = -1;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value < 0 || value > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    return parts == 4;
}

std::string ZeroPad(int Number, int Width)
{
    std::string s = std::to_string(Number);
    if (static_cast<int>(s.size()) < Width)
        s.insert(0, static_cast<size_t>(Width) - s.size(), '0');
    return s;
}

// Minutes to add to local time to reach UTC, the reverse sign of tm_gmtoff: two hours east is 7200
// seconds and gives -120.
int TimeZoneBias()
{
    std::tm tm = LocalNow();
    return static_cast<int>(-tm.tm_gmtoff / 60);
}

// The sign flips back here: -120 becomes "+0200" and 210 becomes "-0330". Taking the absolute
// value first keeps the minus out of both padded numbers.
std::string TimeZoneText(int Bias)
{
    if (Bias == 0)
        return "GMT";
    int minutes = std::abs(Bias);
    return (Bias < 0 ? "+" : "-") + ZeroPad(minutes / 60, 2) + ZeroPad(minutes % 60, 2);
}

std::string TimeZoneText()
{
    return TimeZoneText(TimeZoneBias());
}

// DateTime must be local time, because its fields are printed unconverted beside the local offset.
std::string MailDate(double DateTime)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Milliseconds since 1899-12-30 00:00, rounded as the class library decodes a time; the seconds shown
    // are the whole ones.
    int64_t milliseconds = static_cast<int64_t>(std::round(DateTime * 86400000.0));
    // Both divisions round down, not toward zero, so times before the epoch keep a second of day
    // from 0 to 86399: -1 ms becomes second -1, day -1, 23:59:59.
    int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    int64_t dayNumber = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t secondOfDay = seconds - dayNumber * 86400;
    // Days from 1899-12-30 to a civil date (proleptic Gregorian), via days since 1970-01-01.
    int64_t z = dayNumber - 25569 + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 146097 days (400
    // years). For day 45292, z is 739191, era 5, doe 8706, yoe 23, doy 306 and mp 10, giving 1
    // January; January and February belong to the next civil year, hence 2024.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    int64_t weekday = ((dayNumber - 25569) % 7 + 7 + 4) % 7; // 1970-01-01 was a Thursday
    return std::string(days[weekday]) + ", " + std::to_string(day) + " " + months[month - 1] + " "
        + ZeroPad(static_cast<int>(year), 4) + " " + ZeroPad(static_cast<int>(secondOfDay / 3600), 2) + ":"
        + ZeroPad(static_cast<int>(secondOfDay / 60 % 60), 2) + ":" + ZeroPad(static_cast<int>(secondOfDay % 60), 2)
        + " " + TimeZoneText();
}

std::string MakeMessageId(const std::string& Domain)
{
    std::tm tm = LocalNow();
    return "<KIV." + ZeroPad(tm.tm_year + 1900, 4) + "." + ZeroPad(tm.tm_mon + 1, 2) + "." + ZeroPad(tm.tm_mday, 2)
        + "." + RandomLetters(16, 't') + "@" + Domain + ">";
}

std::string MakeBoundary()
{
    return "--_KIV_bound_" + RandomLetters(12, 'y');
}

std::string TempFolder()
{
    const char* t = std::getenv("TMPDIR");
    std::string folder = t && *t ? t : "/tmp";
    // The fallback above guarantees a non-empty string, which back() requires.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string CleanAddress(const std::string& Text, bool WithBrackets)
{
    std::string s = Text;
    for (;;) {
        size_t open = s.find('(');
        if (open == std::string::npos)
            break;
        size_t close = s.find(')', open + 1);
        if (close == std::string::npos)
            break;
        s.erase(open, close - open + 1);
    }
    s = Trim(s);
    size_t lt = s.find('<');
    size_t gt = s.find('>');
    // Brackets in reverse order give an empty address, which SplitAddresses drops; a lone bracket
    // leaves the text as it is.
    if (lt != std::string::npos && gt != std::string::npos)
        s = gt > lt ? s.substr(lt + 1, gt - lt - 1) : std::string();
    return WithBrackets ? "<" + s + ">" : s;
}

std::unique_ptr<TStringList> SplitAddresses(const std::string& Text)
{
    auto list = std::make_unique<TStringList>();
    if (Trim(Text).empty())
        return list;
    std::string s = Text;
    for (;;) {
        size_t open = s.find('"');
        if (open == std::string::npos)
            break;
        size_t close = s.find('"', open + 1);
        // Quoted names go before the split because they may contain commas. An unpaired quote is
        // removed alone, so the loop still ends.
        s.erase(open, close == std::string::npos ? 1 : close - open + 1);
    }
    s = LowerCase(s);
    size_t pos = 0;
    for (;;) {
        size_t comma = s.find(',', pos);
        std::string address = CleanAddress(s.substr(pos, comma == std::string::npos ? comma : comma - pos), false);
        // "a@b.c," must not put an empty recipient into the envelope.
        if (!address.empty())
            list->Add(address);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return list;
}

std::string ContentTypeOf(const std::string& FileName)
{
    size_t slash = FileName.find_last_of('/');
    size_t dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a folder name, as in "/a.d/file", and is no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kDefaultContentType;
    const auto& types = SystemMimeTypes();
    auto it = types.find(LowerCase(FileName.substr(dot + 1)));
    return it == types.end() ? kDefaultContentType : it->second;
}
