/*
 * Turns the outcome of a device action into the form the record keeps, and works out what is known
 * of each memory afterwards. The three memory functions share one loop in MemoriesWritten: a full
 * read and a total loss of knowledge are its two extremes.
 */
#include "record/ActionOutcome.h"

#include <QStringList>

namespace
{

// One line: the record's texts go into tables, reports and logs.
QString Line(const QString &text)
{
    return text.simplified();
}

} // namespace

RecordedAction RecordedActionOf(const ActionOutcome &outcome, const RecordContext &context)
{
    RecordedAction recorded = NewRecordedAction(context, outcome.command);
    recorded.serial = outcome.serial;
    recorded.usbPath = outcome.usbPath;
    recorded.port = outcome.port;
    recorded.attempt = outcome.attempt;
    // An outcome without a valid start is dated now; either way the time is kept in UTC.
    recorded.started =
        (outcome.started.isValid() ? outcome.started : QDateTime::currentDateTimeUtc()).toUTC();
    recorded.durationMs = qMax<qint64>(0, outcome.durationMs);
    recorded.code = outcome.code;
    if (outcome.code == 0) {
        recorded.result = outcome.passDetail.isEmpty()
                              ? QStringLiteral("ok")
                              : QStringLiteral("ok: ") + Line(outcome.passDetail);
    } else {
        QStringList said{Line(outcome.failure)};
        // A note that the failure text already ends with is not said twice.
        if (!Line(outcome.note).isEmpty() && !said.first().endsWith(Line(outcome.note)))
            said << Line(outcome.note);
        // Without this an empty failure would leave a blank before the note.
        said.removeAll(QString());
        recorded.result = said.join(u' ');
    }
    QStringList detail;
    if (outcome.code != 0 && !outcome.failureCode.isEmpty())
        detail << Line(outcome.failureCode);
    if (!outcome.differences.isEmpty())
        detail << Line(outcome.differences);
    recorded.detail = detail.join(QStringLiteral("; "));
    recorded.firmwareBefore = outcome.firmwareBefore;
    recorded.firmwareAfter = outcome.firmwareAfter;
    recorded.imageSha256 = outcome.imageSha256;
    recorded.settingsFile = outcome.settingsFile;
    recorded.settingsSha256 = outcome.settingsSha256;
    recorded.memories = outcome.memories;
    return recorded;
}

QList<int> MemoriesRead(const MemoryImage &image, char revision)
{
    // No revision can have more than MEMORY_COUNT memories, so each supported one counts as
    // acknowledged.
    return MemoriesWritten(image, revision, MEMORY_COUNT);
}

QList<int> MemoriesWritten(const MemoryImage &image, char revision, int written)
{
    QList<int> held(RECORDED_MEMORY_COUNT, MEMORY_NOT_TOUCHED);
    // Counts supported memories, not indexes. If a revision has memories 0, 2 and 3 and written is
    // 2, then 0 and 2 hold their values, 3 is unknown and 1 stays not touched.
    int acknowledged = 0;
    for (int memory = 0; memory < MEMORY_COUNT && memory < RECORDED_MEMORY_COUNT; ++memory) {
        if (!Supported(memory, revision))
            continue;
        held[memory] = acknowledged < written ? int(image[std::size_t(memory)]) : MEMORY_UNKNOWN;
        ++acknowledged;
    }
    return held;
}

QList<int> MemoriesUnknown(char revision)
{
    // With 0 written, no value is taken from the image, so an empty one will do.
    return MemoriesWritten(MemoryImage{}, revision, 0);
}
