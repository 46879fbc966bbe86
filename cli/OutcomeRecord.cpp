/*
 * Turns the outcome of a device, with the attempts made before it, into record entries:
 * RecordedActions numbers the attempts, has ActionOutcomeOf translate each one and passes the
 * result on with the shared context.
 */
#include "cli/OutcomeRecord.h"

#include "link/FirmwareCheck.h"

ActionOutcome ActionOutcomeOf(const QString &command, const UnitOutcome &outcome, int attempt)
{
    ActionOutcome action;
    action.command = command;
    action.serial = outcome.unit.serialNumber;
    action.usbPath = outcome.unit.usbPath;
    action.port = outcome.unit.portName;
    action.attempt = attempt;
    action.started = outcome.started;
    action.durationMs = DurationMs(outcome);
    action.code = StatusNumber(outcome.status);
    action.passDetail = outcome.detail;
    action.failure = outcome.failure;
    action.failureCode = FailureCodeText(outcome);
    action.differences = VerifyDifferencesText(outcome.verifyDifferences);
    // An action that sent no image leaves the firmware it found.
    const bool identified = outcome.identification.identified;
    // A hash of the image stands for an image having been sent.
    const bool imageSent = !outcome.imageSha256.isEmpty();
    const QString found = identified ? FirmwareText(outcome.identification.identity) : QString();
    // A firmware noted in the outcome comes before the one identified; with neither, the text is
    // empty.
    action.firmwareBefore = outcome.firmwareBefore.isEmpty() ? found : outcome.firmwareBefore;
    // After an image was sent, a missing answer stays empty: the firmware found earlier may no
    // longer be the one in the device.
    action.firmwareAfter =
        outcome.firmwareAfter.isEmpty() && !imageSent ? found : outcome.firmwareAfter;
    action.imageSha256 = outcome.imageSha256;
    action.settingsFile = outcome.settingsFileName;
    action.settingsSha256 = outcome.settingsSha256;
    action.memories = outcome.memoriesHeld;
    return action;
}

QList<RecordedAction> RecordedActions(const QString &command, const RecordContext &context,
                                      const UnitOutcome &outcome)
{
    QList<RecordedAction> actions;
    int attempt = 0;
    // Numbers start at 1, so two earlier attempts get 1 and 2 and the final one 3.
    for (const UnitOutcome &earlier : outcome.earlierAttempts)
        actions << RecordedActionOf(ActionOutcomeOf(command, earlier, ++attempt), context);
    actions << RecordedActionOf(ActionOutcomeOf(command, outcome, ++attempt), context);
    return actions;
}
