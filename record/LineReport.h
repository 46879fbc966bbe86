#pragma once

// What a line made: units done, passed and failed, the yield and the
// first-pass yield, failures by code, for the whole line, each station and
// each socket. A unit is known by its USB serial number; its result is that
// of its last action.

#include "record/RecordedAction.h"

#include <QList>
#include <QMap>
#include <QString>

struct YieldCounts {
    int done = 0;
    int passed = 0;
    int failed = 0;
    int passedFirstTime = 0; // passed with the first action of their first session

    bool operator==(const YieldCounts &) const = default;
};

struct LineReport {
    YieldCounts line;
    QMap<QString, YieldCounts> stations;
    QMap<QString, YieldCounts> sockets; // "station usb-path"
    QMap<int, int> failuresByCode;      // failed actions, each attempt counted
    int actions = 0;
};

// actions in the order they were done.
LineReport MakeLineReport(const QList<RecordedAction> &actions);

// "98.5%"; "-" when nothing was done.
QString YieldText(int passed, int done);
