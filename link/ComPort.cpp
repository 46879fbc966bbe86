#include "link/ComPort.h"

#include "link/SystemRoot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSerialPort>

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
    if (Connected())
        return true;
    if (portName.isEmpty()) {
        if (reason)
            *reason = tr("No port is selected.");
        return false;
    }
    serial->setPortName(QDir::cleanPath(SystemRoot() + QStringLiteral("/dev/") + portName));
    if (!serial->open(QIODevice::ReadWrite)) {
        if (reason)
            *reason = serial->errorString();
        return false;
    }
    // A pseudo-terminal refuses modem-line requests; the line works without
    // them.
    serial->setDataTerminalReady(false);
    serial->setRequestToSend(false);
    ClearError(serial);
    return true;
}

void TComPort::Close()
{
    if (serial->isOpen())
        serial->close();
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
    int received = 0;
    const QDeadlineTimer deadline(Timeouts.ReadTotalConstant);
    for (;;) {
        const qint64 got = serial->read(bytes + received, count - received);
        if (got > 0)
            received += static_cast<int>(got);
        if (received == count || deadline.hasExpired())
            break;
        ClearError(serial);
        if (!serial->waitForReadyRead(Remaining(deadline)) &&
            serial->error() != QSerialPort::TimeoutError)
            break; // the port failed: nothing more will come
    }
    ClearError(serial);
    return received;
}

int TComPort::Write(const void *buffer, int count)
{
    if (!Connected() || count <= 0)
        return 0;
    ClearError(serial);
    const qint64 queued = serial->write(static_cast<const char *>(buffer), count);
    if (queued <= 0)
        return 0;
    const QDeadlineTimer deadline(WRITE_TOTAL_CONSTANT + WRITE_TOTAL_MULTIPLIER * count);
    while (serial->bytesToWrite() > 0 && !deadline.hasExpired()) {
        ClearError(serial);
        if (!serial->waitForBytesWritten(Remaining(deadline)) &&
            serial->error() != QSerialPort::TimeoutError)
            break;
    }
    const qint64 unwritten = serial->bytesToWrite();
    if (unwritten > 0)
        serial->clear(QSerialPort::Output);
    ClearError(serial);
    return static_cast<int>(qMax<qint64>(0, queued - unwritten));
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
