#pragma once

// Text from outside the program (a device's USB serial number and product
// text, a port's name, a line of a file) made safe to print on a terminal.

#include <QString>

// The text with every character that a terminal would act on instead of
// showing written as an escape: CR, LF and TAB as \r, \n and \t, any other
// control character below U+0100 (ESC, BEL, DEL, the C1 controls) as \xHH,
// and format and separator characters above it (such as a right-to-left
// override) as \uHHHH (\UHHHHHHHH above U+FFFF). Everything else, a
// backslash included, stays as it is, so the escapes are for reading, and
// applying it twice changes nothing.
QString PrintableText(const QString &text);

// Whether a terminal acts on the character instead of showing it: control,
// format and separator characters, and half of a surrogate pair alone.
bool ActsOnTerminal(char32_t c);
