/*
 * Puts new contents under a file name in one of three ways, and opens and reads files under a size
 * limit. SaveSettingsFile reaches the folder, looks at what holds the name and then chooses: a new
 * file renamed over the old one, a rewrite of the same file after its old contents have been
 * copied, or a plain write to a device or pipe. Helpers hand errors back as errno values, which
 * become text in a SaveResult before cleanup calls can change errno. On the reading side, checks
 * made by name are repeated on the opened descriptor, and LimitedInput counts bytes as they pass.
 */
#include "settings/SettingsFileAccess.h"

#include "settings/SettingsReader.h"
#include "settings/WriteTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString NotRegularReason(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return SystemReason(EISDIR);
    return QCoreApplication::translate("SettingsFileAccess", "Not a regular file");
}

// write may take only part of the data, so the rest is offered again: of 100 bytes with 60 taken,
// data moves on by 60 and size falls to 40. A size of 0 succeeds without a call. error is set only
// on failure.
bool WriteAll(int fd, const char *data, qint64 size, int *error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        // A zero return sets no errno and would otherwise keep the loop going for ever, so it is
        // reported as an I/O error.
        if (written == 0) {
            *error = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies everything from one open file into another, both from their
// current positions.
bool CopyAll(int from, int to, int *error)
{
    // Contents of any length pass through this one block: 150 KiB go over as 64, 64 and 22 KiB if
    // each read fills it.
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (got == 0)
            return true;
        if (!WriteAll(to, block, got, error))
            return false;
    }
}

// The descriptor is given up whatever the result, so a caller must not close it again. The first
// error is the one reported.
bool SyncAndClose(int fd, int *error)
{
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        *error = errno;
    // close stands first in the condition so that it runs after a failed sync too; the other way
    // round the descriptor would stay open.
    if (::close(fd) != 0 && synced) {
        *error = errno;
        return false;
    }
    return synced;
}

// umask tells the old mask only when a new one is set, so it is set to 0 and put back at once. A
// mask of 022 gives 0666 & ~022 = 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// made decides what a failure means to SaveSettingsFile: while it is false, an existing regular
// file may still be rewritten in place; once it is true, the result is final.
struct Replacement {
    bool made = false; // false: no file could be put beside the old one
    SaveResult result;
};

// Puts the new file under the name; when the name must stay as it is, only
// where it is free.
int PutInPlace(const WriteFolder &folder, const QByteArray &temporary, ExistingName existing)
{
    // Returns 0 or an errno value. After a failure the temporary file is still there and the
    // caller removes it.
    const int fd = folder.Fd();
    const char *name = folder.Name().constData();
    if (existing == ExistingName::Overwrite)
        return ::renameat(fd, temporary.constData(), fd, name) == 0 ? 0 : errno;
    if (::renameat2(fd, temporary.constData(), fd, name, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors say that the flag is not supported. Any other, EEXIST for a taken name
    // among them, is the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so: a second name, made only where
    // the name is free.
    if (::linkat(fd, temporary.constData(), fd, name, 0) != 0)
        return errno;
    ::unlinkat(fd, temporary.constData(), 0);
    return 0;
}

// Writes the contents into a new file in the target's folder and renames it
// over the target. An existing target's permissions and group go to the new
// file; when its group cannot be kept, no replacement is made.
Replacement Replace(const WriteFolder &folder, const struct stat *existing,
                    const QByteArray &contents, ExistingName existingName)
{
    Replacement replacement;
    QByteArray temporary;
    // The new file has to lie in the target's own folder, because a rename cannot cross file
    // systems.
    const int fd = folder.CreateUnique("." + folder.Name() + ".", &temporary);
    if (fd < 0) {
        replacement.result = {SaveResult::OpenFailed, SystemReason(errno), {}};
        return replacement;
    }
    // For use only while fd is open; after SyncAndClose just the name is left to remove.
    auto discard = [&] {
        ::close(fd);
        ::unlinkat(folder.Fd(), temporary.constData(), 0);
    };

    struct stat created {
    };
    // A new file may get another group than the old one had. The owner argument of -1 leaves the
    // owner alone. If the group cannot be set, made stays false and the rewrite in place keeps the
    // group instead.
    if (::fstat(fd, &created) != 0 || (existing && created.st_gid != existing->st_gid &&
                                       ::fchown(fd, uid_t(-1), existing->st_gid) != 0)) {
        // The reason is taken before discard, whose calls may change errno.
        replacement.result = {SaveResult::OpenFailed, SystemReason(errno), {}};
        discard();
        return replacement;
    }
    replacement.made = true;
    int error = 0;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100640 becomes 0640. The mode is set after the group because changing the group can clear
    // setuid and setgid.
    const mode_t mode = existing ? existing->st_mode & 07777 : NewFileMode();
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, contents.constData(), contents.size(), &error)) {
        // WriteAll fills error itself; it is still 0 only when fchmod failed.
        if (!error)
            error = errno;
        discard();
        replacement.result = {SaveResult::WriteFailed, SystemReason(error), {}};
        return replacement;
    }
    // The data must be on disk before the rename, or a crash could leave the name leading to an
    // incomplete file with the old one gone.
    if (!SyncAndClose(fd, &error)) {
        ::unlinkat(folder.Fd(), temporary.constData(), 0);
        replacement.result = {SaveResult::WriteFailed, SystemReason(error), {}};
        return replacement;
    }
    if (const int putError = PutInPlace(folder, temporary, existingName); putError != 0) {
        ::unlinkat(folder.Fd(), temporary.constData(), 0);
        replacement.result = {SaveResult::WriteFailed, SystemReason(putError), {}};
        // Another program took the name after SaveSettingsFile had found it free, so the answer is
        // the same as for a name taken from the start.
        if (putError == EEXIST) {
            replacement.result.outcome = SaveResult::OpenFailed;
            replacement.result.nameTaken = true;
        }
    }
    return replacement;
}

// A copy of the old contents, beside the file or, when its folder takes no
// new file, in the temporary folder.
struct OldContentsCopy {
    // -1 marks a descriptor that is not open. The destructor closes both but leaves the file
    // itself on disk.
    int fd = -1;
    int folder = -1; // where it lies
    QByteArray name;
    QString path;
    ~OldContentsCopy()
    {
        if (fd >= 0)
            ::close(fd);
        if (folder >= 0)
            ::close(folder);
    }
    // To be called as soon as the copy has no more use; a failed rewrite leaves it out so that the
    // old contents survive.
    void Remove() const { ::unlinkat(folder, name.constData(), 0); }
};

// On failure errno holds the reason of the target's own folder, even when the temporary folder was
// tried after it.
bool CreateCopyFile(const WriteFolder &folder, OldContentsCopy *copy)
{
    const QByteArray prefix = folder.Name() + ".old-";
    copy->fd = folder.CreateUnique(prefix, &copy->name);
    if (copy->fd >= 0) {
        // A duplicate of its own, so that the copy's destructor does not close the descriptor that
        // the WriteFolder works with.
        copy->folder = ::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0);
        copy->path = folder.PathOf(copy->name);
        return true;
    }
    const int error = errno;
    const WriteFolder temporary(QDir::tempPath() + QStringLiteral("/."));
    if (temporary.Reached())
        copy->fd = temporary.CreateUnique(prefix, &copy->name);
    if (copy->fd < 0) {
        errno = error;
        return false;
    }
    copy->folder = ::fcntl(temporary.Fd(), F_DUPFD_CLOEXEC, 0);
    copy->path = temporary.PathOf(copy->name);
    return true;
}

// Nothing in the file changes until its old contents are copied and synced; failures up to then
// leave it as it was, and later ones return the copy's path.
SaveResult RewriteInPlace(const WriteFolder &folder, const QByteArray &contents)
{
    // Opened for reading too, since the old contents are copied through the same descriptor, and
    // without O_TRUNC, which would empty the file before that copy exists.
    const int fd = ::openat(folder.Fd(), folder.Name().constData(),
                            O_RDWR | O_NONBLOCK | O_CLOEXEC | (folder.Shared() ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (errno == ELOOP && folder.Shared())
            return {SaveResult::WriteFailed, WriteRefusalReason(WriteRefusal::SymbolicLink), {}};
        return {SaveResult::OpenFailed, SystemReason(errno), {}};
    }
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {SaveResult::OpenFailed, NotRegularReason(status), {}};
    }
    // The name may have been given to another file since it was checked.
    if (const QString refused = folder.RefusalOfOpened(fd); !refused.isEmpty()) {
        ::close(fd);
        return {SaveResult::WriteFailed, refused, {}};
    }

    int error = 0;
    OldContentsCopy copy;
    if (!CreateCopyFile(folder, &copy)) {
        error = errno;
        ::close(fd);
        return {SaveResult::WriteFailed, SystemReason(error), {}};
    }
    // The copy is synced before the file is emptied, because from then on it alone holds the old
    // contents.
    if (!CopyAll(fd, copy.fd, &error) || ::fsync(copy.fd) != 0) {
        if (!error)
            error = errno;
        copy.Remove();
        ::close(fd);
        return {SaveResult::WriteFailed, SystemReason(error), {}};
    }

    // Copying left the offset at the old end. Without the seek, new contents for a file of 300
    // bytes would start at byte 300, after 300 zero bytes.
    const bool written = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
                         WriteAll(fd, contents.constData(), contents.size(), &error) &&
                         ::fsync(fd) == 0;
    if (!written) {
        if (!error)
            error = errno;
        // Put the old contents back as far as the system lets us; the copy
        // stays either way.
        int ignored = 0;
        // The copy's offset is at its end as well and is rewound first; if that fails, the file is
        // not emptied again. The error of the failed write is already kept, so it is what the
        // result reports.
        if (::lseek(copy.fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0 &&
            ::lseek(fd, 0, SEEK_SET) == 0)
            CopyAll(copy.fd, fd, &ignored);
        ::close(fd);
        return {SaveResult::WriteFailed, SystemReason(error), copy.path};
    }
    // Some file systems report a failed write only on closing, so the copy is kept here too.
    if (::close(fd) != 0)
        return {SaveResult::WriteFailed, SystemReason(errno), copy.path};
    copy.Remove();
    return {};
}

// While it lives, a reader that goes away makes a write fail with EPIPE
// instead of ending the program.
class QuietBrokenPipe
{
public:
    QuietBrokenPipe()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already waiting is not from our write and must be left for whoever it
        // concerns.
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    }
    ~QuietBrokenPipe()
    {
        sigset_t pending;
        sigpending(&pending);
        // Our own signal is taken out of the queue before the mask is restored; unblocking it
        // first would deliver it and by default end the program. The zero timeout makes the call
        // return at once.
        if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec now {
            };
            sigtimedwait(&pipe, nullptr, &now);
        }
        // Restores the earlier mask instead of unblocking SIGPIPE, so a caller that had it blocked
        // keeps it so.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    QuietBrokenPipe(const QuietBrokenPipe &) = delete;
    QuietBrokenPipe &operator=(const QuietBrokenPipe &) = delete;

private:
    sigset_t pipe;
    sigset_t previous;
    bool wasPending = false;
};

// A device, a pipe or a socket takes the contents as it is: it is opened and
// written, never replaced. A pipe that no program reads is refused rather
// than waited on.
SaveResult WriteAsItIs(const WriteFolder &folder, const QByteArray &contents)
{
    // O_NONBLOCK makes a pipe without a reader fail with ENXIO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The nonblocking mode is cleared before writing, since WriteAll
    // would take the EAGAIN of a full pipe for a failure.
    const int fd = ::openat(folder.Fd(), folder.Name().constData(),
                            O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    struct stat status {
    };
    if (fd < 0) {
        const int error = errno;
        // ENXIO comes from a pipe without a reader as well as from a socket, so the file type
        // decides the message. error was saved first because Look may change errno.
        if (error == ENXIO && folder.Look(&status)) {
            if (S_ISFIFO(status.st_mode))
                return {SaveResult::OpenFailed,
                        QCoreApplication::translate("SettingsFileAccess",
                                                    "No program is reading from the pipe"),
                        {}};
            if (S_ISSOCK(status.st_mode))
                return {SaveResult::OpenFailed,
                        QCoreApplication::translate("SettingsFileAccess",
                                                    "A socket cannot be opened as a file"),
                        {}};
        }
        return {SaveResult::OpenFailed, SystemReason(error), {}};
    }
    // A regular file or a folder that took the name meanwhile is not
    // written from its start without being emptied.
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return {SaveResult::OpenFailed,
                S_ISDIR(status.st_mode)
                    ? SystemReason(EISDIR)
                    : QCoreApplication::translate("SettingsFileAccess",
                                                  "The file changed while it was opened"),
                {}};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    bool written = false;
    {
        const QuietBrokenPipe quiet;
        written = WriteAll(fd, contents.constData(), contents.size(), &error);
    }
    // An error on closing counts only when the writing went well, so that the first error is kept.
    if (::close(fd) != 0 && written) {
        error = errno;
        written = false;
    }
    if (!written)
        return {SaveResult::WriteFailed, SystemReason(error), {}};
    return {};
}

} // namespace

QString FileTooLargeReason()
{
    return QCoreApplication::translate("SettingsFileAccess",
                                       "Larger than %1 MiB; a settings file is a few kilobytes")
        .arg(SETTINGS_FILE_SIZE_LIMIT / (1024 * 1024));
}

// Holds only a reference, so source must outlive this object. Unbuffered keeps QIODevice from
// reading ahead, so source moves no further than the reads ask for.
LimitedInput::LimitedInput(QIODevice &source) : source(source)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The limit counts from the start of a file: one standing at byte 100 has 100 bytes less left.
    // Sequential data counts from 0.
    if (!source.isSequential())
        position = source.pos();
}

bool LimitedInput::isSequential() const
{
    return source.isSequential();
}

// Seeking back to 0 makes the whole limit available again, as a second pass over a file needs. It
// does not clear failed.
bool LimitedInput::seek(qint64 to)
{
    if (!QIODevice::seek(to) || !source.seek(to))
        return false;
    position = to;
    return true;
}

qint64 LimitedInput::size() const
{
    return source.size();
}

// With 10 bytes left before the limit, a request for 4096 is cut to 10. The next call asks the
// source for one more byte: none means the data fitted exactly, one means it is too large.
qint64 LimitedInput::readData(char *data, qint64 maximum)
{
    if (failed)
        return -1;
    const qint64 room = SETTINGS_FILE_SIZE_LIMIT - position;
    qint64 got = 0;
    if (room > 0) {
        got = source.read(data, std::min(maximum, room));
    } else {
        // At the limit: any further byte is one too many.
        char next;
        got = source.read(&next, 1);
        if (got > 0) {
            failed = true;
            setErrorString(FileTooLargeReason());
            return -1;
        }
    }
    if (got < 0) {
        failed = true;
        setErrorString(source.errorString());
        return -1;
    }
    position += got;
    return got;
}

qint64 LimitedInput::writeData(const char *, qint64)
{
    return -1;
}

// The type is checked by name first, because merely opening a device or a pipe can have effects,
// and again on the descriptor, which can no longer change to another file.
bool OpenSettingsFileForReading(QFile &file, const QString &path, QString *reason,
                                SizelessFiles sizeless)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {
    };
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(encoded.constData(), &status) != 0) {
        *reason = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = NotRegularReason(status);
        return false;
    }
    // Without waiting, in case something else has taken the name meanwhile.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = SystemReason(errno);
        return false;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *reason = NotRegularReason(status);
        ::close(fd);
        return false;
    }
    // A file of exactly the limit passes. One that grows later is stopped by LimitedInput, when it
    // is read through that.
    if (status.st_size > SETTINGS_FILE_SIZE_LIMIT) {
        *reason = FileTooLargeReason();
        ::close(fd);
        return false;
    }
    // An empty file tells its size; one of size 0 that holds data does not,
    // nor one that refuses a plain read of its first byte (as
    // /proc/self/pagemap, which is read in whole entries, does).
    char first;
    // pread gives 0 at the end of an empty file, 1 when there is data and -1 when it is refused,
    // so anything but 0 counts. It does not move the offset, and reading still starts at the first
    // byte.
    if (sizeless == SizelessFiles::Refuse && status.st_size == 0 &&
        ::pread(fd, &first, 1, 0) != 0) {
        *reason =
            QCoreApplication::translate("SettingsFileAccess", "The file does not tell its size");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the QFile closes the descriptor; only when open fails is that still left to this
    // function.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

SaveMethod ChooseSaveMethod(const ExistingFile &file)
{
    // A user's own file with one link is replaced, with two links it is rewritten. A free name
    // also gives Replace, which then simply creates the file.
    if (file.exists && file.regular && (!file.ownedByUser || file.linkCount > 1))
        return SaveMethod::InPlace;
    return SaveMethod::Replace;
}

SaveResult SaveSettingsFile(const QString &path, const QByteArray &contents,
                            ExistingName existingName)
{
    const WriteFolder folder(path);
    if (!folder.Reached())
        return {
            // Error() tells a failure of the system from a refusal by the rule, which sets no
            // error number and counts as WriteFailed.
            folder.Error() ? SaveResult::OpenFailed : SaveResult::WriteFailed, folder.Reason(), {}};
    struct stat status {
    };
    const bool exists = folder.Look(&status);
    // Only ENOENT means that the name is free; after any other error it is unknown what lies
    // there, so nothing is written.
    if (!exists && errno != ENOENT)
        return {SaveResult::OpenFailed, SystemReason(errno), {}};
    // This answers the plain case early. A name taken after this point is caught by PutInPlace.
    if (exists && existingName == ExistingName::Keep) {
        SaveResult taken{SaveResult::OpenFailed, SystemReason(EEXIST), {}};
        taken.nameTaken = true;
        return taken;
    }
    if (exists) {
        if (S_ISDIR(status.st_mode))
            return {SaveResult::OpenFailed, SystemReason(EISDIR), {}};
        if (!S_ISREG(status.st_mode))
            return WriteAsItIs(folder, contents);
        // A rename needs write permission on the folder only, so without this check a
        // write-protected file would be replaced all the same.
        if (::faccessat(folder.Fd(), folder.Name().constData(), W_OK, 0) != 0)
            return {SaveResult::OpenFailed, SystemReason(errno), {}};
    }

    ExistingFile existing;
    existing.exists = exists;
    existing.regular = exists && S_ISREG(status.st_mode);
    existing.ownedByUser = exists && status.st_uid == ::geteuid();
    existing.linkCount = exists ? int(status.st_nlink) : 0;
    // RewriteInPlace knows nothing of ExistingName. It is reached only for a name found in use,
    // and with Keep that case has already returned above.
    if (ChooseSaveMethod(existing) == SaveMethod::InPlace)
        return RewriteInPlace(folder, contents);

    const Replacement replacement =
        Replace(folder, exists ? &status : nullptr, contents, existingName);
    // Only a replacement that never got started is retried in place. After a later failure, such
    // as a full disk, the old file is still whole, and a rewrite would put it at risk.
    if (!replacement.made && existing.regular)
        return RewriteInPlace(folder, contents);
    return replacement.result;
}
