// What the questions put to the line record need: the time a report starts
// at, and which actions a unit's last-held settings come from.

#include "record/RecordQueries.h"

#include <QTest>
#include <QTimeZone>

class RecordQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    void sinceTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("since");
        const QDateTime now(QDate(2026, 12, 18), QTime(2, 30), QTimeZone::utc());
        const QTimeZone local = QTimeZone::systemTimeZone();
        QTest::newRow("minutes") << "30m" << now.addSecs(-1800);
        QTest::newRow("hours") << "8h" << now.addSecs(-8 * 3600);
        QTest::newRow("days") << "2d" << now.addDays(-2);
        QTest::newRow("weeks") << "1w" << now.addDays(-7);
        QTest::newRow("date") << "2026-12-17" << QDateTime(QDate(2026, 12, 17), QTime(0, 0), local);
        QTest::newRow("local") << "2026-12-17T08:00"
                               << QDateTime(QDate(2026, 12, 17), QTime(8, 0), local);
        QTest::newRow("UTC") << "2026-12-17T08:00:30Z"
                             << QDateTime(QDate(2026, 12, 17), QTime(8, 0, 30), QTimeZone::utc());
        QTest::newRow("offset") << "2026-12-17T09:00:00.250+01:00"
                                << QDateTime(QDate(2026, 12, 17), QTime(8, 0, 0, 250),
                                             QTimeZone::utc());
        for (const char *bad : {"", "8", "h", "8x", "-2d", "+2d", "8 h", "2.5h", "yesterday",
                                "2026-13-01", "2026-02-30", "2026-12-17 08:00", "2026-12-17T24:30",
                                "2026-12-17T08:00Q", "17.12.2026", "1234567h"})
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(bad)))
                << QString::fromLatin1(bad) << QDateTime();
    }
    void sinceTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, since);
        const QDateTime now(QDate(2026, 12, 18), QTime(2, 30), QTimeZone::utc());
        const std::optional<QDateTime> parsed = ParseSinceTime(text, now);
        QCOMPARE(parsed.has_value(), since.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), since.toUTC());
    }

    // The actions the last-held memories come from, newest first, and the
    // firmware the unit last had.
    void lastHeldFromAndFirmware()
    {
        const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
        auto action = [&](int minutes, QList<int> memories, const QString &firmware) {
            RecordedAction made;
            made.started = noon.addSecs(-60 * minutes);
            made.memories = memories;
            made.firmwareBefore = firmware;
            return made;
        };
        QList<int> some(RECORDED_MEMORY_COUNT, -1);
        some[4] = 12;
        QList<int> all(RECORDED_MEMORY_COUNT, 7);
        const QList<RecordedAction> newestFirst = {
            action(0, {}, QString()), action(10, some, QStringLiteral("4e")),
            action(20, all, QStringLiteral("4f")), action(30, all, QStringLiteral("4d"))};
        QCOMPARE(LastHeldFrom(newestFirst),
                 QList<QDateTime>({noon.addSecs(-600), noon.addSecs(-1200)}));
        QCOMPARE(LastFirmwareRevision(newestFirst), 'e');
        QCOMPARE(LastHeldFrom({action(0, {}, QString())}), QList<QDateTime>());
        QCOMPARE(LastFirmwareRevision({action(0, {}, QStringLiteral("x"))}), char(0));
    }
};

QTEST_GUILESS_MAIN(RecordQueriesTest)
#include "tst_recordqueries.moc"
