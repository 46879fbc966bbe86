#include "record/LineReport.h"

#include <QSet>

namespace
{

struct UnitSeen {
    QString station;
    QString socket;
    bool lastPassed = false;
    bool firstPassed = false;
};

void Count(YieldCounts &counts, const UnitSeen &unit)
{
    ++counts.done;
    if (unit.lastPassed)
        ++counts.passed;
    else
        ++counts.failed;
    if (unit.firstPassed)
        ++counts.passedFirstTime;
}

} // namespace

LineReport MakeLineReport(const QList<RecordedAction> &actions)
{
    LineReport report;
    report.actions = int(actions.size());
    QMap<QString, UnitSeen> units;
    QList<QString> order;
    for (const RecordedAction &action : actions) {
        const bool passed = action.code == 0;
        if (!passed)
            ++report.failuresByCode[action.code];
        // A unit without a serial number is known by where it was.
        const QString key = action.serial.isEmpty()
                                ? QStringLiteral("\x01%1 %2").arg(action.station, action.usbPath)
                                : action.serial;
        auto found = units.find(key);
        if (found == units.end()) {
            found = units.insert(key, UnitSeen{});
            found->firstPassed = passed && action.attempt <= 1;
            order << key;
        }
        found->station = action.station;
        found->socket = action.station + u' ' + action.usbPath;
        found->lastPassed = passed;
    }
    for (const QString &key : order) {
        const UnitSeen &unit = units[key];
        Count(report.line, unit);
        Count(report.stations[unit.station], unit);
        Count(report.sockets[unit.socket], unit);
    }
    return report;
}

QString YieldText(int passed, int done)
{
    if (done == 0)
        return QStringLiteral("-");
    return QStringLiteral("%1%").arg(100.0 * passed / done, 0, 'f', 1);
}
