#pragma once

// The production record: one CSV row per unit and command, appended to a
// file that is never rewritten, so that which unit got which configuration
// survives every run.

#include <QDateTime>
#include <QFile>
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
    QString result; // "ok", or the error's number and text
};

// The header row's fields.
QStringList TraceColumns();
// One row as RFC 4180 CSV, without its line end: fields that hold a comma,
// a quotation mark or a line break are quoted, quotation marks doubled.
QString TraceLine(const QStringList &fields);
QStringList TraceFields(const TraceRow &row);

class TraceLog
{
public:
    // Opens the file for appending, creating it with the header row when it
    // is missing or empty. False with the system's reason when it cannot.
    bool Open(const QString &path, QString *reason);
    bool IsOpen() const { return file.isOpen(); }
    // Appends the row in one write. False with the reason when it fails.
    bool Append(const TraceRow &row, QString *reason);

private:
    bool WriteLine(const QStringList &fields, QString *reason);

    QFile file;
};
