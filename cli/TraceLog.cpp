/*
 * Writes the production record as CSV, one synced line at a time. A single column table yields
 * both the header and each row's fields; every field passes through TraceCell and TraceLine before
 * it becomes bytes. Open has to succeed before Append, as it sets the descriptor and the path that
 * WriteLine uses. WriteLine notes the file's size before it writes, so that a failed write can be
 * cut off again.
 */
#include "cli/TraceLog.h"

#include "model/PrintableText.h"
#include "settings/WriteTarget.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("TraceLog", text);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's bytes from offset, up to limit, read through a name of its own;
// empty when the file cannot be read (a log the user may only append to).
QByteArray BytesAt(const QString &path, int appending, off_t offset, qsizetype limit)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a path whose last
    // part is a symbolic link.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat read {
    };
    struct stat written {
    };
    QByteArray bytes(limit, '\0');
    // Stays -1 unless both descriptors lead to the same device and inode. A path that by now names
    // another file thus gives no bytes, rather than bytes that say nothing about the log.
    ssize_t got = -1;
    if (::fstat(fd, &read) == 0 && ::fstat(appending, &written) == 0 &&
        read.st_dev == written.st_dev && read.st_ino == written.st_ino)
        got = ::pread(fd, bytes.data(), size_t(limit), offset);
    ::close(fd);
    return got > 0 ? bytes.left(got) : QByteArray();
}

} // namespace

const QList<TraceColumn> &TraceColumnTable()
{
    // Built once, on first use. The lambdas capture nothing, which is what lets them convert to
    // the plain function pointers in TraceColumn.
    static const QList<TraceColumn> columns{
        {"time", [](const TraceRow &row) { return row.time.toUTC().toString(Qt::ISODateWithMs); }},
        {"command", [](const TraceRow &row) { return row.command; }},
        {"port", [](const TraceRow &row) { return row.port; }},
        {"serial", [](const TraceRow &row) { return row.serialNumber; }},
        {"series", [](const TraceRow &row) { return row.series; }},
        {"revision", [](const TraceRow &row) { return row.revision; }},
        {"settings_sha256", [](const TraceRow &row) { return row.settingsSha256; }},
        {"image_sha256", [](const TraceRow &row) { return row.imageSha256; }},
        {"result", [](const TraceRow &row) { return row.result; }},
        {"tool_version", [](const TraceRow &row) { return row.toolVersion; }},
        {"usb_path", [](const TraceRow &row) { return row.usbPath; }},
        {"started",
         [](const TraceRow &row) {
             return row.started.isValid() ? row.started.toUTC().toString(Qt::ISODateWithMs)
                                          : QString();
         }},
        {"duration_ms", [](const TraceRow &row) { return QString::number(row.durationMs); }},
        {"status", [](const TraceRow &row) { return QString::number(row.status); }},
        {"link_error",
         [](const TraceRow &row) {
             // No link error leaves the cell empty, whereas a status of 0 is written as "0".
             return row.linkError == 0 ? QString() : QString::number(row.linkError);
         }},
        {"differences", [](const TraceRow &row) { return row.differences; }},
        {"firmware_before", [](const TraceRow &row) { return row.firmwareBefore; }},
        {"firmware_after", [](const TraceRow &row) { return row.firmwareAfter; }},
    };
    return columns;
}

QStringList TraceColumns()
{
    QStringList names;
    for (const TraceColumn &column : TraceColumnTable())
        names << QString::fromLatin1(column.name);
    return names;
}

QString TraceCell(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString cell = text;
    // Checked before PrintableText runs: once a leading tab or CR had become an escape, it would
    // no longer be recognised here. For example, "=1+1" becomes "'=1+1".
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    return PrintableText(cell);
}

QString TraceLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields) {
        const QString cell = TraceCell(field);
        // Line ends need no quoting, because TraceCell has already written them as escapes. A
        // field holding 5" disk, new comes out as "5"" disk, new".
        if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')))
            quoted << QLatin1Char('"') +
                          QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
        else
            quoted << cell;
    }
    return quoted.join(QLatin1Char(','));
}

// Takes the cells from the same table as TraceColumns, so a row's fields line up with the header.
QStringList TraceFields(const TraceRow &row)
{
    QStringList fields;
    for (const TraceColumn &column : TraceColumnTable())
        fields << column.cell(row);
    return fields;
}

TraceLog::~TraceLog()
{
    if (fd >= 0)
        ::close(fd);
}

bool TraceLog::Open(const QString &path, QString *reason)
{
    fd = OpenForAppending(path, reason);
    if (fd < 0)
        return false;
    // Set before any row is written, since WriteLine reads the file's last byte through this path.
    logPath = path;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0) {
        *reason = SystemReason(errno);
    } else if (status.st_size == 0) {
        if (WriteLine(TraceColumns(), reason))
            return true;
    } else {
        const QByteArray header = TraceLine(TraceColumns()).toUtf8() + '\n';
        // Reads as many bytes as the header has, line end included, so a longer header that merely
        // starts with the same columns does not match. An empty result means the file could not be
        // read back, and it is then accepted unchecked.
        const QByteArray first = BytesAt(path, fd, 0, header.size());
        if (first.isEmpty() || first == header)
            return true;
        *reason = Tr("its first line is not the header that this version writes (%1); give a "
                     "new file")
                      .arg(TraceLine(TraceColumns()));
    }
    ::close(fd);
    // Back to -1, so that IsOpen tells the truth and the destructor does not close the descriptor
    // a second time.
    fd = -1;
    logPath.clear();
    return false;
}

bool TraceLog::Append(const TraceRow &row, QString *reason)
{
    return WriteLine(TraceFields(row), reason);
}

bool TraceLog::WriteLine(const QStringList &fields, QString *reason)
{
    QByteArray line = TraceLine(fields).toUtf8() + '\n';
    struct stat before {
    };
    // This size is the point the file is cut back to on failure, so it has to be taken before the
    // first byte is written.
    if (::fstat(fd, &before) != 0) {
        *reason = SystemReason(errno);
        return false;
    }
    // A last row without its line end (a run cut off, an editor) keeps it
    // to itself.
    if (before.st_size > 0) {
        // When the last byte cannot be read, the row is written without an extra line end in
        // front.
        const QByteArray last = BytesAt(logPath, fd, before.st_size - 1, 1);
        if (!last.isEmpty() && last != "\n")
            line.prepend('\n');
    }
    const char *data = line.constData();
    qsizetype left = line.size();
    int error = 0;
    while (left > 0 && !error) {
        // One write may take only part of the line; the loop goes on with the rest, and tries
        // again after a signal (EINTR).
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written == 0) {
            // A write of nothing sets no errno; without an error of its own the loop would never
            // end.
            error = EIO;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    // EINVAL means that the descriptor does not support syncing, which does not make the row a
    // failure.
    if (!error && ::fdatasync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (!error)
        return true;
    // No torn row for the next one to be glued onto.
    if (::ftruncate(fd, before.st_size) != 0) {
        *reason = Tr("%1; the row could not be taken back either: %2")
                      .arg(SystemReason(error), SystemReason(errno));
        return false;
    }
    *reason = SystemReason(error);
    return false;
}
