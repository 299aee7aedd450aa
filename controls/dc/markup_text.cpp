// The caption markup renderer. A caption is read one byte at a time; plain bytes gather into runs that
// are drawn with one DrawText each, and every command, line break and literal-block marker flushes the
// run first. Reading is bounded by the text's length: a caption cut short inside a command or a
// parameter ends there instead of reading on.
#include "controls/dc/dc_edit_tools.h"

#include <QImage>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/ui/graphics/draw_text.h"
#include "platform/ui/graphics/image_list.h"

namespace {

// The picture of the image command being drawn, shared by every call (a missing resource draws what
// the previous picture left).
TBitmap& MarkupImageBitmap()
{
    static TBitmap bitmap;
    return bitmap;
}

int ReadInt(const std::string& S)
{
    int value = 0;
    if (!IsIntegerText(S)) return 0;
    const char* b = S.data() + (S[0] == '+' ? 1 : 0);
    std::from_chars(b, S.data() + S.size(), value);
    return value;
}

// The farthest one move can take the pen (the drawing area MarkupTextExtent measures in), and the bound of
// every position and size, far inside int.
constexpr long long kMaxMove = 1 << 20;
constexpr long long kMaxPosition = 1 << 30;

class MarkupRenderer {
public:
    MarkupRenderer(TCanvas& canvas, std::string_view text, const TRect& bounds, bool draw, unsigned flags,
                   TCustomImageList* images)
        : c_(canvas), t_(text), b_(bounds), draw_(draw), flags_(flags), images_(images), x_(bounds.Left),
          y_(bounds.Top)
    {
    }

    TPoint Run()
    {
        const TFont saved = c_.Font;
        while (i_ < t_.size()) {
            const char ch = t_[i_];
            if (ch == '\n') {
                ++i_;
                LineBreak();
            } else if (ch == '\r') {
                ++i_;
                if (!lineNeedsHeight_) LineBreak();  // CR LF, LF CR, a CR opening a line: one break
            } else if (ch == '/') {
                Slash();
            } else {
                CountChar();
                ++i_;
            }
        }
        flush();
        Shift(totalHeight_, lineHeight_);
        c_.Font = saved;
        return {Bounded((long long)std::max(maxWidth_, lineWidth_) + b_.Left), totalHeight_};
    }

private:
    bool at(size_t k, char ch) const { return k < t_.size() && t_[k] == ch; }

    // A plain character (or the slash of a non-command) joins the current run; the first one of a line
    // gives the line the height of the font current at that moment.
    void CountChar()
    {
        if (runLen_ > 0 && runStart_ + runLen_ != i_) flush();
        if (runLen_ == 0) runStart_ = i_;
        ++runLen_;
        if (lineNeedsHeight_) {
            Shift(lineHeight_, GetFontTextHeight(c_.Font, "Wg", nullptr));
            lineNeedsHeight_ = false;
        }
    }
    // Counts the bytes [from, to) as text (a slash and a non-command letter).
    void CountText(size_t from, size_t to)
    {
        const size_t keep = i_;
        for (i_ = from; i_ < to; ++i_) CountChar();
        i_ = keep;
    }

    void flush()
    {
        if (runLen_ == 0) return;
        const std::string run(t_.substr(runStart_, runLen_));
        runLen_ = 0;
        if (!draw_) {
            TRect r{x_, y_, x_, y_};
            DrawText(c_, run, r, DT_CALCRECT | DT_SINGLELINE);
            Shift(x_, r.Width());
            Shift(lineWidth_, r.Width());
            return;
        }
        if (x_ >= b_.Right) return;
        TRect r{x_, y_, b_.Right, b_.Bottom};
        DrawText(c_, run, r, flags_ | DT_CALCRECT);
        const int w = r.Width();
        TRect target{x_, y_, b_.Right, b_.Bottom};
        DrawText(c_, run, target, flags_);
        Shift(x_, w);
        Shift(lineWidth_, w);
    }

    void LineBreak()
    {
        flush();
        Shift(totalHeight_, lineHeight_);
        maxWidth_ = std::max(maxWidth_, lineWidth_);
        x_ = b_.Left;
        y_ = Bounded((long long)b_.Top + totalHeight_);
        lineHeight_ = lineWidth_ = 0;
        lineNeedsHeight_ = true;
    }

    // Reads a braced parameter at i_ when one is there; otherwise the parameter read last stands.
    // Returns whether a brace was read.
    bool ReadParameter()
    {
        if (!at(i_, '{')) return false;
        const size_t open = i_ + 1;
        size_t close = t_.find('}', open);
        if (close == std::string_view::npos) close = t_.size();
        param_.assign(t_.substr(open, close - open));
        i_ = std::min(close + 1, t_.size());
        return true;
    }

    void Slash()
    {
        const size_t s = i_;
        if (s + 1 >= t_.size()) {  // a slash that ends the text is drawn
            CountText(s, s + 1);
            i_ = s + 1;
            return;
        }
        const char k = t_[s + 1];
        if (k == '{') {
            flush();
            commandsOn_ = false;  // a marker inside a block is removed and does not nest
            i_ = s + 2;
            return;
        }
        if (k == '}') {
            flush();
            commandsOn_ = true;
            i_ = s + 2;
            return;
        }
        if (!commandsOn_) {
            CountText(s, s + 1);
            i_ = s + 1;
            return;
        }
        i_ = s + 2;
        switch (k) {
        case 'b': flush(); Style(fsBold); break;
        case 'u': flush(); Style(fsUnderline); break;
        case 's':
            flush();
            if (at(i_, '{')) {
                ReadParameter();
                if (const int size = ReadInt(param_); size > 0) c_.Font.Size = size;
            } else {
                Style(fsStrikeOut);
            }
            break;
        case 'i': flush(); ItalicOrPicture(); break;
        case 'c': {
            flush();
            ReadParameter();
            TColor color;
            if (ReadColorText(param_, color)) c_.Font.Color = color;
            break;
        }
        case 'f':
            flush();
            ReadParameter();
            if (!param_.empty()) c_.Font.Name = param_;
            break;
        case 'l': {
            flush();
            ReadParameter();
            TColor color;
            if (ReadColorText(param_, color)) {
                c_.Pen.Color = color;
                c_.MoveTo(x_, y_);
                c_.LineTo(b_.Right, y_);
            }
            break;
        }
        case 'o': {
            const char d = i_ < t_.size() ? t_[i_] : '\0';
            if (d != 'H' && d != 'W' && d != 'h' && d != 'w') {
                CountText(s, s + 2);
                break;
            }
            flush();
            ++i_;
            ReadParameter();
            Move(d);
            break;
        }
        case '#': LineBreak(); break;
        default: CountText(s, s + 2); break;
        }
    }

    void Style(TFontStyle style)
    {
        if (at(i_, '0')) {
            c_.Font.Style &= ~style;
            ++i_;
        } else {
            c_.Font.Style |= style;
        }
    }

    // "/i0", "/i", or "/i" with a picture kind: a picture with a braced parameter, or with the parameter
    // read last when no brace follows. An empty parameter makes it italic: without braces the kind is
    // then text, after an empty "{}" the text goes on at the "}", which is drawn.
    void ItalicOrPicture()
    {
        const char kind = i_ < t_.size() ? t_[i_] : '\0';
        if (kind != 'h' && kind != 'm' && kind != 'n' && kind != 'p' && kind != 's') {
            Style(fsItalic);
            return;
        }
        const size_t kindAt = i_;
        ++i_;
        const bool braced = ReadParameter();
        if (param_.empty()) {
            c_.Font.Style |= fsItalic;
            if (braced)
                i_ = std::min(kindAt + 2, t_.size());
            else
                CountText(kindAt, kindAt + 1);
            return;
        }
        Picture(kind);
    }

    void Picture(char kind)
    {
        TBitmap& bmp = MarkupImageBitmap();
        if (images_ && param_[0] >= '0' && param_[0] <= '9') {
            bmp.SetPixelFormat(pf24bit);
            bmp.SetSize(images_->Width(), images_->Height());
            TCanvas* bc = bmp.Canvas();
            bc->Brush.Color = c_.Brush.Color;
            bc->Brush.Style = bsSolid;
            bc->FillRect({0, 0, bmp.Width(), bmp.Height()});
            images_->Draw(*bc, 0, 0, ReadInt(param_));
        } else {
            const QImage resource(QString::fromStdString(":/bitmaps/" + param_));
            if (!resource.isNull()) bmp.SetImage(resource.convertToFormat(QImage::Format_RGB32), pf24bit);
        }
        if (kind == 'h') ApplyBitmapEffect(&bmp, &bmp, beHighlighted, kEffectKeyTopLeft);
        else if (kind == 'n') ApplyBitmapEffect(&bmp, &bmp, beInverted, kEffectKeyTopLeft);
        else if (kind == 's') ApplyBitmapEffect(&bmp, &bmp, beShaded, kEffectKeyTopLeft);
        if (draw_ && x_ < b_.Right) DrawBitmapAt(c_, &bmp, {x_, y_, x_, y_}, false, true);
        Shift(x_, bmp.Width());
        Shift(lineWidth_, bmp.Width());
        if (kind == 'p' && bmp.Height() > lineHeight_) {
            lineHeight_ = bmp.Height();
            lineNeedsHeight_ = false;
        }
    }

    // One move takes the pen at most across the largest drawing area a caption is measured in (a call's own
    // rectangle is no bound: the edit button measures with an empty one, and a move past the right edge still
    // counts in the extent), and positions and sizes saturate: no caption makes them wrap around.
    void Move(char d)
    {
        const bool across = d == 'W' || d == 'w';
        long long offset;
        if (IsIntegerText(param_)) {
            offset = ReadInt(param_);
        } else {
            TRect r{x_, y_, x_, y_};
            DrawText(c_, param_, r, DT_CALCRECT | DT_SINGLELINE);
            offset = across ? r.Width() : r.Height();
        }
        offset = std::clamp(offset, -kMaxMove, kMaxMove);
        switch (d) {
        case 'h': Shift(y_, offset); Shift(lineHeight_, offset); break;
        case 'H': Shift(y_, -offset); Shift(lineHeight_, -offset); break;
        case 'w': Shift(x_, offset); Shift(lineWidth_, offset); break;
        case 'W': Shift(x_, -offset); Shift(lineWidth_, -offset); break;
        }
    }

    static int Bounded(long long value) { return static_cast<int>(std::clamp(value, -kMaxPosition, kMaxPosition)); }
    static void Shift(int& value, long long by) { value = Bounded(value + by); }

    TCanvas& c_;
    std::string_view t_;
    TRect b_;
    bool draw_;
    unsigned flags_;
    TCustomImageList* images_;
    size_t i_ = 0;
    int x_, y_;
    size_t runStart_ = 0, runLen_ = 0;
    int lineHeight_ = 0, lineWidth_ = 0, totalHeight_ = 0, maxWidth_ = 0;
    bool lineNeedsHeight_ = true;
    bool commandsOn_ = true;
    std::string param_;
};

}  // namespace

void DrawMarkupText(TCanvas& Canvas, const char* Text, const TRect& Bounds, bool Draw, unsigned Flags,
                    TCustomImageList* Images, TPoint& Extent)
{
    if (!Text) {
        Extent = {0, 0};
        return;
    }
    Canvas.Brush.Style = bsClear;  // the background mode stays transparent after the call
    Extent = MarkupRenderer(Canvas, std::string_view(Text, std::strlen(Text)), Bounds, Draw, Flags, Images).Run();
}

TPoint MarkupTextExtent(TCanvas& Canvas, const std::string& Text, TCustomImageList* Images)
{
    TPoint extent;
    DrawMarkupText(Canvas, Text.c_str(), {0, 0, int(kMaxMove), int(kMaxMove)}, false, 0, Images, extent);
    return extent;
}
