/*
 * Defines the program-wide variables for the chosen server, the saved hosts and the open data
 * windows, and converts typed text to a 32-bit integer.
 */
#include "app/app_state.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"

#include <charconv>

std::string CurrentHost;
bool WatchEnabled = false;
std::vector<std::string> HostsByAddress;
std::vector<std::string> HostsByFriendlyName;
QPointer<QWidget> frmTable;
QPointer<QWidget> frmQuery;
QPointer<QWidget> frmQueryEntering;

int StrToIntApp(const std::string& s)
{
    const std::string t = Trim(s);
    const char* p = t.data();
    const char* end = p + t.size();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    int base = 10;
    if (p < end && *p == '$') {
        base = 16;
        ++p;
    } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // The wide type keeps a magnitude of 2147483648 until the sign is applied, so "-2147483648"
    // converts while "2147483648" raises.
    long long v = 0;
    auto [ptr, ec] = std::from_chars(p, end, v, base);
    if (p == end || ec != std::errc() || ptr != end || v > 2147483648LL || (!neg && v > 2147483647LL))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return int(neg ? -v : v);
}
