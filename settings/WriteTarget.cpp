#include "settings/WriteTarget.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("WriteTarget", text);
}

// The folder that holds the name, as written: "a/b/c" -> "a/b", "c" -> ".",
// "/c" -> "/". Links in it are followed as the system follows them.
QByteArray FolderOf(const QByteArray &path)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return trimmed.left(slash);
}

bool SharedFolder(const struct stat &folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The facts of a name, or false when the name or its folder cannot be
// looked at (the open that follows reports why).
bool FactsOf(const QByteArray &path, WriteTargetFacts *facts)
{
    struct stat folder {
    };
    if (::stat(FolderOf(path).constData(), &folder) != 0)
        return false;
    facts->sharedFolder = SharedFolder(folder);
    facts->folderOwner = folder.st_uid;
    facts->user = ::geteuid();
    struct stat entry {
    };
    if (::lstat(path.constData(), &entry) == 0) {
        facts->exists = true;
        facts->symbolicLink = S_ISLNK(entry.st_mode);
        facts->owner = entry.st_uid;
    } else if (errno != ENOENT) {
        return false;
    }
    return true;
}

QByteArray Resolved(const QByteArray &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {};
    return QByteArray(resolved);
}

} // namespace

WriteRefusal SharedFolderRefusal(const WriteTargetFacts &facts)
{
    if (!facts.sharedFolder || !facts.exists)
        return WriteRefusal::None;
    if (facts.symbolicLink)
        return WriteRefusal::SymbolicLink;
    if (facts.owner != facts.user && facts.owner != facts.folderOwner)
        return WriteRefusal::OtherUsersFile;
    return WriteRefusal::None;
}

QString WriteRefusalReason(WriteRefusal refusal)
{
    switch (refusal) {
    case WriteRefusal::None:
        break;
    case WriteRefusal::SymbolicLink:
        return Tr("A symbolic link in a folder that everyone may write to (such as /tmp) is not "
                  "followed");
    case WriteRefusal::OtherUsersFile:
        return Tr("The file belongs to another user and lies in a folder that everyone may "
                  "write to (such as /tmp)");
    }
    return {};
}

QString CheckWriteTarget(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    WriteTargetFacts facts;
    if (!FactsOf(encoded, &facts))
        return {};
    if (const WriteRefusal refusal = SharedFolderRefusal(facts); refusal != WriteRefusal::None)
        return WriteRefusalReason(refusal);
    if (!facts.symbolicLink)
        return {};
    // A link elsewhere: the file it leads to, in its own folder.
    const QByteArray target = Resolved(encoded);
    if (target.isEmpty() || !FactsOf(target, &facts))
        return {};
    return WriteRefusalReason(SharedFolderRefusal(facts));
}

QString CheckOpenedTarget(const QString &path, int fd)
{
    struct stat opened {
    };
    const QByteArray target = Resolved(QFile::encodeName(path));
    WriteTargetFacts facts;
    if (::fstat(fd, &opened) != 0 || target.isEmpty() || !FactsOf(target, &facts))
        return {};
    facts.exists = true;
    facts.symbolicLink = false;
    facts.owner = opened.st_uid;
    return WriteRefusalReason(SharedFolderRefusal(facts));
}

int OpenForAppending(const QString &path, QString *reason)
{
    const QByteArray encoded = QFile::encodeName(path);
    *reason = CheckWriteTarget(path);
    if (!reason->isEmpty())
        return -1;
    struct stat status {
    };
    if (::stat(encoded.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                          : Tr("Not a regular file");
        return -1;
    }
    struct stat folder {
    };
    const bool shared = ::stat(FolderOf(encoded).constData(), &folder) == 0 && SharedFolder(folder);
    const int fd = ::open(encoded.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              (shared ? O_NOFOLLOW : 0),
                          0666);
    if (fd < 0) {
        // Something else took the name meanwhile.
        *reason = errno == ELOOP ? WriteRefusalReason(WriteRefusal::SymbolicLink)
                                 : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = Tr("Not a regular file");
        ::close(fd);
        return -1;
    }
    *reason = CheckOpenedTarget(path, fd);
    if (!reason->isEmpty()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
