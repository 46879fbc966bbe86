#pragma once

// The margins of the settings report: what may be typed into the margin
// edits, which texts stand, and where a margin puts the text on the printer.
// No window code.

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// Digits, a decimal mark (see ReadMargin) and backspace; nothing else,
// control characters included. A mark is never dropped while the digits
// around it are kept, which would make another number of them.
bool MarginKeyPasses(QChar key, const QLocale &locale);

// The millimetres a margin text gives: digits with at most one decimal mark
// among them, the mark being the full stop, the comma or the locale's own
// decimal separator, whatever the locale. A margin is a few millimetres in
// five characters, so a mark can only mean a fraction, never a group.
// Empty, unreadable and signed texts, and values beyond a single-precision
// number, give none.
std::optional<double> ReadMargin(const QString &text, const QLocale &locale);

// The margin in printer pixels from the printable area's edge: the
// millimetres at the printer's resolution, truncated, less the unprintable
// border (the physical offset). Never below 0, never beyond the int range.
int MarginPixels(double millimetres, int dotsPerInch, int physicalOffset);
