/*
 * Turns a requested record path into the name SQLite is handed, for writing or for reading only.
 * For writing, the folder is made first, then the name and its companions pass WriteFolder's rule,
 * and last the file is either checked through a descriptor or created empty. For reading, only the
 * file's kind is tested and nothing is created. The two Reach functions return an empty text on
 * failure, with the reason in the caller's error text, which must not be null.
 */
#include "record/RecordFile.h"

#include "settings/WriteTarget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("RecordFile", text);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Failed(QString *error, const QString &path, const QString &reason)
{
    *error = Tr("%1: %2").arg(path, reason);
    return {};
}

// The file that is there is used when it is a regular file the rule lets be
// written; it is looked at through a descriptor, so that what is checked is
// what is there.
QString ExistingFileRefusal(const WriteFolder &folder)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. In a folder that Shared
    // reports, O_NOFOLLOW makes a link fail with ELOOP, which is told as a symbolic link.
    const int file =
        ::openat(folder.Fd(), folder.Name().constData(),
                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder.Shared() ? O_NOFOLLOW : 0));
    if (file < 0)
        return errno == ELOOP ? WriteRefusalReason(WriteRefusal::SymbolicLink)
                              : SystemReason(errno);
    struct stat status {
    };
    // Stays empty when the file may be used. Each branch only sets it, so the descriptor is closed
    // on every path.
    QString refusal;
    if (::fstat(file, &status) != 0)
        refusal = SystemReason(errno);
    else if (!S_ISREG(status.st_mode))
        refusal = S_ISDIR(status.st_mode) ? SystemReason(EISDIR) : Tr("Not a regular file");
    else
        refusal = folder.RefusalOfOpened(file);
    ::close(file);
    return refusal;
}

} // namespace

QString ReachRecordFileToWrite(const QString &path, QString *error)
{
    const QString folderPath = QFileInfo(path).absolutePath();
    QString reason;
    if (!MakeFolderPath(folderPath, &reason)) {
        *error = Tr("cannot make the folder %1: %2").arg(folderPath, reason);
        return {};
    }
    const WriteFolder folder(path);
    if (!folder.Reached())
        return Failed(error, path, folder.Reason());
    if (reason = folder.Refusal(); !reason.isEmpty())
        return Failed(error, path, reason);
    const QString file = folder.PathOf(folder.Name());
    // Checked before the file itself is created, so a refused companion leaves no new record file
    // behind. The names are built on the path as reached, since that is the path SQLite gets.
    for (const char *beside : {"-wal", "-shm", "-journal"}) {
        const QString name = file + QLatin1String(beside);
        const WriteFolder companion(name);
        if (!companion.Reached())
            return Failed(error, name, companion.Reason());
        if (reason = companion.Refusal(); !reason.isEmpty())
            return Failed(error, name, reason);
    }
    struct stat status {
    };
    if (folder.Look(&status)) {
        if (reason = ExistingFileRefusal(folder); !reason.isEmpty())
            return Failed(error, file, reason);
        return file;
    }
    // Made here, of the user's own, so that SQLite opens no name that
    // someone else put there meanwhile.
    const int made =
        ::openat(folder.Fd(), folder.Name().constData(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    // O_EXCL makes this fail with EEXIST when the name appeared after Look, instead of using that
    // file.
    if (made < 0)
        return Failed(error, file, SystemReason(errno));
    ::close(made);
    // SQLite takes the empty file for a database without tables.
    return file;
}

QString ReachRecordFileToRead(const QString &path, QString *error)
{
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Failed(error, path, SystemReason(errno));
    // A pipe or a device would keep SQLite waiting, or reading, for ever.
    if (!S_ISREG(status.st_mode))
        return Failed(error, path,
                      S_ISDIR(status.st_mode) ? SystemReason(EISDIR) : Tr("Not a regular file"));
    return QFileInfo(path).absoluteFilePath();
}

QString ReadOnlyRecordUri(const QString &path, bool immutable)
{
    // A ? or # in the path would otherwise end the file name in the URI; slashes stay as they are.
    // "/a b?.db" read with mode=ro becomes "file:/a%20b%3F.db?mode=ro".
    return QLatin1String("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
           (immutable ? QLatin1String("?immutable=1") : QLatin1String("?mode=ro"));
}
