#include "settings/WriteTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Links followed on the way to one name before giving up, as the system does.
constexpr int LINK_LIMIT = 40;

std::function<void()> &CheckedHook()
{
    static std::function<void()> hook;
    return hook;
}

QString Tr(const char *text)
{
    return QCoreApplication::translate("WriteTarget", text);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool SharedFolder(const struct stat &folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

QList<QByteArray> PartsOf(const QByteArray &path)
{
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    return parts;
}

// The longest start of name, in whole UTF-8 characters, of at most limit bytes.
QByteArray CutToFit(const QByteArray &name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    qsizetype end = qMax<qsizetype>(limit, 0);
    while (end > 0 && (uchar(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

} // namespace

WriteRefusal SharedFolderRefusal(const WriteTargetFacts &facts)
{
    if (!facts.sharedFolder || !facts.exists)
        return WriteRefusal::None;
    if (facts.symbolicLink)
        return WriteRefusal::SymbolicLink;
    if (facts.owner != facts.user && facts.owner != facts.folderOwner)
        return facts.folder ? WriteRefusal::OtherUsersFolder : WriteRefusal::OtherUsersFile;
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
    case WriteRefusal::OtherUsersFolder:
        return Tr("A folder on the way belongs to another user and lies in a folder that "
                  "everyone may write to (such as /tmp)");
    }
    return {};
}

WriteFolder::WriteFolder(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty()) {
        error = ENOENT;
        reason = SystemReason(error);
        return;
    }
    QList<QByteArray> pending = PartsOf(encoded);
    const uint user = ::geteuid();
    int at = -1;
    struct stat here {
    };
    auto fail = [&](int systemError, WriteRefusal refusal = WriteRefusal::None) {
        error = systemError;
        reason = systemError ? SystemReason(systemError) : WriteRefusalReason(refusal);
        if (at >= 0)
            ::close(at);
    };
    auto openStart = [&](bool fromRoot) {
        if (at >= 0)
            ::close(at);
        at = ::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        folderPath = fromRoot ? QByteArray("/") : QFile::encodeName(QDir::currentPath());
        return at >= 0 && ::fstat(at, &here) == 0;
    };
    if (!openStart(encoded.startsWith('/'))) {
        fail(errno);
        return;
    }
    if (pending.isEmpty())
        pending << ".";

    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        const bool last = pending.isEmpty();
        const bool sharedHere = SharedFolder(here);
        WriteTargetFacts facts;
        facts.sharedFolder = sharedHere;
        facts.folderOwner = here.st_uid;
        facts.user = user;
        facts.folder = !last;
        struct stat entry {
        };
        if (::fstatat(at, part.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                name = part;
                break;
            }
            {
                fail(errno);
                return;
            }
        }
        facts.exists = true;
        facts.symbolicLink = S_ISLNK(entry.st_mode);
        facts.owner = entry.st_uid;
        facts.folder = facts.folder || S_ISDIR(entry.st_mode);
        if (const WriteRefusal refusal = SharedFolderRefusal(facts);
            refusal != WriteRefusal::None) {
            fail(0, refusal);
            return;
        }
        if (facts.symbolicLink) {
            if (++links > LINK_LIMIT) {
                fail(ELOOP);
                return;
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t size = ::readlinkat(at, part.constData(), target.data(), target.size());
            if (size < 0) {
                fail(errno);
                return;
            }
            target.truncate(size);
            if (target.startsWith('/') && !openStart(true)) {
                fail(errno);
                return;
            }
            QList<QByteArray> parts = PartsOf(target);
            if (parts.isEmpty())
                parts << ".";
            pending = parts + pending;
            continue;
        }
        if (last) {
            name = part;
            break;
        }
        if (!S_ISDIR(entry.st_mode)) {
            fail(ENOTDIR);
            return;
        }
        const int next =
            ::openat(at, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {
        };
        if (next < 0 || ::fstat(next, &opened) != 0) {
            const int openError = errno;
            if (next >= 0)
                ::close(next);
            // Another name took its place meanwhile: it is looked at afresh.
            if ((openError == ELOOP || openError == ENOTDIR) && ++links <= LINK_LIMIT) {
                pending.prepend(part);
                continue;
            }
            {
                fail(openError);
                return;
            }
        }
        if (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
            ::close(next);
            if (++links > LINK_LIMIT) {
                fail(ELOOP);
                return;
            }
            pending.prepend(part);
            continue;
        }
        ::close(at);
        at = next;
        here = opened;
        if (part == "..") {
            const qsizetype slash = folderPath.lastIndexOf('/');
            folderPath.truncate(qMax<qsizetype>(slash, 1));
        } else if (part != ".") {
            if (!folderPath.endsWith('/'))
                folderPath += '/';
            folderPath += part;
        }
    }
    fd = at;
    shared = SharedFolder(here);
    folderOwner = here.st_uid;
    if (CheckedHook())
        CheckedHook()();
}

WriteFolder::~WriteFolder()
{
    if (fd >= 0)
        ::close(fd);
}

QString WriteFolder::PathOf(const QByteArray &entry) const
{
    if (entry == ".")
        return QFile::decodeName(folderPath);
    return QFile::decodeName(folderPath.endsWith('/') ? folderPath + entry
                                                      : folderPath + '/' + entry);
}

bool WriteFolder::Look(struct stat *status) const
{
    return ::fstatat(fd, name.constData(), status, AT_SYMLINK_NOFOLLOW) == 0;
}

QString WriteFolder::Refusal() const
{
    struct stat status {
    };
    if (!Look(&status))
        return {};
    WriteTargetFacts facts;
    facts.sharedFolder = shared;
    facts.folderOwner = folderOwner;
    facts.user = ::geteuid();
    facts.exists = true;
    facts.symbolicLink = S_ISLNK(status.st_mode);
    facts.owner = status.st_uid;
    return WriteRefusalReason(SharedFolderRefusal(facts));
}

QString WriteFolder::RefusalOfOpened(int file) const
{
    struct stat status {
    };
    if (::fstat(file, &status) != 0)
        return SystemReason(errno);
    WriteTargetFacts facts;
    facts.sharedFolder = shared;
    facts.folderOwner = folderOwner;
    facts.user = ::geteuid();
    facts.exists = true;
    facts.owner = status.st_uid;
    return WriteRefusalReason(SharedFolderRefusal(facts));
}

int WriteFolder::CreateUnique(const QByteArray &prefix, QByteArray *created) const
{
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int RANDOM_LETTERS = 6;
    const long limit = ::fpathconf(fd, _PC_NAME_MAX);
    const QByteArray start = CutToFit(prefix, (limit > 0 ? limit : NAME_MAX) - RANDOM_LETTERS);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = start;
        for (int letter = 0; letter < RANDOM_LETTERS; ++letter)
            candidate += LETTERS[QRandomGenerator::system()->bounded(int(sizeof LETTERS - 1))];
        const int file = ::openat(fd, candidate.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            *created = candidate;
            return file;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int OpenForAppending(const QString &path, QString *reason)
{
    const WriteFolder folder(path);
    if (!folder.Reached()) {
        *reason = folder.Reason();
        return -1;
    }
    if (*reason = folder.Refusal(); !reason->isEmpty())
        return -1;
    struct stat status {
    };
    if (folder.Look(&status) && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? SystemReason(EISDIR) : Tr("Not a regular file");
        return -1;
    }
    const int fd = ::openat(folder.Fd(), folder.Name().constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                (folder.Shared() ? O_NOFOLLOW : 0),
                            0666);
    if (fd < 0) {
        // Something else took the name meanwhile.
        *reason =
            errno == ELOOP ? WriteRefusalReason(WriteRefusal::SymbolicLink) : SystemReason(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = S_ISDIR(status.st_mode) ? SystemReason(EISDIR) : Tr("Not a regular file");
        ::close(fd);
        return -1;
    }
    *reason = folder.RefusalOfOpened(fd);
    if (!reason->isEmpty()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool MakeFolderPath(const QString &path, QString *reason)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QList<QByteArray> parts = PartsOf(encoded);
    QByteArray reached = encoded.startsWith('/') ? QByteArray("/") : QByteArray();
    for (const QByteArray &part : parts) {
        reached += part;
        const WriteFolder folder(QFile::decodeName(reached));
        reached += '/';
        if (!folder.Reached()) {
            *reason = folder.Reason();
            return false;
        }
        struct stat status {
        };
        if (folder.Look(&status)) {
            if (!S_ISDIR(status.st_mode)) {
                *reason = SystemReason(ENOTDIR);
                return false;
            }
        } else if (::mkdirat(folder.Fd(), folder.Name().constData(), 0777) != 0 &&
                   errno != EEXIST) {
            *reason = SystemReason(errno);
            return false;
        }
    }
    return true;
}

void SetWriteFolderCheckedHook(std::function<void()> hook)
{
    CheckedHook() = std::move(hook);
}
