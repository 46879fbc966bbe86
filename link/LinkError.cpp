#include "link/LinkError.h"

#include "app/MainForm.h"
#include "dialogs/MessageWindow.h"
#include "link/ComPort.h"

QString LinkErrorMessage(int error, const QString &portName)
{
    const QString &device = deviceFamilyName;
    const QString checkMode = QStringLiteral("\r\rEnsure the ") + device +
                              QStringLiteral(" Series 4 is in program mode and correct COM port "
                                             "is selected.");
    switch (error) {
    case LINK_PORT_NOT_OPENED:
        return QStringLiteral("Unable to open ") + portName +
               QStringLiteral(".\n\nPort may be in use by another program.");
    case LINK_REQUEST_NOT_SENT:
        return QStringLiteral("Could not send request to ") + device + QStringLiteral(".") +
               checkMode;
    case LINK_REPLY_FAILED:
        return QStringLiteral("Could not read data from ") + device + QStringLiteral(".") +
               checkMode;
    case LINK_NOT_IDENTIFIED:
    case LINK_OTHER_SERIES:
        return QStringLiteral("The connected device is not a ") + device +
               QStringLiteral(" Series 4.\r\rEnsure a ") + device +
               QStringLiteral(" Series 4 is in program mode and correct COM port is selected.");
    default:
        return QString();
    }
}

void ReportLinkError(int error, const TComPort &port)
{
    const QString message = LinkErrorMessage(error, port.Port());
    if (!message.isEmpty())
        ShowMessageWindow(QStringLiteral("Error"), message, QStringLiteral("OK"), 3, 1);
}
