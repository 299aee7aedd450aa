/*
 * Turns the fields of a message into the lines of an Internet mail. FillRawMail collects headers
 * and body in separate local lists, encodes the text if asked, has each attachment encode itself
 * and wraps everything in a multipart body when there are attachments. RawLines is cleared at the
 * start and filled only at the end, so an exception on the way leaves it empty. Field values pass
 * through OneLine or QuotedDisplayName before they become part of a header.
 */
#include "extlib/mail/kiv_msg.h"

#include <filesystem>

#include "extlib/mail/base64_stream.h"
#include "extlib/mail/mime_utils.h"
#include "extlib/message_pump.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"

const char* const KivMessageIdDomain = "quorvex.localhost";

namespace {

constexpr char kFromNotComplete[] = "\"From\" address not complete.";
constexpr int kEncodeBlock = 1024;

// A header value is one line: a line break in a field would start a header of the caller's choosing.
std::string OneLine(std::string s)
{
    // Each character is replaced separately, so a CR LF pair becomes two spaces and the length
    // stays the same.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// The display name as a quoted string: quotes and backslashes inside are escaped.
std::string QuotedDisplayName(const std::string& name)
{
    std::string q = "\"";
    for (char c : OneLine(name)) {
        // The name Ann "A" becomes "Ann \"A\"", so an inner quote cannot end the quoted string
        // early.
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// The lines of base64 output that carries CR LF after every 76 characters.
void SplitEncodedLines(TMemoryStream& encoded, TStrings& lines)
{
    const char* p = reinterpret_cast<const char*>(encoded.Memory());
    std::string all(p, p + encoded.Size());
    lines.BeginUpdate();
    // Replaces what the list held. FillRawMail passes its body list here, after copying the text
    // out of it.
    lines.Clear();
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        // The last line may lack a CR LF; if the output does end with one, the loop stops without
        // adding an empty line.
        if (end == std::string::npos) {
            lines.Add(all.substr(pos));
            break;
        }
        lines.Add(all.substr(pos, end - pos));
        pos = end + 2;
    }
    lines.EndUpdate();
}

} // namespace

void TAttachedFile::Encode()
{
    TFileStream source(FullPath, fmOpenRead | fmShareDenyNone);
    TMemoryStream encoded;
    {
        TBase64EncodingStream encoder(&encoded);
        char block[kEncodeBlock];
        for (;;) {
            KivProcessMessages();
            int64_t got = source.Read(block, kEncodeBlock);
            if (got > 0)
                encoder.WriteBuffer(block, got);
            // A block shorter than requested is taken as the end of the file.
            if (got < kEncodeBlock)
                break;
        }
    } // the encoder writes the padded last group when it goes
    SplitEncodedLines(encoded, EncodedLines);
}

TAttachedFile* TAttachedFiles::Add(const std::string& FileName)
{
    auto item = std::make_unique<TAttachedFile>();
    std::filesystem::path path(FileName);
    item->FileName = path.filename().string();
    // Made absolute now, so a later change of the current folder does not affect which file Encode
    // reads.
    item->FullPath = std::filesystem::absolute(path).lexically_normal().string();
    item->ContentType = ContentTypeOf(FileName);
    FItems.push_back(std::move(item));
    // The item lives on the heap, so the pointer stays valid when the vector grows, until the item
    // is deleted or the list cleared.
    return FItems.back().get();
}

TAttachedFile* TAttachedFiles::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    return FItems[static_cast<size_t>(Index)].get();
}

void TAttachedFiles::Delete(int Index)
{
    // Called only for its range check, which raises EListError before erase could get a bad
    // iterator.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
}

TKivMsg::TKivMsg(TComponent* AOwner) : TComponent(AOwner) {}

void TKivMsg::FillRawMail()
{
    FRawLines.Clear();
    TStringList headers;
    TStringList body;
    // Re-split the text, so that a line break inside one entry cannot carry an unstuffed "." line.
    body.SetText(FText.Text());

    headers.Add("Message-Id: " + MakeMessageId(KivMessageIdDomain));
    headers.Add("Date: " + OneLine(Date));
    // The enum starts at 0 and the header at 1: prHighest gives 1, prNormal 3, prLowest 5.
    headers.Add("X-Priority: " + std::to_string(static_cast<int>(Priority) + 1));
    if (From.find('@') == std::string::npos)
        throw Exception(kFromNotComplete);
    if (!UserName.empty())
        headers.Add("From: " + QuotedDisplayName(UserName) + " <" + OneLine(From) + ">");
    else
        headers.Add("From: " + OneLine(From));
    if (!InReplyTo.empty())
        headers.Add("In-Reply-To: " + OneLine(InReplyTo));
    if (!ReplyTo.empty())
        headers.Add("Reply-To: " + OneLine(ReplyTo));
    headers.Add("X-Mailer: " + OneLine(XMailer));
    headers.Add("To: " + OneLine(SendTo));
    if (!CC.empty())
        headers.Add("CC: " + OneLine(CC));
    headers.Add("MIME-Version: 1.0");

    std::string transferEncoding;
    if (TextEncoding == te8Bit) {
        transferEncoding = "8Bit";
        // SMTP ends the message at a line holding a single dot, so a leading dot is doubled:
        // ".sig" is stored as "..sig". The base64 branch needs no such step, as its alphabet has
        // no dot.
        for (int i = 0; i < body.Count(); ++i)
            if (!body[i].empty() && body[i][0] == '.')
                body.SetStrings(i, "." + body[i]);
    } else {
        transferEncoding = "base64";
        // The field itself is rewritten, which is why the Subject header is added only after this
        // branch.
        Subject = "=?" + OneLine(CharSet) + "?B?" + Base64Encode(Subject) + "?=";
        std::string text = body.Text();
        TMemoryStream encoded;
        {
            // The inner block ends the encoder's life, and with it writes the last padded group,
            // before the output is split.
            TBase64EncodingStream encoder(&encoded);
            encoder.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        }
        SplitEncodedLines(encoded, body);
    }
    headers.Add("Subject: " + OneLine(Subject));

    // The text's type and encoding go into the message headers when it stands alone, but into the
    // first part's headers when files follow.
    if (FAttachedFiles.Count() == 0) {
        headers.Add("Content-Type: text/plain; charset=" + OneLine(CharSet));
        headers.Add("Content-Transfer-Encoding: " + transferEncoding);
    } else {
        std::string boundary = MakeBoundary();
        headers.Add("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
        TStringList multipart;
        multipart.Add("--" + boundary);
        multipart.Add("Content-Type: text/plain; charset=" + OneLine(CharSet));
        multipart.Add("Content-Transfer-Encoding: " + transferEncoding);
        // An empty line ends the headers of a part; without it the text would be read as headers.
        multipart.Add("");
        multipart.AddStrings(body);
        for (int i = 0; i < FAttachedFiles.Count(); ++i) {
            TAttachedFile* file = FAttachedFiles.Items(i);
            // Files are read when the message is built, not when they are added, so a file that
            // cannot be opened raises its error here.
            file->Encode();
            KivProcessMessages();
            std::string name = QuotedDisplayName(file->FileName);
            multipart.Add("--" + boundary);
            multipart.Add("Content-Type: " + file->ContentType + "; name=" + name);
            multipart.Add("Content-Transfer-Encoding: base64");
            multipart.Add("Content-Disposition: attachment; filename=" + name);
            multipart.Add("");
            multipart.AddStrings(file->EncodedLines);
        }
        multipart.Add("");
        // The trailing "--" marks the last boundary and closes the multipart body.
        multipart.Add("--" + boundary + "--");
        multipart.Add("");
        body.Assign(&multipart);
    }
    headers.AddStrings(FExtraHeaders);

    FRawLines.BeginUpdate();
    FRawLines.AddStrings(headers);
    // The first empty line separates headers from body, so all headers, the extra ones included,
    // have to be added before it.
    FRawLines.Add("");
    FRawLines.AddStrings(body);
    FRawLines.EndUpdate();
}
