#pragma once

// Reading settings files: the header search, the line splitting and what
// each memory line asks of the control it names. Works on plain data; the
// main window applies the results through the controls' exit handlers.
//
// The reader is lenient: anything before the header is skipped, blank lines,
// indentation and lines that are not memory lines are passed over, a key
// names the first control whose numbers begin with it, and the value is the
// first run of the control's digits after the key. A line longer than
// SETTINGS_LINE_LIMIT is passed over without being held.

#include "model/ControlNames.h"
#include "model/MemoryMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

inline constexpr char SETTINGS_FILE_HEADER[] = "[RURe4 SETTINGS FILES]";
inline constexpr char PREVIOUS_SERIES_HEADER[] = "[RIRa3 SETTINGS FILES]";

// A settings line is some 50 bytes; a longer line than this, without its line
// end and the blanks before it, is no settings line and is passed over.
inline constexpr qint64 SETTINGS_LINE_LIMIT = 64 * 1024;
// A settings file is a few kilobytes; more than this is not read (see
// SettingsFileAccess.h).
inline constexpr qint64 SETTINGS_FILE_SIZE_LIMIT = 256 * 1024 * 1024;

enum class SettingsSeries {
    None,     // no header, or another one: nothing is read
    Current,  // a file of this series
    Previous, // a file of the previous series: its baud rate line is adjusted
};

// A memory control as the reader sees it.
struct SettingsControl {
    QString name;          // the control's name, such as MemEdit042_043 or MemList000
    bool toneList = false; // a list that stores tone codes rather than item numbers
    int itemCount = 0;     // lists only
};

// What one memory line asks of the control that its key names.
struct SettingsAssignment {
    int control = -1;      // index into the controls handed to the reader
    bool accepted = false; // false: the value has no item or is outside the limits
    int item = -1;         // lists: the item to select
    QString text;          // edits: the text to show
};

using SettingsApply = std::function<void(const SettingsAssignment &)>;

// One line taken apart as the reader takes it: what explains the assignment
// it makes of the line.
struct SettingsLineParts {
    enum class Kind {
        NotMemoryLine, // it does not begin with "Memory"
        NoWholeKey,    // it ends before the memory number, or the second of two, is whole
        UnknownKey,    // no control has its key
        Setting,       // it names a control: see assignment
        TooLong,       // it is longer than SETTINGS_LINE_LIMIT
    };
    Kind kind = Kind::NotMemoryLine;
    QByteArray key;         // as written, "042" or "042-043"; from Kind::UnknownKey on
    qint64 valueStart = -1; // where the value begins in the line, after the key
    // The value's digit run: where it begins in the line and how many digits
    // it has; no digits at all leave the start at -1.
    qint64 digitsStart = -1;
    qint64 digitsLength = 0;
    // The run spells a larger number than the reader takes: beyond 64-bit
    // signed numbers in decimal, beyond 128 bits in hexadecimal. The number
    // is then read as 0 in decimal and as its last 16 digits in hexadecimal.
    bool tooLarge = false;
    Value128 number;               // the run's number as read
    bool previousBaudRate = false; // the previous series' baud rate, read two items lower
    SettingsAssignment assignment; // Kind::Setting only
};

// The bytes between the lines of a settings file, which the reader passes
// over: blanks and line ends.
bool IsSpaceBetweenSettingsLines(int c);

// A settings file's header as the reader takes it: from a "[" up to and with
// the next "]". Only headers as long as the known ones can match, so of a
// longer one only as much is kept.
class SettingsHeaderText
{
public:
    // Takes the next byte after the "["; true when it is the closing "]".
    bool Add(char c);
    SettingsSeries Series() const;

private:
    QByteArray text = QByteArrayLiteral("[");
};

// Everything the reader needs of a list of controls, worked out once: for
// each control its numbers and limits, and a table from every key a line can
// hold to the first control whose numbers begin with it.
class SettingsKeys
{
public:
    explicit SettingsKeys(const QList<SettingsControl> &controls);

    struct Control {
        MemoryControlName name;
        Value128 minimum;
        Value128 maximum;
        bool toneList = false;
        int itemCount = 0;
    };

    // The index of the first memory control whose name, lower-cased, goes on
    // after its seven-letter prefix with the key ("042" or "042_043", as the
    // bytes stand in the line); -1 when none does.
    int Find(QByteArrayView key) const;
    const Control &At(int index) const { return controls.at(index); }

private:
    QList<Control> controls;
    QHash<quint64, int> firstByKey;
};

// Reads a whole settings file from the device's current position and hands
// every line that names a control to apply, in file order, as soon as the
// line has been read. Returns the series of the header; None means that no
// header was found and nothing was handed on.
SettingsSeries ReadSettingsFile(QIODevice &file, const SettingsKeys &keys,
                                const SettingsApply &apply);
SettingsSeries ReadSettingsFile(QIODevice &file, const QList<SettingsControl> &controls,
                                const SettingsApply &apply);

// One line without its line end, read as ReadSettingsFile reads the lines
// after a header of the given series. Empty when the line names no control.
std::optional<SettingsAssignment> ReadSettingsLine(QByteArrayView line, const SettingsKeys &keys,
                                                   SettingsSeries series);
std::optional<SettingsAssignment> ReadSettingsLine(QByteArrayView line,
                                                   const QList<SettingsControl> &controls,
                                                   SettingsSeries series);
// The same line taken apart.
SettingsLineParts ReadSettingsLineParts(QByteArrayView line, const SettingsKeys &keys,
                                        SettingsSeries series);
