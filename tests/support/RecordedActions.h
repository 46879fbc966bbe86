#pragma once

// A send as a station records it, for tests that fill a line record by hand:
// the fields every such action has alike, and the result its exit status
// would have been shown with.

#include "record/RecordedAction.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

inline RecordedAction SentAction(const QString &serial, const QDateTime &started,
                                 const QString &station, const QString &usbPath, int code,
                                 int attempt = 1)
{
    RecordedAction action;
    action.id = QUuid::createUuid();
    action.serial = serial;
    action.usbPath = usbPath;
    action.port = QStringLiteral("ttyUSB0");
    action.station = station;
    action.operatorName = QStringLiteral("tech");
    action.session = QStringLiteral("s-") + station;
    action.command = QStringLiteral("send");
    action.attempt = attempt;
    action.started = started;
    action.durationMs = 800;
    action.code = code;
    action.result = code == 0   ? QStringLiteral("ok")
                    : code == 1 ? QStringLiteral("verify: 004 differs")
                                : QStringLiteral("link error 3: no reply");
    action.firmwareBefore = QStringLiteral("4f");
    action.firmwareAfter = QStringLiteral("4f");
    action.toolVersion = QStringLiteral("1.4.0.0");
    return action;
}
