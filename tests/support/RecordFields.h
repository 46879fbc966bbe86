#pragma once

// Reading what the station and the log record, for tests that look at the
// fields they knew before the records carried the socket and the times.

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

// A CSV line's fields, quotes taken off and doubled quotation marks made one.
inline QStringList CsvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const QChar character = line.at(at);
        if (quoted) {
            if (character == QLatin1Char('"') && at + 1 < line.size() &&
                line.at(at + 1) == QLatin1Char('"')) {
                field += character;
                ++at;
            } else if (character == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += character;
            }
        } else if (character == QLatin1Char('"')) {
            quoted = true;
        } else if (character == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += character;
        }
    }
    fields << field;
    return fields;
}

// Fields as one CSV line again, quoted where they hold a comma or a quote.
inline QString CsvLine(const QStringList &fields)
{
    QStringList cells;
    for (const QString &field : fields)
        cells << (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
                      ? QLatin1Char('"') +
                            QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                            QLatin1Char('"')
                      : field);
    return cells.join(QLatin1Char(','));
}

// A PASS or FAIL line without the unit's USB path, start time and duration:
// "PASS  SIM0001  ttyUSB0  ok", after what came before it on its line
// ("rure4-cli: "). Other lines stay as they are.
inline QString WithoutSocketAndTimes(const QString &line)
{
    static const QRegularExpression verdict(QStringLiteral(
        "(PASS|FAIL)  (\\S+)  (\\S+)  \\S+  (?:\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ|-)  "
        "\\d+\\.\\d s  (.*)$"));
    const QRegularExpressionMatch match = verdict.match(line);
    if (!match.hasMatch())
        return line;
    return line.left(match.capturedStart()) + match.captured(1) + QStringLiteral("  ") +
           match.captured(2) + QStringLiteral("  ") + match.captured(3) + QStringLiteral("  ") +
           match.captured(4);
}

inline QStringList WithoutSocketAndTimes(const QStringList &lines)
{
    QStringList stripped;
    for (const QString &line : lines)
        stripped << WithoutSocketAndTimes(line);
    return stripped;
}

// Each line of a text, as WithoutSocketAndTimes makes it.
inline QString TextWithoutSocketAndTimes(const QString &text)
{
    return WithoutSocketAndTimes(text.split(QLatin1Char('\n'))).join(QLatin1Char('\n'));
}

// The summary's line of a station session that ended as the counts say:
// "Session <start> to <end>: " and the counts.
inline bool IsSessionLine(const QString &line, const QString &counts)
{
    static const QRegularExpression session(
        QStringLiteral("^Session (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ) to "
                       "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ): (.*)$"));
    const QRegularExpressionMatch match = session.match(line);
    return match.hasMatch() && match.captured(1) <= match.captured(2) &&
           match.captured(3) == counts;
}

// The log's rows after its header, each as its cells by column name.
inline QList<QHash<QString, QString>> LogRecords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList header = CsvFields(rows.value(0));
    QList<QHash<QString, QString>> records;
    for (const QString &row : rows.mid(1, rows.size() - 2)) {
        const QStringList fields = CsvFields(row);
        QHash<QString, QString> record;
        for (qsizetype column = 0; column < header.size(); ++column)
            record.insert(header.at(column), fields.value(column));
        records << record;
    }
    return records;
}
