#pragma once

// The margins of the settings report: what may be typed into the margin
// edits, which texts stand, and where a margin puts the text on the printer.
// No window code.

#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// Digits, the full stop and backspace; nothing else, control characters
// included.
bool MarginKeyPasses(QChar key);

// The millimetres a margin text gives: a number in the locale's own notation
// (its decimal separator, no group separators) that is 0 or more and fits a
// single-precision number. Empty, unreadable, negative and infinite texts
// give none.
std::optional<double> ReadMargin(const QString &text, const QLocale &locale);

// The margin in printer pixels from the printable area's edge: the
// millimetres at the printer's resolution, truncated, less the unprintable
// border (the physical offset). Never below 0, never beyond the int range.
int MarginPixels(double millimetres, int dotsPerInch, int physicalOffset);
