// TEkRTF: format functions, field and variable values, RTF escaping and embedded pictures.
#include <cmath>

#include "grids/reports/rtf_run.h"
#include "platform/core/code_page.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/graphics/graphics.h"

// Converts a width in points to twips at 20 to the point: 0.75 gives 15, and anything above 3.5 is
// held to 70. A negative width ends up at 75, the upper limit, so BorderTwips stays in 0 to 75 and
// fits its single byte.
void TEkImageFormat::SetBorder(std::uint8_t Style, float Width, std::uint16_t Color)
{
    BorderStyle = Style;
    long twips = std::lround(std::min(Width, 3.5f) * 20.0f);
    if (twips < 0 || twips > 75)
        twips = 75;
    BorderTwips = static_cast<std::uint8_t>(twips);
    // A width that rounds to no twips at all, such as 0.02, also removes the style, so a style
    // other than 0 implies a visible width.
    if (BorderTwips == 0)
        BorderStyle = 0;
    BorderColor = Color;
}

// Splits a call such as "FNUM(price,10:3)" into the inner name, left in Name, and the format: Kind
// 3, Digits 10, Decimals 3. Text that does not have this shape, or that names an unknown function,
// leaves Name as it was and Format at its defaults, so the caller can treat it as a plain name.
void TEkRTF::ParseValueFormat(std::string& Name, TEkValueFormat& Format)
{
    Format = TEkValueFormat{};
    const std::size_t open = Name.find('(');
    // A function name has at least four characters, and the closing bracket must be the last
    // character of the text.
    if (open == std::string::npos || open < 4 || Name.back() != ')')
        return;
    const std::size_t close = Name.size() - 1, comma = Name.find(',', open);
    const bool plain = comma == std::string::npos && close > open + 1;
    const bool withArg = comma != std::string::npos && comma > open + 1 && close > comma + 1;
    if (!plain && !withArg)
        return;
    const std::string fn = UpperCase(Name.substr(0, open));
    const std::string inner = Name.substr(open + 1, (plain ? close : comma) - open - 1);
    bool hasW = false, hasD = false;
    int W = 0, D = 0;
    if (withArg) {
        const std::string arg = Name.substr(comma + 1, close - comma - 1);
        const std::size_t colon = arg.find(':');
        // A single number after the comma is the decimals, while "W:D" gives digits and decimals.
        // With a colon at either end neither is taken and the defaults below apply.
        if (colon == std::string::npos) {
            D = StrToInt(arg);
            hasD = true;
        } else if (colon > 0 && colon < arg.size() - 1) {
            W = StrToInt(arg.substr(0, colon));
            D = StrToInt(arg.substr(colon + 1));
            hasW = hasD = true;
        }
    }
    const int digits = hasW && W > 0 ? W : 18;
    if (fn == "FEXP" || fn == "FFIX" || fn == "FNUM") {
        Format.Kind = fn == "FEXP" ? 1 : fn == "FFIX" ? 2 : 3;
        Format.Decimals = hasD ? D : 2;
        Format.Digits = digits;
    } else if (fn == "FCUR") {
        Format.Kind = 4;
        Format.Decimals = hasD ? D : FormatSettings().CurrencyDecimals;
        Format.Digits = digits;
    } else if (fn == "FIMG") {
        Format.Kind = 5;
        Format.Decimals = 2;
        // For a picture, Digits carries no precision but the number that EmbedPicture hands to
        // OnImageFormat: FIMG(logo,3) gives 3, FIMG(logo,5:3) gives 5, and no number gives 0.
        Format.Digits = hasW && W > 0 ? W : hasD ? D : 0;
    } else {
        return;
    }
    Name = inner;
}

std::string TEkRTF::FormatNumber(double Value, const TEkValueFormat& Format) const
{
    // Indexed by Kind, so the order must match the numbers that ParseValueFormat assigns. Kind 5,
    // a picture, would be clamped to currency; the callers here pass 1 to 4 only.
    static const TFloatFormat kinds[] = {ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency};
    return Trim(FloatToStrF(Value, kinds[std::clamp(Format.Kind, 0, 4)], Format.Digits, Format.Decimals));
}

std::string TEkRTF::EscapeText(const std::string& Text) const
{
    // A temporary Run supplies the code page. The cast is needed because Run keeps a non-const
    // reference, yet the two calls only read Charset from the report.
    Run run(const_cast<TEkRTF&>(*this));
    run.LoadCodePage();
    return run.Escape(Text);
}

// ---------------------------------------------------------------------------------------------------------
namespace {

int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 238: return 1250;
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 163: return 1258;
    case 222: return 874;
    default: return 1252;
    }
}

const char* const HexDigits = "0123456789ABCDEF";

}  // namespace

void TEkRTF::Run::LoadCodePage() { codePage = TCodePage(CodePageOfCharset(rtf.Charset)); }

std::string TEkRTF::Run::Escape(const std::string& text) const
{
    std::string o;
    o.reserve(text.size() + 8);
    // The loop has no step of its own: DecodeUtf8 moves i past what it has read.
    for (std::size_t i = 0; i < text.size();) {
        bool ok = true;
        const char32_t u = DecodeUtf8(text, i, ok);
        if (!ok || u < 128) {
            const unsigned char c = static_cast<unsigned char>(u);
            switch (c) {
            case '{': o += "\\{"; break;
            case '}': o += "\\}"; break;
            case '\\': o += "\\\\"; break;
            case 9: o += "\\tab "; break;
            // Only the carriage return makes a paragraph. A line feed passes through as it is and
            // RTF readers skip it, so a CR LF pair gives one paragraph and not two.
            case 13: o += "\\par "; break;
            default:
                if (c >= 128) {  // a byte that is no UTF-8: taken as a byte of the code page
                    o += "\\'";
                    o += HexDigits[c >> 4];
                    o += HexDigits[c & 15];
                } else {
                    o += static_cast<char>(c);
                }
            }
            continue;
        }
        const int byte = codePage.ByteOf(u);
        if (byte >= 0) {
            o += "\\'";
            o += HexDigits[byte >> 4];
            o += HexDigits[byte & 15];
            continue;
        }
        // not in the code page: a Unicode escape (signed 16-bit units) with "?" for older readers
        auto unit = [&](unsigned v) { o += "\\u" + std::to_string(static_cast<std::int16_t>(v)) + "?"; };
        if (u > 0xFFFF) {
            const char32_t v = u - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(u);
        }
    }
    return o;
}

std::string TEkRTF::Run::FieldText(TField* f, const TEkValueFormat& fmt)
{
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency:
        return fmt.Kind >= 1 && fmt.Kind <= 4 ? rtf.FormatNumber(f->AsFloat(), fmt) : TrimRight(f->AsString());
    case ftBoolean:
        return f->AsBoolean() ? rtf.TrueValue : rtf.FalseValue;
    case ftDate: case ftDateTime: {
        // Drops the time by cutting at the first space, if that space has at least eight
        // characters before it: "01.02.2024 12:30" becomes "01.02.2024".
        std::string t = f->AsString();
        const std::size_t space = t.find(' ');
        if (space != std::string::npos && space >= 8)
            t.resize(space);
        return t;
    }
    default: {
        const std::string t = TrimRight(f->AsString());
        double v;
        // A text field whose content reads as a number is formatted like a numeric one; other text
        // is returned unformatted.
        if (fmt.Kind >= 1 && fmt.Kind <= 4 && TryStrToFloat(Trim(t), v))
            return rtf.FormatNumber(v, fmt);
        return t;
    }
    }
}

void TEkRTF::Run::WriteField(TField* f, TEkValueFormat fmt, const std::string& codes)
{
    if (fmt.Kind == 5 || f->DataType() == ftGraphic) {
        // A graphic field is embedded even without FIMG. Its Digits are then reset to 0, so that a
        // precision meant for numbers is not passed on as a picture number.
        if (fmt.Kind != 5) {
            fmt.Kind = 5;
            fmt.Digits = 0;
        }
        std::vector<std::uint8_t> bytes;
        if (auto s = f->DataSet()->CreateBlobStream(f, bmRead)) {
            bytes.resize(static_cast<std::size_t>(s->Size()));
            s->Seek(0, soBeginning);
            if (!bytes.empty())
                s->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
        TBitmap bmp;
        bmp.LoadFromBytes(bytes);  // no bitmap: the class library's invalid-graphic error
        EmbedPicture(&bmp, fmt);
        Write(codes);
        return;
    }
    // The space ends the \lang control word. Without it, a value starting with a digit would be
    // read as part of the language number.
    Write("\\lang" + langText + " " + Escape(FieldText(f, fmt)) + codes);
}

void TEkRTF::Run::WriteVariable(int number, const TEkValueFormat& fmt, const std::string& codes)
{
    std::string value = rtf.VariableValue(number);
    if (fmt.Kind == 5) {
        TPicture picture;
        // The variable's value is a file path here. A file that cannot be loaded leaves a message
        // in the document and the run goes on.
        try {
            picture.LoadFromFile(value);
        } catch (const std::exception&) {
            Write(Escape("#Can't load file " + value) + codes);
            return;
        }
        EmbedPicture(picture.Graphic(), fmt);
        Write(codes);
        return;
    }
    double v;
    // A blank value stays blank and is not formatted as a number.
    if (fmt.Kind >= 1 && fmt.Kind <= 4 && !Trim(value).empty() && TryStrToFloat(Trim(value), v))
        value = rtf.FormatNumber(v, fmt);
    Write("\\lang" + langText + " " + Escape(value) + codes);
}

void TEkRTF::Run::EmbedPicture(TGraphic* g, const TEkValueFormat& fmt)
{
    auto* bmp = dynamic_cast<TBitmap*>(g);
    if (!bmp || bmp->Empty())
        return;  // only bitmaps become metafiles
    const std::vector<std::uint8_t> emf = EmfFromImage(bmp->Image());
    auto format = std::make_unique<TEkImageFormat>(bmp->Width(), bmp->Height());
    if (rtf.OnImageFormat) {
        TEkImageFormat* p = format.get();
        rtf.OnImageFormat(fmt.Digits, p);
        // The handler may put another object in p. This Run then owns that one and deletes the
        // first, so a handler must not delete the object it was given.
        if (p != format.get())
            format.reset(p);
    }
    // Only sixteen border colours exist, 0 to 15. They follow the template's own colours in the
    // output table, which is why the index below adds colorBase and templateColors.
    if (format->BorderColor > 15)
        format->SetBorder(format->BorderStyle, format->BorderWidth, 0);
    static const char* const borders[] = {"", "\\brdrs", "\\brdrdb", "\\brdrth", "\\brdrsh", "\\brdrdot", "\\brdrhair"};
    // Each pixel counts as 26.4625 units, rounded: a bitmap 100 pixels wide gives \picw2646.
    const long w = std::lround(bmp->Width() * 26.4625), h = std::lround(bmp->Height() * 26.4625);
    std::string head = "{\\pict\\picscalex" + std::to_string(format->ScaleX) + "\\picscaley" +
                       std::to_string(format->ScaleY) + "\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw" +
                       std::to_string(w) + "\\pich" + std::to_string(h) + "\\emfblip" +
                       borders[format->BorderStyle <= 6 ? format->BorderStyle : 0] + "\\brdrw" +
                       std::to_string(format->BorderTwips) + "\\brdrcf" +
                       std::to_string(colorBase + templateColors + format->BorderColor);
    // After \bin, the count and one space, the reader takes exactly that many raw bytes. They go
    // through WriteBytes because a brace among them is data and must not change the output depth;
    // the group's own braces go through Write and are counted.
    Write(head + "\\bin" + std::to_string(emf.size()) + " ");
    WriteBytes(std::string_view(reinterpret_cast<const char*>(emf.data()), emf.size()));
    Write("\r}");
}
