#include "record/LineReport.h"

#include <QTest>
#include <QTimeZone>

namespace
{

RecordedAction Done(const QString &serial, const QString &station, const QString &socket, int code,
                    int attempt = 1)
{
    RecordedAction action;
    action.serial = serial;
    action.station = station;
    action.usbPath = socket;
    action.code = code;
    action.attempt = attempt;
    return action;
}

const QTimeZone utc = QTimeZone::utc();

// Done at a time on 2026-12-17 (UTC) plus days.
RecordedAction DoneAt(const QString &serial, int code, const QString &time, int days = 0,
                      const QString &station = QStringLiteral("bench-1"))
{
    RecordedAction action = Done(serial, station, QStringLiteral("1-1"), code);
    action.started = QDateTime(QDate(2026, 12, 17).addDays(days),
                               QTime::fromString(time, QStringLiteral("HH:mm")), Qt::UTC);
    return action;
}

QString PeriodsText(const QList<PeriodYield> &periods)
{
    QStringList texts;
    for (const PeriodYield &period : periods)
        texts << QStringLiteral("%1 %2/%3/%4")
                     .arg(period.start.isValid()
                              ? period.start.toString(QStringLiteral("MM-dd HH:mm")) +
                                    QString::asprintf("%+d", period.start.offsetFromUtc() / 3600)
                              : QStringLiteral("unknown"))
                     .arg(period.counts.done)
                     .arg(period.counts.passed)
                     .arg(period.counts.passedFirstTime);
    return texts.join(QStringLiteral("; "));
}

} // namespace

using Failures = QMap<int, int>;

Q_DECLARE_METATYPE(ReportPeriod)

class LineReportTest : public QObject
{
    Q_OBJECT

private slots:
    // A day of two stations: K1 passes at once; K2 fails on the link, is
    // retried and passes; K3 passes, then fails when done again; K4 fails
    // its verify; a unit without a serial number passes.
    void aDayOfTwoStations()
    {
        const QList<RecordedAction> actions = {
            Done("K1", "bench-1", "1-1", 0),    Done("K2", "bench-1", "1-2", 3),
            Done("K2", "bench-1", "1-2", 0, 2), Done("K3", "bench-2", "1-1", 0),
            Done("K4", "bench-2", "1-2", 1),    Done("K3", "bench-2", "1-1", 3),
            Done("", "bench-2", "1-3", 0),
        };
        const LineReport report = MakeLineReport(actions);
        QCOMPARE(report.actions, 7);
        QCOMPARE(report.line, (YieldCounts{5, 3, 2, 3}));
        QCOMPARE(report.stations.keys(), (QStringList{"bench-1", "bench-2"}));
        QCOMPARE(report.stations["bench-1"], (YieldCounts{2, 2, 0, 1}));
        QCOMPARE(report.stations["bench-2"], (YieldCounts{3, 1, 2, 2}));
        QCOMPARE(report.sockets.keys(), (QStringList{"bench-1 1-1", "bench-1 1-2", "bench-2 1-1",
                                                     "bench-2 1-2", "bench-2 1-3"}));
        QCOMPARE(report.sockets["bench-2 1-1"], (YieldCounts{1, 0, 1, 1}));
        QCOMPARE(report.failuresByCode, (Failures{{1, 1}, {3, 2}}));
    }

    // A unit moved to another station is counted where it was last done.
    void aUnitCountsWhereItWasLastDone()
    {
        const LineReport report =
            MakeLineReport({Done("K1", "bench-1", "1-1", 3), Done("K1", "bench-2", "1-4", 0)});
        QCOMPARE(report.line, (YieldCounts{1, 1, 0, 0}));
        QCOMPARE(report.stations.keys(), QStringList{"bench-2"});
        QCOMPARE(report.sockets.keys(), QStringList{"bench-2 1-4"});
    }

    void nothingDone()
    {
        const LineReport report = MakeLineReport({});
        QCOMPARE(report.line, YieldCounts{});
        QVERIFY(report.stations.isEmpty());
    }

    void yieldText_data()
    {
        QTest::addColumn<int>("passed");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing done") << 0 << 0 << "-";
        QTest::newRow("all") << 3 << 3 << "100.0%";
        QTest::newRow("none") << 0 << 4 << "0.0%";
        QTest::newRow("rounded") << 197 << 200 << "98.5%";
        QTest::newRow("two thirds") << 2 << 3 << "66.7%";
    }
    void yieldText()
    {
        QFETCH(int, passed);
        QFETCH(int, done);
        QFETCH(QString, text);
        QCOMPARE(YieldText(passed, done), text);
    }

    // The hour or day a unit counts in is that of its last action, where its
    // station counts it too: K2 failed at 08:55 and passed at 09:10, so it
    // is a pass but no first pass of 09:00. Written "start done/passed/passed
    // the first time".
    void yieldByPeriod_data()
    {
        QTest::addColumn<QList<RecordedAction>>("actions");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<ReportPeriod>("period");
        QTest::addColumn<QString>("periods");
        const QList<RecordedAction> shift = {
            DoneAt("K1", 0, "08:10"), DoneAt("K2", 3, "08:55"), DoneAt("K3", 1, "08:59"),
            DoneAt("K2", 0, "09:10"), DoneAt("K4", 0, "11:30"),
        };
        QTest::newRow("hours") << shift << utc << ReportPeriod::Hour
                               << "12-17 08:00+0 2/1/1; 12-17 09:00+0 1/1/0; 12-17 11:00+0 1/1/1";
        QTest::newRow("days") << shift << utc << ReportPeriod::Day << "12-17 00:00+0 4/3/2";
        // Counted in the zone the page shows: 08:55 UTC is 10:55 two hours east.
        QTest::newRow("hours two hours east")
            << shift << QTimeZone(2 * 3600) << ReportPeriod::Hour
            << "12-17 10:00+2 2/1/1; 12-17 11:00+2 1/1/0; 12-17 13:00+2 1/1/1";
        // 23:30 UTC is the next day one hour east.
        QTest::newRow("days one hour east")
            << QList<RecordedAction>{DoneAt("K1", 0, "22:30"), DoneAt("K2", 0, "23:30")}
            << QTimeZone(3600) << ReportPeriod::Day << "12-17 00:00+1 1/1/1; 12-18 00:00+1 1/1/1";
        QTest::newRow("a week") << QList<RecordedAction>{DoneAt("K1", 4, "10:00", 0),
                                                         DoneAt("K2", 0, "10:00", 6),
                                                         DoneAt("K1", 0, "09:00", 6),
                                                         DoneAt("K3", 0, "07:00", 2)}
                                << utc << ReportPeriod::Day
                                << "12-19 00:00+0 1/1/1; 12-23 00:00+0 2/2/1";
        RecordedAction unknownTime = Done("K9", "bench-1", "1-1", 0);
        QTest::newRow("a time not known")
            << QList<RecordedAction>{DoneAt("K1", 0, "08:10"), unknownTime} << utc
            << ReportPeriod::Hour << "unknown 1/1/1; 12-17 08:00+0 1/1/1";
        QTest::newRow("nothing done") << QList<RecordedAction>{} << utc << ReportPeriod::Hour << "";
    }
    void yieldByPeriod()
    {
        QFETCH(QList<RecordedAction>, actions);
        QFETCH(QTimeZone, zone);
        QFETCH(ReportPeriod, period);
        QFETCH(QString, periods);
        const LineReport report = MakeLineReport(actions);
        const QList<PeriodYield> counted = YieldByPeriod(report, period, zone);
        QCOMPARE(PeriodsText(counted), periods);
        // The periods add up to the line.
        YieldCounts sum;
        for (const PeriodYield &each : counted) {
            sum.done += each.counts.done;
            sum.passed += each.counts.passed;
            sum.failed += each.counts.failed;
            sum.passedFirstTime += each.counts.passedFirstTime;
        }
        QCOMPARE(sum, report.line);
    }

    // Hours while the units' last actions lie within a day, days beyond.
    void periodFor_data()
    {
        QTest::addColumn<QList<RecordedAction>>("actions");
        QTest::addColumn<ReportPeriod>("period");
        QTest::newRow("nothing") << QList<RecordedAction>{} << ReportPeriod::Hour;
        QTest::newRow("one unit") << QList<RecordedAction>{DoneAt("K1", 0, "08:00")}
                                  << ReportPeriod::Hour;
        QTest::newRow("a day exactly")
            << QList<RecordedAction>{DoneAt("K1", 0, "08:00"), DoneAt("K2", 0, "08:00", 1)}
            << ReportPeriod::Hour;
        QTest::newRow("a day and a minute")
            << QList<RecordedAction>{DoneAt("K1", 0, "08:00"), DoneAt("K2", 0, "08:01", 1)}
            << ReportPeriod::Day;
        // Only the last action of a unit counts: K1 was first done two days before.
        QTest::newRow("a unit done again")
            << QList<RecordedAction>{DoneAt("K1", 3, "08:00"), DoneAt("K2", 0, "09:00", 2),
                                     DoneAt("K1", 0, "10:00", 2)}
            << ReportPeriod::Hour;
        QTest::newRow("a week") << QList<RecordedAction>{DoneAt("K1", 0, "08:00"),
                                                         DoneAt("K2", 0, "08:00", 6)}
                                << ReportPeriod::Day;
    }
    void periodFor()
    {
        QFETCH(QList<RecordedAction>, actions);
        QFETCH(ReportPeriod, period);
        QCOMPARE(PeriodFor(MakeLineReport(actions)), period);
    }

    // Most failures first, a lower code first among equals; each with the
    // share of all failures up to it.
    void failuresPareto_data()
    {
        QTest::addColumn<Failures>("failures");
        QTest::addColumn<QList<ParetoEntry>>("pareto");
        QTest::newRow("none") << Failures{} << QList<ParetoEntry>{};
        QTest::newRow("one code") << Failures{{3, 7}} << QList<ParetoEntry>{{3, 7, 100.0}};
        QTest::newRow("sorted by count")
            << Failures{{1, 2}, {3, 5}, {4, 1}, {130, 2}}
            << QList<ParetoEntry>{{3, 5, 50.0}, {1, 2, 70.0}, {130, 2, 90.0}, {4, 1, 100.0}};
        QTest::newRow("thirds") << Failures{{1, 1}, {3, 1}, {4, 1}}
                                << QList<ParetoEntry>{
                                       {1, 1, 100.0 / 3}, {3, 1, 200.0 / 3}, {4, 1, 100.0}};
    }
    void failuresPareto()
    {
        QFETCH(Failures, failures);
        QFETCH(QList<ParetoEntry>, pareto);
        const QList<ParetoEntry> made = FailuresPareto(failures);
        QCOMPARE(made.size(), pareto.size());
        for (qsizetype at = 0; at < made.size(); ++at) {
            QCOMPARE(made[at].code, pareto[at].code);
            QCOMPARE(made[at].count, pareto[at].count);
            QCOMPARE(made[at].cumulativePercent, pareto[at].cumulativePercent);
        }
    }

    // The units whose last action failed, by the time of that action, each
    // with it; a unit that failed and then passed is none of them.
    void failingUnits()
    {
        const LineReport report = MakeLineReport({
            DoneAt("K1", 3, "08:00"),
            DoneAt("K2", 1, "09:00", 0, "bench-2"),
            DoneAt("K3", 3, "08:30"),
            DoneAt("K1", 0, "08:40"),
            DoneAt("K3", 4, "07:00", 1),
        });
        const QList<ReportedUnit> failing = FailingUnits(report);
        QStringList seen;
        for (const ReportedUnit &unit : failing)
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(unit.last.serial, unit.last.station,
                             unit.last.started.toString(Qt::ISODate))
                        .arg(unit.last.code);
        QCOMPARE(seen, (QStringList{"K2 bench-2 2026-12-17T09:00:00Z 1",
                                    "K3 bench-1 2026-12-18T07:00:00Z 4"}));
        QVERIFY(failing[0].last.memories.isEmpty());
    }

    void actionCodeName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("difference") << 1 << "a difference";
        QTest::newRow("link") << 3 << "link error";
        QTest::newRow("file") << 4 << "file error";
        QTest::newRow("interrupt") << 130 << "interrupted";
        QTest::newRow("other") << 77 << "other";
    }
    void actionCodeName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(ActionCodeName(code), name);
    }

    // A get knew every memory; a later send wrote some of them; a reset's
    // record knew none: each memory is what the newest action that knew it
    // says.
    void whatAUnitLastHeld()
    {
        RecordedAction got;
        got.memories = QList<int>(RECORDED_MEMORY_COUNT, 0x11);
        got.memories[159] = -1;
        RecordedAction sent;
        sent.memories = QList<int>(RECORDED_MEMORY_COUNT, -1);
        sent.memories[3] = 0x06;
        sent.memories[4] = 0x00;
        RecordedAction identified; // knew nothing
        const QList<int> held = LastHeldMemories({identified, sent, got});
        QCOMPARE(held.size(), RECORDED_MEMORY_COUNT);
        QCOMPARE(held[3], 0x06);
        QCOMPARE(held[4], 0x00);
        QCOMPARE(held[5], 0x11);
        QCOMPARE(held[159], -1);
        QVERIFY(LastHeldMemories({identified}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(LineReportTest)
#include "tst_linereport.moc"
