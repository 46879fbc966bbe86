/*
 * Replaces characters one code point at a time, with ActsOnTerminal deciding which become escapes.
 * A first pass measures the leading run of printable ASCII; when that run is the whole text it is
 * returned at once, otherwise the second pass copies the run and goes on from its end.
 */
#include "model/PrintableText.h"

bool ActsOnTerminal(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString PrintableText(const QString &text)
{
    // Most text is printable ASCII and comes back as it is, without a copy.
    qsizetype first = 0;
    const QChar *characters = text.constData();
    while (first < text.size() && characters[first].unicode() >= 0x20 &&
           characters[first].unicode() < 0x7F)
        ++first;
    if (first == text.size())
        return text;

    QString printable;
    printable.reserve(text.size() + 8);
    printable.append(characters, first);
    for (qsizetype i = first; i < text.size(); ++i) {
        char32_t c = characters[i].unicode();
        qsizetype length = 1;
        if (characters[i].isHighSurrogate() && i + 1 < text.size() &&
            characters[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(characters[i], characters[i + 1]);
            length = 2;
        }
        if (!ActsOnTerminal(c))
            printable.append(characters + i, length);
        else if (c == U'\r')
            printable += QStringLiteral("\\r");
        else if (c == U'\n')
            printable += QStringLiteral("\\n");
        else if (c == U'\t')
            printable += QStringLiteral("\\t");
        else if (c < 0x100)
            printable += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (c < 0x10000)
            printable += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            printable += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        // The loop's own step covers one unit, so this adds a step for a pair's second half.
        i += length - 1;
    }
    return printable;
}
