#pragma once
// The class library's string, number, format and file helpers. Numbers are read and written with
// std::from_chars/std::to_chars and the process-wide FormatSettings(), never with the C locale.
// Strings are UTF-8 byte strings; positions of Pos/Copy count bytes from 1 as in the class library.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// Process-wide format settings (the class library's global format variables). The deliverables set the
// short date format "dd.mm.yyyy" at start; tests may change and restore them.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '.';     // what "/" in a date format stands for, and the separator StrToDate reads
    char TimeSeparator = ':';     // what ":" in a time format stands for
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "dddd, d. mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string CurrencyString = "$";
    int CurrencyFormat = 0;       // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 1;        // the class library's negative currency layouts 0..15
    int CurrencyDecimals = 2;
    // Two-digit years: 0 puts them into the current century; N > 0 into the 100 years ending N years ago.
    int TwoDigitYearCenturyWindow = 0;
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};
TFormatSettings& FormatSettings();

// ---- integers ----
std::string IntToStr(int64_t Value);
// Upper-case hex, at least Digits digits; negative values as their 32-bit (or, when they do not fit,
// 64-bit) two's complement.
std::string IntToHex(int64_t Value, int Digits);
// Decimal with optional sign, or hex with "$" or "0x"; leading blanks allowed. A text that is not such
// a number or does not fit raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& S);
int64_t StrToInt64(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
int64_t StrToInt64Def(const std::string& S, int64_t Default);
bool TryStrToInt(const std::string& S, int& Value);
bool TryStrToInt64(const std::string& S, int64_t& Value);

// ---- floating point ----
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// Shortest general form with 15 significant digits: "0.1", "1E20", "1.5E-7", "-3".
std::string FloatToStr(double Value);
// The class library's FloatToStrF: Precision significant digits; Digits means decimals (ffFixed,
// ffNumber, ffCurrency) or minimum exponent digits (ffExponent, ffGeneral).
std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
// Picture formats "0", "#", ".", ",", "E+00", 'literal' and ";" sections (positive;negative;zero).
std::string FormatFloat(const std::string& Format, double Value);
// Blanks around, sign, digits with FormatSettings().DecimalSeparator, optional exponent. A bad text
// raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& S);
double StrToFloatDef(const std::string& S, double Default);
bool TryStrToFloat(const std::string& S, double& Value);
// As TryStrToFloat, but a number too large for a double reads as infinity (with its sign), not as no value.
bool TryStrToFloatOrInfinity(const std::string& S, double& Value);
// Round half to even, as the class library's Round.
int64_t Round(double Value);
int64_t Trunc(double Value);
double Frac(double Value);

// ---- strings (ASCII case rules unless named Ansi*) ----
std::string Trim(const std::string& S);        // drops leading and trailing bytes <= ' '
std::string TrimLeft(const std::string& S);
std::string TrimRight(const std::string& S);
std::string UpperCase(const std::string& S);   // a..z only
std::string LowerCase(const std::string& S);
// Letters of UTF-8 text in the Latin, Greek and Cyrillic ranges too (č -> Č).
std::string AnsiUpperCase(const std::string& S);
std::string AnsiLowerCase(const std::string& S);
int CompareStr(const std::string& S1, const std::string& S2);    // byte-wise; <0, 0, >0
int CompareText(const std::string& S1, const std::string& S2);   // ignoring the case of a..z
bool SameText(const std::string& S1, const std::string& S2);
int AnsiCompareStr(const std::string& S1, const std::string& S2);
int AnsiCompareText(const std::string& S1, const std::string& S2);  // after AnsiUpperCase of both
bool AnsiSameText(const std::string& S1, const std::string& S2);
// 'text' with every ' doubled.
std::string QuotedStr(const std::string& S);
std::string AnsiQuotedStr(const std::string& S, char Quote);
// Removes one pair of Quote around S and undoubles inner quotes; S unchanged when not quoted.
std::string AnsiDequotedStr(const std::string& S, char Quote);
// 1-based byte position of SubStr in S, 0 when absent (or SubStr empty).
int Pos(std::string_view SubStr, std::string_view S);
// Count bytes from the 1-based Index, clamped to the string (Index < 1 counts from 1).
std::string Copy(const std::string& S, int Index, int Count);
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(const std::string& S, const std::string& OldPattern, const std::string& NewPattern,
                          int Flags);
std::string StringOfChar(char Ch, int Count);
// 1-based position of the last byte of S that is one of Delimiters, 0 when none.
int LastDelimiter(const std::string& Delimiters, const std::string& S);
bool IsDelimiter(const std::string& Delimiters, const std::string& S, int Index);
// Every CR, LF or CR LF becomes CR LF.
std::string AdjustLineBreaks(const std::string& S);

// ---- Format ----
// One argument of Format (the class library's "array of const").
struct TVarRec {
    enum Kind { vtInteger, vtUInt64, vtExtended, vtString, vtPointer, vtChar };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string_view s;
    const void* p = nullptr;
    char c = 0;

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                        !std::is_same_v<T, char> && !std::is_same_v<T, bool>, int> = 0>
    TVarRec(T v) : kind(vtInteger), i(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                        !std::is_same_v<T, bool>, int> = 0>
    TVarRec(T v) : kind(vtUInt64), u(v) {}
    TVarRec(bool v) : kind(vtInteger), i(v ? 1 : 0) {}
    TVarRec(char v) : kind(vtChar), c(v) {}
    TVarRec(float v) : kind(vtExtended), d(v) {}
    TVarRec(double v) : kind(vtExtended), d(v) {}
    TVarRec(const std::string& v) : kind(vtString), s(v) {}
    TVarRec(std::string_view v) : kind(vtString), s(v) {}
    TVarRec(const char* v) : kind(vtString), s(v ? std::string_view(v) : std::string_view()) {}
    TVarRec(const void* v) : kind(vtPointer), p(v) {}
};
// The class library's Format: %d %u %x %e %f %g %n %m %s %p %%, with "index:", "-", width and
// ".precision" (each may be "*"). A specifier that does not fit its argument, or a missing argument,
// raises EConvertError "Format '%s' invalid or incompatible with argument".
std::string FormatArgs(std::string_view Fmt, std::initializer_list<TVarRec> Args);
template <class... A>
std::string Format(std::string_view Fmt, const A&... Args)
{
    return FormatArgs(Fmt, {TVarRec(Args)...});
}

// ---- file names and files ("/" separates folders) ----
constexpr char PathDelim = '/';
std::string ExtractFileName(const std::string& FileName);   // after the last "/"
std::string ExtractFilePath(const std::string& FileName);   // up to and including the last "/"
std::string ExtractFileDir(const std::string& FileName);    // without the last "/" (except the root)
std::string ExtractFileExt(const std::string& FileName);    // ".txt", empty when none
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);
std::string ExpandFileName(const std::string& FileName);    // absolute, "." and ".." resolved
std::string IncludeTrailingPathDelimiter(const std::string& S);
std::string ExcludeTrailingPathDelimiter(const std::string& S);
bool FileExists(const std::string& FileName);               // a file that is not a folder
bool DirectoryExists(const std::string& Name);
bool ForceDirectories(const std::string& Dir);               // creates every missing level
bool CreateDir(const std::string& Dir);
bool RemoveDir(const std::string& Dir);
bool DeleteFile(const std::string& FileName);
bool RenameFile(const std::string& OldName, const std::string& NewName);
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& Dir);
int64_t FileSizeOf(const std::string& FileName);            // -1 when it cannot be read
