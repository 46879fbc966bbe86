/*
 * Takes a margin from typed key to printer position. The key check and ReadMargin share the same
 * tests for digits and marks, so they agree on which characters count.
 */
#include "print/Margins.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace
{

constexpr double INCHES_PER_MILLIMETRE = 0.03937007874015748;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsDecimalMark(QChar c, const QLocale &locale)
{
    return c == u'.' || c == u',' || QString(c) == locale.decimalPoint();
}

} // namespace

bool MarginKeyPasses(QChar key, const QLocale &locale)
{
    return IsDigit(key) || IsDecimalMark(key, locale) || key == u'\b';
}

std::optional<double> ReadMargin(const QString &text, const QLocale &locale)
{
    // The text is rebuilt with a full stop as its mark for the C locale to read: "1,5" becomes
    // "1.5", while the second mark in "1.234,5" gives none.
    QString plain;
    plain.reserve(text.size());
    bool marked = false;
    bool anyDigit = false;
    for (QChar c : text) {
        if (IsDigit(c)) {
            anyDigit = true;
            plain += c;
        } else if (IsDecimalMark(c, locale) && !marked) {
            marked = true;
            plain += u'.';
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    bool ok = false;
    const double millimetres = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(millimetres) || millimetres > FLT_MAX)
        return std::nullopt;
    return millimetres;
}

int MarginPixels(double millimetres, int dotsPerInch, int physicalOffset)
{
    // 10 mm at 600 dots per inch give 236.2, cut to 236; an offset of 100 leaves 136.
    const double margin = std::trunc(millimetres * dotsPerInch * INCHES_PER_MILLIMETRE);
    const double fromPrintableEdge = margin - physicalOffset;
    // Negated so that a NaN also ends here, before the cast.
    if (!(fromPrintableEdge > 0))
        return 0;
    if (fromPrintableEdge >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(fromPrintableEdge);
}
