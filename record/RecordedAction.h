#pragma once

// One device action on one unit, as the line record keeps it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

struct RecordedAction {
    QUuid id;        // made once, when the action is done; the record keeps an id once
    QString serial;  // the unit's USB serial number
    QString usbPath; // the socket it was plugged into ("1-2.3")
    QString port;    // "ttyUSB0"
    QString station;
    QString operatorName;
    QString session;   // one run of a program
    QString command;   // "send", "get", "identify", ...
    int attempt = 1;   // of a retried action
    QDateTime started; // UTC
    qint64 durationMs = 0;
    QString result; // as the table shows it: "ok", "ok: adjusted 003", "link error 3: ..."
    int code = 0;   // the exit status the action ended with
    QString detail;
    QString firmwareBefore; // "4e"
    QString firmwareAfter;
    QString imageSha256;
    QString settingsFile; // the settings file's name
    QString settingsSha256;
    // What the unit holds afterwards, as far as it is known: no entries when
    // the action says nothing of it, else one for each of the 160 memories:
    // the value, MEMORY_NOT_TOUCHED where the action says nothing of the
    // memory, MEMORY_UNKNOWN where it may have changed it to a value not
    // known.
    QList<int> memories;
    QString toolVersion;

    bool operator==(const RecordedAction &) const = default;
};

inline constexpr int RECORDED_MEMORY_COUNT = 160;

// A memory an action did not touch (one the unit's firmware does not have,
// or any memory of an identify): an older action may tell its value.
inline constexpr int MEMORY_NOT_TOUCHED = -1;
// A memory an action may have changed without telling to what: the memory
// in flight and those not yet written by a send that stopped, and every
// memory after a reset or a firmware update that was not confirmed. It
// hides what older actions say of the memory.
inline constexpr int MEMORY_UNKNOWN = -2;

// The memories as the record stores them: two hexadecimal digits a memory,
// "--" for one not touched, "??" for one whose value is unknown; empty when
// the action says nothing of them.
QString MemoriesText(const QList<int> &memories);
// Back from the stored text; false for anything MemoriesText does not write.
bool MemoriesFromText(const QString &text, QList<int> *memories);

// Whether a memory's entry says anything: a value or MEMORY_UNKNOWN.
bool Touched(int memoryValue);

// What a unit last held, memory by memory, from its actions newest first:
// each memory from the newest action that touched it, its value or
// MEMORY_UNKNOWN; MEMORY_NOT_TOUCHED where none did. Empty when no action
// touched any.
QList<int> LastHeldMemories(const QList<RecordedAction> &newestFirst);
