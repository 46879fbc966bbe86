#include "cli/DeviceCommands.h"

#include "cli/Messages.h"
#include "cli/SettingsComparison.h"
#include "cli/SettingsInput.h"
#include "cli/Terminal.h"
#include "cli/UnitProgress.h"
#include "cli/UnitThreads.h"
#include "link/BootloaderProtocol.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/FactoryReset.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "link/ReadTimeout.h"
#include "link/SettingsTransfer.h"
#include "link/UnitNames.h"
#include "model/ControlNames.h"
#include "model/DeviceFamily.h"
#include "model/MemoryMap.h"
#include "model/ReadBack.h"
#include "record/ActionOutcome.h"
#include "settings/SettingsWriter.h"
#include "settings/WriteTarget.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("DeviceCommands", text);
}

// The transfer's progress, told as the step of the unit on port, from its
// first memory on.
TransferProgress TellingProgress(const QString &port, UnitStep step, char revision)
{
    TellProgress(port, step, 0, TransferredMemoryCount(revision));
    return [port, step](int done, int total) { TellProgress(port, step, done, total); };
}

// Reads the unit into a fresh image, as the window's Get does. A link
// error, or a stop before the last memory, comes back as the unit's outcome.
std::optional<UnitOutcome> ReadUnit(TComPort &port, const SerialPortDevice &unit,
                                    const StopRequest &stop, UnitOutcome &outcome,
                                    MemoryImage &image)
{
    TransferStop reading = StopsWith(stop);
    const LinkError error = IdentifiedCycle(port, unit, outcome, [&](char revision) {
        return ReadSupportedMemories(port, revision, image,
                                     TellingProgress(port.Port(), UnitStep::Read, revision),
                                     &reading);
    });
    if (error != LinkError::None)
        return LinkFailure(port, error, outcome);
    if (reading.stopped)
        return Interrupted(port.Port(), stop,
                           Tr("%1 of %2 memories read").arg(reading.done).arg(reading.total),
                           outcome);
    return std::nullopt;
}

QList<SettingValue> SettingValues(const WindowlessControls &controls)
{
    QList<SettingValue> settings;
    for (int control = 0; control < controls.Controls().size(); ++control)
        settings << SettingValue{MemoryKey(controls.Controls().at(control).name),
                                 controls.Value(control)};
    return settings;
}

// The image to send, read whole so that every unit gets the same bytes.
ExitStatus LoadFirmwareImage(const QString &path, QBuffer &image)
{
    QByteArray bytes;
    qint64 size = 0;
    if (path.isEmpty()) {
        bytes = OpenFirmwareImage()->readAll();
        size = bytes.size();
    } else {
        QFile file(path);
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            Complain(Tr("cannot read %1: not a regular file").arg(path));
            return ExitStatus::File;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            Complain(Tr("cannot read %1: %2").arg(path, file.errorString()));
            return ExitStatus::File;
        }
        size = file.size();
        // One byte more than an image, to see a file that grew meanwhile.
        if (FirmwareImageSizeFits(size)) {
            bytes = file.read(FIRMWARE_IMAGE_SIZE + 1);
            if (file.error() != QFileDevice::NoError) {
                Complain(Tr("cannot read %1: %2").arg(path, file.errorString()));
                return ExitStatus::File;
            }
            size = bytes.size();
        }
    }
    if (!FirmwareImageSizeFits(size)) {
        Complain(Tr("%1 is no firmware image for the %2: it holds %3 bytes, and the %2's "
                    "bootloader takes %4.")
                     .arg(path.isEmpty() ? FirmwareImagePath() : path, deviceFamilyName)
                     .arg(size)
                     .arg(FIRMWARE_IMAGE_SIZE));
        return ExitStatus::File;
    }
    image.setData(bytes);
    image.open(QIODevice::ReadOnly);
    return ExitStatus::Success;
}

// No -o, "-o -" and "-o /dev/stdout" all mean standard output, whatever it
// is: a terminal, a pipe, or a file that the shell opened.
bool WritesToStandardOutput(const QString &output)
{
    return output.isEmpty() || output == QLatin1String("-") ||
           output == QLatin1String("/dev/stdout");
}

// A command that loaded nothing and needs nothing before the units.
UnitCommand Acting(UnitAction action, UnitsSettle settle = {})
{
    UnitCommand command;
    command.action = std::move(action);
    command.settle = std::move(settle);
    return command;
}

UnitCommand Ended(ExitStatus status)
{
    UnitCommand command;
    command.status = status;
    return command;
}

// The firmware image for the units, loaded once.
struct ImageToSend {
    QBuffer buffer;
    bool standIn = false;
    QString sha256;
};

// Loads the image of the request (the carried one, or --image), held to the
// SHA-256 the request expects, if any.
ExitStatus LoadImageToSend(const CliRequest &request, ImageToSend &image)
{
    if (const ExitStatus status = LoadFirmwareImage(request.image, image.buffer);
        status != ExitStatus::Success)
        return status;
    image.standIn = IsStandInImage(image.buffer.data());
    image.sha256 = Sha256(image.buffer.data());
    if (!request.expectedImageSha256.isEmpty() && image.sha256 != request.expectedImageSha256) {
        const QString name = request.image.isEmpty()
                                 ? Tr("the carried firmware image")
                                 : Tr("the firmware image %1").arg(request.image);
        Complain(Tr("not using %1: its SHA-256 is %2, not %3 as --image-sha256 expects.")
                     .arg(name, image.sha256, request.expectedImageSha256));
        return ExitStatus::File;
    }
    return ExitStatus::Success;
}

// After an update that was not confirmed, every memory of the firmware
// before or after it may have changed.
QList<int> MemoriesUnknownAfterUpdate(const UnitOutcome &outcome)
{
    return MemoriesUnknown(std::max(outcome.identification.identity.revision, FIRMWARE_REVISION));
}

// Whether the update action tells of a unit that needs no update.
enum class UpToDate { Told, Untold };

// Sends the image to a unit whose firmware is older, and leaves it to come
// back into program mode (ProgramModeWait); a unit that needs none is
// answered with its firmware.
UnitAction FirmwareUpdateAction(std::shared_ptr<ImageToSend> image, UpToDate upToDate)
{
    return [image, upToDate](TComPort &port, const SerialPortDevice &unit,
                             const StopRequest &stop) {
        UnitOutcome outcome;
        bool stoppedBeforeUpdate = false;
        BootloaderError updateResult = BootloaderError::Completed;
        bool partlyWritten = false;
        // A bar redrawn in place is for one unit alone on the terminal; the
        // units' live lines show it instead, when shown.
        ProgressDisplay progress(port.Port(), StandardErrorIsTerminal() && !OnUnitThread(),
                                 !Quiet() && !ProgressReceived());

        FirmwareCheck check;
        check.imageMayGo = FirmwareMayGoTo(image->standIn, unit.manufacturer);
        check.offerUpdate = [&](const DeviceIdentity &identity) {
            // No update starts once the run is ending; one started ends.
            if (stop.Requested()) {
                stoppedBeforeUpdate = true;
                return false;
            }
            outcome.imageSha256 = image->sha256;
            NoteAbout(port.Port(), Tr("updating firmware %1 to %2.")
                                       .arg(FirmwareText(identity), CarriedFirmwareText()));
            return true;
        };
        check.updateFirmware = [&] {
            const DeferredInterrupts deferred;
            // Units updated at the same time each read their own buffer of
            // the same bytes.
            QBuffer own;
            own.setData(image->buffer.data());
            own.open(QIODevice::ReadOnly);
            updateResult = RunFirmwareUpdate(
                port, own, FIRMWARE_REVISION,
                [&](int position, int maximum) {
                    progress.Show(position, maximum);
                    const FirmwareRows rows = RowsAtStep(position, maximum);
                    TellProgress(port.Port(), UnitStep::Update, rows.sent, rows.total);
                },
                &partlyWritten);
            progress.Finish();
            return updateResult;
        };
        check.identifyAfterUpdate = false;

        const LinkError error = IdentifiedCycle(port, unit, outcome, {}, &check);
        if (outcome.identification.identified)
            outcome.firmwareBefore = FirmwareText(outcome.identification.identity);
        if (error != LinkError::None)
            return LinkFailure(port, error, outcome);
        if (outcome.identification.updateRefused)
            return Failure(port.Port(), ExitStatus::File,
                           StandInRefusal(outcome.identification.identity), outcome);
        if (stoppedBeforeUpdate)
            return Interrupted(
                port.Port(), stop,
                Tr("firmware %1 not updated").arg(FirmwareAndAge(outcome.identification.identity)),
                outcome);
        if (outcome.identification.updateFailed) {
            outcome.memoriesHeld = MemoriesUnknownAfterUpdate(outcome);
            return Failure(
                port.Port(), ExitStatus::Link,
                Tr("update error %1: %2")
                    .arg(BootloaderErrorCode(updateResult))
                    .arg(OneLine(FirmwareUpdateFailedMessage(updateResult, partlyWritten))),
                outcome);
        }
        if (outcome.identification.updateCompleted)
            return outcome;
        const QString firmware = FirmwareText(outcome.identification.identity);
        if (upToDate == UpToDate::Told)
            NoteAbout(port.Port(), Tr("the %1 has firmware %2 already; nothing to update.")
                                       .arg(deviceFamilyName, firmware));
        outcome.detail = Tr("%1, nothing to update").arg(firmware);
        outcome.answer = firmware;
        outcome.firmwareAfter = firmware;
        return outcome;
    };
}

// Waits for the units whose update completed to be back in program mode, and
// identifies them again: a unit not back within waitSeconds is written, not
// confirmed.
UnitsSettle ProgramModeWait(int waitSeconds)
{
    // The written units come back into program mode by hand, one after
    // another; --wait bounds the wait for all of them. A station waits for
    // each unit by itself.
    return [waitSeconds](UnitOutcomes &units, const StopRequest &stop) {
        struct Awaited {
            UnitOutcome *outcome;
            std::unique_ptr<TComPort> port;
            bool back = false;
        };
        std::vector<Awaited> awaited;
        for (UnitOutcome &outcome : units) {
            if (outcome.status != ExitStatus::Success || !outcome.identification.updateCompleted)
                continue;
            auto port = std::make_unique<TComPort>();
            port->SetPort(outcome.unit.portName);
            TellProgress(port->Port(), UnitStep::WaitingForProgramMode);
            NoteAbout(port->Port(),
                      Tr("firmware %1 sent. Put the %2 back into program mode; waiting up to "
                         "%3 s.")
                          .arg(CarriedFirmwareText(), deviceFamilyName)
                          .arg(waitSeconds));
            awaited.push_back({&outcome, std::move(port)});
        }
        if (awaited.empty())
            return;
        const QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
        for (;;) {
            bool allBack = true;
            for (Awaited &unit : awaited) {
                if (unit.back)
                    continue;
                // Opened afresh each time, in case the device's port came and
                // went.
                if (unit.port->Open()) {
                    const Identification identification = IdentifyDevice(*unit.port);
                    if (identification.error == LinkError::None) {
                        unit.back = true;
                        unit.outcome->identification.identity = identification.identity;
                        unit.outcome->identification.identified = true;
                    }
                    unit.port->Close();
                }
                allBack = allBack && unit.back;
            }
            if (allBack || deadline.hasExpired() || stop.Requested())
                break;
            QThread::msleep(250);
        }
        for (Awaited &unit : awaited) {
            UnitOutcome &outcome = *unit.outcome;
            const DeviceIdentity &identity = outcome.identification.identity;
            const QString firmware = FirmwareText(identity);
            const QString port = unit.port->Port();
            if (!unit.back)
                outcome.memoriesHeld = MemoriesUnknownAfterUpdate(outcome);
            if (!unit.back && stop.Requested())
                outcome = Interrupted(port, stop,
                                      Tr("firmware %1 written, not confirmed: the %2 was not back "
                                         "in program mode yet. Put it back into program mode; "
                                         "'rure4-cli identify' then shows its firmware.")
                                          .arg(CarriedFirmwareText(), deviceFamilyName),
                                      outcome);
            else if (!unit.back)
                outcome = Failure(port, ExitStatus::Link,
                                  Tr("firmware %1 written, not confirmed: the %2 was not back in "
                                     "program mode within %3 s. Put it back into program mode; "
                                     "'rure4-cli identify' then shows its firmware.")
                                      .arg(CarriedFirmwareText(), deviceFamilyName)
                                      .arg(waitSeconds),
                                  outcome);
            else if (FirmwareOutdated(identity.revision))
                outcome = Failure(port, ExitStatus::Link,
                                  Tr("the %1 still reports firmware %2 after the update")
                                      .arg(deviceFamilyName, firmware),
                                  outcome);
            else
                outcome.answer = firmware;
            if (unit.back)
                outcome.firmwareAfter = firmware;
            if (outcome.status == ExitStatus::Success)
                outcome.detail = firmware;
        }
    };
}

// What send asks of the unit besides taking the file.
struct SendChecks {
    bool verify = false;
    bool allowAdjusted = false; // verified: values adjusted for older firmware, as sent
    char minimumRevision = 0;   // 0: any firmware
};

// Writes the file into the unit, refusing firmware older than the least
// asked for before anything is written, and with verify reads it back: the
// unit must hold the file's values (or, allowing adjusted ones, those sent).
UnitAction SendAction(std::shared_ptr<const LoadedSettings> settings, const QString &fileName,
                      SendChecks checks)
{
    return [settings, fileName, checks](TComPort &port, const SerialPortDevice &unit,
                                        const StopRequest &stop) {
        UnitOutcome outcome;
        outcome.settingsSha256 = settings->sha256;
        outcome.settingsFileName = fileName;
        const MemoryImage file = settings->controls.Image();
        MemoryImage sent = file;
        MemoryImage readBack = sent;
        QList<int> adjusted;
        bool partlySent = false;
        bool tooOld = false;
        TransferStop writing = StopsWith(stop);
        TransferStop reading = StopsWith(stop);
        const LinkError error = IdentifiedCycle(port, unit, outcome, [&](char revision) {
            if (revision < checks.minimumRevision) {
                tooOld = true;
                return LinkError::None;
            }
            const LinkError written = WriteSupportedMemories(
                port, revision, sent, &adjusted,
                TellingProgress(port.Port(), UnitStep::Write, revision), &writing);
            partlySent = written != LinkError::None;
            if (written != LinkError::None || writing.stopped || !checks.verify)
                return written;
            return ReadSupportedMemories(port, revision, readBack,
                                         TellingProgress(port.Port(), UnitStep::Verify, revision),
                                         &reading);
        });
        const DeviceIdentity &identity = outcome.identification.identity;
        // What it holds: the memories written and acknowledged; once all
        // were, as written (or as read back, below).
        if (partlySent || writing.stopped)
            outcome.memoriesHeld = MemoriesWritten(sent, identity.revision, writing.done);
        else if (writing.total > 0)
            outcome.memoriesHeld = MemoriesRead(sent, identity.revision);
        if (error != LinkError::None)
            return LinkFailure(port, error, outcome, partlySent ? PartlySentMessage() : QString());
        if (tooOld)
            return Failure(
                port.Port(), ExitStatus::Link,
                Tr("not sending: firmware %1 is older than %2, the least "
                   "--min-firmware takes; nothing was written")
                    .arg(FirmwareText(identity),
                         FirmwareText(DeviceIdentity{identity.series, checks.minimumRevision})),
                outcome);
        if (writing.stopped)
            return Interrupted(
                port.Port(), stop,
                Tr("%1 of %2 memories written").arg(writing.done).arg(writing.total) +
                    (writing.done > 0 ? QStringLiteral(". ") + PartlySentMessage() : QString()),
                outcome);
        if (reading.stopped)
            return Interrupted(
                port.Port(), stop,
                Tr("all %1 memories written, %2 read back").arg(reading.total).arg(reading.done),
                outcome);
        if (checks.verify)
            outcome.memoriesHeld = MemoriesRead(readBack, identity.revision);
        if (!adjusted.isEmpty()) {
            NoteAbout(port.Port(), OneLine(AdjustedMemoriesMessage(adjusted)));
            outcome.detail = Tr("adjusted %1").arg(FormatMemoryList(adjusted));
        }
        if (!checks.verify)
            return outcome;
        QList<int> differing;
        QList<int> differingAdjusted;
        for (const ReadBackDifference &difference :
             ReadBackDifferences(file, sent, readBack, identity.revision, checks.allowAdjusted)) {
            differing << difference.memory;
            outcome.verifyDifferences
                << MemoryDifference{difference.memory, difference.expected, difference.unit};
            if (difference.heldAdjusted) {
                differingAdjusted << difference.memory;
                ComplainAbout(port.Port(),
                              Tr("memory %1: the file's %2, adjusted to %3 for firmware %4, "
                                 "read back %5.")
                                  .arg(MemoryNumber(difference.memory))
                                  .arg(difference.file)
                                  .arg(difference.sent)
                                  .arg(FirmwareText(identity))
                                  .arg(difference.unit));
            } else {
                ComplainAbout(port.Port(), Tr("memory %1: sent %2, read back %3.")
                                               .arg(MemoryNumber(difference.memory))
                                               .arg(difference.sent)
                                               .arg(difference.unit));
            }
        }
        if (!differingAdjusted.isEmpty())
            return Failure(port.Port(), ExitStatus::Difference,
                           Tr("verify failed: memories %1 do not hold the file's values "
                              "(%2 adjusted for firmware %3; --allow-adjusted takes adjusted "
                              "values)")
                               .arg(FormatMemoryList(differing),
                                    FormatMemoryList(differingAdjusted), FirmwareText(identity)),
                           outcome);
        if (!differing.isEmpty())
            return Failure(port.Port(), ExitStatus::Difference,
                           Tr("verify failed: memories %1 read back other values than sent")
                               .arg(FormatMemoryList(differing)),
                           outcome);
        return outcome;
    };
}

// Provisioning in one go: an outdated unit is updated and waited for until it
// is back in program mode, then sent the file (its SHA-256 settingsSha256);
// one outcome for the whole.
UnitAction UpdatingThenSending(UnitAction update, UnitsSettle backInProgramMode, UnitAction send,
                               const QString &settingsSha256, const QString &fileName)
{
    return [update, backInProgramMode, send, settingsSha256,
            fileName](TComPort &port, const SerialPortDevice &unit, const StopRequest &stop) {
        UnitOutcome updated = update(port, unit, stop);
        updated.settingsSha256 = settingsSha256;
        updated.settingsFileName = fileName;
        if (updated.status != ExitStatus::Success)
            return updated;
        QString updateDetail;
        if (updated.identification.updateCompleted) {
            const QString before = FirmwareText(updated.identification.identity);
            updated.unit = unit;
            UnitOutcomes one{updated};
            backInProgramMode(one, stop);
            updated = one.first();
            if (updated.status != ExitStatus::Success)
                return updated;
            updateDetail =
                Tr("firmware %1 -> %2").arg(before, FirmwareText(updated.identification.identity));
        }
        UnitOutcome sent = send(port, unit, stop);
        sent.imageSha256 = updated.imageSha256;
        sent.firmwareBefore = updated.firmwareBefore;
        sent.firmwareAfter = updated.firmwareAfter;
        if (!updateDetail.isEmpty() && sent.status == ExitStatus::Success)
            sent.detail = sent.detail.isEmpty() ? updateDetail
                                                : updateDetail + QStringLiteral(", ") + sent.detail;
        return sent;
    };
}

// The file as send takes it: said on standard error for each line that loading
// passes over or reads as something else, and when it sets no setting; held to
// the SHA-256 the request expects and, strict, refused for any of these.
ExitStatus TakeSettingsToSend(const CliRequest &request, LoadedSettings &settings)
{
    const QString path = request.arguments.first();
    const QString name = InputName(path);
    const auto expected = [&request, &settings] {
        return request.expectedSha256.isEmpty() || settings.sha256 == request.expectedSha256;
    };
    // Said as the check finds them, so that a large file's findings are never
    // held; a file other than the one expected is refused without them.
    QString line;
    const auto say = [&](const SettingsFinding &finding) {
        if (!expected())
            return;
        SetFindingLine(line, name, finding);
        Complain(line);
    };
    {
        const BulkComplaints inBlocks;
        if (const ExitStatus status = LoadSettingsFile(path, &settings, say);
            status != ExitStatus::Success)
            return status;
    }
    if (!expected()) {
        Complain(Tr("not sending %1: its SHA-256 is %2, not %3 as --expect-sha256 expects.")
                     .arg(name, settings.sha256, request.expectedSha256));
        return ExitStatus::File;
    }
    if (settings.taken == 0)
        Complain(Tr("%1 sets no setting: the %2 would get the factory values.")
                     .arg(name, deviceFamilyName));
    if (request.strict && (settings.findings > 0 || settings.taken == 0)) {
        Complain(Tr("not sending %1: --strict takes only a file whose every line sets a "
                    "setting as written.")
                     .arg(name));
        return ExitStatus::File;
    }
    return ExitStatus::Success;
}

} // namespace

UnitCommand IdentifyCommand(const CliRequest &)
{
    return Acting([](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
        UnitOutcome outcome;
        const LinkError error = IdentifiedCycle(port, unit, outcome);
        if (error != LinkError::None)
            return LinkFailure(port, error, outcome);
        outcome.detail = FirmwareAndAge(outcome.identification.identity);
        outcome.answer = outcome.detail;
        return outcome;
    });
}

UnitCommand GetCommand(const CliRequest &request)
{
    // With several units (or a station's), -o is a folder and each file is
    // named after its unit.
    struct Files {
        QString output;
        bool intoFolder = false;
        bool force = false;
        QHash<QString, QString> paths; // by port, for the units found at the start
        // The files this run has written, each with the unit (serial number
        // and socket) that wrote it: another unit never replaces one of
        // them, but goes under its port name; the same unit plugged in again
        // is refused as before, or with --force replaces its own file.
        std::mutex writtenMutex;
        QHash<QString, QString> written;
    };
    const auto files = std::make_shared<Files>();
    files->output = request.output;
    files->intoFolder = request.Batch();
    files->force = request.force;

    UnitCommand command;
    command.before = [files](const QList<SerialPortDevice> &units) -> std::optional<ExitStatus> {
        if (!files->intoFolder)
            return std::nullopt;
        QString reason;
        if (!MakeFolderPath(files->output, &reason)) {
            Complain(Tr("cannot make the folder %1: %2").arg(files->output, reason));
            return ExitStatus::File;
        }
        const QStringList fileNames = UnitFileNames(units);
        for (qsizetype index = 0; index < units.size(); ++index)
            files->paths.insert(
                units.at(index).portName,
                QDir(files->output).filePath(fileNames.at(index) + settingsFileExtension));
        return std::nullopt;
    };
    command.action = [files](TComPort &port, const SerialPortDevice &unit,
                             const StopRequest &stop) {
        auto alreadyThere = [&](const QString &path, UnitOutcome outcome) {
            return Failure(port.Port(), ExitStatus::File,
                           Tr("%1 is there already; --force overwrites it").arg(path), outcome);
        };
        auto isThere = [](const QString &path) {
            const QFileInfo info(path);
            return info.exists() || info.isSymLink();
        };
        auto unitKey = [](const SerialPortDevice &of) {
            return of.serialNumber + QLatin1Char('\n') + of.usbPath;
        };
        // With writtenMutex held.
        auto fileOf = [&](const SerialPortDevice &of) {
            // A station's unit comes alone, when it is plugged in.
            const QString path =
                files->paths.contains(of.portName)
                    ? files->paths.value(of.portName)
                    : QDir(files->output)
                          .filePath(UnitFileNames({of}).constFirst() + settingsFileExtension);
            if (!files->written.contains(path) || files->written.value(path) == unitKey(of))
                return path;
            return QDir(files->output).filePath(of.portName + settingsFileExtension);
        };
        UnitOutcome outcome;
        // Before the unit is read, and again when its file is written.
        if (files->intoFolder && !files->force) {
            std::unique_lock lock(files->writtenMutex);
            const QString path = fileOf(unit);
            lock.unlock();
            if (isThere(path))
                return alreadyThere(path, outcome);
        }
        // The window's transfer buffer starts as zeros.
        MemoryImage image{};
        if (const auto ended = ReadUnit(port, unit, stop, outcome, image))
            return *ended;
        outcome.memoriesHeld = MemoriesRead(image, outcome.identification.identity.revision);
        WindowlessControls controls;
        controls.LoadControlsFromImage(image);
        const QByteArray contents = SettingsFileOf(controls);
        outcome.settingsSha256 = Sha256(contents);
        outcome.settings = SettingValues(controls);
        outcome.file = QString();
        if (!files->intoFolder && WritesToStandardOutput(files->output)) {
            outcome.settingsFile = contents;
            return outcome;
        }
        QString path = files->output;
        if (files->intoFolder) {
            const std::lock_guard lock(files->writtenMutex);
            path = fileOf(unit);
            if (files->written.contains(path) &&
                (!files->force || files->written.value(path) != unitKey(unit)))
                return alreadyThere(path, outcome);
            files->written.insert(path, unitKey(unit));
        }
        // Files of several units are made only where the name is free,
        // unless --force overwrites what was there before the run.
        bool nameTaken = false;
        QString failure;
        outcome.status = WriteSettingsFileTo(
            path, contents, &failure, files->intoFolder && !files->force ? &nameTaken : nullptr);
        if (outcome.status != ExitStatus::Success && files->intoFolder) {
            const std::lock_guard lock(files->writtenMutex);
            files->written.remove(path);
        }
        if (nameTaken)
            return alreadyThere(path, outcome);
        outcome.failure = failure;
        outcome.detail = path;
        if (outcome.status == ExitStatus::Success) {
            outcome.file = path;
            outcome.settingsFileName = path;
        }
        return outcome;
    };
    return command;
}

UnitCommand SendCommand(const CliRequest &request)
{
    const auto settings = std::make_shared<LoadedSettings>();
    if (const ExitStatus status = TakeSettingsToSend(request, *settings);
        status != ExitStatus::Success)
        return Ended(status);
    const QString fileName = InputName(request.arguments.first());
    const UnitAction send =
        SendAction(settings, fileName,
                   SendChecks{request.verify, request.allowAdjusted, request.minimumRevision});
    if (!request.updateIfOutdated)
        return Acting(send);
    const auto image = std::make_shared<ImageToSend>();
    if (const ExitStatus status = LoadImageToSend(request, *image); status != ExitStatus::Success)
        return Ended(status);
    return Acting(UpdatingThenSending(FirmwareUpdateAction(image, UpToDate::Untold),
                                      ProgramModeWait(request.waitSeconds), send, settings->sha256,
                                      fileName));
}

UnitCommand DiffWithUnitCommand(const CliRequest &request)
{
    const auto settings = std::make_shared<LoadedSettings>();
    if (const ExitStatus status = LoadSettingsFile(request.arguments.first(), settings.get());
        status != ExitStatus::Success)
        return Ended(status);
    const QString fileName = InputName(request.arguments.first());
    return Acting([settings, fileName](TComPort &port, const SerialPortDevice &unit,
                                       const StopRequest &stop) {
        UnitOutcome outcome;
        outcome.settingsSha256 = settings->sha256;
        outcome.settingsFileName = fileName;
        MemoryImage image{};
        if (const auto ended = ReadUnit(port, unit, stop, outcome, image))
            return *ended;
        outcome.memoriesHeld = MemoriesRead(image, outcome.identification.identity.revision);
        WindowlessControls device;
        device.LoadControlsFromImage(image);
        const QList<SettingDifference> differences = SettingDifferences(settings->controls, device);
        outcome.differences = differences;
        if (!differences.isEmpty()) {
            outcome.status = ExitStatus::Difference;
            outcome.failure = Tr("%1 setting(s) differ").arg(differences.size());
        }
        return outcome;
    });
}

UnitCommand ResetCommand(const CliRequest &request)
{
    UnitCommand command =
        Acting([](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
            UnitOutcome outcome;
            // The device takes longer over a reset; every read of the action is
            // allowed that long, the identification's too.
            const ReadTimeoutScope timeout(port, FACTORY_RESET_READ_TIMEOUT);
            bool resetAsked = false;
            const LinkError error = IdentifiedCycle(port, unit, outcome, [&](char) {
                TellProgress(port.Port(), UnitStep::Reset);
                resetAsked = true;
                return FactoryReset(port);
            });
            const char revision = outcome.identification.identity.revision;
            if (error != LinkError::None) {
                // A reset asked for and not confirmed may have been done.
                if (resetAsked)
                    outcome.memoriesHeld = MemoriesUnknown(revision);
                return LinkFailure(port, error, outcome);
            }
            // A unit reset holds its factory values.
            outcome.memoriesHeld = MemoriesRead(defaultImage, revision);
            return outcome;
        });
    const bool yes = request.yes;
    command.before = [yes](const QList<SerialPortDevice> &units) -> std::optional<ExitStatus> {
        if (yes)
            return std::nullopt;
        if (!StandardInputIsTerminal()) {
            Complain(Tr("not resetting: standard input is no terminal to ask on; give --yes to "
                        "reset without asking."));
            return ExitStatus::Usage;
        }
        QStringList ports;
        for (const SerialPortDevice &unit : units)
            ports << unit.portName;
        const QString question =
            units.size() == 1
                ? Tr("Are you sure you want to reset the %1 on %2 to factory defaults?")
                      .arg(deviceFamilyName, ports.first())
                : Tr("Are you sure you want to reset the %1 %2s on %3 to factory defaults?")
                      .arg(units.size())
                      .arg(deviceFamilyName, ports.join(QStringLiteral(", ")));
        if (!AskYesNo(question)) {
            Note(Tr("nothing was reset."));
            return ExitStatus::Success;
        }
        return std::nullopt;
    };
    return command;
}

UnitCommand UpdateFirmwareCommand(const CliRequest &request)
{
    const auto image = std::make_shared<ImageToSend>();
    if (const ExitStatus status = LoadImageToSend(request, *image); status != ExitStatus::Success)
        return Ended(status);
    return Acting(FirmwareUpdateAction(image, UpToDate::Told),
                  ProgramModeWait(request.waitSeconds));
}
