/*
 * Gives the abstract drivers a fallback in which operations clear Active where needed and end as
 * NotSupported, and adds two helpers for error texts and port numbers. Operations that find the
 * driver active first call the virtual Disconnect or Close, so a derived driver's own closing
 * runs.
 */
#include "data/driver/dir_connect.h"

#include "platform/core/exceptions.h"

#include <charconv>

namespace {
constexpr const char* kNotConnected = "Not connected";
} // namespace

TDirConnect::~TDirConnect()
{
    // The abstract Disconnect only changes flags; derived drivers disconnect in their own destructors.
    Active = false;
}

std::string TDirConnect::GetErrorMsg()
{
    return kNotConnected;
}

void TDirConnect::Connect()
{
    if (Active)
        Disconnect();
    Status = TDirStatus::NotSupported;
}

void TDirConnect::Disconnect()
{
    Active = false;
    Status = TDirStatus::NotSupported;
}

void TDirConnect::CreateDatabase(const std::string&)
{
    if (Active)
        Disconnect();
    Status = TDirStatus::NotSupported;
}

void TDirConnect::DropDatabase()
{
    if (Active)
        Disconnect();
    Status = TDirStatus::NotSupported;
}

TDirTransact::~TDirTransact()
{
    Active = false;
}

// A transaction driver keeps no text of its own here; any status but Ok, None included, borrows
// the connection driver's text.
std::string TDirTransact::GetErrorMsg()
{
    if (Status != TDirStatus::Ok && Connect != nullptr)
        return Connect->GetErrorMsg();
    return {};
}

void TDirTransact::Open()
{
    if (Active)
        Close();
    Status = TDirStatus::NotSupported;
}

void TDirTransact::Close()
{
    Active = false;
    Status = TDirStatus::NotSupported;
}

void TDirTransact::Commit()
{
    Status = TDirStatus::NotSupported;
}

void TDirTransact::Rollback()
{
    Status = TDirStatus::NotSupported;
}

std::string CutErrorText(std::string text)
{
    if (text.size() <= kMaxErrorText)
        return text;
    // text[cut] is the first byte to be dropped. If a two-byte character occupies bytes 254 and
    // 255, cut steps from 255 to 254 and both bytes go.
    std::size_t cut = kMaxErrorText;
    // Step back over continuation bytes so that a multi-byte character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

unsigned int PortNumber(const std::string& port)
{
    unsigned int value = 0;
    const char* first = port.data();
    const char* last = port.data() + port.size();
    // from_chars skips no blanks and takes no sign for an unsigned value, so " 80" and "-1" fail.
    // "33x" stops before the end, and "70000" parses but exceeds the range.
    auto [end, error] = std::from_chars(first, last, value);
    if (port.empty() || error != std::errc() || end != last || value > 65535)
        throw EConvertError("'" + port + "' is not a valid integer value");
    return value;
}
