#pragma once

#include "link/ComPort.h"

#include <QString>

// LinkError: the outcome of an exchange, of the identification and of every
// device action.
enum : int {
    LINK_NO_ERROR = 0,
    LINK_PORT_NOT_OPENED = 1,  // the port did not open
    LINK_REQUEST_NOT_SENT = 2, // a request was not written in full
    LINK_REPLY_FAILED = 3,     // a reply was missing, short, or had a wrong fixed byte
    LINK_NOT_IDENTIFIED = 4,   // the identify reply did not have the identification form
    LINK_OTHER_SERIES = 5,     // the identify reply named another series
    // The firmware was written, but the device did not answer in program
    // mode when identified again.
    LINK_UPDATED_NOT_BACK = 6,
};

// The message shown for a code; empty for codes that show nothing. For code 1
// it names the port, and says how to get access when the user lacks the
// right to the device.
QString LinkErrorMessage(int error, const QString &portName,
                         PortOpenFailure openFailure = PortOpenFailure::Unavailable);
