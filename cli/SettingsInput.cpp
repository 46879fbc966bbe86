#include "cli/SettingsInput.h"

#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsWriter.h"
#include "settings/WindowlessSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("SettingsInput", text);
}

} // namespace

int LoadSettingsFile(const QString &path, LoadedSettings *loaded)
{
    QFile file;
    QString reason;
    if (!OpenSettingsFileForReading(file, path, &reason)) {
        Complain(Tr("cannot read %1: %2").arg(path, reason));
        return ExitStatus::File;
    }
    // Read as it loads, a block at a time, and then once more for its hash,
    // so that a large file is never held whole.
    const SettingsSeries series = LoadSettingsIntoControls(file, loaded->controls);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.error() == QFileDevice::NoError && series != SettingsSeries::None && file.seek(0))
        hash.addData(&file);
    if (file.error() != QFileDevice::NoError) {
        Complain(Tr("cannot read %1: %2").arg(path, file.errorString()));
        return ExitStatus::File;
    }
    if (series == SettingsSeries::None) {
        Complain(Tr("%1 is not a RURe4 settings file: it has no %2 header, so nothing would "
                    "load.")
                     .arg(path, QLatin1String(SETTINGS_FILE_HEADER)));
        return ExitStatus::File;
    }
    loaded->sha256 = QString::fromLatin1(hash.result().toHex());
    return ExitStatus::Success;
}

QByteArray SettingsFileOf(const WindowlessControls &controls)
{
    return SettingsFileContents(SettingsFileLines(controls));
}

QString Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

int WriteSettingsFileTo(const QString &path, const QByteArray &contents, QString *failure)
{
    const SaveResult saved = SaveSettingsFile(path, contents);
    if (saved.outcome == SaveResult::Saved)
        return ExitStatus::Success;
    const QString message = Tr("cannot write %1: %2").arg(path, saved.reason);
    Complain(message);
    if (failure)
        *failure = message;
    return ExitStatus::File;
}
