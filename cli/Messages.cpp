/*
 * Writes the program's text to standard output and standard error, one thread at a time. PrintLine
 * and Complain either gather text or pass it on through WriteOut and WriteErr. Both paths lead to
 * WriteAndFlushTo, which sends gathered messages first and moves the foot lines out of the way,
 * and to WriteBytesTo, which keeps each stream's first error for OutputFailed. The mutex is
 * recursive because these functions call each other while holding it; text captured on a thread
 * bypasses it.
 */
#include "cli/Messages.h"

#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace
{

// Lines waiting to be written while a BulkOutput is in force.
struct PendingOutput {
    bool gathering = false;
    QByteArray bytes;
};

PendingOutput &Pending()
{
    static PendingOutput pending;
    return pending;
}

// Messages waiting to be written while a BulkComplaints is in force.
PendingOutput &PendingComplaints()
{
    static PendingOutput pending;
    return pending;
}

// One writer at a time, on either output.
std::recursive_mutex &OutputMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The CapturedOutput in force on this thread.
thread_local QByteArray *captured = nullptr;

// Gathered lines are written in blocks of about this size.
constexpr qsizetype BULK_BLOCK_SIZE = 256 * 1024;

// The first failed write on each output, as errno had it; guarded by
// OutputMutex.
struct OutputFailures {
    int out = 0;
    int err = 0;
    bool told = false;
};

OutputFailures &Failures()
{
    static OutputFailures failures;
    return failures;
}

// The stream's error mark is not cleared here, so after one failure later writes return false too,
// while failure keeps the first reason. EIO is used when errno was left at zero.
bool WriteBytesTo(std::FILE *stream, const QByteArray &bytes, int &failure)
{
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    const bool flushed = std::fflush(stream) == 0;
    if (written && flushed && !std::ferror(stream))
        return true;
    if (failure == 0)
        failure = errno != 0 ? errno : EIO;
    return false;
}

// The foot lines in force; guarded by OutputMutex.
FootLines *footLines = nullptr;

bool WriteAndFlushTo(std::FILE *stream, const QByteArray &bytes, int &failure);

// Writes the messages gathered under a BulkComplaints.
void FlushComplaints()
{
    QByteArray &pending = PendingComplaints().bytes;
    if (pending.isEmpty())
        return;
    // Emptied before the write because WriteAndFlushTo calls this function again: it must find
    // nothing pending, or the two would call each other without end. The buffer is then handed
    // back so that its reserved space serves the next messages.
    QByteArray bytes = std::exchange(pending, QByteArray());
    WriteAndFlushTo(stderr, bytes, Failures().err);
    bytes.resize(0);
    pending = std::move(bytes);
}

// What goes to standard error, with the foot lines erased before it and
// drawn again after it. Messages gathered before it go first.
bool WriteAndFlushTo(std::FILE *stream, const QByteArray &bytes, int &failure)
{
    FlushComplaints();
    if (!footLines)
        return WriteBytesTo(stream, bytes, failure);
    if (stream == stderr) {
        QByteArray all = footLines->Erase();
        all += bytes;
        all += footLines->Draw();
        return WriteBytesTo(stderr, all, failure);
    }
    // Standard output disturbs the foot lines only where it is a terminal too; sent to a file or
    // pipe, it leaves them alone.
    static const bool outputOnTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (!outputOnTerminal)
        return WriteBytesTo(stream, bytes, failure);
    // Each of the three writes is flushed, which keeps them in order across the two streams. The
    // result speaks for standard output alone.
    WriteBytesTo(stderr, footLines->Erase(), Failures().err);
    const bool written = WriteBytesTo(stream, bytes, failure);
    WriteBytesTo(stderr, footLines->Draw(), Failures().err);
    return written;
}

bool WriteAndFlush(const QByteArray &bytes)
{
    return WriteAndFlushTo(stdout, bytes, Failures().out);
}

// The line's bytes and a line end: printable ASCII as it is (nearly every
// line), anything else through PrintableText in the locale's encoding.
void AppendLine(QByteArray &bytes, const QString &line)
{
    // The line is copied straight into the grown buffer while it is checked. If a character falls
    // outside 0x20 to 0x7E, the copy is cut off again and the line redone: after 10 bytes, "ok"
    // makes 13, whereas "é" goes back to 10 before its encoded bytes are added.
    const qsizetype start = bytes.size();
    const qsizetype length = line.size();
    bytes.resize(start + length + 1);
    char *out = bytes.data() + start;
    const ushort *in = line.utf16();
    bool plain = true;
    for (qsizetype i = 0; i < length; ++i) {
        plain &= in[i] >= 0x20 && in[i] < 0x7F;
        out[i] = char(in[i]);
    }
    if (plain) {
        out[length] = '\n';
        return;
    }
    bytes.resize(start);
    bytes += PrintableText(line).toLocal8Bit();
    bytes += '\n';
}

} // namespace

bool WriteOut(const QByteArray &bytes)
{
    // The pointer is thread-local, so no lock is taken; true means gathered, not yet written.
    if (captured) {
        *captured += bytes;
        return true;
    }
    const std::lock_guard lock(OutputMutex());
    const bool pendingWritten = FlushOut();
    // The new bytes are tried even when the gathered ones failed; false tells of either failure.
    return WriteAndFlush(bytes) && pendingWritten;
}

bool FlushOut()
{
    const std::lock_guard lock(OutputMutex());
    QByteArray &pending = Pending().bytes;
    if (pending.isEmpty())
        return true;
    const bool written = WriteAndFlush(pending);
    pending.resize(0);
    return written;
}

BulkOutput::BulkOutput()
{
    const std::lock_guard lock(OutputMutex());
    // On a terminal each line is shown as soon as it is printed.
    Pending().gathering = ::isatty(STDOUT_FILENO) != 1;
}

BulkOutput::~BulkOutput()
{
    const std::lock_guard lock(OutputMutex());
    FlushOut();
    // Gathering is a flag, not a count, so the first BulkOutput to end turns it off for every
    // thread.
    Pending().gathering = false;
    Pending().bytes = QByteArray();
}

// Captures nest by remembering the one before, so they must end in reverse order on the thread
// that began them. Text not taken by then is dropped with the object.
CapturedOutput::CapturedOutput() : previous(captured)
{
    captured = &bytes;
}

CapturedOutput::~CapturedOutput()
{
    captured = previous;
}

QByteArray CapturedOutput::Take()
{
    return std::exchange(bytes, QByteArray());
}

void PrintLine(const QString &line)
{
    if (captured) {
        AppendLine(*captured, line);
        return;
    }
    const std::lock_guard lock(OutputMutex());
    PendingOutput &pending = Pending();
    if (!pending.gathering) {
        QByteArray bytes;
        AppendLine(bytes, line);
        WriteOut(bytes);
        return;
    }
    if (pending.bytes.capacity() < BULK_BLOCK_SIZE)
        pending.bytes.reserve(BULK_BLOCK_SIZE + 4096);
    AppendLine(pending.bytes, line);
    // Tested after the append, so no line is split between blocks: at 100 bytes a line, 2,622
    // lines make 262,200 bytes and pass the limit of 262,144.
    if (pending.bytes.size() >= BULK_BLOCK_SIZE)
        FlushOut();
}

bool OutputFailed()
{
    const std::lock_guard lock(OutputMutex());
    return Failures().out != 0 || Failures().err != 0;
}

QString OutputFailure()
{
    const std::lock_guard lock(OutputMutex());
    if (Failures().out == 0)
        return QString();
    Failures().told = true;
    return QCoreApplication::translate("Messages", "cannot write to standard output: %1")
        .arg(QString::fromLocal8Bit(std::strerror(Failures().out)));
}

void TellOutputFailure()
{
    const std::lock_guard lock(OutputMutex());
    if (Failures().out != 0 && !Failures().told)
        Complain(OutputFailure());
}

bool WriteErr(const QByteArray &bytes)
{
    const std::lock_guard lock(OutputMutex());
    return WriteAndFlushTo(stderr, bytes, Failures().err);
}

void Complain(const QString &message)
{
    const std::lock_guard lock(OutputMutex());
    // Lines gathered so far go out first, so a message does not overtake results printed before
    // it. Those held by a CapturedOutput are not among them.
    FlushOut();
    PendingOutput &pending = PendingComplaints();
    if (!pending.gathering) {
        WriteErr("rure4-cli: " + PrintableText(message).toLocal8Bit() + '\n');
        return;
    }
    if (pending.bytes.capacity() < BULK_BLOCK_SIZE)
        pending.bytes.reserve(BULK_BLOCK_SIZE + 4096);
    pending.bytes += "rure4-cli: ";
    AppendLine(pending.bytes, message);
    if (pending.bytes.size() >= BULK_BLOCK_SIZE)
        FlushComplaints();
}

BulkComplaints::BulkComplaints()
{
    const std::lock_guard lock(OutputMutex());
    PendingComplaints().gathering = ::isatty(STDERR_FILENO) != 1;
}

BulkComplaints::~BulkComplaints()
{
    const std::lock_guard lock(OutputMutex());
    FlushComplaints();
    PendingComplaints().gathering = false;
    PendingComplaints().bytes = QByteArray();
}

void ComplainAbout(const QString &port, const QString &message)
{
    Complain(port + QStringLiteral(": ") + message);
}

namespace
{

bool &QuietFlag()
{
    static bool quiet = false;
    return quiet;
}

} // namespace

void SetQuiet(bool quiet)
{
    QuietFlag() = quiet;
}

bool Quiet()
{
    return QuietFlag();
}

void Note(const QString &message)
{
    if (!Quiet())
        Complain(message);
}

void NoteAbout(const QString &port, const QString &message)
{
    if (!Quiet())
        ComplainAbout(port, message);
}

void SetFootLines(FootLines *lines)
{
    // With the lock taken, no other thread is still writing with the old lines on return. Nothing
    // is erased here, so lines on the screen must be taken off beforehand.
    const std::lock_guard lock(OutputMutex());
    footLines = lines;
}

void RedrawFootLines()
{
    const std::lock_guard lock(OutputMutex());
    if (!footLines)
        return;
    // Erase must come before Draw: it needs the count of lines now on the screen, which Draw
    // replaces.
    QByteArray all = footLines->Erase();
    all += footLines->Draw();
    WriteBytesTo(stderr, all, Failures().err);
}

void RingBell()
{
    WriteErr("\a");
}

QString OneLine(const QString &message)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // "a\r\nb\n" gives "a b": the last break becomes a space too, and trimmed() drops it.
    return QString(message).replace(lineBreaks, QStringLiteral(" ")).trimmed();
}
