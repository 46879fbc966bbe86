#include "settings/SettingsFileAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

bool OpenSettingsFileForReading(QFile &file, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *reason = info.isDir()
                      ? QString::fromLocal8Bit(std::strerror(EISDIR))
                      : QCoreApplication::translate("SettingsFileAccess", "Not a regular file");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

SaveResult SaveSettingsFile(const QString &path, const QByteArray &contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {SaveResult::OpenFailed, file.errorString(), {}};
    if (file.write(contents) != contents.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {SaveResult::WriteFailed, reason, {}};
    }
    return {};
}
