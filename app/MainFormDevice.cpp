/*
 * Runs the window's exchanges with the attached unit: identifying it, updating its firmware, and
 * reading, writing or resetting its memories. Each button handler returns at once while the port
 * is connected; otherwise it starts an action record and runs its exchange inside RunPortCycle.
 * Every exchange begins with GetSeries, which may offer and run a firmware update before memories
 * are touched, and whose deviceRevision the later steps depend on. deviceImage carries the values
 * between unit and window. A handler files its record first and only then changes the window's
 * values, its knowledge of the unit and the status line.
 */
#include "app/MainForm.h"

#include "app/UpdateProgress.h"
#include "app/WindowPortCycle.h"
#include "dialogs/Anchors.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/Messages.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/FactoryReset.h"
#include "link/FirmwareCheck.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "link/PortDiscovery.h"
#include "link/ReadTimeout.h"
#include "link/SettingsTransfer.h"
#include "link/SysfsPorts.h"
#include "link/SystemRoot.h"
#include "ui_MainForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIODevice>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

// Handed to the offer's message window together with its "Don't ask me again" text. Once true,
// GetSeries declines every update without asking. It belongs to no window object, so it lasts for
// the whole run.
bool firmwareOfferSuppressed = false;
bool firmwareStandInNoticeShown = false;

namespace
{

QString FirmwareOfferMessage(const DeviceIdentity &identity)
{
    return QStringLiteral("The attached ") + deviceFamilyName + QStringLiteral(" has firmware ") +
           FirmwareText(identity) + QStringLiteral("\r\rIt's recommended that you upgrade it to ") +
           CarriedFirmwareText();
}

QString FirmwareUpdatedMessage()
{
    return QStringLiteral("The ") + deviceFamilyName +
           QStringLiteral(" has successfully been updated to firmware version ") +
           CarriedFirmwareText() + QStringLiteral("\r\rPut the ") + deviceFamilyName +
           QStringLiteral(" back into program mode to continue using the software");
}

// While the update runs, the windows repaint and timers tick, but the
// user's clicks and keys wait until it has ended: nothing else may reach
// the port meanwhile.
void LetWindowsRepaint()
{
    // The excluded events are kept, not dropped: a click made during the update is delivered once
    // the event loop runs without this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void TMain::GetSeriesButtonClick()
{
    // A connected port belongs to a cycle that is still running; a second one would mix its
    // exchange into the first.
    if (ComPort->Connected())
        return;
    ui->GetSeriesButton->setFocus();
    WindowAction action = StartAction(QStringLiteral("identify"));
    const LinkError error = RunPortCycle(*ComPort, [this] { return GetSeries(); });
    action.error = error;
    action.errorText = LinkErrorMessage(error, ComPort->Port(), ComPort->OpenFailure());
    RecordAction(action);
    NoteAction(error == LinkError::None ? ActionDoneText(tr("Identified %1"))
                                        : ActionFailedText(tr("Get Series"), error));
}

// Needs the open port, so it is called from inside RunPortCycle. When the unit is not identified,
// deviceSeries and deviceRevision keep the values of an earlier one, so callers use the revision
// only after LinkError::None.
LinkError TMain::GetSeries()
{
    // Cleared before the check starts, so an earlier unit's result cannot be taken for this one
    // while the check's message windows are open.
    lastIdentification = {};
    // Filled by offerUpdate and read by updateFirmware, so the offer has to come first. The
    // callbacks hold it by reference, which is valid only until this method returns.
    DeviceIdentity offered;
    FirmwareCheck check;
    // The stand-in image goes to the simulator only; a real device is told
    // about once a run that this copy cannot update it.
    check.imageMayGo = FirmwareMayGoTo(CarriedImageIsStandIn(),
                                       ReadPortDevice(SystemRoot(), ComPort->Port()).manufacturer);
    check.refused = [this](const DeviceIdentity &identity) {
        if (firmwareStandInNoticeShown)
            return;
        // Set before the window opens, so a call made while the notice is still showing returns at
        // once.
        firmwareStandInNoticeShown = true;
        ShowMessageWindow(
            QStringLiteral("Firmware Version"),
            tr("The attached %1 has firmware %2\r\rThis copy of RURe4 carries no firmware to "
               "update it: it holds a stand-in image that is sent only to the RURe4 simulator. "
               "To update the %1, install a copy of RURe4 that carries the maker's firmware of "
               "release %3: ask whoever provides RURe4 at your site for one.")
                .arg(deviceFamilyName, FirmwareText(identity), CarriedFirmwareText()),
            QStringLiteral("OK"), MessageIcon::Warning, MessageButton::First);
    };
    check.offerUpdate = [&offered](const DeviceIdentity &identity) {
        // Stored ahead of the suppression test, so the identity is known whichever way the offer
        // ends.
        offered = identity;
        if (firmwareOfferSuppressed)
            return false;
        const int answer = ShowMessageWindow(
            QStringLiteral("Firmware Version"), FirmwareOfferMessage(identity),
            QStringLiteral("Upgrade\r\nCancel"), MessageIcon::Question, MessageButton::First,
            QStringLiteral("Don't ask me again for this session"), firmwareOfferSuppressed);
        // Answer 1 stands for the first label, Upgrade; any other answer leaves the firmware as it
        // is.
        return answer == 1;
    };
    // The update gets a record of its own, filed before that of the action around it: a Get that
    // updates the unit first leaves "update-firmware", then "get".
    check.updateFirmware = [this, &offered] {
        WindowAction update = StartAction(QStringLiteral("update-firmware"));
        update.firmwareBefore = FirmwareText(offered);
        update.imageSha256 = CarriedImageSha256();
        // Must exist before UpdateFirmware runs, whose progress callback draws into it. It is set
        // back to null after the delete because that callback tests the pointer before using it.
        UpdateProgressForm = new TUpdateProgressForm(this);
        UpdateProgressForm->move(CentredOver(UpdateProgressForm->size(), frameGeometry()));
        UpdateProgressForm->show();
        const BootloaderError result = UpdateFirmware();
        UpdateProgressForm->close();
        delete UpdateProgressForm;
        UpdateProgressForm = nullptr;
        update.updateResult = result;
        update.updateText = lastUpdateFailure;
        // After a failure the unit may be at either revision, so its memories are marked unknown
        // for the higher one: with a unit at 3 and a carried revision of 5, for 5.
        if (result == BootloaderError::Completed)
            update.firmwareAfter = CarriedFirmwareText();
        else
            update.memoriesHeld = MemoriesUnknown(std::max(offered.revision, FIRMWARE_REVISION));
        RecordAction(update);
        return result;
    };
    check.updateCompleted = [] {
        ShowMessageWindow(QStringLiteral("Firmware Update"), FirmwareUpdatedMessage(),
                          QStringLiteral("OK"), MessageIcon::Warning, MessageButton::First);
    };

    const FirmwareCheckResult result = IdentifyAndCheckFirmware(*ComPort, check);
    lastIdentification = result;
    // Identification can succeed and a later step still fail; what was learned about the unit is
    // kept in that case too.
    if (result.identified) {
        deviceSeries = result.identity.series;
        deviceRevision = result.identity.revision;
    }
    // "Current Series" shows what this identification found, and nothing
    // when it failed: an earlier text may be another unit's.
    if (result.error != LinkError::None || result.updateFailed)
        ui->SeriesEdit->clear();
    else
        ui->SeriesEdit->setText(FirmwareText({deviceSeries, deviceRevision}));
    // Comes after the series text is set, because the status line reads the series from that
    // field.
    UpdateStatusLine();
    return result.error;
}

// Leaves the failure's text in lastUpdateFailure for the caller's record; the text is empty after
// a completed update.
BootloaderError TMain::UpdateFirmware()
{
    const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
    setCursor(Qt::WaitCursor);
    bool partlyWritten = false;
    const BootloaderError result = RunFirmwareUpdate(
        *ComPort, *image, FIRMWARE_REVISION,
        [](int position, int maximum) {
            if (UpdateProgressForm) {
                QProgressBar *bar = UpdateProgressForm->FirmwareUpdateProgressBar();
                // The maximum goes first because QProgressBar ignores a value outside its range:
                // with the default maximum of 100, position 150 of 200 would be lost.
                bar->setMaximum(maximum);
                bar->setValue(position);
            }
            // The update holds up the event loop until it ends, so the bar is repainted only
            // through this call at each progress step.
            LetWindowsRepaint();
        },
        &partlyWritten);
    unsetCursor();
    // Every failure is told, also another product's bootloader: silence
    // would read as success.
    lastUpdateFailure.clear();
    if (result != BootloaderError::Completed) {
        lastUpdateFailure = FirmwareUpdateFailedMessage(
            result, partlyWritten, ShownSerialNumber(portSerialNumbers.value(ComPort->Port())));
        ShowErrorMessage(lastUpdateFailure);
    }
    return result;
}

void TMain::GetButtonClick()
{
    if (ComPort->Connected())
        return;
    WindowAction action = StartAction(QStringLiteral("get"));
    // The read fills deviceImage, not the window, so a read that breaks off halfway leaves the
    // window's values as they were.
    const LinkError error = RunPortCycle(
        *ComPort,
        [this] {
            ui->GetButton->setFocus();
            LinkError error = GetSeries();
            if (error == LinkError::None)
                error = ReadSupportedMemories(*ComPort, deviceRevision, deviceImage);
            return error;
        },
        PortCycleCursor::Busy);
    action.error = error;
    action.errorText = LinkErrorMessage(error, ComPort->Port(), ComPort->OpenFailure());
    if (error == LinkError::None)
        action.memoriesHeld = MemoriesRead(deviceImage, deviceRevision);
    RecordAction(action);
    if (error != LinkError::None) {
        NoteAction(ActionFailedText(tr("Get"), error));
        return;
    }
    ApplyWindowChange(deviceImage, tr("Get Settings"));
    UnitValuesKnown(deviceImage);
    NoteAction(ActionDoneText(tr("Read %1")));
}

void TMain::SendButtonClick()
{
    if (ComPort->Connected())
        return;
    QList<int> adjusted;
    QString partlySent;
    // How far the write got.
    TransferStop writing;
    WindowAction action = StartAction(QStringLiteral("send"));
    const LinkError error = RunPortCycle(
        *ComPort,
        [this, &adjusted, &partlySent, &action, &writing] {
            ui->SendButton->setFocus();
            // The values are the file's when the window holds them unchanged.
            if (!document.name.isEmpty() && settingsImage == document.values) {
                action.settingsFile = document.name;
                action.settingsSha256 = document.sha256;
            }
            LinkError error = GetSeries();
            // The write works on a copy, since it may adjust values to what the unit accepts. The
            // window takes the adjusted values over only after the whole write has succeeded.
            deviceImage = settingsImage;
            if (error == LinkError::None) {
                error = WriteSupportedMemories(*ComPort, deviceRevision, deviceImage, &adjusted, {},
                                               &writing);
                // partlySent is filled only when the write itself failed. A failed identification
                // leaves it empty, which later tells an untouched unit from one holding a mixture.
                if (error != LinkError::None) {
                    partlySent = PartlySentMessage(
                        ShownSerialNumber(portSerialNumbers.value(ComPort->Port())));
                    // The record names the unit by itself, as rure4-cli's does.
                    action.note = PartlySentMessage();
                }
            }
            return error;
        },
        PortCycleCursor::Busy, &partlySent);
    action.error = error;
    action.errorText = LinkErrorMessage(error, ComPort->Port(), ComPort->OpenFailure());
    action.adjusted = adjusted;
    // Three outcomes: a broken write lists what was done up to the stop, a full write lists the
    // whole image, and a failure before the write leaves memoriesHeld alone.
    if (!partlySent.isEmpty())
        action.memoriesHeld = MemoriesWritten(deviceImage, deviceRevision, writing.done);
    else if (error == LinkError::None)
        action.memoriesHeld = MemoriesRead(deviceImage, deviceRevision);
    RecordAction(action);
    if (error != LinkError::None) {
        // The window's values stay; the unit holds part of them.
        if (!partlySent.isEmpty())
            UnitValuesHeld(action.memoriesHeld);
        NoteAction(ActionFailedText(tr("Send"), error));
        return;
    }
    // An undo step only when the adjustment changed values.
    ApplyWindowChange(deviceImage, tr("Values Adjusted by Send"));
    UnitValuesKnown(deviceImage);
    // tr() fills in %n and ActionDoneText then puts the time in %1: two adjustments at 14:05:09
    // give "Sent 14:05:09, 2 setting(s) adjusted" when untranslated.
    NoteAction(adjusted.isEmpty() ? ActionDoneText(tr("Sent %1"))
                                  : ActionDoneText(tr("Sent %1, %n setting(s) adjusted", nullptr,
                                                      int(adjusted.size()))));
    // Shown last because it waits for the user; by then the record, the window and the status line
    // are up to date.
    if (!adjusted.isEmpty())
        ShowMessageWindow(QStringLiteral("Warning"), AdjustedMemoriesMessage(adjusted),
                          QStringLiteral("OK"), MessageIcon::Warning, MessageButton::First);
}

void TMain::ResetButtonClick()
{
    if (ComPort->Connected())
        return;
    // Stays in force until the handler returns by whichever path, so it covers the identification
    // as well as the reset.
    const ReadTimeoutScope timeout(*ComPort, FACTORY_RESET_READ_TIMEOUT);
    // Asked before the action starts, so a refusal leaves no record and never opens the port.
    if (!AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to reset the ") +
                                                 deviceFamilyName +
                                                 QStringLiteral(" to factory defaults?")))
        return;
    WindowAction action = StartAction(QStringLiteral("reset"));
    bool resetAsked = false;
    const LinkError error = RunPortCycle(
        *ComPort,
        [this, &resetAsked] {
            ui->SendButton->setFocus();
            LinkError error = GetSeries();
            if (error == LinkError::None) {
                // Set just before the request goes out. If GetSeries fails, it stays false,
                // memoriesHeld stays empty and what is known of the unit is not changed.
                resetAsked = true;
                error = FactoryReset(*ComPort);
            }
            return error;
        },
        PortCycleCursor::Busy);
    action.error = error;
    action.errorText = LinkErrorMessage(error, ComPort->Port(), ComPort->OpenFailure());
    // The unit holds its factory defaults now; a reset asked for and not
    // confirmed may have been done.
    if (error == LinkError::None)
        action.memoriesHeld = MemoriesRead(defaultImage, deviceRevision);
    else if (resetAsked)
        action.memoriesHeld = MemoriesUnknown(deviceRevision);
    RecordAction(action);
    // The window's values stay; what is known of the unit changes.
    if (!action.memoriesHeld.isEmpty())
        UnitValuesHeld(action.memoriesHeld);
    NoteAction(error == LinkError::None ? ActionDoneText(tr("Reset to factory defaults %1"))
                                        : ActionFailedText(tr("Reset"), error));
}

// An exchange runs inside one of this window's own handlers, so the window must outlive it. The
// request to close is dropped, not postponed: the user has to close again once the port is free.
void TMain::closeEvent(QCloseEvent *event)
{
    if (ComPort->Connected()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
