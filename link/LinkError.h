#pragma once

#include "link/ComPort.h"

#include <QString>

// The outcome of an exchange, of the identification and of every device
// action. The numbers are the codes the user is shown ("link error 3").
enum class LinkError : int {
    None = 0,
    PortNotOpened = 1,  // the port did not open
    RequestNotSent = 2, // a request was not written in full
    ReplyFailed = 3,    // a reply was missing, short, or had a wrong fixed byte
    NotIdentified = 4,  // the identify reply did not have the identification form
    OtherSeries = 5,    // the identify reply named another series
    // The firmware was written, but the device did not answer in program
    // mode when identified again.
    UpdatedNotBack = 6,
};

// The number of the error as it is shown.
constexpr int LinkErrorCode(LinkError error)
{
    return static_cast<int>(error);
}

// The message shown for an error; empty for those that show nothing. For
// PortNotOpened it names the port, and says how to get access when the user lacks the
// right to the device.
QString LinkErrorMessage(LinkError error, const QString &portName,
                         PortOpenFailure openFailure = PortOpenFailure::Unavailable);
