#include "model/PrintableText.h"

namespace
{

// Control, format and separator characters, and halves of a character.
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

} // namespace

QString PrintableText(const QString &text)
{
    QString printable;
    printable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (!ActsOnTerminal(c))
            printable += text.mid(i, length);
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
        i += length - 1;
    }
    return printable;
}
