/*
 * Builds the text the user sees for each link error, with the device family's name put in. The
 * reason a port did not open matters for PortNotOpened alone and picks one of three texts; the
 * other errors ignore it. Some texts are fixed and joined from pieces, while the rest go through
 * Qt's translation, so a loaded translation changes just those.
 */
#include "link/LinkError.h"

#include "model/DeviceFamily.h"

#include <QCoreApplication>

QString LinkErrorMessage(LinkError error, const QString &portName, PortOpenFailure openFailure)
{
    const QString &device = deviceFamilyName;
    // Starts with its own two line breaks, so it is appended directly to the sentence before it.
    // Only RequestNotSent and ReplyFailed use it.
    const QString checkMode = QStringLiteral("\r\rEnsure the ") + device +
                              QStringLiteral(" Series 4 is in program mode and correct COM port "
                                             "is selected.");
    switch (error) {
    case LinkError::PortNotOpened:
        if (openFailure == PortOpenFailure::NotPermitted)
            return QCoreApplication::translate(
                       "LinkError",
                       "Unable to open %1.\n\nYou do not have permission to use this port.\n\n"
                       "Install the rure4 package (its udev rule gives the logged-in user access "
                       "to the %2 Series 4) or add your user to the dialout group and log in "
                       "again. Then unplug the %2 Series 4 and plug it in again.")
                .arg(portName, device);
        if (openFailure == PortOpenFailure::NoDescriptor)
            return QCoreApplication::translate(
                       "LinkError",
                       "Unable to open %1.\n\nToo many open files: the program has as many "
                       "files open as it may. Raise the limit of open files (ulimit -n) or act "
                       "on fewer units at the same time.")
                .arg(portName);
        // Reached for Unavailable and also for None, so a caller that passes no reason gets this
        // general text.
        return QStringLiteral("Unable to open ") + portName +
               QStringLiteral(".\n\nPort may be in use by another program.");
    case LinkError::RequestNotSent:
        return QStringLiteral("Could not send request to ") + device + QStringLiteral(".") +
               checkMode;
    case LinkError::ReplyFailed:
        return QStringLiteral("Could not read data from ") + device + QStringLiteral(".") +
               checkMode;
    case LinkError::NotIdentified:
    case LinkError::OtherSeries:
        return QStringLiteral("The connected device is not a ") + device +
               QStringLiteral(" Series 4.\r\rEnsure a ") + device +
               QStringLiteral(" Series 4 is in program mode and correct COM port is selected.");
    case LinkError::UpdatedNotBack:
        // One arg call replaces every %1, so the name is passed once.
        return QCoreApplication::translate("LinkError",
                                           "The new firmware has been written into the %1, but "
                                           "the %1 did not answer afterwards.\r\rPut the %1 back "
                                           "into program mode and try again.")
            .arg(device);
    // There is no default label, so a compiler that checks switches can point out an error value
    // added without a text.
    case LinkError::None:
        break;
    }
    return QString();
}
