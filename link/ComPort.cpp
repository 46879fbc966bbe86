#include "link/ComPort.h"

#include "link/SystemRoot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLinkFrames, "rure4.link.frames", QtWarningMsg)

namespace
{

constexpr int WRITE_TOTAL_CONSTANT = 1000;
constexpr int WRITE_TOTAL_MULTIPLIER = 100;

// Clearing builds a translated "No error" text; skip it when there is
// nothing to clear, as in every exchange that goes well.
void ClearError(QSerialPort *serial)
{
    if (serial->error() != QSerialPort::NoError)
        serial->clearError();
}

// Qt reports a node the user may not open and a port that another program
// holds alike; only the node's permissions tell them apart.
bool AccessDenied(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM;
}

// The bytes in hexadecimal, then as text: printable ASCII as it stands, CR
// and LF as \r and \n, any other byte as \xHH.
QString FrameText(const char *bytes, int count)
{
    const QByteArray frame = QByteArray::fromRawData(bytes, count);
    QString text;
    for (char c : frame) {
        if (c == '\r')
            text += QStringLiteral("\\r");
        else if (c == '\n')
            text += QStringLiteral("\\n");
        else if (c >= 0x20 && c < 0x7F)
            text += QLatin1Char(c);
        else
            text +=
                QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    return QString::fromLatin1(frame.toHex(' ').toUpper()) + QStringLiteral("  \"") + text +
           QLatin1Char('"');
}

int Remaining(const QDeadlineTimer &deadline)
{
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

TComPort::TComPort(QObject *parent) : QObject(parent), serial(new QSerialPort(this))
{
    serial->setBaudRate(QSerialPort::Baud115200);
    serial->setDataBits(QSerialPort::Data8);
    serial->setParity(QSerialPort::NoParity);
    serial->setStopBits(QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);
}

TComPort::~TComPort() = default;

void TComPort::SetPort(const QString &name)
{
    if (name == portName)
        return;
    const bool reopen = Connected();
    Close();
    portName = name;
    if (reopen)
        Open();
}

bool TComPort::Open(QString *reason)
{
    openFailure = PortOpenFailure::None;
    if (Connected())
        return true;
    if (portName.isEmpty()) {
        openFailure = PortOpenFailure::Unavailable;
        if (reason)
            *reason = tr("No port is selected.");
        return false;
    }
    const QString path = QDir::cleanPath(SystemRoot() + QStringLiteral("/dev/") + portName);
    serial->setPortName(path);
    if (!serial->open(QIODevice::ReadWrite)) {
        const int error = errno;
        openFailure = error == EMFILE || error == ENFILE ? PortOpenFailure::NoDescriptor
                      : AccessDenied(path)               ? PortOpenFailure::NotPermitted
                                                         : PortOpenFailure::Unavailable;
        if (reason)
            *reason = serial->errorString();
        return false;
    }
    // A pseudo-terminal refuses modem-line requests; the line works without
    // them.
    serial->setDataTerminalReady(false);
    serial->setRequestToSend(false);
    ClearError(serial);
    qCDebug(lcLinkFrames).noquote() << portName << "opened";
    return true;
}

void TComPort::Close()
{
    if (serial->isOpen()) {
        serial->close();
        qCDebug(lcLinkFrames).noquote() << portName << "closed";
    }
    ClearError(serial);
}

bool TComPort::Connected() const
{
    return serial->isOpen();
}

int TComPort::Read(void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    char *bytes = static_cast<char *>(buffer);
    // What the port object has buffered already comes first; the rest is
    // read straight from the line, so that a reply is taken the moment its
    // last byte arrives.
    int received = static_cast<int>(qMax<qint64>(0, serial->read(bytes, count)));
    const QDeadlineTimer deadline(Timeouts.ReadTotalConstant);
    const int fd = serial->handle();
    bool hungUp = false;
    while (received < count) {
        const ssize_t got = ::read(fd, bytes + received, size_t(count - received));
        if (got > 0) {
            received += int(got);
            continue;
        }
        // A raw line reports "nothing yet" as 0 or EAGAIN; after a hang-up
        // (the device unplugged) nothing more will come.
        if (hungUp || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        pollfd line{fd, POLLIN, 0};
        const int ready = ::poll(&line, 1, Remaining(deadline));
        if (ready == 0 || (ready < 0 && errno != EINTR))
            break;
        hungUp = line.revents & (POLLERR | POLLHUP | POLLNVAL);
    }
    ClearError(serial);
    if (lcLinkFrames().isDebugEnabled()) {
        if (received == count)
            qCDebug(lcLinkFrames).noquote() << portName << "<" << FrameText(bytes, received);
        else
            qCDebug(lcLinkFrames).noquote() << portName << "<" << FrameText(bytes, received)
                                            << QStringLiteral("(%1 of %2 bytes within %3 ms)")
                                                   .arg(received)
                                                   .arg(count)
                                                   .arg(Timeouts.ReadTotalConstant);
    }
    return received;
}

int TComPort::Write(const void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    const char *bytes = static_cast<const char *>(buffer);
    const QDeadlineTimer deadline(WRITE_TOTAL_CONSTANT + WRITE_TOTAL_MULTIPLIER * count);
    const int fd = serial->handle();
    int written = 0;
    while (written < count) {
        const ssize_t put = ::write(fd, bytes + written, size_t(count - written));
        if (put > 0) {
            written += int(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            break; // the line is gone
        pollfd line{fd, POLLOUT, 0};
        const int ready = ::poll(&line, 1, Remaining(deadline));
        if (ready == 0 || (ready < 0 && errno != EINTR) ||
            (line.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    // What could not be sent in time is dropped, so that it does not go out
    // in the middle of a later exchange.
    if (written < count)
        serial->clear(QSerialPort::Output);
    ClearError(serial);
    if (lcLinkFrames().isDebugEnabled()) {
        if (written == count)
            qCDebug(lcLinkFrames).noquote() << portName << ">" << FrameText(bytes, written);
        else
            qCDebug(lcLinkFrames).noquote()
                << portName << ">" << FrameText(bytes, written)
                << QStringLiteral("(%1 of %2 bytes written)").arg(written).arg(count);
    }
    return written;
}

int TComPort::InputCount()
{
    if (!Connected())
        return 0;
    // Collects what the system has received meanwhile, without waiting.
    serial->waitForReadyRead(0);
    ClearError(serial);
    return static_cast<int>(serial->bytesAvailable());
}
