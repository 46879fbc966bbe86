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
    // What the unit holds afterwards, as far as it was read or written: no
    // entries when nothing is known, else one for each of the 160 memories,
    // -1 where it is not known.
    QList<int> memories;
    QString toolVersion;

    bool operator==(const RecordedAction &) const = default;
};

inline constexpr int RECORDED_MEMORY_COUNT = 160;

// The memories as the record stores them: two hexadecimal digits a memory,
// "--" where it is not known; empty when none is known.
QString MemoriesText(const QList<int> &memories);
// Back from the stored text; false for anything MemoriesText does not write.
bool MemoriesFromText(const QString &text, QList<int> *memories);

// What a unit last held, memory by memory, from its actions newest first:
// each memory from the newest action that knew it; -1 where none did.
// Empty when no action knew any.
QList<int> LastHeldMemories(const QList<RecordedAction> &newestFirst);
