#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

class QSerialPort;

// Every byte the port sends and receives, with the port's opening and
// closing: debug messages of "rure4.link.frames", off unless turned on
// (QT_LOGGING_RULES="rure4.link.frames.debug=true", or rure4-cli -v).
Q_DECLARE_LOGGING_CATEGORY(lcLinkFrames)

// Why the last Open failed.
enum class PortOpenFailure {
    None,         // it did not fail
    NotPermitted, // the user may not read and write the port's device node
    Unavailable,  // no port selected, no such device, held by another program, ...
    NoDescriptor, // the program has as many files open as it may (ulimit -n)
};

// The serial port that every device action opens, uses and closes again.
// 115200 baud, 8 data bits, no parity, one stop bit, no flow control, DTR
// and RTS inactive. Reads and writes block the calling thread; no events
// are processed meanwhile.
class TComPort : public QObject
{
    Q_OBJECT

public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    struct TimeoutSettings {
        int ReadTotalConstant = 100; // milliseconds a Read may wait in all
    };
    TimeoutSettings Timeouts;

    // The port's name as the system lists it ("ttyUSB0"); it opens
    // <system root>/dev/<name>. Renaming an open port closes it and opens the
    // newly named one.
    QString Port() const { return portName; }
    void SetPort(const QString &name);

    // False, with the reason, when the port cannot be opened; OpenFailure
    // then tells whether the user lacks the right to the device.
    bool Open(QString *reason = nullptr);
    PortOpenFailure OpenFailure() const { return openFailure; }
    void Close();
    bool Connected() const;
    // Returns as soon as count bytes have arrived, or once
    // Timeouts.ReadTotalConstant has passed since the call, with the number
    // of bytes received. A failing port (a device unplugged) ends it early.
    int Read(void *buffer, int count);
    // The number of bytes written: all of them unless the port fails or the
    // write time-out (1000 ms + 100 ms a byte) passes; the rest is dropped.
    int Write(const void *buffer, int count);
    // Bytes received and not yet read.
    int InputCount();

private:
    QString portName;
    QSerialPort *serial;
    PortOpenFailure openFailure = PortOpenFailure::None;
};
