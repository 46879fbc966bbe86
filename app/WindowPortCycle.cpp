/*
 * Wraps a port cycle with an optional wait cursor, and shows an error only after the cursor is
 * back.
 */
#include "app/WindowPortCycle.h"

#include "dialogs/Messages.h"
#include "link/ComPort.h"
#include "link/LinkError.h"
#include "link/PortCycle.h"

#include <QApplication>

LinkError RunPortCycle(TComPort &port, const std::function<LinkError()> &exchanges,
                       PortCycleCursor cursor, const QString *note)
{
    // Override cursors stack, so one is taken off only if the callback really put one on;
    // CyclePort may end without running it.
    bool busy = false;
    const LinkError error = CyclePort(port, [&] {
        if (cursor == PortCycleCursor::Busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busy = true;
        }
        return exchanges();
    });
    if (busy)
        QApplication::restoreOverrideCursor();
    if (error != LinkError::None)
        ReportLinkError(error, port, note ? *note : QString());
    return error;
}

void ReportLinkError(LinkError error, const TComPort &port, const QString &note)
{
    QString message = LinkErrorMessage(error, port.Port(), port.OpenFailure());
    // The note only supplements a message; an error without one shows nothing.
    if (!message.isEmpty() && !note.isEmpty())
        message += QStringLiteral("\r\r") + note;
    if (!message.isEmpty())
        ShowErrorMessage(message);
}
