#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Text rules of the message window, free of widgets.

// The lines of a text: a line ends at CR, at LF or at CR LF, and a final line
// break adds no empty line. An empty text has no line.
QStringList SplitLines(const QString &text);

// The text with every line break (CR, LF or CR LF) turned into LF, as the
// text area takes it; a final line break stays.
QString UnifyLineBreaks(const QString &text);

// The height of one line of the text area in this font, measured on a sample
// that reaches from the highest to the lowest glyphs.
int LineHeight(const QFont &font);

// The lines the text area shows for this text: each line of the text wrapped
// at word boundaries (or anywhere in a word too long for a line) at the given
// width. An empty last line is not shown and not returned.
QStringList DisplayedLines(const QString &text, const QFont &font, int width);

// The width of the widest of these lines in this font; 0 for none.
int WidestLine(const QStringList &lines, const QFont &font);

// A text for a tooltip or another place where Qt reads a text that might be
// markup as rich text (Qt::mightBeRichText): one from a device or a file is
// shown as it is. A text that cannot be taken for markup comes back as it is.
QString PlainToolTip(const QString &text);
