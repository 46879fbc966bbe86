/*
 * Reads the start time of a report from text, and works out from a unit's actions which of them
 * decide its memories and firmware revision. The three history functions walk a list that must be
 * ordered newest first, since the first action that tells something wins over those after it. They
 * keep no state between calls. LastHeldUnknown first asks LastFirmwareRevision which memories
 * matter.
 */
#include "record/RecordQueries.h"

#include "model/MemoryMap.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> ParseSinceTime(const QString &text, const QDateTime &now)
{
    // Six digits at most keep the product small: 999999 weeks is about 6.05e11 seconds, well
    // within qint64.
    static const QRegularExpression duration(QStringLiteral("\\A([0-9]{1,6})([mhdw])\\z"));
    if (const QRegularExpressionMatch match = duration.match(text); match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        static const QHash<QString, qint64> seconds = {{QStringLiteral("m"), 60},
                                                       {QStringLiteral("h"), 3600},
                                                       {QStringLiteral("d"), 86400},
                                                       {QStringLiteral("w"), 7 * 86400}};
        // "8h" goes back 8 * 3600 = 28800 seconds from now.
        return now.addSecs(-count * seconds.value(match.captured(2)));
    }
    static const QRegularExpression date(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    if (date.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        // The pattern checks digits only, so "2026-02-30" gets this far and is refused here.
        if (!day.isValid())
            return std::nullopt;
        return day.startOfDay();
    }
    static const QRegularExpression dateTime(
        QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,3})?)?"
                       "(Z|[+-][0-9]{2}:?[0-9]{2})?\\z"));
    if (!dateTime.match(text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QList<QDateTime> LastHeldFrom(const QList<RecordedAction> &newestFirst)
{
    QList<bool> known(RECORDED_MEMORY_COUNT, false);
    QList<QDateTime> from;
    for (const RecordedAction &action : newestFirst) {
        // The loop indexes by memory number, so a list of another length is passed over.
        if (action.memories.size() != RECORDED_MEMORY_COUNT)
            continue;
        bool gave = false;
        for (int memory = 0; memory < RECORDED_MEMORY_COUNT; ++memory)
            if (!known[memory] && Touched(action.memories[memory])) {
                known[memory] = true;
                gave = true;
            }
        // Listed once however many memories it gave. If the newest action touched memories 0 and
        // 1, the next 1 and 2, and a third only 2, the first two are listed.
        if (gave)
            from << action.started;
    }
    return from;
}

char LastFirmwareRevision(const QList<RecordedAction> &newestFirst)
{
    for (const RecordedAction &action : newestFirst) {
        // Within one action the reading after it is the later one, so it is tried first. An empty
        // or otherwise shaped text falls through to the next reading.
        for (const QString &firmware : {action.firmwareAfter, action.firmwareBefore}) {
            if (firmware.size() == 2 && firmware.at(1) >= u'a' && firmware.at(1) <= u'z')
                return char(firmware.at(1).unicode());
        }
    }
    return 0;
}

std::optional<UnknownHeld> LastHeldUnknown(const QList<RecordedAction> &newestFirst)
{
    const char revision = LastFirmwareRevision(newestFirst);
    QList<bool> told(RECORDED_MEMORY_COUNT, false);
    std::optional<UnknownHeld> unknown;
    for (const RecordedAction &action : newestFirst) {
        if (action.memories.size() != RECORDED_MEMORY_COUNT)
            continue;
        for (int memory = 0; memory < RECORDED_MEMORY_COUNT; ++memory) {
            const int value = action.memories[memory];
            if (told[memory] || !Touched(value))
                continue;
            // Marked before the value is judged, so a newer known value hides an older unknown
            // one.
            told[memory] = true;
            // The bound comes first because it guards the table index. With no revision known, a
            // memory counts when its table entry is not '\0'.
            const bool supported =
                memory < MEMORY_COUNT &&
                (revision == 0 ? memoryRevisionTable[memory] != '\0' : Supported(memory, revision));
            if (value != MEMORY_UNKNOWN || !supported)
                continue;
            if (!unknown)
                unknown = UnknownHeld{action, {}};
            // The first action found stays the answer. Unknown memories that only older actions
            // touched are not added.
            if (unknown->action.id == action.id)
                unknown->memories << memory;
        }
    }
    return unknown;
}
