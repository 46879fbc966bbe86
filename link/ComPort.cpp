#include "link/ComPort.h"

TComPort::TComPort(QObject *parent) : QObject(parent) {}

bool TComPort::Open(QString *reason)
{
    if (reason)
        *reason = QStringLiteral("not available");
    return false;
}

void TComPort::Close() {}

bool TComPort::Connected() const
{
    return false;
}

int TComPort::Read(void *, int)
{
    return 0;
}

int TComPort::Write(const void *, int)
{
    return 0;
}

int TComPort::InputCount()
{
    return 0;
}
