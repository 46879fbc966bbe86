#include "app/WindowRecord.h"

#include "link/FirmwareImage.h"
#include "link/SettingsTransfer.h"

#include <QCryptographicHash>

#include <QObject>

namespace
{

QString Result(const WindowAction &action)
{
    if (action.error != LinkError::None) {
        const QString text = action.errorText.simplified();
        const QString failure = QStringLiteral("link error %1").arg(LinkErrorCode(action.error));
        return text.isEmpty() ? failure : failure + QStringLiteral(": ") + text;
    }
    if (action.updateResult != BootloaderError::Completed) {
        const QString failure =
            QStringLiteral("update error %1").arg(BootloaderErrorCode(action.updateResult));
        const QString text = action.updateText.simplified();
        return text.isEmpty() ? failure : failure + QStringLiteral(": ") + text;
    }
    if (!action.adjusted.isEmpty())
        return QStringLiteral("ok: adjusted ") + FormatMemoryList(action.adjusted);
    return QStringLiteral("ok");
}

} // namespace

RecordedAction RecordedWindowAction(const WindowAction &action, const RecordContext &context)
{
    RecordedAction recorded = NewRecordedAction(context, action.command);
    recorded.serial = action.unit.serialNumber;
    recorded.usbPath = action.unit.usbPath;
    recorded.port = action.unit.portName;
    recorded.started = action.started.toUTC();
    recorded.durationMs = qMax<qint64>(0, action.durationMs);
    recorded.result = Result(action);
    const bool failed =
        action.error != LinkError::None || action.updateResult != BootloaderError::Completed;
    recorded.code = failed ? WINDOW_ACTION_FAILURE_CODE : 0;
    recorded.detail = failed ? action.note.simplified() : QString();
    recorded.firmwareBefore = action.firmwareBefore;
    recorded.firmwareAfter = action.firmwareAfter;
    recorded.imageSha256 = action.imageSha256;
    recorded.settingsFile = action.settingsFile;
    recorded.settingsSha256 = action.settingsSha256;
    // Only what the action itself read or wrote in whole is known.
    if (!failed && action.unitMemories) {
        recorded.memories.fill(-1, RECORDED_MEMORY_COUNT);
        for (int memory = 0; memory < RECORDED_MEMORY_COUNT && memory < MEMORY_COUNT; ++memory)
            if (Supported(memory, action.revision))
                recorded.memories[memory] = (*action.unitMemories)[std::size_t(memory)];
    }
    return recorded;
}

RecordTarget WindowRecordTarget(const QVariant &stored, QString *error)
{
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
    if (target.engine == RecordTarget::Engine::None && !reason.isEmpty())
        *error = reason;
    return target;
}

LastHeldValues WithLastHeld(const MemoryImage &current, const QList<int> &lastHeld)
{
    LastHeldValues result;
    result.values = current;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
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
    if (!image || !hash.addData(image.get()))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
