// DrawText over QPainter: the DT_* flags become Qt text flags.
#include "platform/ui/graphics/draw_text.h"

#include <QFontMetrics>
#include <QPainter>

#include <cctype>

#include "platform/ui/qt_text.h"

namespace {

int QtFlags(unsigned flags)
{
    int f = 0;
    if (flags & DT_CENTER)
        f |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        f |= Qt::AlignRight;
    else
        f |= Qt::AlignLeft;
    // Vertical alignment counts only for a single line: DT_VCENTER without DT_SINGLELINE still
    // starts at the top.
    if (flags & DT_SINGLELINE) {
        f |= Qt::TextSingleLine;
        if (flags & DT_VCENTER)
            f |= Qt::AlignVCenter;
        else if (flags & DT_BOTTOM)
            f |= Qt::AlignBottom;
        else
            f |= Qt::AlignTop;
    } else {
        f |= Qt::AlignTop;
    }
    if (flags & DT_WORDBREAK)
        f |= Qt::TextWordWrap;
    if (flags & DT_EXPANDTABS)
        f |= Qt::TextExpandTabs;
    // The sense is inverted here: handling of "&" is on unless the caller turns it off.
    if (!(flags & DT_NOPREFIX))
        f |= Qt::TextShowMnemonic;
    if (flags & DT_NOCLIP)
        f |= Qt::TextDontClip;
    return f;
}

}  // namespace

int DrawText(TCanvas& Canvas, const std::string& Text, TRect& R, unsigned Flags)
{
    QString text = QStr(Text);
    const int qtFlags = QtFlags(Flags);
    QPainter* p = Canvas.Painter();
    // The painter's own font goes before Canvas.Font, so the text is measured in the font it is
    // drawn with.
    const QFont font = p ? p->font() : Canvas.Font.ToQFont();
    QFontMetrics fm(font);
    const QRect rect(R.Left, R.Top, R.Width(), R.Height());
    // Measuring skips the shortening, so DT_CALCRECT reports the size of the full text.
    if ((Flags & DT_END_ELLIPSIS) && !(Flags & DT_CALCRECT)) {
        text = fm.elidedText(text, (Flags & DT_RTLREADING) ? Qt::ElideLeft : Qt::ElideRight,
                             std::max(0, rect.width()), qtFlags & Qt::TextShowMnemonic);
    }
    if (Flags & DT_CALCRECT) {
        // a wrapping measure keeps the given width as its limit; a single line grows as wide as the text
        const int limit = (Flags & DT_WORDBREAK) ? std::max(1, rect.width()) : 1 << 20;
        QRect need = fm.boundingRect(QRect(R.Left, R.Top, limit, 1 << 20), qtFlags & ~Qt::TextDontClip, text);
        // Empty text must take no height, whatever the metrics report for it.
        if (text.isEmpty())
            need.setHeight(0);
        R.Right = R.Left + need.width();
        R.Bottom = R.Top + need.height();
        return need.height();
    }
    // Without a painter only the height is worked out; R stays as it was.
    if (!p)
        return fm.boundingRect(rect, qtFlags, text).height();
    // Pen and layout direction change below, and the save keeps both from reaching later drawing
    // on this painter.
    p->save();
    if (Flags & DT_RTLREADING)
        p->setLayoutDirection(Qt::RightToLeft);
    p->setPen(ColorToQColor(Canvas.Font.Color));
    QRect used;
    p->drawText(rect, qtFlags, text, &used);
    p->restore();
    return used.height();
}

char AcceleratorOf(const std::string& Caption)
{
    // Stopping one short of the end keeps i + 1 valid and gives a trailing "&" no accelerator. In
    // "A&&B&C" the pair is skipped as a literal "&", and the result is 'c'.
    for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&')
            continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(Caption[i + 1])));
    }
    return 0;
}
