#pragma once

// A folder like /tmp, sticky and writable by everyone, for the tests of what
// is written below one, and the user who owns what another user planted
// there.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// A user other than the one who runs the tests: the superuser gives it what
// it plants, and runs programs as it.
inline constexpr uint NOBODY = 65534;

// Makes the folder, sticky and writable by everyone, when it is not there.
inline QString MakeSharedFolder(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        QDir().mkdir(path);
        ::chmod(QFile::encodeName(path).constData(), 01777);
    }
    return path;
}
