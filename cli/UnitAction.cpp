/*
 * Provides the steps that device commands share when they act on one unit. IdentifiedCycle opens
 * the port, identifies the unit and then runs the command's own work, leaving the identification
 * in the outcome. Failures go through Failure, which both reports them on standard error and
 * records them in the outcome; LinkFailure and Interrupted only prepare its status and text. The
 * remaining functions turn an outcome or an identity into text or numbers for display.
 */
#include "cli/UnitAction.h"

#include "cli/Messages.h"
#include "cli/UnitProgress.h"
#include "cli/UnitThreads.h"
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "link/LinkError.h"
#include "link/PortCycle.h"
#include "link/SettingsTransfer.h"
#include "model/ControlNames.h"
#include "model/DeviceFamily.h"

#include <QCoreApplication>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("UnitAction", text);
}

} // namespace

QString ResultText(const UnitOutcome &outcome)
{
    if (outcome.status != ExitStatus::Success)
        return outcome.failure;
    return outcome.detail.isEmpty() ? QStringLiteral("ok")
                                    : QStringLiteral("ok: ") + outcome.detail;
}

// A link error is more specific than the exit status, so its number is preferred; success gives an
// empty text.
QString FailureCodeText(const UnitOutcome &outcome)
{
    if (outcome.status == ExitStatus::Success)
        return {};
    if (outcome.linkError != LinkError::None)
        return Tr("link error %1").arg(LinkErrorCode(outcome.linkError));
    return Tr("exit status %1").arg(StatusNumber(outcome.status));
}

qint64 DurationMs(const UnitOutcome &outcome)
{
    if (!outcome.started.isValid() || !outcome.ended.isValid())
        return 0;
    // The times come from a clock that may be set back in between, so a negative span counts as 0.
    return qMax<qint64>(0, outcome.started.msecsTo(outcome.ended));
}

QString VerifyDifferencesText(const QList<MemoryDifference> &differences)
{
    QStringList parts;
    for (const MemoryDifference &difference : differences)
        parts << Tr("%1: file %2, unit %3")
                     .arg(MemoryNumber(difference.memory))
                     .arg(difference.file)
                     .arg(difference.unit);
    return parts.join(QStringLiteral("; "));
}

LinkError IdentifiedCycle(TComPort &port, const SerialPortDevice &unit, UnitOutcome &outcome,
                          const std::function<LinkError(char revision)> &act,
                          const FirmwareCheck *check)
{
    return CyclePort(port, [&] {
        TellProgress(port.Port(), UnitStep::Identify);
        // Stored in the outcome before act runs, so the identity is kept even when act fails
        // later.
        outcome.identification =
            check ? IdentifyAndCheckFirmware(port, *check) : IdentifyUnit(port, unit);
        // Without act the cycle only identifies, and its result is the identification's error,
        // None included.
        if (outcome.identification.error != LinkError::None || !act)
            return outcome.identification.error;
        return act(outcome.identification.identity.revision);
    });
}

FirmwareCheckResult IdentifyUnit(TComPort &port, const SerialPortDevice &unit)
{
    FirmwareCheck check;
    check.imageMayGo = FirmwareMayGoTo(CarriedImageIsStandIn(), unit.manufacturer);
    check.refused = [&port](const DeviceIdentity &identity) {
        NoteAbout(port.Port(),
                  Tr("the %1 has firmware %2, older than %3; this copy of rure4-cli carries "
                     "only the stand-in image, which is sent to the RURe4 simulator only, "
                     "and cannot update it.")
                      .arg(deviceFamilyName, FirmwareText(identity), CarriedFirmwareText()));
    };
    check.offerUpdate = [&port](const DeviceIdentity &identity) {
        NoteAbout(port.Port(),
                  Tr("the %1 has firmware %2, older than %3, which this program "
                     "carries; 'rure4-cli update-firmware' updates it.")
                      .arg(deviceFamilyName, FirmwareText(identity), CarriedFirmwareText()));
        // Declines the update every time: identifying a unit only points to the command and never
        // starts an update itself.
        return false;
    };
    return IdentifyAndCheckFirmware(port, check);
}

UnitOutcome LinkFailure(const TComPort &port, LinkError error, UnitOutcome outcome,
                        const QString &note)
{
    const QString text = OneLine(LinkErrorMessage(error, port.Port(), port.OpenFailure()));
    // An error without a message of its own is still told by its number.
    QString failure = text.isEmpty() ? Tr("link error %1").arg(LinkErrorCode(error))
                                     : Tr("link error %1: %2").arg(LinkErrorCode(error)).arg(text);
    if (!note.isEmpty())
        failure += QLatin1Char(' ') + OneLine(note);
    // Set before the outcome is handed to Failure, which changes only status and failure and
    // returns the rest as it got it.
    outcome.linkError = error;
    return Failure(port.Port(), ExitStatus::Link, failure, outcome);
}

UnitOutcome Failure(const QString &port, ExitStatus status, const QString &failure,
                    UnitOutcome outcome)
{
    ComplainAbout(port, failure);
    outcome.status = status;
    outcome.failure = failure;
    return outcome;
}

TransferStop StopsWith(const StopRequest &stop)
{
    TransferStop transfer;
    // Holds a reference to stop, not a copy, so stop has to outlive the transfer. Each call asks
    // anew and so sees an interrupt that comes midway.
    transfer.requested = [&stop] { return stop.Requested(); };
    return transfer;
}

UnitOutcome Interrupted(const QString &port, const StopRequest &stop, const QString &howFar,
                        UnitOutcome outcome)
{
    // The status follows from the signal that came, so it differs from that of a link failure, and
    // the unit is not tried again.
    return Failure(port, InterruptedStatus(stop.Interrupt()), Tr("interrupted: %1").arg(howFar),
                   outcome);
}

QString FirmwareAndAge(const DeviceIdentity &identity)
{
    QString text = FirmwareText(identity);
    if (FirmwareOutdated(identity.revision))
        text += Tr(" (older than %1)").arg(CarriedFirmwareText());
    return text;
}

QString StandInRefusal(const DeviceIdentity &identity)
{
    // Only builds the text; unlike Failure, it writes nothing and leaves the outcome to the
    // caller.
    return Tr("not updating firmware %1: the image is the stand-in, which is sent to the RURe4 "
              "simulator only. Build rure4-cli with -DRURE4_FIRMWARE_IMAGE=<the maker's image "
              "of release %2>, or name that image with --image.")
        .arg(FirmwareText(identity), CarriedFirmwareText());
}
