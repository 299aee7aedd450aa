#pragma once
// The working state of one TEkRTF run: the template buffer with its reading primitives, the buffered
// output, the datasets and the scan and row state. Shared by the rtf_*.cpp files only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grids/reports/rtf_report.h"
#include "platform/core/code_page.h"
#include "platform/core/replace_file_stream.h"
#include "platform/core/streams.h"

class TDataSet;
class TField;

struct TEkRowContent {
    std::string MarkerText;  // "\\" + raw + "\\"
    std::string Before;      // row text since the previous item's marker
    std::string Qualifier;   // dataset letter (field reference), "" for a variable
    bool UpperQualifier = false;  // written as one upper-case letter
    std::string FieldName;   // a variable's number for a variable
    std::string Codes;
    bool Colon = false;
    TEkValueFormat Format;
    enum State { Unresolved, FieldItem, VariableItem, Literal } Kind = Unresolved;
    int DataSet = -1, FieldIndex = -1, Variable = 0;
    std::string LiteralText;
};

struct TEkRTF::Run {
    TEkRTF& rtf;
    std::vector<TDataSet*> sets;
    std::string charsetText, langText;
    std::vector<std::pair<std::string, char>> names;  // upper-case component name, letter

    // template: 1-based reading position over buf[0..len)
    std::string buf;
    int len = 0;
    int pos = 1;

    // output, with the depth of its groups (braces that no backslash escapes)
    std::unique_ptr<TReplaceFileStream> out;
    std::string pending;
    int depth = 0;
    bool escape = false;  // the last character written was a backslash that starts a control

    // colours
    int templateColors = 0;
    int colorBase = 1;  // output index of the first template colour

    // scan block and row capture
    bool scanOpen = false;
    int scanSet = -1;
    int returnPos = 0;
    int scanDepth = 0;      // output depth where each pass of the block starts
    int scanRowStart = 0, scanRowDepth = 0;  // the row state at the block's start
    int rowStart = 0;
    int rowDepth = 0;       // output depth where the row starts

    // the code page of the output's texts (ASCII alone until LoadCodePage)
    TCodePage codePage{0};

    explicit Run(TEkRTF& r) : rtf(r) {}
    ~Run();

    // --- reading
    bool End() const { return pos > len; }
    unsigned char At(int p) const { return static_cast<unsigned char>(buf[static_cast<std::size_t>(p - 1)]); }
    int BackslashesBefore(int p) const;  // the backslashes right before p
    bool Read(int p) const;              // whether the reader returns the character at p
    char CharAt(int p) const;            // the character at p as the reader returns it
    char Next();
    char Peek(int k) const;
    bool PeekWord(const char* w) const;  // Peek(1..) spell w
    char NextRow();
    int Find(const std::string& what, int from) const;  // 1-based position or 0

    // --- writing
    void Write(const std::string& s);
    void Write(char c) { Count(c); pending += c; if (pending.size() >= (1 << 20)) Flush(); }
    void WriteBytes(std::string_view s);  // binary data: counts no braces
    void Count(char c);
    // Closes or opens groups until the output is Depth deep.
    void BalanceTo(int Depth);
    void Flush();

    // --- steps
    void Generate();
    void RewriteHeader();
    void ScanBody();
    bool DelimiterAhead() const;   // a marker delimiter starts at Peek(1)
    int DelimiterLength() const;   // its characters
    enum MarkerRead { Marker, Unterminated };
    MarkerRead ReadMarker(std::string& raw);
    void SplitMarker(const std::string& raw, std::string& name, std::string& codes) const;
    // The codes of a marker whose value is dropped: none, unless a brace among them belongs to the
    // document's groups, which must survive.
    static std::string BracesKept(const std::string& codes);
    int Classify(const std::string& name) const;
    char LetterOf(const std::string& qualifier) const;  // 'a'.. or 0
    int SetOfLetter(char letter) const;                 // index or -1
    void FieldReference(const std::string& raw, std::string name, const std::string& codes, int result);
    void OpenScan(const std::string& raw, const std::string& name, const std::string& codes);
    void EndScan(const std::string& raw, const std::string& codes);
    void DropEmptyParagraph();
    // Repeats the row whose marker at MarkerAt (its delimiter's first character) was just read.
    void TableRow(int MarkerAt);

    // --- values
    void LoadCodePage();
    std::string Escape(const std::string& text) const;
    std::string FieldText(TField* f, const TEkValueFormat& fmt);
    void WriteField(TField* f, TEkValueFormat fmt, const std::string& codes);
    void WriteVariable(int number, const TEkValueFormat& fmt, const std::string& codes);
    void EmbedPicture(TGraphic* g, const TEkValueFormat& fmt);
};
