/*
 * Reduces a sequence of recorded actions to one entry for each unit, then counts those entries
 * into yields. MakeLineReport goes through the actions once and overwrites a unit's last action as
 * it goes, so its result depends on the order of its input; the line, station and socket counts
 * are made only afterwards, from the finished units. The period yields, the choice of period and
 * the list of failing units are derived later from the report's units. The Pareto works on the
 * failures by code instead, which count actions and not units.
 */
#include "record/LineReport.h"

#include <QCoreApplication>

#include <algorithm>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("LineReport", text);
}

// Adds one unit to one tally, so that done stays the sum of passed and failed. A unit that passed
// at first and failed later adds to both failed and passedFirstTime.
void Count(YieldCounts &counts, const ReportedUnit &unit)
{
    ++counts.done;
    if (unit.Passed())
        ++counts.passed;
    else
        ++counts.failed;
    if (unit.passedFirstTime)
        ++counts.passedFirstTime;
}

QString SocketOf(const RecordedAction &action)
{
    return action.station + u' ' + action.usbPath;
}

} // namespace

LineReport MakeLineReport(const QList<RecordedAction> &actions)
{
    LineReport report;
    report.actions = int(actions.size());
    QMap<QString, qsizetype> units; // where each unit is in report.units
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
            // An index is stored and not a pointer, because the list may move its elements as it
            // grows.
            found = units.insert(key, report.units.size());
            ReportedUnit unit;
            // Settled once, at the unit's first action in the list: a pass recorded as attempt 2
            // does not count, nor does a pass that follows a failure.
            unit.passedFirstTime = passed && action.attempt <= 1;
            report.units << unit;
        }
        RecordedAction &last = report.units[*found].last;
        last = action;
        last.memories.clear();
    }
    // A unit that failed at one station and last passed at another adds one passed unit to the
    // second and nothing to the first.
    for (const ReportedUnit &unit : std::as_const(report.units)) {
        Count(report.line, unit);
        Count(report.stations[unit.last.station], unit);
        Count(report.sockets[SocketOf(unit.last)], unit);
    }
    return report;
}

QString YieldText(int passed, int done)
{
    if (done == 0)
        return QStringLiteral("-");
    return QStringLiteral("%1%").arg(100.0 * passed / done, 0, 'f', 1);
}

QString ActionCodeName(int code)
{
    switch (code) {
    case 1:
        return Tr("a difference");
    case 2:
        return Tr("a wrong command line");
    case 3:
        return Tr("link error");
    case 4:
        return Tr("file error");
    default:
        break;
    }
    // Shells report a program ended by a signal as 128 plus the signal's number, so 130 is signal
    // 2; 128 itself and 160 are outside the range.
    if (code > 128 && code < 160)
        return Tr("interrupted");
    return Tr("other");
}

ReportPeriod PeriodFor(const LineReport &report)
{
    QDateTime first;
    QDateTime last;
    for (const ReportedUnit &unit : report.units) {
        const QDateTime &started = unit.last.started;
        if (!started.isValid())
            continue;
        if (!first.isValid() || started < first)
            first = started;
        if (!last.isValid() || started > last)
            last = started;
    }
    constexpr qint64 DAY_SECONDS = 24 * 3600;
    // Exactly 24 hours apart still gives hours, one second more gives days. Without a valid time
    // the answer is hours.
    return first.isValid() && first.secsTo(last) > DAY_SECONDS ? ReportPeriod::Day
                                                               : ReportPeriod::Hour;
}

QList<PeriodYield> YieldByPeriod(const LineReport &report, ReportPeriod period,
                                 const QTimeZone &zone)
{
    QMap<QDateTime, YieldCounts> periods;
    for (const ReportedUnit &unit : report.units) {
        // A time the record does not know goes into a period of its own,
        // before every other.
        QDateTime start;
        if (unit.last.started.isValid()) {
            const QDateTime there = unit.last.started.toTimeZone(zone);
            start = period == ReportPeriod::Day
                        ? there.date().startOfDay(zone)
                        : QDateTime(there.date(), QTime(there.time().hour(), 0), zone);
        }
        Count(periods[start], unit);
    }
    QList<PeriodYield> counted;
    for (auto at = periods.cbegin(); at != periods.cend(); ++at)
        counted << PeriodYield{at.key(), at.value()};
    return counted;
}

QList<ParetoEntry> FailuresPareto(const QMap<int, int> &failuresByCode)
{
    QList<ParetoEntry> entries;
    qint64 total = 0;
    for (auto at = failuresByCode.cbegin(); at != failuresByCode.cend(); ++at) {
        entries << ParetoEntry{at.key(), at.value(), 0};
        total += at.value();
    }
    // The map hands over its codes in ascending order and a stable sort keeps that order among
    // equal counts. Counts of 3, 5 and 2 for codes 1, 2 and 3 come out as codes 2, 1, 3 with 50,
    // 80 and 100 percent.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ParetoEntry &a, const ParetoEntry &b) { return a.count > b.count; });
    qint64 sum = 0;
    for (ParetoEntry &entry : entries) {
        sum += entry.count;
        entry.cumulativePercent = total == 0 ? 0 : 100.0 * double(sum) / double(total);
    }
    return entries;
}

QList<ReportedUnit> FailingUnits(const LineReport &report)
{
    QList<ReportedUnit> failing;
    for (const ReportedUnit &unit : report.units)
        if (!unit.Passed())
            failing << unit;
    std::stable_sort(failing.begin(), failing.end(),
                     [](const ReportedUnit &a, const ReportedUnit &b) {
                         return a.last.started < b.last.started;
                     });
    return failing;
}
