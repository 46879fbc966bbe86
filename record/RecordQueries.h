#pragma once

// What the questions put to the line record need besides the record itself:
// the time a report starts at, and which actions a unit's last-held settings
// come from.

#include "record/RecordedAction.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A report's start: an ISO 8601 date ("2026-12-17", local midnight) or
// date-time ("2026-12-17T08:00", local time unless it names its offset or
// Z), or a whole number of minutes, hours, days or weeks back from now
// ("30m", "8h", "2d", "1w"). nullopt for anything else.
std::optional<QDateTime> ParseSinceTime(const QString &text, const QDateTime &now);

// The start times of the actions that LastHeldMemories takes a memory from,
// newest first; empty when none knew any memory.
QList<QDateTime> LastHeldFrom(const QList<RecordedAction> &newestFirst);

// The firmware revision letter the unit last had ('f' of "4f"), from its
// newest action that read it; 0 when none did.
char LastFirmwareRevision(const QList<RecordedAction> &newestFirst);

// The newest action that left memories unknown which the unit's last
// firmware has (any revision's, when no action read the firmware), and
// those memories, in ascending order; nullopt when LastHeldMemories knows
// the value of each such memory that an action touched.
struct UnknownHeld {
    RecordedAction action;
    QList<int> memories;
};
std::optional<UnknownHeld> LastHeldUnknown(const QList<RecordedAction> &newestFirst);
