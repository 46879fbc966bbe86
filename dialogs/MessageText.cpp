/*
 * Breaks texts into lines and measures them, so that the message window can be sized before it is
 * shown. Every break is first reduced to LF, and both splitting functions work on that form, so
 * captions and messages follow the same rule for line ends.
 */
#include "dialogs/MessageText.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace
{
const char *const LINE_HEIGHT_SAMPLE =
    "Abcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*(){}[];':,./<>?|`~";
} // namespace

QString UnifyLineBreaks(const QString &text)
{
    QString unified;
    // The result is never longer than the input, since CR LF shrinks to one character.
    unified.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        // CR LF counts as one break but LF CR as two, because only an LF directly after the CR is
        // skipped.
        if (character == u'\r') {
            unified += u'\n';
            if (index + 1 < text.size() && text.at(index + 1) == u'\n')
                ++index;
        } else {
            unified += character;
        }
    }
    return unified;
}

QStringList SplitLines(const QString &text)
{
    // Splitting always gives at least one element, so last() is valid even for an empty text. Only
    // one empty line is dropped: "OK" followed by two breaks leaves "OK" and an empty line.
    QStringList lines = UnifyLineBreaks(text).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int LineHeight(const QFont &font)
{
    return QFontMetrics(font)
        .size(Qt::TextSingleLine, QString::fromLatin1(LINE_HEIGHT_SAMPLE))
        .height();
}

QStringList DisplayedLines(const QString &text, const QFont &font, int width)
{
    // Laid out as the text area lays out its paragraphs, so that these are
    // the lines it shows.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList displayed;
    for (const QString &paragraph : UnifyLineBreaks(text).split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read; it decides where this line
            // ends and the next one starts.
            line.setLineWidth(width);
            displayed << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    if (!displayed.isEmpty() && displayed.last().isEmpty())
        displayed.removeLast();
    return displayed;
}

int WidestLine(const QStringList &lines, const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString PlainToolTip(const QString &text)
{
    // Converting escapes the markup characters, so a text containing a bold tag shows the tag
    // itself instead of bold letters.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
