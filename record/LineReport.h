#pragma once

// What a line made: units done, passed and failed, the yield and the
// first-pass yield, failures by code, for the whole line, each station,
// each socket and each hour or day. A unit is known by its USB serial
// number; its result is that of its last action.

#include "record/RecordedAction.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>

struct YieldCounts {
    int done = 0;
    int passed = 0;
    int failed = 0;
    int passedFirstTime = 0; // passed with the first action of their first session

    bool operator==(const YieldCounts &) const = default;
};

// A unit as the report counts it: by its last action.
struct ReportedUnit {
    RecordedAction last; // without its memories
    bool passedFirstTime = false;

    bool Passed() const { return last.code == 0; }
};

struct LineReport {
    YieldCounts line;
    QMap<QString, YieldCounts> stations;
    QMap<QString, YieldCounts> sockets; // "station usb-path"
    QMap<int, int> failuresByCode;      // failed actions, each attempt counted
    int actions = 0;
    QList<ReportedUnit> units; // in the order they were first done
};

// actions in the order they were done.
LineReport MakeLineReport(const QList<RecordedAction> &actions);

// "98.5%"; "-" when nothing was done.
QString YieldText(int passed, int done);

// What an exit status that failed an action means, in words: "link error".
QString ActionCodeName(int code);

// The periods the yield is shown by: hours when the units' last actions lie
// within a day, days otherwise.
enum class ReportPeriod { Hour, Day };
ReportPeriod PeriodFor(const LineReport &report);

struct PeriodYield {
    QDateTime start; // of the hour or day, in the zone it was counted in
    YieldCounts counts;

    bool operator==(const PeriodYield &) const = default;
};
// Each unit counted in the hour or day (in zone) of its last action, as it
// is counted at the station of its last action; the periods in which a unit
// was done, oldest first.
QList<PeriodYield> YieldByPeriod(const LineReport &report, ReportPeriod period,
                                 const QTimeZone &zone);

// The failures by code, most frequent first (a lower code first among
// equals), each with the share of all failures up to and including it.
struct ParetoEntry {
    int code = 0;
    int count = 0;
    double cumulativePercent = 0;

    bool operator==(const ParetoEntry &) const = default;
};
QList<ParetoEntry> FailuresPareto(const QMap<int, int> &failuresByCode);

// The units whose last action failed, in the order of that action's time.
QList<ReportedUnit> FailingUnits(const LineReport &report);
