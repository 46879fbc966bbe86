#include "print/Margins.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace
{

constexpr double INCHES_PER_MILLIMETRE = 0.03937007874015748;

} // namespace

bool MarginKeyPasses(QChar key)
{
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'\b';
}

std::optional<double> ReadMargin(const QString &text, const QLocale &locale)
{
    QLocale notation = locale;
    notation.setNumberOptions(notation.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double millimetres = notation.toDouble(text, &ok);
    if (!ok || !std::isfinite(millimetres) || millimetres < 0 || millimetres > FLT_MAX)
        return std::nullopt;
    return millimetres;
}

int MarginPixels(double millimetres, int dotsPerInch, int physicalOffset)
{
    const double margin = std::trunc(millimetres * dotsPerInch * INCHES_PER_MILLIMETRE);
    const double fromPrintableEdge = margin - physicalOffset;
    if (!(fromPrintableEdge > 0))
        return 0;
    if (fromPrintableEdge >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(fromPrintableEdge);
}
