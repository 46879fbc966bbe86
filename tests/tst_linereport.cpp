#include "record/LineReport.h"

#include <QTest>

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

} // namespace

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
        QCOMPARE(report.failuresByCode, (QMap<int, int>{{1, 1}, {3, 2}}));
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
