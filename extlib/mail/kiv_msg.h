#pragma once
// TKivMsg: a mail message held in a component, and FillRawMail, which turns it into the lines of an
// Internet message (headers, optional MIME multipart body with base64 attachments).
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/string_list.h"

enum TPriority { prHighest, prHigh, prNormal, prLow, prLowest };
enum TTextEncoding { te8Bit, teBase64 };

// One attached file.
class TAttachedFile {
public:
    std::string FileName;     // name part only; the name the attachment carries
    std::string FullPath;     // absolute path the file is read from
    std::string ContentType;  // ContentTypeOf(FileName) when added
    TStringList EncodedLines; // base64 lines of 76 characters, filled by Encode

    // Reads the file in 1024-byte blocks (pumping the application's events before each) and fills
    // EncodedLines; the encoding happens in memory, so no temporary file is involved. A file that
    // cannot be opened raises EFOpenError.
    void Encode();
};

// The attached files in the order they were added; owns its items.
class TAttachedFiles {
public:
    // The new item for FileName (expanded against the current folder).
    TAttachedFile* Add(const std::string& FileName);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
    TAttachedFile* Items(int Index) const;
    void Delete(int Index);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TAttachedFile>> FItems;
};

class TKivMsg : public TComponent {
public:
    explicit TKivMsg(TComponent* AOwner = nullptr);

    TPriority Priority = prNormal;
    std::string UserName;     // sender's display name; may hold any character, quotes included
    std::string From;         // sender's address; must hold "@" when the message is built
    std::string InReplyTo;
    std::string ReplyTo;
    std::string SendTo;       // comma-separated address lists as typed
    std::string CC;
    std::string BCC;          // never written into a header
    std::string Date;         // the Date header's value; the SMTP client sets it before each send
    std::string Subject;      // with teBase64 FillRawMail replaces it by its encoded word
    std::string CharSet = "ISO-8859-1";
    std::string XMailer;
    bool ClearRawMailAfterParse = true;
    TTextEncoding TextEncoding = te8Bit;

    TStringList& Text() { return FText; }
    void SetText(const TStrings& Value) { FText.Assign(&Value); }
    TStringList& ExtraHeaders() { return FExtraHeaders; }
    void SetExtraHeaders(const TStrings& Value) { FExtraHeaders.Assign(&Value); }
    TAttachedFiles& AttachedFiles() { return FAttachedFiles; }
    TStringList& RawLines() { return FRawLines; } // the built message, one line each; empty until built

    // Builds RawLines from the fields. Raises Exception "\"From\" address not complete." when From holds
    // no "@", and EFOpenError for an attachment that cannot be read (RawLines then stays empty).
    void FillRawMail();

private:
    TStringList FText;
    TStringList FExtraHeaders;
    TAttachedFiles FAttachedFiles;
    TStringList FRawLines;
};

// The placeholder domain of the Message-Id header.
extern const char* const KivMessageIdDomain;
