#include "settings/SettingsWriter.h"

#include "model/ControlNames.h"
#include "settings/SettingsReader.h"

#include <QFileInfo>
#include <QIODevice>

QByteArray SettingsFileStart()
{
    return QByteArray(SETTINGS_FILE_HEADER) + "\n\n";
}

QByteArray SettingsFileLine(const QString &controlName, const QString &value)
{
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("Memory%1 = %2\n").arg(MemoryKey(controlName), oneLine).toLatin1();
}

QByteArray SettingsFileContents(const QList<QByteArray> &lines)
{
    QByteArray contents = SettingsFileStart();
    for (const QByteArray &line : lines)
        contents += line;
    return contents;
}

bool WriteSettingsFile(QIODevice &file, const QList<QByteArray> &lines)
{
    const QByteArray start = SettingsFileStart();
    if (file.write(start) != start.size())
        return false;
    for (const QByteArray &line : lines) {
        if (file.write(line) != line.size())
            return false;
    }
    return true;
}

QString SettingsSavePath(const QString &chosenPath, const QString &extension)
{
    if (QFileInfo(chosenPath).fileName().contains(extension, Qt::CaseSensitive))
        return chosenPath;
    return chosenPath + extension;
}
