// What the questions put to the line record need: the time a report starts
// at, and which actions a unit's last-held settings come from.

#include "record/ActionOutcome.h"
#include "record/RecordQueries.h"

#include <QTest>
#include <QTimeZone>

namespace
{

// A fixed moment in UTC, so results do not depend on the clock or time zone of the machine.
const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

// 160 memories, none touched but those given.
QList<int> Memories(const QList<std::pair<int, int>> &values)
{
    // Round brackets matter here: they make a list of the given size filled with one value, while
    // braces would make a list of just these two numbers.
    QList<int> memories(RECORDED_MEMORY_COUNT, MEMORY_NOT_TOUCHED);
    for (const auto &[memory, value] : values)
        memories[memory] = value;
    return memories;
}

// Each action gets a fresh id, which lets a test tell which one a query returned. The age only
// sets the start time; callers must still list actions newest first themselves. The firmware is
// "4f", so queries that look at the unit's revision work with f.
RecordedAction Action(const QString &command, int minutesAgo, const QList<int> &memories)
{
    RecordedAction action;
    action.id = QUuid::createUuid();
    action.command = command;
    action.started = noon.addSecs(-60 * minutesAgo);
    action.memories = memories;
    action.firmwareBefore = QStringLiteral("4f");
    return action;
}

// Returns the first memory at or after the given one that the revision has. The loop has no upper
// end, so the start must not lie past the last supported memory.
int FirstSupported(char revision, int from)
{
    int memory = from;
    while (!Supported(memory, revision))
        ++memory;
    return memory;
}

} // namespace

// The queries work on lists of actions built in memory, so no record database is opened here.
class RecordQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    // An invalid QDateTime in the second column means that the text must be refused. The moment
    // called now is repeated in the test slot, and the two must stay equal, or the rows with
    // relative times fail.
    void sinceTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("since");
        const QDateTime now(QDate(2026, 12, 18), QTime(2, 30), QTimeZone::utc());
        // A date or time without a zone is meant in the machine's local time, so its expected
        // value is built with the system's zone.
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
        // An offset of one hour ahead makes 09:00:00.250 the moment 08:00:00.250 in UTC; the
        // milliseconds must survive.
        QTest::newRow("offset") << "2026-12-17T09:00:00.250+01:00"
                                << QDateTime(QDate(2026, 12, 17), QTime(8, 0, 0, 250),
                                             QTimeZone::utc());
        // These are near misses: a missing number or unit, a sign, a space, a fraction, days and
        // months that do not exist, a space where the T belongs, and a count of seven digits. Each
        // has to be refused as a whole, not read as far as it makes sense.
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
        // Parsing must succeed exactly where the row holds a valid time. The moments are compared
        // only after that, both in UTC, since the same moment may be written in different zones.
        QCOMPARE(parsed.has_value(), since.isValid());
        if (parsed)
            QCOMPARE(parsed->toUTC(), since.toUTC());
    }

    // The actions the last-held memories come from, newest first, and the
    // firmware the unit last had.
    void lastHeldFromAndFirmware()
    {
        const QDateTime noon(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
        // Builds an action with only the fields these two queries need; the minutes count back
        // from noon.
        auto action = [&](int minutes, QList<int> memories, const QString &firmware) {
            RecordedAction made;
            made.started = noon.addSecs(-60 * minutes);
            made.memories = memories;
            made.firmwareBefore = firmware;
            return made;
        };
        // The first list knows memory 4 alone, the second knows them all. Together they show that
        // an older action still counts for what newer ones left untouched.
        QList<int> some(RECORDED_MEMORY_COUNT, -1);
        some[4] = 12;
        QList<int> all(RECORDED_MEMORY_COUNT, 7);
        const QList<RecordedAction> newestFirst = {
            action(0, {}, QString()), action(10, some, QStringLiteral("4e")),
            action(20, all, QStringLiteral("4f")), action(30, all, QStringLiteral("4d"))};
        // The newest action has no memories and gives nothing. The one from 10 minutes ago gives
        // memory 4, the one from 20 minutes ago the rest, and the one from 30 minutes ago has
        // nothing left to add, so two times come back.
        QCOMPARE(LastHeldFrom(newestFirst),
                 QList<QDateTime>({noon.addSecs(-600), noon.addSecs(-1200)}));
        // The newest action names no firmware, so it is passed over and "4e" gives the revision e.
        QCOMPARE(LastFirmwareRevision(newestFirst), 'e');
        QCOMPARE(LastHeldFrom({action(0, {}, QString())}), QList<QDateTime>());
        // A firmware text that is not a series and a revision yields NUL, the same as no known
        // revision.
        QCOMPARE(LastFirmwareRevision({action(0, {}, QStringLiteral("x"))}), char(0));
    }

    // Each memory comes from the newest action that touched it: a value, or
    // unknown, which hides what older actions knew.
    void lastHeldTakesTheNewestWordOnEachMemory_data()
    {
        QTest::addColumn<QList<int>>("newer");
        QTest::addColumn<QList<int>>("older");
        QTest::addColumn<QList<int>>("held"); // memories 004 and 005
        // Unknown and untouched are different states: unknown hides older values, while untouched
        // lets them through. The rows below rest on that difference.
        const int unknown = MEMORY_UNKNOWN;
        const int untouched = MEMORY_NOT_TOUCHED;
        QTest::newRow("a newer value")
            << Memories({{4, 12}}) << Memories({{4, 9}, {5, 7}}) << QList<int>{12, 7};
        QTest::newRow("unknown hides an older value")
            << Memories({{4, unknown}}) << Memories({{4, 9}, {5, 7}}) << QList<int>{unknown, 7};
        QTest::newRow("an untouched memory shows the older value")
            << Memories({{5, 1}}) << Memories({{4, 9}}) << QList<int>{9, 1};
        // Memory 4 has a newer value and is known again. Memory 5 was not touched by the newer
        // action, so it stays unknown.
        QTest::newRow("a newer value ends an unknown")
            << Memories({{4, 12}}) << Memories({{4, unknown}, {5, unknown}})
            << QList<int>{12, unknown};
        // The older action has an empty list, as one that read or wrote no memories would. It must
        // add nothing, and memory 5 stays untouched.
        QTest::newRow("nothing older")
            << Memories({{4, unknown}}) << QList<int>() << QList<int>{unknown, untouched};
    }
    void lastHeldTakesTheNewestWordOnEachMemory()
    {
        QFETCH(QList<int>, newer);
        QFETCH(QList<int>, older);
        QFETCH(QList<int>, held);
        // The order in the list makes the first action the newer one; its age of 0 minutes agrees
        // with that.
        const QList<int> last =
            LastHeldMemories({Action("send", 0, newer), Action("get", 10, older)});
        QCOMPARE(last.size(), RECORDED_MEMORY_COUNT);
        // The extra brackets keep the comma inside the braces from being taken by the macro as the
        // start of another argument.
        QCOMPARE((QList<int>{last.at(4), last.at(5)}), held);
    }

    // The stored text keeps the three states apart and takes nothing else.
    void storedMemoriesKeepUnknownApart()
    {
        // Holds one memory of each kind, with both ends of the byte range, so that 0 and 255
        // cannot be confused with the two special states.
        const QList<int> memories =
            Memories({{0, 0}, {1, 0xFF}, {2, MEMORY_UNKNOWN}, {3, MEMORY_NOT_TOUCHED}});
        const QString text = MemoriesText(memories);
        QCOMPARE(text.left(8), QString("00FF?\?--"));
        QList<int> read;
        QVERIFY(MemoriesFromText(text, &read));
        QCOMPARE(read, memories);
        for (const char *bad : {"?-", "-?", "? ", "?0"}) {
            QString wrong = text;
            // Characters 4 and 5 belong to memory 2. The length stays right, so a refusal can come
            // only from the bad pair, which mixes two states or half a state with something else.
            wrong.replace(4, 2, QLatin1String(bad));
            QVERIFY2(!MemoriesFromText(wrong, &read), bad);
        }
    }

    // A write that stopped: the memories acknowledged hold their values, the
    // one in flight and those after it are unknown, and those the firmware
    // does not have are untouched.
    void aWriteThatStoppedLeavesTheRestUnknown_data()
    {
        QTest::addColumn<char>("revision");
        // Counts acknowledged writes, not memory numbers: with three written, the first three
        // memories that the revision has are known, whatever their numbers are.
        QTest::addColumn<int>("written");
        QTest::newRow("none") << 'f' << 0;
        QTest::newRow("three of f") << 'f' << 3;
        QTest::newRow("ten of a") << 'a' << 10;
        QTest::newRow("all of e") << 'e' << MEMORY_COUNT;
    }
    void aWriteThatStoppedLeavesTheRestUnknown()
    {
        QFETCH(char, revision);
        QFETCH(int, written);
        MemoryImage image{};
        // Each memory holds its own number plus one, so a value stored under the wrong memory
        // would be noticed.
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            image[std::size_t(memory)] = std::uint8_t(memory + 1);
        const QList<int> held = MemoriesWritten(image, revision, written);
        QCOMPARE(held.size(), RECORDED_MEMORY_COUNT);
        int acknowledged = 0;
        for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
            // Memories the revision lacks are skipped before the count goes up, because no write
            // was ever sent for them. They must read as untouched even when they lie below the
            // point where the write stopped.
            if (!Supported(memory, revision)) {
                QCOMPARE(held.at(memory), MEMORY_NOT_TOUCHED);
                continue;
            }
            QCOMPARE(held.at(memory), acknowledged < written ? memory + 1 : MEMORY_UNKNOWN);
            ++acknowledged;
        }
        // A full read and a completed write must record the same memories, and a unit in an
        // unknown state is the same as a write of which nothing was acknowledged. A change to one
        // of these functions has to keep the others in step.
        QCOMPARE(MemoriesRead(image, revision), MemoriesWritten(image, revision, MEMORY_COUNT));
        QCOMPARE(MemoriesUnknown(revision), MemoriesWritten(image, revision, 0));
    }

    // The newest action that left a memory the unit's firmware has unknown
    // names what history -o and Load Last-Held Settings refuse for.
    void theActionThatLeftMemoriesUnknown()
    {
        // Two different memories that revision f has, taken from 10 upwards so that they do not
        // meet memory 4, which is used below with a known value.
        const int first = FirstSupported('f', 10);
        const int second = FirstSupported('f', first + 1);
        // The lowest memory that revision f lacks, for the last case below.
        int unsupported = 0;
        while (Supported(unsupported, 'f'))
            ++unsupported;
        const RecordedAction got = Action("get", 30, Memories({{4, 9}, {first, 1}, {second, 2}}));
        const RecordedAction stopped = Action(
            "send", 20, Memories({{4, 12}, {first, MEMORY_UNKNOWN}, {second, MEMORY_UNKNOWN}}));
        const RecordedAction identified = Action("identify", 10, {});

        // The identify action touched no memories and is passed over, so the stopped send is
        // named. Memory 4 is not listed because that same send left it known as 12.
        const std::optional<UnknownHeld> unknown = LastHeldUnknown({identified, stopped, got});
        QVERIFY(unknown);
        QCOMPARE(unknown->action.id, stopped.id);
        QCOMPARE(unknown->memories, (QList<int>{first, second}));
        // Read again, nothing is unknown.
        const RecordedAction again = Action("get", 0, Memories({{first, 3}, {second, 4}}));
        // The newest get has values for both memories, and the older unknowns behind it no longer
        // count.
        QVERIFY(!LastHeldUnknown({again, identified, stopped, got}));
        // Written again in part, only what is still unknown counts.
        const RecordedAction part = Action("send", 0, Memories({{first, 3}}));
        // The first memory was written again, so only the second still goes back to the stopped
        // send.
        QCOMPARE(LastHeldUnknown({part, stopped, got})->memories, QList<int>{second});
        // A memory the unit's firmware does not have is no loss.
        const RecordedAction odd = Action("reset", 0, Memories({{unsupported, MEMORY_UNKNOWN}}));
        // The reset left unknown only a memory that revision f does not have, and for the others
        // the older get is still good, so nothing is reported.
        QVERIFY(!LastHeldUnknown({odd, got}));
        QVERIFY(!LastHeldUnknown({}));
    }

    // The one way an outcome of either program becomes a recorded action.
    void anOutcomeIsRecordedAsOneLine_data()
    {
        // The result is the short line for reports, and the detail is what stands behind it. The
        // failure code is set to "link error 3" in all rows, so the rows with code 0 also show
        // that a pass does not record it.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("passDetail");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("differences");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("detail");
        QTest::newRow("pass") << 0 << ""
                              << ""
                              << ""
                              << ""
                              << "ok"
                              << "";
        QTest::newRow("pass, adjusted") << 0 << "adjusted 003"
                                        << ""
                                        << ""
                                        << ""
                                        << "ok: adjusted 003"
                                        << "";
        // Each run of carriage returns becomes a single space, and the note follows the failure
        // after one space, so the result is one line of text.
        QTest::newRow("failure and note") << 3 << ""
                                          << "link error 3: No\r\rreply."
                                          << "It may hold\r\rpart."
                                          << ""
                                          << "link error 3: No reply. It may hold part."
                                          << "link error 3";
        // The failure already ends with the note, so the note is not added a second time.
        QTest::newRow("a note said already") << 3 << ""
                                             << "link error 3: No reply. It may hold part."
                                             << "It may hold part."
                                             << ""
                                             << "link error 3: No reply. It may hold part."
                                             << "link error 3";
        // The result keeps the plain verdict. The differences go into the detail, after the
        // failure code and a semicolon.
        QTest::newRow("verify") << 1 << ""
                                << "verify failed"
                                << ""
                                << "004: file 12, unit 13"
                                << "verify failed"
                                << "link error 3; 004: file 12, unit 13";
    }
    void anOutcomeIsRecordedAsOneLine()
    {
        QFETCH(int, code);
        QFETCH(QString, passDetail);
        QFETCH(QString, failure);
        QFETCH(QString, note);
        QFETCH(QString, differences);
        QFETCH(QString, result);
        QFETCH(QString, detail);
        ActionOutcome outcome;
        outcome.command = "send";
        outcome.serial = "K4-0042";
        outcome.started = noon;
        // A negative duration has to be recorded as 0, as checked below.
        outcome.durationMs = -5;
        outcome.code = code;
        outcome.passDetail = passDetail;
        outcome.failure = failure;
        outcome.note = note;
        outcome.failureCode = "link error 3";
        outcome.differences = differences;
        outcome.memories = Memories({{4, 12}, {5, MEMORY_UNKNOWN}});
        const RecordedAction recorded =
            RecordedActionOf(outcome, RecordContext{"bench-2", "alice", "s-1", "1.2.3"});
        QCOMPARE(recorded.result, result);
        QCOMPARE(recorded.detail, detail);
        QCOMPARE(recorded.code, code);
        QCOMPARE(recorded.serial, QString("K4-0042"));
        QCOMPARE(recorded.station, QString("bench-2"));
        QCOMPARE(recorded.started, noon);
        QCOMPARE(recorded.durationMs, 0);
        // Known and unknown memories must pass into the record unchanged, since the last-held
        // queries read them from there.
        QCOMPARE(recorded.memories, outcome.memories);
    }
};

// Starts the tests with a core application only, so they need no display.
QTEST_GUILESS_MAIN(RecordQueriesTest)
#include "tst_recordqueries.moc"
