#pragma once

// The production record: one CSV row per unit and command, appended to a
// file that is never rewritten, so that which unit got which configuration
// survives every run. A row is there whole or not at all, and no cell is
// one that a spreadsheet would run as a formula or a terminal as a command.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct TraceRow {
    QDateTime time; // written in UTC, ISO 8601
    QString command;
    QString port;
    QString serialNumber;
    QString series;   // empty when the unit was not identified
    QString revision; // likewise
    QString settingsSha256;
    QString imageSha256; // of the firmware image sent; empty when none was
    QString result;      // as the table shows it: "ok", "ok: adjusted 003", or the failure
    QString toolVersion;
    QString usbPath;        // the socket the unit was plugged into; empty when not on USB
    QDateTime started;      // when the unit's action started; written in UTC, ISO 8601
    qint64 durationMs = 0;  // how long it took
    int status = 0;         // the unit's exit status: 0 when it passed
    int linkError = 0;      // the link error it failed with; 0 for none
    QString differences;    // send --verify: each memory the unit holds otherwise
    QString firmwareBefore; // a firmware update: the unit's firmware before it
    QString firmwareAfter;  // and once it was back in program mode
};

// One column of the log: its name in the header, and its cell of a row.
struct TraceColumn {
    const char *name;
    QString (*cell)(const TraceRow &row);
};
// The log's columns in their order: what the header and every row are made
// of. Columns added later go at the end, so that each keeps its place.
const QList<TraceColumn> &TraceColumnTable();

// The header row's fields.
QStringList TraceColumns();
// A cell as a spreadsheet takes it: text that begins with "=", "+", "-",
// "@", a tab or a CR gets a leading "'", so that it is shown and never
// computed; control characters are then written as escapes (PrintableText).
QString TraceCell(const QString &text);
// One row as RFC 4180 CSV, without its line end: every field made a cell,
// and fields that hold a comma or a quotation mark quoted, quotation marks
// doubled.
QString TraceLine(const QStringList &fields);
QStringList TraceFields(const TraceRow &row);

class TraceLog
{
public:
    TraceLog() = default;
    ~TraceLog();
    TraceLog(const TraceLog &) = delete;
    TraceLog &operator=(const TraceLog &) = delete;

    // Opens the file for appending, creating it with the header row when it
    // is missing or empty. A file whose first line is another header (one
    // written by an earlier version) is not appended to. False with the
    // reason when it cannot be used.
    bool Open(const QString &path, QString *reason);
    bool IsOpen() const { return fd >= 0; }
    // Appends the row, on a line of its own even when the file's last line
    // lacks its line end. When it cannot be written whole, the file is cut
    // back to where it ended, and false comes with the reason.
    bool Append(const TraceRow &row, QString *reason);

private:
    bool WriteLine(const QStringList &fields, QString *reason);

    int fd = -1;
    QString logPath; // to read its last byte through
};
