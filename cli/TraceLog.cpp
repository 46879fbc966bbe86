#include "cli/TraceLog.h"

#include <QFileInfo>

QStringList TraceColumns()
{
    return {QStringLiteral("time"),
            QStringLiteral("command"),
            QStringLiteral("port"),
            QStringLiteral("serial"),
            QStringLiteral("series"),
            QStringLiteral("revision"),
            QStringLiteral("settings_sha256"),
            QStringLiteral("result")};
}

QString TraceLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields) {
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
            field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')))
            quoted << QLatin1Char('"') +
                          QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
        else
            quoted << field;
    }
    return quoted.join(QLatin1Char(','));
}

QStringList TraceFields(const TraceRow &row)
{
    return {row.time.toUTC().toString(Qt::ISODateWithMs),
            row.command,
            row.port,
            row.serialNumber,
            row.series,
            row.revision,
            row.settingsSha256,
            row.result};
}

bool TraceLog::Open(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *reason = QObject::tr("not a regular file");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    if (file.size() == 0 && !WriteLine(TraceColumns(), reason)) {
        file.close();
        return false;
    }
    return true;
}

bool TraceLog::Append(const TraceRow &row, QString *reason)
{
    return WriteLine(TraceFields(row), reason);
}

bool TraceLog::WriteLine(const QStringList &fields, QString *reason)
{
    const QByteArray line = TraceLine(fields).toUtf8() + '\n';
    if (file.write(line) != line.size()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}
