#pragma once
// TEkRTF: the RTF template report generator. A template is an RTF document whose text holds markers
// between escaped backslashes; the generator copies it to OutFile, putting field values and variables in
// place of the markers, repeating SCAN ... ENDSCAN blocks per record and table rows per record, then opens
// the output with the desktop's handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"

class TDataSet;
class TField;
class TGraphic;

class EBadRtfFormat : public Exception { public: using Exception::Exception; };
class EIOError : public Exception { public: using Exception::Exception; };

class TEkColor {
public:
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    // $00BBGGRR
    std::uint32_t Value() const { return Red | (Green << 8) | (std::uint32_t(Blue) << 16); }
    void SetValue(std::uint32_t v) { Red = v & 255; Green = (v >> 8) & 255; Blue = (v >> 16) & 255; }
};

struct TEkValueFormat {
    int Kind = 0;       // 0 plain, 1 FEXP, 2 FFIX, 3 FNUM, 4 FCUR, 5 FIMG
    int Digits = 18;    // precision; for pictures the format index given to OnImageFormat
    int Decimals = 2;   // decimals, or exponent digits for FEXP
};

class TEkImageFormat {
public:
    TEkImageFormat(int w, int h) : Width(std::uint16_t(w)), Height(std::uint16_t(h)) {}
    std::uint16_t Width, Height;
    std::uint16_t ScaleX = 100, ScaleY = 100;
    std::uint8_t BorderStyle = 0;  // 0 none, 1 single, 2 double, 3 thick, 4 shadowed, 5 dotted, 6 hairline
    float BorderWidth = 0;         // points
    std::uint16_t BorderColor = 0; // one of the 16 standard colours
    std::uint8_t BorderTwips = 0;
    void SetBorder(std::uint8_t Style, float Width, std::uint16_t Color);
};

using TEkOnImageFormat = std::function<void(int FormatIndex, TEkImageFormat*& ImageFormat)>;

class TEkRTF : public TComponent {
public:
    explicit TEkRTF(TComponent* owner = nullptr);
    ~TEkRTF() override;

    std::function<void(TEkRTF* Sender)> OnFinished;
    TEkOnImageFormat OnImageFormat;
    int Charset = 1;
    int Lang = 0;
    const std::string& Infile() const { return infile_; }
    void SetInfile(const std::string& v) { if (v != infile_) infile_ = v; }
    std::string OutFile = "outfile.doc";
    TStringList& VarList() { return varList_; }
    void SetVarList(const TStringList& v) { varList_.Assign(&v); }
    std::string TrueValue = "True";
    std::string FalseValue = "False";
    bool DisableControls = true;

    // Fills the template from the datasets (letters A, B, ... in this order) into OutFile and opens it.
    // Never raises: a failed run leaves the output as far as it was written and opens nothing.
    void RunReport(const std::vector<TDataSet*>& Datasets, int ShowCommand);
    // The generation alone; failures raise EIOError "Can not write output file". The message of the
    // inner failure is kept in LastError().
    void Generate(const std::vector<TDataSet*>& Datasets);
    const std::string& LastError() const { return lastError_; }

    int VariableIndex(const std::string& Name) const;
    std::string VariableValue(int Number) const;

    // Value formatting shared with the tests.
    static void ParseValueFormat(std::string& Name, TEkValueFormat& Format);
    std::string EscapeText(const std::string& Text) const;
    std::string FormatNumber(double Value, const TEkValueFormat& Format) const;

    static const TEkColor& StandardColor(int Index);

private:
    struct Run;
    friend struct Run;
    std::string infile_;
    TStringList varList_;
    std::string lastError_;
};

// An enhanced metafile of an image: header, the pixels as one stretched DIB (24 bits), end record.
std::vector<std::uint8_t> EmfFromImage(const class QImage& Image);
