#pragma once

// The port cycle of the window's device actions: the link's cycle with the
// busy cursor while the port is open and the error shown once it is closed.

#include "link/LinkError.h"

#include <QString>

#include <functional>

class TComPort;

enum class PortCycleCursor { Unchanged, Busy };

// Opens the port, runs the exchanges, closes the port, restores the cursor,
// and only then reports an error. Returns the error. note, when not
// empty once the exchanges have run, follows the error's message after an
// empty line.
LinkError RunPortCycle(TComPort &port, const std::function<LinkError()> &exchanges,
                       PortCycleCursor cursor = PortCycleCursor::Unchanged,
                       const QString *note = nullptr);

// Shows the message of the error, if it has one, followed by the note; for
// PortNotOpened it tells why the port's last Open failed.
void ReportLinkError(LinkError error, const TComPort &port, const QString &note = QString());
