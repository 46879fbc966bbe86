#include "link/ComPort.h"

TComPort::TComPort(QObject *parent) : QObject(parent) {}
