#pragma once

// The port cycle of the window's device actions: the link's cycle with the
// busy cursor while the port is open and the error shown once it is closed.

#include <QString>

#include <functional>

class TComPort;

enum class PortCycleCursor { Unchanged, Busy };

// Opens the port, runs the exchanges, closes the port, restores the cursor,
// and only then reports a non-zero error. Returns the error. note, when not
// empty once the exchanges have run, follows the error's message after an
// empty line.
int RunPortCycle(TComPort &port, const std::function<int()> &exchanges,
                 PortCycleCursor cursor = PortCycleCursor::Unchanged,
                 const QString *note = nullptr);

// Shows the message of the code, if it has one, followed by the note; for
// code 1 it tells why the port's last Open failed.
void ReportLinkError(int error, const TComPort &port, const QString &note = QString());
