#pragma once

#include <QObject>
#include <QString>

// The serial port that every device action opens, uses and closes again.
// 115200 baud, 8 data bits, no parity, one stop bit, no flow control.
class TComPort : public QObject
{
    Q_OBJECT

public:
    explicit TComPort(QObject *parent = nullptr);

    struct TimeoutSettings {
        int ReadTotalConstant = 100; // milliseconds a Read may wait in all
    };
    TimeoutSettings Timeouts;

    // The port's name as the system lists it ("ttyUSB0"); it opens
    // <system root>/dev/<name>.
    QString Port() const { return portName; }
    void SetPort(const QString &name) { portName = name; }

    // False, with the reason, when the port cannot be opened.
    bool Open(QString *reason = nullptr);
    void Close();
    bool Connected() const;
    // Returns as soon as count bytes have arrived, or once
    // Timeouts.ReadTotalConstant has passed since the call, with the number
    // of bytes received.
    int Read(void *buffer, int count);
    // The number of bytes written.
    int Write(const void *buffer, int count);
    int InputCount();

private:
    QString portName;
};
