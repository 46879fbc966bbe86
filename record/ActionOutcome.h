#pragma once

// How one device action on one unit ended, as both programs tell it, and
// the one way it becomes a recorded action; and what the unit holds after
// it, memory by memory, as far as it is known.

#include "model/MemoryMap.h"
#include "record/RecordContext.h"
#include "record/RecordedAction.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct ActionOutcome {
    QString command; // "send", "get", "identify", ...
    QString serial;  // the unit's USB serial number
    QString usbPath;
    QString port;
    int attempt = 1;
    QDateTime started;
    qint64 durationMs = 0;
    int code = 0;        // the exit status the action ended with; 0 for a pass
    QString passDetail;  // what a pass says after "ok: " ("adjusted 003"); may be empty
    QString failure;     // what went wrong ("link error 3: The KOV did not answer.")
    QString note;        // what the user is told after the failure; may be empty
    QString failureCode; // "link error 3", "exit status 1"
    QString differences; // the memories a verify read back otherwise
    QString firmwareBefore;
    QString firmwareAfter;
    QString imageSha256;
    QString settingsFile;
    QString settingsSha256;
    // What the unit holds afterwards (see RecordedAction::memories): from
    // MemoriesRead, MemoriesWritten or MemoriesUnknown; empty when the
    // action touched none.
    QList<int> memories;
};

// The action as the record keeps it, with who did it and where: its result
// "ok", "ok: " and the pass's detail, or the failure with its note, and as
// its detail the failure's code and the differences, each in one line.
RecordedAction RecordedActionOf(const ActionOutcome &outcome, const RecordContext &context);

// A unit whose memories the firmware revision has were read (or written and
// acknowledged) from image: each of them holds its value.
QList<int> MemoriesRead(const MemoryImage &image, char revision);
// A write of image that stopped after written memories of the revision were
// acknowledged, in ascending order: those hold their values; the one in
// flight and those not yet written are unknown.
QList<int> MemoriesWritten(const MemoryImage &image, char revision, int written);
// Every memory the revision has may have changed to a value not known.
QList<int> MemoriesUnknown(char revision);
