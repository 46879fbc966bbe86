/*
 * Turns a finished device action into the form the record keeps, and works out where the record is
 * and what its values mean for the window. An action passes through WindowActionOutcome first, and
 * RecordedWindowAction then adds the context. The functions share no state and show no messages;
 * problems come back as an error text, a count or an empty string.
 */
#include "app/WindowRecord.h"

#include "link/FirmwareImage.h"
#include "link/SettingsTransfer.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <QObject>

ActionOutcome WindowActionOutcome(const WindowAction &action)
{
    ActionOutcome outcome;
    outcome.command = action.command;
    outcome.serial = action.unit.serialNumber;
    outcome.usbPath = action.unit.usbPath;
    outcome.port = action.unit.portName;
    outcome.started = action.started;
    outcome.durationMs = action.durationMs;
    // The first failure found is the one told: a link error hides the update's result, and
    // adjusted memories are mentioned only when both went well.
    if (action.error != LinkError::None) {
        outcome.code = WINDOW_ACTION_FAILURE_CODE;
        outcome.failureCode = QStringLiteral("link error %1").arg(LinkErrorCode(action.error));
        // A text of nothing but blanks leaves the code alone. With code 5 and the text "timeout"
        // the failure reads "link error 5: timeout".
        outcome.failure = action.errorText.simplified().isEmpty()
                              ? outcome.failureCode
                              : outcome.failureCode + QStringLiteral(": ") + action.errorText;
    } else if (action.updateResult != BootloaderError::Completed) {
        outcome.code = WINDOW_ACTION_FAILURE_CODE;
        outcome.failureCode =
            QStringLiteral("update error %1").arg(BootloaderErrorCode(action.updateResult));
        outcome.failure = action.updateText.simplified().isEmpty()
                              ? outcome.failureCode
                              : outcome.failureCode + QStringLiteral(": ") + action.updateText;
    } else if (!action.adjusted.isEmpty()) {
        outcome.passDetail = QStringLiteral("adjusted ") + FormatMemoryList(action.adjusted);
    }
    outcome.note = action.note;
    outcome.firmwareBefore = action.firmwareBefore;
    outcome.firmwareAfter = action.firmwareAfter;
    outcome.imageSha256 = action.imageSha256;
    outcome.settingsFile = action.settingsFile;
    outcome.settingsSha256 = action.settingsSha256;
    outcome.memories = action.memoriesHeld;
    return outcome;
}

RecordedAction RecordedWindowAction(const WindowAction &action, const RecordContext &context)
{
    return RecordedActionOf(WindowActionOutcome(action), context);
}

RecordTarget WindowRecordTarget(const QVariant &stored, QString *error)
{
    // Only a missing key selects the default file; a text that is present but empty goes on to
    // ParseRecordTarget.
    if (!stored.isValid()) {
        RecordTarget target;
        target.engine = RecordTarget::Engine::SQLite;
        target.path = DefaultRecordPath();
        return target;
    }
    // The file is the user's to edit: only a text names a target.
    if (stored.typeId() != QMetaType::QString) {
        *error = QObject::tr("%1 is not a text").arg(QLatin1String(RECORD_TARGET_KEY));
        return {};
    }
    QString reason;
    RecordTarget target = ParseRecordTarget(stored.toString().trimmed(), &reason);
    // Engine::None without a reason is passed on as a valid answer, and error stays as the caller
    // set it.
    if (target.engine == RecordTarget::Engine::None && !reason.isEmpty())
        *error = reason;
    return target;
}

LastHeldValues WithLastHeld(const MemoryImage &current, const QList<int> &lastHeld)
{
    LastHeldValues result;
    result.values = current;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        // A list shorter than the memory map counts as unknown for the rest, so an empty list
        // changes nothing. With 7, -1, 300 memory 0 becomes 7, memories 1 and 2 keep their current
        // values, and loaded is 1. loaded and unknown always add up to MEMORY_COUNT.
        const int value = memory < lastHeld.size() ? lastHeld.at(memory) : -1;
        if (value >= 0 && value <= 255) {
            result.values[std::size_t(memory)] = std::uint8_t(value);
            ++result.loaded;
        } else {
            ++result.unknown;
        }
    }
    return result;
}

QString CarriedImageSha256()
{
    const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A missing image and a failed read both give an empty string, not the hash of part of the
    // data.
    if (!image || !hash.addData(image.get()))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString ShownCommand(const QString &command)
{
    if (command == QLatin1String("diff"))
        return QCoreApplication::translate("UnitHistory", "Compare");
    return command;
}
