#include "settings/SettingsWriter.h"

#include "model/ControlNames.h"
#include "settings/SettingsReader.h"

#include <QFileInfo>

QString SettingName(const QString &key)
{
    return QStringLiteral("Memory") + key;
}

QByteArray SettingsFileStart()
{
    return QByteArray(SETTINGS_FILE_HEADER) + "\n\n";
}

QByteArray SettingsFileLine(const QString &controlName, const QString &value)
{
    QByteArray oneLine = value.toLatin1();
    oneLine.replace('\r', ' ');
    oneLine.replace('\n', ' ');
    return SettingName(MemoryKey(controlName)).toLatin1() + " = " + oneLine + '\n';
}

QByteArray SettingsFileContents(const QList<QByteArray> &lines)
{
    QByteArray contents = SettingsFileStart();
    for (const QByteArray &line : lines)
        contents += line;
    return contents;
}

QString SettingsSavePath(const QString &chosenPath, const QString &extension)
{
    if (QFileInfo(chosenPath).fileName().contains(extension, Qt::CaseSensitive))
        return chosenPath;
    return chosenPath + extension;
}
