#include "cli/DeviceCommands.h"

#include "cli/DeviceRun.h"
#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/SettingsComparison.h"
#include "cli/SettingsInput.h"
#include "cli/Terminal.h"
#include "cli/UnitThreads.h"
#include "link/BootloaderProtocol.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/FactoryReset.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "link/PortCycle.h"
#include "link/ReadTimeout.h"
#include "link/SettingsTransfer.h"
#include "link/UnitNames.h"
#include "model/DeviceFamily.h"
#include "settings/WriteTarget.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("DeviceCommands", text);
}

QString MemoryNumber(int memory)
{
    return QStringLiteral("%1").arg(memory, 3, 10, QLatin1Char('0'));
}

// Reads the device into a fresh image, as the window's Get does. A link
// error, or a stop before the last memory, comes back as the unit's outcome.
std::optional<UnitOutcome> ReadDevice(TComPort &port, const SerialPortDevice &unit,
                                      const StopRequest &stop, UnitOutcome &outcome,
                                      MemoryImage &image)
{
    TransferStop reading = StopsWith(stop);
    const LinkError error = CyclePort(port, [&] {
        outcome.identification = IdentifyUnit(port, unit);
        if (outcome.identification.error != LinkError::None)
            return outcome.identification.error;
        return ReadSupportedMemories(port, outcome.identification.identity.revision, image, {},
                                     &reading);
    });
    if (error != LinkError::None)
        return LinkFailure(port, error, outcome);
    if (reading.stopped)
        return Interrupted(
            port, stop, Tr("%1 of %2 memories read").arg(reading.done).arg(reading.total), outcome);
    return std::nullopt;
}

// The image to send, read whole so that every unit gets the same bytes.
int LoadFirmwareImage(const QString &path, QBuffer &image)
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

} // namespace

int RunIdentify(const CliRequest &request)
{
    return RunOnTargets(request, FindTargets(request),
                        [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
                            UnitOutcome outcome;
                            const LinkError error = CyclePort(port, [&] {
                                outcome.identification = IdentifyUnit(port, unit);
                                return outcome.identification.error;
                            });
                            if (error != LinkError::None)
                                return LinkFailure(port, error, outcome);
                            outcome.detail = FirmwareText(outcome.identification.identity);
                            if (PrintsUnitResult(request))
                                PrintLine(outcome.detail);
                            return outcome;
                        });
}

int RunGet(const CliRequest &request)
{
    const Targets targets = FindTargets(request);
    QString reason;
    if (targets.status == ExitStatus::Success && request.Batch() &&
        !MakeFolderPath(request.output, &reason)) {
        Complain(Tr("cannot make the folder %1: %2").arg(request.output, reason));
        return ExitStatus::File;
    }
    // With several units, each file is named after its unit.
    QHash<QString, QString> paths;
    const QStringList fileNames = UnitFileNames(targets.units);
    for (qsizetype index = 0; index < targets.units.size(); ++index)
        paths.insert(targets.units.at(index).portName,
                     QDir(request.output).filePath(fileNames.at(index) + QStringLiteral(".rure4")));
    auto alreadyThere = [&](TComPort &port, const QString &path, UnitOutcome outcome) {
        return Failure(port, ExitStatus::File,
                       Tr("%1 is there already; --force overwrites it").arg(path), outcome);
    };
    auto isThere = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    // The files this run has written, each with the unit (serial number and
    // socket) that wrote it: another unit never replaces one of them, but
    // goes under its port name; the same unit plugged in again is refused as
    // before, or with --force replaces its own file.
    std::mutex writtenMutex;
    QHash<QString, QString> written;
    auto unitKey = [](const SerialPortDevice &unit) {
        return unit.serialNumber + QLatin1Char('\n') + unit.usbPath;
    };
    // With writtenMutex held.
    auto fileOf = [&](const SerialPortDevice &unit) {
        // A station's unit comes alone, when it is plugged in.
        const QString path =
            paths.contains(unit.portName)
                ? paths.value(unit.portName)
                : QDir(request.output)
                      .filePath(UnitFileNames({unit}).constFirst() + QStringLiteral(".rure4"));
        if (!written.contains(path) || written.value(path) == unitKey(unit))
            return path;
        return QDir(request.output).filePath(unit.portName + QStringLiteral(".rure4"));
    };
    return RunOnTargets(
        request, targets,
        [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &stop) {
            UnitOutcome outcome;
            // Before the unit is read, and again when its file is written.
            if (request.Batch() && !request.force) {
                std::unique_lock lock(writtenMutex);
                const QString path = fileOf(unit);
                lock.unlock();
                if (isThere(path))
                    return alreadyThere(port, path, outcome);
            }
            // The window's transfer buffer starts as zeros.
            MemoryImage image{};
            if (const auto ended = ReadDevice(port, unit, stop, outcome, image))
                return *ended;
            WindowlessControls controls;
            controls.LoadControlsFromImage(image);
            const QByteArray contents = SettingsFileOf(controls);
            outcome.settingsSha256 = Sha256(contents);
            if (request.json) {
                outcome.json[QStringLiteral("settings")] = SettingsJson(controls);
                // Without -o the document is the only output.
                outcome.json[QStringLiteral("file")] = QJsonValue::Null;
                if (request.output.isEmpty())
                    return outcome;
            }
            if (!request.Batch() && WritesToStandardOutput(request.output)) {
                if (!WriteOut(contents))
                    return Failure(port, ExitStatus::File, OutputFailure(), outcome);
                return outcome;
            }
            QString path = request.output;
            if (request.Batch()) {
                const std::lock_guard lock(writtenMutex);
                path = fileOf(unit);
                if (written.contains(path) &&
                    (!request.force || written.value(path) != unitKey(unit)))
                    return alreadyThere(port, path, outcome);
                written.insert(path, unitKey(unit));
            }
            // Files of several units are made only where the name is free,
            // unless --force overwrites what was there before the run.
            bool nameTaken = false;
            QString failure;
            outcome.status = WriteSettingsFileTo(
                path, contents, &failure, request.Batch() && !request.force ? &nameTaken : nullptr);
            if (outcome.status != ExitStatus::Success && request.Batch()) {
                const std::lock_guard lock(writtenMutex);
                written.remove(path);
            }
            if (nameTaken)
                return alreadyThere(port, path, outcome);
            outcome.failure = failure;
            outcome.detail = path;
            if (request.json && outcome.status == ExitStatus::Success)
                outcome.json[QStringLiteral("file")] = path;
            return outcome;
        });
}

int RunSend(const CliRequest &request)
{
    LoadedSettings settings;
    if (const int status = LoadSettingsFile(request.arguments.first(), &settings))
        return status;
    return RunOnTargets(
        request, FindTargets(request),
        [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &stop) {
            UnitOutcome outcome;
            outcome.settingsSha256 = settings.sha256;
            MemoryImage sent = settings.controls.Image();
            MemoryImage readBack = sent;
            QList<int> adjusted;
            bool partlySent = false;
            TransferStop writing = StopsWith(stop);
            TransferStop reading = StopsWith(stop);
            const LinkError error = CyclePort(port, [&] {
                outcome.identification = IdentifyUnit(port, unit);
                if (outcome.identification.error != LinkError::None)
                    return outcome.identification.error;
                const char revision = outcome.identification.identity.revision;
                const LinkError written =
                    WriteSupportedMemories(port, revision, sent, &adjusted, {}, &writing);
                partlySent = written != LinkError::None;
                if (written != LinkError::None || writing.stopped || !request.verify)
                    return written;
                return ReadSupportedMemories(port, revision, readBack, {}, &reading);
            });
            if (error != LinkError::None)
                return LinkFailure(port, error, outcome,
                                   partlySent ? PartlySentMessage() : QString());
            if (writing.stopped)
                return Interrupted(
                    port, stop,
                    Tr("%1 of %2 memories written").arg(writing.done).arg(writing.total) +
                        (writing.done > 0 ? QStringLiteral(". ") + PartlySentMessage() : QString()),
                    outcome);
            if (reading.stopped)
                return Interrupted(port, stop,
                                   Tr("all %1 memories written, %2 read back")
                                       .arg(reading.total)
                                       .arg(reading.done),
                                   outcome);
            if (!adjusted.isEmpty()) {
                NoteAbout(port.Port(), OneLine(AdjustedMemoriesMessage(adjusted)));
                outcome.detail = Tr("adjusted %1").arg(FormatMemoryList(adjusted));
            }
            if (!request.verify)
                return outcome;
            QList<int> differing;
            const char revision = outcome.identification.identity.revision;
            for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
                if (!Supported(memory, revision) || readBack[memory] == sent[memory])
                    continue;
                differing << memory;
                ComplainAbout(port.Port(), Tr("memory %1: sent %2, read back %3.")
                                               .arg(MemoryNumber(memory))
                                               .arg(sent[memory])
                                               .arg(readBack[memory]));
            }
            if (!differing.isEmpty())
                return Failure(port, ExitStatus::Difference,
                               Tr("verify failed: memories %1 read back other values than sent")
                                   .arg(FormatMemoryList(differing)),
                               outcome);
            return outcome;
        });
}

int RunDiffWithDevice(const CliRequest &request)
{
    const QString path = request.arguments.first();
    LoadedSettings settings;
    if (const int status = LoadSettingsFile(path, &settings))
        return status;
    return RunOnTargets(request, FindTargets(request),
                        [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &stop) {
                            UnitOutcome outcome;
                            outcome.settingsSha256 = settings.sha256;
                            MemoryImage image{};
                            if (const auto ended = ReadDevice(port, unit, stop, outcome, image))
                                return *ended;
                            WindowlessControls device;
                            device.LoadControlsFromImage(image);
                            const QStringList lines = DifferingSettings(settings.controls, device);
                            if (request.json)
                                outcome.json[QStringLiteral("differences")] =
                                    DifferencesJson(settings.controls, device);
                            else
                                for (const QString &line : lines)
                                    PrintLine(line);
                            if (!lines.isEmpty()) {
                                outcome.status = ExitStatus::Difference;
                                outcome.failure = Tr("%1 setting(s) differ").arg(lines.size());
                            }
                            return outcome;
                        });
}

int RunReset(const CliRequest &request)
{
    const Targets targets = FindTargets(request);
    if (targets.status != ExitStatus::Success)
        return targets.status;
    if (!request.yes) {
        if (!StandardInputIsTerminal()) {
            Complain(Tr("not resetting: standard input is no terminal to ask on; give --yes to "
                        "reset without asking."));
            return ExitStatus::Usage;
        }
        QStringList ports;
        for (const SerialPortDevice &unit : targets.units)
            ports << unit.portName;
        const QString question =
            targets.units.size() == 1
                ? Tr("Are you sure you want to reset the %1 on %2 to factory defaults?")
                      .arg(deviceFamilyName, ports.first())
                : Tr("Are you sure you want to reset the %1 %2s on %3 to factory defaults?")
                      .arg(targets.units.size())
                      .arg(deviceFamilyName, ports.join(QStringLiteral(", ")));
        if (!AskYesNo(question)) {
            Note(Tr("nothing was reset."));
            return ExitStatus::Success;
        }
    }
    return RunOnTargets(request, targets,
                        [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
                            UnitOutcome outcome;
                            // The device takes longer over a reset; every read of the action is
                            // allowed that long, the identification's too.
                            const ReadTimeoutScope timeout(port, FACTORY_RESET_READ_TIMEOUT);
                            const LinkError error = CyclePort(port, [&] {
                                outcome.identification = IdentifyUnit(port, unit);
                                if (outcome.identification.error != LinkError::None)
                                    return outcome.identification.error;
                                return FactoryReset(port);
                            });
                            if (error != LinkError::None)
                                return LinkFailure(port, error, outcome);
                            return outcome;
                        });
}

int RunUpdateFirmware(const CliRequest &request)
{
    QBuffer image;
    if (const int status = LoadFirmwareImage(request.image, image))
        return status;
    const QString carried = QString(QLatin1Char(SUPPORTED_SERIES)) + QLatin1Char(FIRMWARE_REVISION);
    const bool imageIsStandIn = IsStandInImage(image.data());
    const QString imageSha256 = Sha256(image.data());

    const UnitAction update = [&](TComPort &port, const SerialPortDevice &unit,
                                  const StopRequest &stop) {
        UnitOutcome outcome;
        bool started = false;
        bool stoppedBeforeUpdate = false;
        BootloaderError updateResult = BootloaderError::Completed;
        bool partlyWritten = false;
        // A bar redrawn in place is for one unit alone on the terminal.
        ProgressDisplay progress(port.Port(), StandardErrorIsTerminal() && !OnUnitThread(),
                                 !Quiet());

        FirmwareCheck check;
        check.imageMayGo = FirmwareMayGoTo(imageIsStandIn, unit.manufacturer);
        check.offerUpdate = [&](const DeviceIdentity &identity) {
            // No update starts once the run is ending; one started ends.
            if (stop.Requested()) {
                stoppedBeforeUpdate = true;
                return false;
            }
            started = true;
            outcome.imageSha256 = imageSha256;
            NoteAbout(port.Port(), Tr("updating firmware %1 to %2.")
                                       .arg(QString(QLatin1Char(identity.series)) +
                                                QLatin1Char(identity.revision),
                                            carried));
            return true;
        };
        check.updateFirmware = [&] {
            const DeferredInterrupts deferred;
            // Units updated at the same time each read their own buffer of
            // the same bytes.
            QBuffer own;
            own.setData(image.data());
            own.open(QIODevice::ReadOnly);
            updateResult = RunFirmwareUpdate(
                port, own, FIRMWARE_REVISION,
                [&](int position, int maximum) { progress.Show(position, maximum); },
                &partlyWritten);
            progress.Finish();
            return updateResult;
        };
        check.identifyAfterUpdate = false;

        const LinkError error = CyclePort(port, [&] {
            outcome.identification = IdentifyAndCheckFirmware(port, check);
            return outcome.identification.error;
        });
        if (error != LinkError::None)
            return LinkFailure(port, error, outcome);
        if (outcome.identification.updateRefused)
            return Failure(port, ExitStatus::File, StandInRefusal(outcome.identification.identity),
                           outcome);
        if (stoppedBeforeUpdate)
            return Interrupted(
                port, stop,
                Tr("firmware %1 not updated").arg(FirmwareText(outcome.identification.identity)),
                outcome);
        if (outcome.identification.updateFailed)
            return Failure(
                port, ExitStatus::Link,
                Tr("update error %1: %2")
                    .arg(BootloaderErrorCode(updateResult))
                    .arg(OneLine(FirmwareUpdateFailedMessage(updateResult, partlyWritten))),
                outcome);
        if (outcome.identification.updateCompleted)
            return outcome;
        const DeviceIdentity &identity = outcome.identification.identity;
        const QString firmware =
            QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
        NoteAbout(port.Port(), Tr("the %1 has firmware %2 already; nothing to update.")
                                   .arg(deviceFamilyName, firmware));
        outcome.detail = Tr("%1, nothing to update").arg(firmware);
        if (PrintsUnitResult(request))
            PrintLine(firmware);
        return outcome;
    };

    // The written units come back into program mode by hand, one after
    // another; --wait bounds the wait for all of them. A station waits for
    // each unit by itself.
    const UnitsSettle confirm = [&](UnitOutcomes &units, const StopRequest &stop) {
        struct Awaited {
            UnitOutcome *outcome;
            std::unique_ptr<TComPort> port;
            bool back = false;
        };
        std::vector<Awaited> awaited;
        for (auto &[unit, outcome] : units) {
            if (outcome.status != ExitStatus::Success || !outcome.identification.updateCompleted)
                continue;
            auto port = std::make_unique<TComPort>();
            port->SetPort(unit.portName);
            NoteAbout(port->Port(),
                      Tr("firmware %1 sent. Put the %2 back into program mode; waiting up to "
                         "%3 s.")
                          .arg(carried, deviceFamilyName)
                          .arg(request.waitSeconds));
            awaited.push_back({&outcome, std::move(port)});
        }
        if (awaited.empty())
            return;
        const QDeadlineTimer deadline(qint64(request.waitSeconds) * 1000);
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
            const QString firmware =
                QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
            if (!unit.back && stop.Requested())
                outcome = Interrupted(*unit.port, stop,
                                      Tr("firmware %1 written, not confirmed: the %2 was not back "
                                         "in program mode yet. Put it back into program mode; "
                                         "'rure4-cli identify' then shows its firmware.")
                                          .arg(carried, deviceFamilyName),
                                      outcome);
            else if (!unit.back)
                outcome = Failure(*unit.port, ExitStatus::Link,
                                  Tr("firmware %1 written, not confirmed: the %2 was not back in "
                                     "program mode within %3 s. Put it back into program mode; "
                                     "'rure4-cli identify' then shows its firmware.")
                                      .arg(carried, deviceFamilyName)
                                      .arg(request.waitSeconds),
                                  outcome);
            else if (FirmwareOutdated(identity.revision))
                outcome = Failure(*unit.port, ExitStatus::Link,
                                  Tr("the %1 still reports firmware %2 after the update")
                                      .arg(deviceFamilyName, firmware),
                                  outcome);
            else if (PrintsUnitResult(request))
                PrintLine(firmware);
            if (outcome.status == ExitStatus::Success)
                outcome.detail = firmware;
        }
    };

    return RunOnTargets(request, FindTargets(request), update, confirm);
}
