// rure4-cli asking the line record: a unit's history and the settings it
// last held, the line's report, and the record's state, against a record
// filled through the record's own layer (a SQLite file, and a PostgreSQL
// server of the test's own that is stopped and started again).

#include "model/MemoryMap.h"
#include "record/LineRecord.h"
#include "support/CliProcess.h"
#include "support/PostgresCluster.h"
#include "support/RecordedActions.h"
#include "support/SharedFolder.h"
#include "support/SqliteByHand.h"
#include "support/TestApplication.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The instant the recorded actions are counted from. It is a fixed UTC time, so the expected lines
// can be worked out by hand: noon.addSecs(3700) is 3600 + 100 seconds later and prints as
// 13:01:40, given that init() sets TZ to UTC.
const QDateTime noon = QDateTime(QDate(2026, 12, 17), QTime(12, 0, 0), Qt::UTC);
// Used as a serial number. Pasted unquoted into a statement, it would close the text and the
// parenthesis and then drop the table of actions, so a history that still answers afterwards shows
// that it went in as a value.
const QString sqlFragment = QStringLiteral("'); DROP TABLE rure4_actions;--");

// What a unit holds after a get or a send of firmware 4f: the factory values
// with memory 004 at 12, every memory 4f has known; none known for the others.
QList<int> HeldMemories(int memory004 = 12)
{
    // The list has one entry for each memory, and the index is the memory's number. An entry of -1
    // means that the value is not known, which is also what a memory outside firmware 4f gets.
    QList<int> memories;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        memories << (Supported(memory, 'f') ? int(defaultImage[memory]) : -1);
    // Set after the loop, so that it replaces the factory value there. The tests tell actions
    // apart by this one memory: 9 in the first send, 12 in a later one.
    memories[4] = memory004;
    return memories;
}

// Shortens SentAction for the tests: left alone, the action comes from socket 1-2.3 and has code
// 0, which the history prints as "ok". Code 3 makes it a failure, printed as "link error 3: no
// reply".
RecordedAction Action(const QString &serial, const QDateTime &started, const QString &station,
                      const QString &usbPath = QStringLiteral("1-2.3"), int code = 0)
{
    return SentAction(serial, started, station, usbPath, code);
}

// Output that is not a JSON object gives an empty object here, not an error. Every lookup in it
// then yields a default such as 0 or false, so a comparison with such a default proves little
// unless the exit code or another key is checked too.
QJsonObject Json(const Result &result)
{
    return QJsonDocument::fromJson(result.out).object();
}

// Empty lines are dropped, the one after the last line break among them, so the counts in the
// tests are of lines with text, and a blank line between two parts would go unnoticed.
QStringList Lines(const Result &result)
{
    QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// Runs the statements on a SQLite file, as another program would have.
QByteArray Contents(const QString &path)
{
    // A file that is gone gives a marker text and not empty bytes. Otherwise an empty file that
    // was removed by a command would compare equal to what it held before.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The path is encoded as the file system has it, since chmod takes bytes. A failure is reported by
// QCOMPARE, which ends this helper and marks the test as failed.
void Chmod(const QString &path, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The superuser may write everywhere: rure4-cli asks as another user, for
// whom what may only be read is read-only indeed.
void AsAnotherUser()
{
    // An ordinary user is already held to the file modes the test sets, so nothing has to change
    // for one.
    if (::geteuid() != 0)
        return;
    // The order matters: the groups and the group id go first, because after setuid the process is
    // no longer the superuser and may not change them. If a step fails, the process ends at once
    // with status 126, as asking on as the superuser would let writes through and the test would
    // pass without having tried anything. _exit skips the exit handlers and buffers.
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
        ::_exit(126);
}

// Both URLs carry a password and cannot be parsed. In this one the port is not a number, and in
// the next the bracket that opens an IPv6 host is never closed. A message that quoted the
// malformed text would give the password away.
const QString passwordAtBadPort = QStringLiteral("postgresql://line:Secret@db:5432x/line");
const QString passwordBeforeBracket = QStringLiteral("postgresql://line:Secret@[db/line");

} // namespace

// QTest runs each private slot as a test, once for every row of its _data function, with init()
// before and cleanup() after each run. A test therefore starts with a new folder and no record.
// The usual course is to Fill() a record directly, run rure4-cli as a process of its own against
// it, and compare its exit code and both of its outputs.
class CliHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    // These scopes set the environment that the commands inherit. They are declared after the
    // folder, so when the test object goes they are destroyed before the folder their paths point
    // into.
    std::unique_ptr<EnvironmentScope> dataHome;
    std::unique_ptr<EnvironmentScope> home;
    std::unique_ptr<EnvironmentScope> zone;
    std::unique_ptr<EnvironmentScope> record;

    // Only joins the name to the folder's path; nothing is created and the file need not exist. It
    // needs the folder made by init(), so it cannot be used in a _data function, which runs before
    // init() has made the folder for its rows.
    QString Path(const QString &name) const { return folder->filePath(name); }
    // Where rure4-cli keeps its record when none is named, in the test's
    // own data folder.
    QString DefaultFile() const { return Path("data/rure4/line-record.sqlite"); }

    // Keeps the actions in the record, as a station does.
    void Fill(const QString &targetText, const QList<RecordedAction> &actions)
    {
        // The checks in here end Fill alone: the test is marked as failed, but its own lines after
        // the call still run.
        QString error;
        const RecordTarget target = ParseRecordTarget(targetText, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The second argument is the station's local file. For a PostgreSQL target that is where
        // actions wait while the server is away, and for the default SQLite target it is the same
        // file as the record itself.
        LineRecord line(target, DefaultFile());
        // Opening and appending must succeed even when a shared record cannot be reached:
        // checkAndSyncAgainstAServerAwayAndBack fills one whose server is stopped and then finds
        // the actions waiting. The record goes out of scope at the end of Fill, before the test
        // runs a command on it.
        QVERIFY2(line.Open(&error), qPrintable(error));
        for (const RecordedAction &action : actions)
            QVERIFY2(line.Append(action, &error), qPrintable(error));
    }

    // Two stations: K4-0042 sent on bench-1 with memory 004 at 9, then
    // failed and passed on bench-2 with 12; K4-0043 failed on bench-2 and
    // was never passed; K4-0044 passed on bench-1 the next day.
    QList<RecordedAction> TwoStations() const
    {
        // Five actions on three units, added in the order of their times. The expected counts in
        // several tests are worked out from this list, so an action added or moved here changes
        // lineReport, malformedRowsAreLeftOutAndSaid and aRecordThatMayOnlyBeReadIsAsked as well.
        QList<RecordedAction> actions;
        RecordedAction first = Action("K4-0042", noon, "bench-1");
        first.memories = HeldMemories(9);
        actions << first;
        // A failed send 100 seconds before the one that passes on the same socket. It counts among
        // the failures by code even though the unit passes in the end.
        actions << Action("K4-0042", noon.addSecs(3600), "bench-2", "1-1", 3);
        RecordedAction second = Action("K4-0042", noon.addSecs(3700), "bench-2", "1-1");
        // Marks the send as the second try on that socket, which the JSON history must give back
        // as "attempt".
        second.attempt = 2;
        second.memories = HeldMemories(12);
        actions << second;
        // The last action on this unit is a failure, so it is the one unit that counts as failed
        // in the line's report.
        actions << Action("K4-0043", noon.addSecs(3800), "bench-2", "1-2", 3);
        actions << Action("K4-0044", noon.addDays(1), "bench-1");
        return actions;
    }

private slots:
    // The folder comes first, since the values of the variables after it are paths inside it.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // The default record lies below this folder, so the tests neither read nor change the
        // record of whoever runs them.
        dataHome = std::make_unique<EnvironmentScope>("XDG_DATA_HOME", Path("data").toUtf8());
        home = std::make_unique<EnvironmentScope>("HOME", folder->path().toUtf8());
        // The history prints local times, and a bare date for --since means local midnight. With
        // UTC both agree with the times recorded from noon, wherever the test runs.
        zone = std::make_unique<EnvironmentScope>("TZ", "UTC");
        // RURE4_RECORD names the record when --record does not, so a value from the shell that
        // started the test would otherwise decide which record is asked.
        record = std::make_unique<EnvironmentScope>("RURE4_RECORD", QByteArray());
    }
    void cleanup()
    {
        // The scopes go in the reverse order of init(). The folder stays until the next init()
        // replaces it or the test object is destroyed.
        record.reset();
        zone.reset();
        home.reset();
        dataHome.reset();
    }

    // The unit's actions from both stations, newest first, then what it
    // last held and from which actions.
    void historyShowsEveryStationNewestFirst()
    {
        // The record is written to the default path and the command is given no --record, so the
        // test also shows that rure4-cli looks for it there.
        Fill("sqlite:" + DefaultFile(), TwoStations());
        const Result result = RunCli({"history", "K4-0042"});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = Lines(result);
        // Three actions of K4-0042 and the line of what it last held. The actions of K4-0043 and
        // K4-0044 must not show.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), "2026-12-17 13:01:40  bench-2  1-1  ttyUSB0  send  ok  tech  4f");
        QCOMPARE(lines.at(1), "2026-12-17 13:00:00  bench-2  1-1  ttyUSB0  send  link error 3: "
                              "no reply  tech  4f");
        QCOMPARE(lines.at(2), "2026-12-17 12:00:00  bench-1  1-2.3  ttyUSB0  send  ok  tech  4f");
        // In this text a memory takes three characters, two hexadecimal digits and a separator, so
        // memory 004 starts 4 * 3 = 12 characters after the label. The JSON has no separators and
        // takes two.
        QVERIFY2(lines.at(3).startsWith("Last held: 0"), qPrintable(lines.at(3)));
        QVERIFY2(lines.at(3).endsWith(" (from the actions of 2026-12-17 13:01:40)"),
                 qPrintable(lines.at(3)));
        // Memory 004 from the newest action: 12, not the 9 of the first.
        QCOMPARE(lines.at(3).mid(QString("Last held: ").size() + 4 * 3, 2), "0C");
        QVERIFY(result.err.isEmpty());

        const Result json = RunCli({"history", "K4-0042", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject document = Json(json);
        QCOMPARE(document["command"].toString(), "history");
        QCOMPARE(document["serial"].toString(), "K4-0042");
        const QJsonArray actions = document["actions"].toArray();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]["station"].toString(), "bench-2");
        // The JSON has the actions in the same order as the text, newest first, so index 0 is the
        // second try on bench-2 and index 2 the send on bench-1 at noon.
        QCOMPARE(actions[0]["attempt"].toInt(), 2);
        QCOMPARE(actions[1]["code"].toInt(), 3);
        QCOMPARE(actions[2]["started"].toString(), "2026-12-17T12:00:00.000Z");
        QCOMPARE(document["last_held"].toString(), MemoriesText(HeldMemories(12)));
        // An array, because the values can come from more than one action. Here the newest send
        // knew every memory, so its time stands alone.
        QCOMPARE(document["last_held_from"].toArray(), QJsonArray({"2026-12-17T13:01:40.000Z"}));
        // The key must be there and hold null, as nothing was written. A missing key would give an
        // undefined value, for which isNull() is false.
        QVERIFY(document["file"].isNull());
    }

    // The settings it last held, as a file that check takes without a word,
    // that holds the recorded values, and that send would take.
    void lastHeldSettingsAsAFile()
    {
        Fill("sqlite:" + DefaultFile(), TwoStations());
        const QString file = Path("k4.rure4");
        const Result result = RunCli({"history", "K4-0042", "-o", file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        const QByteArray contents = ReadAll(file);
        QVERIFY(contents.startsWith(HEADER));
        // The line breaks on both sides make this match the whole line, so neither a longer number
        // nor a name that merely ends this way can pass for it.
        QVERIFY2(contents.contains("\nMemory004 = 12\n"), contents.constData());

        const Result checked = RunCli({"check", file});
        QVERIFY2(checked.exitCode == 0, qPrintable(Text(checked)));
        QVERIFY(checked.out.isEmpty());
        // The reference names memory 004 alone. That diff finds no difference shows two things: a
        // memory left out of a file stands for its factory value, and the history wrote the
        // recorded values for all the others.
        const QString reference = Path("reference.rure4");
        WriteFile(reference, HEADER + "Memory004 = 12\n");
        const Result same = RunCli({"diff", file, reference});
        QVERIFY2(same.exitCode == 0, qPrintable(Text(same)));
        QVERIFY(same.out.isEmpty());

        // To standard output, the file alone.
        const Result out = RunCli({"history", "K4-0042", "-o", "-"});
        QCOMPARE(out.exitCode, 0);
        // Byte for byte the same as the file. A line of the history mixed into standard output
        // would spoil the settings for a program that reads them from a pipe.
        QCOMPARE(out.out, contents);

        // With --json and a file, the document goes to standard output and gives the file's path
        // under "file", where a plain history has null.
        const Result json = RunCli({"history", "K4-0042", "--json", "-o", Path("again.rure4")});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(Json(json)["file"].toString(), Path("again.rure4"));
        QCOMPARE(ReadAll(Path("again.rure4")), contents);
    }

    // A file that would hold factory values in place of unknown ones is
    // never written.
    void unknownMemoriesAreRefused_data()
    {
        QTest::addColumn<QList<int>>("memories");
        QTest::addColumn<QString>("said");
        // Three neighbours and a single one, so that the message has to fold the run into
        // "005-007" and still name 040 by itself.
        QList<int> gaps = HeldMemories();
        gaps[5] = -1;
        gaps[6] = -1;
        gaps[7] = -1;
        gaps[40] = -1;
        QTest::newRow("some") << gaps
                              << "rure4-cli: no settings file for K4-0050: no recorded action "
                                 "read or wrote the memories 005-007, 040, which the file needs; "
                                 "read them from the unit with 'rure4-cli get'\n";
        // An action that recorded no memories at all gets a message of its own, without a list of
        // numbers.
        QTest::newRow("none") << QList<int>()
                              << "rure4-cli: no settings file for K4-0050: no recorded action "
                                 "read or wrote its memories\n";
    }
    void unknownMemoriesAreRefused()
    {
        QFETCH(QList<int>, memories);
        QFETCH(QString, said);
        RecordedAction action = Action("K4-0050", noon, "bench-1");
        action.memories = memories;
        Fill("sqlite:" + DefaultFile(), {action});
        const QString file = Path("k4.rure4");
        const Result result = RunCli({"history", "K4-0050", "-o", file});
        // Status 4 is what the command gives when the record cannot supply what was asked, here
        // and when the record cannot be reached. A wrong command line gives 2.
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, said);
        // The refusal has to come before the file is opened for writing, or an empty or partial
        // file would be left behind.
        QVERIFY(!QFileInfo::exists(file));
        // The history itself is still shown.
        QCOMPARE(Lines(result).size(), 2);
    }

    // A send that stopped part-way leaves the unit with the memories written
    // before the failure at their new values and the rest not known: history
    // shows them as ??, and -o writes no file until the unit is read again.
    void aSendThatStoppedLeavesTheRestUnknown_data()
    {
        // The simulated unit stops answering at this memory. Both stops lie after 004 and before
        // 014, the two memories that the file changes, so one change arrives and the other does
        // not.
        QTest::addColumn<int>("silentAt");
        QTest::newRow("no reply at memory 005") << 5;
        QTest::newRow("no reply at memory 013") << 13;
    }
    void aSendThatStoppedLeavesTheRestUnknown()
    {
        QFETCH(int, silentAt);
        // The start of the range as the messages print it, filled with zeros to three digits: 5
        // gives "005-" and 13 gives "013-".
        const QString from = QString("%1-").arg(silentAt, 3, 10, QLatin1Char('0'));
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString serial = SimulatedDevices::SerialNumber(0);
        // Reading the unit first records every memory as known. What is unknown later is then due
        // to the send, and not to a unit that was never read.
        const Result got = RunCli({"get", "-o", Path("before.rure4")});
        QVERIFY2(got.exitCode == 0, qPrintable(Text(got)));
        const QString file = Path("front-door.rure4");
        WriteFile(file, HEADER + "Memory004 = 12\nMemory014 = 7\n");
        // The fault is set after the get, which would otherwise stop at the same memory.
        QCOMPARE(devices.ApplyOptions(0, {"--silent-at", QString::number(silentAt)}), QString());

        const Result sent = RunCli({"send", file});
        QVERIFY2(sent.exitCode == 3, qPrintable(Text(sent)));
        // Checks the unit itself before the record: the write to 004 arrived, and the one to 014
        // did not.
        QCOMPARE(devices.Memories(0)[4], 12);
        QVERIFY(devices.Memories(0)[14] != 7);

        const Result history = RunCli({"history", serial});
        QVERIFY2(history.exitCode == 0, qPrintable(Text(history)));
        const QStringList lines = Lines(history);
        // The send, the get before it, the memories last held, and the line that says which of
        // them are not known.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).contains("  send  link error 3: ") &&
                     lines.at(0).contains("The KOV may now hold part of the new settings."),
                 qPrintable(lines.at(0)));
        const QString unknownLine = lines.at(3);
        QVERIFY2(unknownLine.startsWith("Not known (?\?): the memories " + from) &&
                     unknownLine.contains(", which the send of ") &&
                     unknownLine.endsWith(" may have changed; read the unit with 'rure4-cli "
                                          "get'."),
                 qPrintable(unknownLine));

        const QString lastHeld =
            Json(RunCli({"history", serial, "--json"}))["last_held"].toString();
        // Two characters for each of RECORDED_MEMORY_COUNT memories. The loop below looks at the
        // pairs of the first MEMORY_COUNT.
        QCOMPARE(lastHeld.size(), 2 * RECORDED_MEMORY_COUNT);
        for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
            const QString pair = lastHeld.mid(2 * memory, 2);
            if (!Supported(memory, 'f'))
                QCOMPARE(pair, QString("--"));
            else if (memory == 4)
                QCOMPARE(pair, QString("0C"));
            else if (memory < silentAt)
                QCOMPARE(pair, QString("%1")
                                   .arg(devices.Memories(0)[memory], 2, 16, QLatin1Char('0'))
                                   .toUpper());
            else
                QCOMPARE(pair, QString("??"));
        }

        const QString lastHeldFile = Path("last-held.rure4");
        const Result refused = RunCli({"history", serial, "-o", lastHeldFile});
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.startsWith("rure4-cli: no settings file for " + serial +
                                        ": the send of ") &&
                     refused.err.contains(" may have changed the memories " + from) &&
                     refused.err.endsWith("; read the unit with 'rure4-cli get'\n"),
                 qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(lastHeldFile));

        // Read again, the unit is known whole.
        devices.SetFaults(0, sim::Faults{});
        const Result again = RunCli({"get", "-o", Path("after.rure4")});
        QVERIFY2(again.exitCode == 0, qPrintable(Text(again)));
        const Result written = RunCli({"history", serial, "-o", lastHeldFile});
        QVERIFY2(written.exitCode == 0, qPrintable(Text(written)));
        // A file made from the record equals the one made from the unit, byte for byte, once a get
        // has replaced every doubtful value.
        QCOMPARE(ReadAll(lastHeldFile), ReadAll(Path("after.rure4")));
        // The 12 from the send that stopped is still there, since that write reached the unit
        // before the silence.
        QVERIFY(ReadAll(lastHeldFile).contains("\nMemory004 = 12\n"));
    }

    // An interrupted send is recorded as one that failed: the memories
    // acknowledged before the interrupt are known, the others are not.
    void anInterruptedSendLeavesTheRestUnknown()
    {
        SimulatedDevices::Unit slow;
        // The delay on each reply stretches the send, so that the signal arrives while memories
        // are still to be written.
        slow.replyDelayMs = 50;
        SimulatedDevices devices(Units{slow});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString serial = SimulatedDevices::SerialNumber(0);
        const QString file = Path("front-door.rure4");
        WriteFile(file, HEADER + "Memory004 = 12\n");
        // Counts the writes that the unit has received, taking a frame that starts with '*' for a
        // write. It is asked again on each call, so it can be polled while the command runs.
        const auto writes = [&devices] {
            int count = 0;
            for (const QByteArray &frame : devices.Frames(0))
                count += frame.startsWith('*') ? 1 : 0;
            return count;
        };

        RunningCli run({"send", file});
        // Waits for the first write, since a signal before it would stop a send that had changed
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(writes() > 0, FINISH_TIMEOUT);
        run.Signal(SIGINT);
        QVERIFY2(run.Finish(), qPrintable(run.Text()));
        // The usual status of a command ended by a signal, 128 plus its number: 130 for SIGINT.
        QVERIFY2(run.process.exitCode() == 128 + SIGINT, qPrintable(run.Text()));

        const QString lastHeld =
            Json(RunCli({"history", serial, "--json"}))["last_held"].toString();
        int known = 0;
        int unknown = 0;
        for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
            const QString pair = lastHeld.mid(2 * memory, 2);
            if (!Supported(memory, 'f')) {
                QCOMPARE(pair, QString("--"));
            } else if (pair == "??") {
                // No get came before this send, so a memory is known here only through a write
                // that was acknowledged.
                ++unknown;
            } else {
                // What is known comes before what is not, as written.
                QCOMPARE(unknown, 0);
                // A known value is compared with what the unit really holds, not with the file
                // that was sent.
                QCOMPARE(pair.toInt(nullptr, 16), int(devices.Memories(0)[memory]));
                ++known;
            }
        }
        // Every write the unit received is known. The write under way when the signal came must
        // therefore have had its reply taken and recorded before the command ended.
        QCOMPARE(known, writes());
        // Without this the test would also pass if the send had finished before the signal, and
        // would then say nothing about an interrupt.
        QVERIFY(unknown > 0);
        const Result refused = RunCli({"history", serial, "-o", Path("k4.rure4")});
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.contains(": the send of ") && refused.err.contains("(interrupted: "),
                 qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(Path("k4.rure4")));
    }

    // A reset the unit confirmed leaves its factory values; one it did not
    // confirm leaves every memory unknown.
    void aResetLeavesTheFactoryValuesOrNothingKnown_data()
    {
        // The options given to the simulated unit, and the exit status that the reset then has. An
        // empty list leaves the unit confirming as it should.
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("confirmed") << QStringList{} << 0;
        QTest::newRow("not confirmed") << QStringList{"--reset-reply", "NO\r"} << 3;
    }
    void aResetLeavesTheFactoryValuesOrNothingKnown()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, status);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString serial = SimulatedDevices::SerialNumber(0);
        const QString file = Path("front-door.rure4");
        // Moves memory 004 away from its factory value first, so that the reset has something to
        // undo and the record something to correct.
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const Result sent = RunCli({"send", file});
        QVERIFY2(sent.exitCode == 0, qPrintable(Text(sent)));
        // Set after the send, so that only the reset meets the fault.
        QCOMPARE(devices.ApplyOptions(0, fault), QString());
        const Result reset = RunCli({"reset", "--yes"});
        QVERIFY2(reset.exitCode == status, qPrintable(Text(reset)));

        const QString lastHeldFile = Path("last-held.rure4");
        // Asked before the get below. A get is recorded too, and its values would hide whether the
        // reset alone had made the memories known.
        const Result history = RunCli({"history", serial, "-o", lastHeldFile});
        if (status == 0) {
            QVERIFY2(history.exitCode == 0, qPrintable(Text(history)));
            const Result got = RunCli({"get", "-o", Path("unit.rure4")});
            QVERIFY2(got.exitCode == 0, qPrintable(Text(got)));
            QCOMPARE(ReadAll(lastHeldFile), ReadAll(Path("unit.rure4")));
            QVERIFY(!ReadAll(lastHeldFile).contains("\nMemory004 = 12\n"));
        } else {
            QCOMPARE(history.exitCode, 4);
            // The range starts at 000: after a reset without its confirmation not even the
            // memories of the send before it count as known.
            QVERIFY2(history.err.startsWith("rure4-cli: no settings file for " + serial +
                                            ": the reset of ") &&
                         history.err.contains(" may have changed the memories 000-"),
                     qPrintable(history.err));
            QVERIFY(!QFileInfo::exists(lastHeldFile));
        }
    }

    // A firmware update whose unit did not come back into program mode is
    // not confirmed: every memory may have changed.
    void anUpdateNotConfirmedLeavesNothingKnown()
    {
        SimulatedDevices::Unit staysOut;
        // Starts the unit on the revision before the one that is written, so there is an update to
        // make.
        staysOut.revision = 'e';
        SimulatedDevices devices(Units{staysOut});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString serial = SimulatedDevices::SerialNumber(0);
        // Makes the memories known before the update, so that their being unknown afterwards is
        // the work of the update.
        const Result got = RunCli({"get", "-o", Path("before.rure4")});
        QVERIFY2(got.exitCode == 0, qPrintable(Text(got)));
        // Waits one second only for the unit to come back, as it is not going to; a longer wait
        // would just slow the test.
        const Result updated = RunCli({"update-firmware", "--wait", "1"});
        QVERIFY2(updated.exitCode == 3, qPrintable(Text(updated)));

        const QString lastHeld =
            Json(RunCli({"history", serial, "--json"}))["last_held"].toString();
        // Which memories exist is judged by 4f, the firmware that was written, and not by the
        // revision the unit was read with. Those of 4f are all in doubt, and the others stay "--".
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            QCOMPARE(lastHeld.mid(2 * memory, 2), QString(Supported(memory, 'f') ? "??" : "--"));
        const QString file = Path("k4.rure4");
        const Result refused = RunCli({"history", serial, "-o", file});
        QCOMPARE(refused.exitCode, 4);
        QVERIFY2(refused.err.startsWith("rure4-cli: no settings file for " + serial +
                                        ": the update-firmware of ") &&
                     refused.err.contains("(firmware 4f written, not confirmed: "),
                 qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(file));
    }

    // A serial number that is SQL is a serial number; recorded texts reach
    // the terminal as escapes.
    void recordedTextsAreOnlyTexts()
    {
        // The station's name holds the sequence that sets a terminal's title: escape, "]0;", the
        // text, and a bell to end it.
        RecordedAction fragment = Action(sqlFragment, noon, "bench-\x1b]0;owned\x07");
        fragment.memories = HeldMemories();
        // The second action is there to be found again at the end, which it would not be if the
        // serial number had run as SQL.
        Fill("sqlite:" + DefaultFile(), {fragment, Action("K4-0042", noon, "bench-1")});
        const Result result = RunCli({"history", sqlFragment});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = Lines(result);
        QCOMPARE(lines.size(), 2);
        // Each control character comes out as four visible ones, such as \x1b, while the printable
        // characters between them stay as they are.
        QCOMPARE(
            lines.at(0),
            "2026-12-17 12:00:00  bench-\\x1b]0;owned\\x07  1-2.3  ttyUSB0  send  ok  tech  4f");
        QVERIFY(!result.out.contains('\x1b'));
        const QJsonObject json = Json(RunCli({"history", sqlFragment, "--json"}));
        QCOMPARE(json["actions"].toArray().size(), 1);
        // JSON gives the serial number back exactly as recorded, quote and semicolons included.
        QCOMPARE(json["actions"][0]["serial"].toString(), sqlFragment);
        // The other unit's actions are all still there.
        QCOMPARE(Lines(RunCli({"history", "K4-0042"})).size(), 2);
    }

    // Nothing recorded yet is an answer, and asking makes no file.
    void aRecordNotThereYetIsEmpty_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("history") << QStringList{"history", "K4-0042"}
                                 << "No actions recorded yet.\n";
        QTest::newRow("line-report") << QStringList{"line-report"} << "No actions recorded yet.\n";
        // The data is made before the folder of the run exists, so the text says FILE and the test
        // puts the real path in.
        QTest::newRow("record check")
            << QStringList{"record", "check"}
            << "Record: sqlite:FILE\nNo actions recorded yet: the file is made by the first "
               "action.\n";
    }
    void aRecordNotThereYetIsEmpty()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Result result = RunCli(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(QString::fromUtf8(result.out), QString(said).replace("FILE", DefaultFile()));
        QVERIFY(!QFileInfo::exists(DefaultFile()));
        // Not even the folder may appear: asking must leave the disk as it was.
        QVERIFY(!QFileInfo::exists(Path("data/rure4")));
    }

    // The line's yield, per station and per socket, since a time and of a
    // station.
    void lineReport()
    {
        const QString target = "sqlite:" + Path("line.sqlite");
        Fill(target, TwoStations());
        const Result all = RunCli({"line-report", "--record", target});
        QVERIFY2(all.exitCode == 0, qPrintable(Text(all)));
        // The numbers fit a unit that is counted once, at the station and socket of its last
        // action: K4-0042 counts for bench-2, so bench-1 has K4-0044 alone. Two of three passed,
        // which is 66.7%. The first pass goes by a unit's first action in the report, and for
        // K4-0042 that is the send on bench-1 that passed, though its first try on bench-2 failed.
        QCOMPARE(Lines(all),
                 QStringList({
                     "5 action(s).",
                     "Line: 3 unit(s) done, 2 passed, 1 failed, yield 66.7%, first-pass yield "
                     "66.7%.",
                     "Failures by code: exit status 3 (link error): 2.",
                     "Station bench-1: 1 unit(s) done, 1 passed, 0 failed, yield 100.0%, "
                     "first-pass yield 100.0%.",
                     "Station bench-2: 2 unit(s) done, 1 passed, 1 failed, yield 50.0%, "
                     "first-pass yield 50.0%.",
                     "Socket bench-1 1-2.3: 1 unit(s) done, 1 passed, 0 failed, yield 100.0%, "
                     "first-pass yield 100.0%.",
                     "Socket bench-2 1-1: 1 unit(s) done, 1 passed, 0 failed, yield 100.0%, "
                     "first-pass yield 100.0%.",
                     "Socket bench-2 1-2: 1 unit(s) done, 0 passed, 1 failed, yield 0.0%, "
                     "first-pass yield 0.0%.",
                 }));

        // The time leaves out the send at noon, so three actions of bench-2 remain. K4-0042 now
        // begins with its failure, which takes the first-pass yield to 0 while the yield is 1 of
        // 2. The JSON gives yields as fractions, 0.5 where the text has 50.0%.
        const Result since = RunCli({"line-report", "--record", target, "--since",
                                     "2026-12-17T12:30:00Z", "--station", "bench-2", "--json"});
        QCOMPARE(since.exitCode, 0);
        const QJsonObject json = Json(since);
        QCOMPARE(json["command"].toString(), "line-report");
        QCOMPARE(json["since"].toString(), "2026-12-17T12:30:00.000Z");
        QCOMPARE(json["station"].toString(), "bench-2");
        QCOMPARE(json["actions"].toInt(), 3);
        QCOMPARE(json["line"]["done"].toInt(), 2);
        QCOMPARE(json["line"]["passed"].toInt(), 1);
        QCOMPARE(json["line"]["failed"].toInt(), 1);
        QCOMPARE(json["line"]["yield"].toDouble(), 0.5);
        QCOMPARE(json["line"]["first_pass_yield"].toDouble(), 0.0);
        QCOMPARE(json["stations"].toArray().size(), 1);
        QCOMPARE(json["sockets"].toArray().size(), 2);
        QCOMPARE(json["sockets"][0]["usb_path"].toString(), "1-1");
        // Both failures count, the one on K4-0042 that was made good by the next try and the one
        // on K4-0043.
        QCOMPARE(json["failures"].toArray(),
                 QJsonArray({QJsonObject{{"code", 3}, {"name", "link error"}, {"count", 2}}}));

        // A date is local midnight: the day after holds K4-0044 alone.
        const Result day = RunCli({"line-report", "--record", target, "--since", "2026-12-18"});
        QCOMPARE(Lines(day).value(1), "Line: 1 unit(s) done, 1 passed, 0 failed, yield 100.0%, "
                                      "first-pass yield 100.0%.");
        // A time back from now.
        const QString recentTarget = "sqlite:" + Path("recent.sqlite");
        // "8h" is measured from the real clock, so these actions cannot hang on the fixed noon.
        // Nine hours and one hour back leave a wide margin on either side, and a slow run does not
        // change the result.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Fill(recentTarget, {Action("K4-0060", now.addSecs(-9 * 3600), "bench-1"),
                            Action("K4-0061", now.addSecs(-3600), "bench-2")});
        const QJsonObject recent =
            Json(RunCli({"line-report", "--record", recentTarget, "--since", "8h", "--json"}));
        QCOMPARE(recent["actions"].toInt(), 1);
        QCOMPARE(recent["stations"][0]["station"].toString(), "bench-2");
    }

    void aBadTimeIsAUsageError_data()
    {
        QTest::addColumn<QString>("time");
        // Among these are a number without a unit, a unit that does not exist, a negative span, a
        // thirteenth month, a blank where the T belongs, and hour 25. Each text is also the name
        // of its row.
        for (const char *time : {"yesterday", "8", "8x", "-2d", "2026-13-01", "2026-12-17 08:00",
                                 "2026-12-17T25:00", ""})
            QTest::newRow(time) << QString::fromLatin1(time);
    }
    void aBadTimeIsAUsageError()
    {
        QFETCH(QString, time);
        const Result result = RunCli({"line-report", "--since", time});
        // Told before any report is made: standard output stays empty, so a script cannot take a
        // report over the wrong time for the one it asked for.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("--since takes a date"), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    // A shared record away and back: the actions wait here, record check
    // says so, and record sync sends each of them once.
    void checkAndSyncAgainstAServerAwayAndBack()
    {
        PostgresCluster cluster;
        QVERIFY2(cluster.Start(), qPrintable(cluster.Error()));
        const QString url = cluster.Url();
        // Recorded while the server runs, so this action is in the shared record and its tables
        // exist before the server is stopped.
        Fill(url, {Action("K4-0042", noon, "bench-1")});
        QVERIFY2(cluster.Stop(), qPrintable(cluster.Error()));
        // Recorded with the server stopped. Both appends succeed all the same, and the actions
        // stay in the station's local file.
        Fill(url, {Action("K4-0042", noon.addSecs(60), "bench-1"),
                   Action("K4-0043", noon.addSecs(120), "bench-1")});

        const Result away = RunCli({"record", "check", "--record", url});
        QCOMPARE(away.exitCode, 4);
        const QStringList lines = Lines(away);
        QCOMPARE(lines.value(0), "Record: " + url);
        QVERIFY2(lines.value(1).startsWith("Reachable: no ("), qPrintable(lines.value(1)));
        // The schema version can only be read from the server, so it is "-" here. What waits is
        // read from the local file and is known without the server.
        QCOMPARE(lines.mid(2),
                 QStringList(
                     {"Schema version: -", "Waiting to be sent: 2",
                      "Waits: connecting 5 s, a statement 15 s, a lock 5 s; after a failure, tried "
                      "again after 30 s, growing to 240 s; a run's end waits 10 s "
                      "(--record-wait)."}));
        // A sync that cannot reach the server sends nothing and loses nothing: the count is still
        // 2.
        const Result notSent = RunCli({"record", "sync", "--record", url});
        QCOMPARE(notSent.exitCode, 4);
        QCOMPARE(Lines(notSent).mid(1), QStringList({"Sent: 0", "Still waiting: 2"}));
        QVERIFY2(notSent.err.startsWith("rure4-cli: cannot reach the record " + url),
                 qPrintable(notSent.err));
        const Result history = RunCli({"history", "K4-0042", "--record", url});
        QCOMPARE(history.exitCode, 4);

        // The URL was taken before the stop and is used again below, so the server has to come
        // back on the same port.
        QVERIFY2(cluster.Restart(), qPrintable(cluster.Error()));
        // From here on the record is named by the variable alone, and the commands below carry no
        // --record.
        EnvironmentScope station("RURE4_RECORD", url.toUtf8());
        const Result back = RunCli({"record", "check", "--json"});
        // Status 1 lies between the two others: the record can be reached, which 4 would deny, but
        // actions still wait, which 0 would deny. The check only reports them; they are still
        // there for the sync.
        QCOMPARE(back.exitCode, 1);
        QJsonObject json = Json(back);
        QCOMPARE(json["command"].toString(), "record check");
        QCOMPARE(json["reachable"].toBool(), true);
        QCOMPARE(json["schema_version"].toInt(), RECORD_SCHEMA_VERSION);
        QCOMPARE(json["waiting"].toInt(), 2);
        const Result sync = RunCli({"record", "sync"});
        QVERIFY2(sync.exitCode == 0, qPrintable(Text(sync)));
        QCOMPARE(Lines(sync), QStringList({"Record: " + url, "Sent: 2", "Still waiting: 0"}));
        // A second sync has nothing to send, so the first one must have marked its actions as
        // sent.
        const Result again = RunCli({"record", "sync", "--json"});
        QCOMPARE(again.exitCode, 0);
        json = Json(again);
        QCOMPARE(json["sent"].toInt(), 0);
        QCOMPARE(json["waiting"].toInt(), 0);
        const Result checked = RunCli({"record", "check"});
        QCOMPARE(checked.exitCode, 0);
        QCOMPARE(
            Lines(checked).mid(1),
            QStringList(
                {"Reachable: yes", QStringLiteral("Schema version: %1").arg(RECORD_SCHEMA_VERSION),
                 "Waiting to be sent: 0",
                 "Waits: connecting 5 s, a statement 15 s, a lock 5 s; after a failure, tried "
                 "again after 30 s, growing to 240 s; a run's end waits 10 s "
                 "(--record-wait)."}));

        QString count;
        QVERIFY2(cluster.Sql("SELECT COUNT(*) || ' ' || COUNT(DISTINCT id) FROM rure4_actions",
                             "line", &count),
                 qPrintable(cluster.Error()));
        // Three rows with three different ids: one recorded directly and two sent by the sync,
        // none of them twice.
        QCOMPARE(count.trimmed(), "3 3");
        QCOMPARE(Lines(RunCli({"history", "K4-0042"})).size(), 3);
        const QJsonObject report = Json(RunCli({"line-report", "--json"}));
        QCOMPARE(report["actions"].toInt(), 3);
    }

    // Rows no action would leave (put there with SQL) are left out of the
    // line's report and the unit's history, which say how many; none counts
    // as a pass, and a text of 20 million characters is shown cut.
    void malformedRowsAreLeftOutAndSaid_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }
    void malformedRowsAreLeftOutAndSaid()
    {
        QFETCH(bool, postgres);
        // Made in both rows of the test but started only for PostgreSQL, as the lambda below
        // refers to it either way.
        PostgresCluster cluster;
        QString target = "sqlite:" + Path("line.sqlite");
        if (postgres) {
            QVERIFY2(cluster.Start(), qPrintable(cluster.Error()));
            target = cluster.Url();
        }
        // Four actions that will be spoiled, all on bench-3, so that the station's name in the
        // report would betray any that slipped through. The last is given the serial number
        // K4-0042 to bring one of them into that unit's history.
        QList<RecordedAction> hostile;
        for (int unit = 0; unit < 4; ++unit)
            hostile << Action(QStringLiteral("K4-009%1").arg(unit), noon.addSecs(7200 + unit),
                              "bench-3");
        hostile[3].serial = "K4-0042";
        RecordedAction huge = Action("K4-0042", noon.addSecs(3750), "bench-2", "1-1");
        Fill(target, TwoStations() + hostile + QList<RecordedAction>{huge});
        // Runs a statement on whichever database the row uses, past the record's own layer and its
        // checks.
        const auto tamper = [&](const QString &statement) {
            return postgres ? cluster.Sql(statement)
                            : OnSqliteFile(Path("line.sqlite"), {statement});
        };
        // The two lists differ because the databases do. SQLite keeps text in an integer column
        // and takes 1099511627776, which is 2^40 and beyond 32 bits. PostgreSQL refuses both, so
        // its rows hold bad values that the column types allow.
        const QStringList values = postgres
                                       ? QStringList{"code = 2147483647", "code = -1",
                                                     "station = NULL", "memories = 'xyz'"}
                                       : QStringList{"code = 'zz'", "code = 1099511627776",
                                                     "started = 'yesterday'", "memories = 'xyz'"};
        // The column is declared NOT NULL, and the update to NULL below would fail while that
        // stands.
        if (postgres)
            QVERIFY(tamper("ALTER TABLE rure4_actions ALTER COLUMN station DROP NOT NULL"));
        for (int row = 0; row < hostile.size(); ++row)
            QVERIFY(tamper(QStringLiteral("UPDATE rure4_actions SET %1 WHERE id = '%2'")
                               .arg(values[row], hostile[row].id.toString(QUuid::WithoutBraces))));
        // Makes the long text inside the database, so it need not be sent there. In SQLite, ten
        // million zero bytes become twenty million digits 0 in hexadecimal, and each is replaced
        // with r.
        QVERIFY(tamper(QStringLiteral("UPDATE rure4_actions SET result = %1 WHERE id = '%2'")
                           .arg(postgres ? "repeat('r', 20000000)"
                                         : "replace(hex(zeroblob(10000000)), '0', 'r')",
                                huge.id.toString(QUuid::WithoutBraces))));

        const Result report = RunCli({"line-report", "--record", target});
        QVERIFY2(report.exitCode == 0, qPrintable(Text(report)));
        const QStringList lines = Lines(report);
        // Ten rows were recorded: five of the two stations, four spoiled, and the long one. Six
        // remain, and the spoiled four are named in the last line. Their codes were 0 when
        // recorded, so counting one by mistake would raise the passes.
        QCOMPARE(lines.value(0), "6 action(s).");
        QCOMPARE(lines.value(1), "Line: 3 unit(s) done, 2 passed, 1 failed, yield 66.7%, "
                                 "first-pass yield 66.7%.");
        QCOMPARE(lines.last(), "4 rows of the record could not be read and are left out.");
        QVERIFY2(!report.out.contains("bench-3"), report.out.constData());
        QVERIFY(report.err.isEmpty());
        const Result json = RunCli({"line-report", "--record", target, "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject document = Json(json);
        QCOMPARE(document["actions"].toInt(), 6);
        QCOMPARE(document["unreadable"].toInt(), 4);
        QCOMPARE(document["waiting"].toInt(), 0);
        QCOMPARE(document["line"]["passed"].toInt(), 2);
        QCOMPARE(document["line"]["done"].toInt(), 3);

        const Result history = RunCli({"history", "K4-0042", "--record", target});
        QVERIFY2(history.exitCode == 0, qPrintable(Text(history)));
        const QStringList shown = Lines(history);
        // Four readable actions, the line of the last held memories, and the note about the row
        // left out. That row is the newest of the unit, at 14:00:03, yet the list starts with the
        // one of 13:02:30.
        QCOMPARE(shown.size(), 6);
        // The cut text has 4096 characters: 4095 of the recorded ones and an ellipsis in the last
        // place.
        const QString cut = QString(4095, u'r') + QChar(0x2026);
        QCOMPARE(shown.at(0),
                 "2026-12-17 13:02:30  bench-2  1-1  ttyUSB0  send  " + cut + "  tech  4f");
        QCOMPARE(shown.at(1), "2026-12-17 13:01:40  bench-2  1-1  ttyUSB0  send  ok  tech  4f");
        QVERIFY2(shown.at(4).startsWith("Last held: "), qPrintable(shown.at(4)));
        QCOMPARE(shown.at(5), "1 row of the record could not be read and is left out.");
        const QJsonObject unit = Json(RunCli({"history", "K4-0042", "--record", target, "--json"}));
        QCOMPARE(unit["actions"].toArray().size(), 4);
        QCOMPARE(unit["unreadable"].toInt(), 1);
        QCOMPARE(unit["actions"][0]["result"].toString(), cut);
        // The default of true makes a missing key fail here; toBool() alone would give false for
        // it and pass.
        QCOMPARE(unit["actions"][0]["waiting"].toBool(true), false);
    }

    // A station that kept a record of its own and then joined a shared one:
    // its questions ask the line's database and the actions that wait here
    // to be sent, marked, never its own record from before.
    void aSharedRecordIsAskedNotTheStationsOwnFile()
    {
        PostgresCluster cluster;
        QVERIFY2(cluster.Start(), qPrintable(cluster.Error()));
        const QString url = cluster.Url();
        // Six actions on its own: three on K4-0042.
        QList<RecordedAction> own;
        // Odd numbers go to K4-0042 and even ones to K4-0080, K4-0082 and K4-0084. All are two
        // hours before noon, and none of them may appear in an answer below.
        for (int i = 0; i < 6; ++i)
            own << Action(i % 2 ? "K4-0042" : QStringLiteral("K4-008%1").arg(i),
                          noon.addSecs(-7200 + i), "bench-1");
        Fill("sqlite:" + DefaultFile(), own);
        // Seventeen of the line, two of them on K4-0042, recorded by others.
        QList<RecordedAction> line;
        // Sixteen units: K4-0042 twice, then K4-0102 to K4-0116 once each. The one at i = 5 fails
        // and is the only failure.
        for (int i = 0; i < 17; ++i)
            line << Action(i < 2 ? "K4-0042"
                                 : QStringLiteral("K4-01%1").arg(i, 2, 10, QLatin1Char('0')),
                           noon.addSecs(i * 60), "bench-2", "1-1", i == 5 ? 3 : 0);
        {
            QString error;
            // Uses a local file of its own, as another computer would. With the default file these
            // actions would pass through this station's record and blur what is being tested.
            LineRecord others(ParseRecordTarget(url, &error), Path("others.sqlite"));
            QVERIFY2(others.Open(&error), qPrintable(error));
            for (const RecordedAction &action : line)
                QVERIFY2(others.Append(action, &error), qPrintable(error));
        }
        // Two waiting here to be sent, one on K4-0042.
        const RecordedAction waitingAction = Action("K4-0042", noon.addSecs(3600), "bench-1");
        {
            QString error;
            // Opens the station's default file directly, the one that already holds its own
            // earlier actions. Inserted with false, the two actions below are those that the
            // commands then report as waiting to be sent.
            RecordDatabase local(ParseRecordTarget("sqlite:" + DefaultFile(), &error));
            QVERIFY2(local.Open(&error), qPrintable(error));
            QVERIFY2(local.Insert(waitingAction, false, &error), qPrintable(error));
            QVERIFY2(local.Insert(Action("K4-0200", noon.addSecs(3660), "bench-1"), false, &error),
                     qPrintable(error));
        }

        const Result report = RunCli({"line-report", "--record", url});
        QVERIFY2(report.exitCode == 0, qPrintable(Text(report)));
        const QStringList lines = Lines(report);
        // Seventeen from the server and two that wait here. The units are the sixteen of the line
        // and K4-0200, and 16 of 17 passed, which is 94.1%. The six older actions would make it
        // 25.
        QCOMPARE(lines.value(0), "19 action(s).");
        QCOMPARE(lines.value(1), "Line: 17 unit(s) done, 16 passed, 1 failed, yield 94.1%, "
                                 "first-pass yield 94.1%.");
        QCOMPARE(lines.last(), "Still to be sent from this computer to the shared record: 2 "
                               "action(s).");
        const QJsonObject json = Json(RunCli({"line-report", "--record", url, "--json"}));
        QCOMPARE(json["actions"].toInt(), 19);
        QCOMPARE(json["waiting"].toInt(), 2);
        QCOMPARE(json["unreadable"].toInt(), 0);

        const Result history = RunCli({"history", "K4-0042", "--record", url});
        QVERIFY2(history.exitCode == 0, qPrintable(Text(history)));
        const QStringList shown = Lines(history);
        // One action that waits, two from the server, and the line of the last held memories. The
        // three sends this station once recorded on K4-0042 by itself are absent.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0), "2026-12-17 13:00:00  bench-1  1-2.3  ttyUSB0  send  ok  tech  4f"
                              "  (waiting to be sent)");
        QCOMPARE(shown.at(1), "2026-12-17 12:01:00  bench-2  1-1  ttyUSB0  send  ok  tech  4f");
        QCOMPARE(shown.at(2), "2026-12-17 12:00:00  bench-2  1-1  ttyUSB0  send  ok  tech  4f");
        const QJsonObject unit = Json(RunCli({"history", "K4-0042", "--record", url, "--json"}));
        const QJsonArray actions = unit["actions"].toArray();
        QCOMPARE(actions.size(), 3);
        // Compared by id, so it must be the very action that was inserted and not another that
        // looks the same.
        QCOMPARE(actions[0]["id"].toString(), waitingAction.id.toString(QUuid::WithoutBraces));
        QCOMPARE(actions[0]["waiting"].toBool(), true);
        QCOMPARE(actions[1]["waiting"].toBool(true), false);

        // The shared record away: said, and only what waits here is shown.
        const QString away = QStringLiteral("postgresql://rure4@127.0.0.1:1/line");
        // Status 4 though a list is shown, so a script can tell this partial answer from a whole
        // one.
        const Result alone = RunCli({"history", "K4-0042", "--record", away});
        QCOMPARE(alone.exitCode, 4);
        QVERIFY2(alone.err.startsWith("rure4-cli: cannot reach the record " + away + ": "),
                 qPrintable(alone.err));
        // Two lines only. There is no "Last held" line, because the server may know of later
        // actions on the unit, and what waits here cannot settle that.
        QCOMPARE(Lines(alone), QStringList({shown.at(0), "The shared record could not be reached: "
                                                         "only the actions waiting on this "
                                                         "computer to be sent are shown."}));
        const Result aloneReport = RunCli({"line-report", "--record", away, "--json"});
        QCOMPARE(aloneReport.exitCode, 4);
        QCOMPARE(Json(aloneReport)["status"].toInt(), 4);
        // The two waiting actions are still counted in the report, with the status in the JSON to
        // say that the line's own are missing.
        QCOMPARE(Json(aloneReport)["actions"].toInt(), 2);
        QCOMPARE(Json(aloneReport)["waiting"].toInt(), 2);
        // No settings file from what waits here alone.
        const Result file = RunCli({"history", "K4-0042", "--record", away, "-o", Path("k.rure4")});
        QCOMPARE(file.exitCode, 4);
        QVERIFY(!QFileInfo::exists(Path("k.rure4")));
        QCOMPARE(Lines(file).value(0), shown.at(0));
        const Result piped = RunCli({"history", "K4-0042", "--record", away, "-o", "-"});
        QCOMPARE(piped.exitCode, 4);
        // Nothing at all goes to standard output, not even the history, since whatever reads the
        // pipe would take it for settings.
        QCOMPARE(piped.out, QByteArray());
    }

    // A record's URL with a password, malformed besides, named on the
    // command line or in RURE4_RECORD: it is refused without a trace of
    // the password, in text and in JSON.
    void aPasswordIsNeverShown_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment"); // RURE4_RECORD
        QTest::newRow("history --record")
            << QStringList{"history", "K4-0042", "--record", passwordAtBadPort} << QString();
        QTest::newRow("line-report --record")
            << QStringList{"line-report", "--record", passwordBeforeBracket} << QString();
        QTest::newRow("record check --record")
            << QStringList{"record", "check", "--record", passwordAtBadPort} << QString();
        QTest::newRow("record check --json --record")
            << QStringList{"record", "check", "--json", "--record", passwordBeforeBracket}
            << QString();
        // The variable is tried as well as the option, because the text reaches the program by
        // another way there.
        QTest::newRow("history from RURE4_RECORD")
            << QStringList{"history", "K4-0042"} << passwordBeforeBracket;
        QTest::newRow("record sync --json from RURE4_RECORD")
            << QStringList{"record", "sync", "--json"} << passwordAtBadPort;
        // identify asks nothing of the record, yet it is stopped by the URL too, and under the
        // same rule about the password.
        QTest::newRow("a device command from RURE4_RECORD")
            << QStringList{"identify", "--all", "--json"} << passwordAtBadPort;
    }
    void aPasswordIsNeverShown()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        // Replaces the value from init() for this run. It is declared in the test, so it ends
        // before cleanup() resets the outer one.
        EnvironmentScope named("RURE4_RECORD",
                               environment.isEmpty() ? QByteArray() : environment.toUtf8());
        const Result result = RunCli(arguments);
        QCOMPARE(result.exitCode, 2);
        // Both outputs are joined, because with --json the message may be in the document and not
        // among the errors.
        const QString said = QString::fromUtf8(result.out) + result.err;
        QVERIFY2(said.contains("the URL holds a password"), qPrintable(said));
        QVERIFY2(!said.contains("Secret"), qPrintable(said));
    }

    // A record that is not one of this program's, or not of its version,
    // says what to do, and is left as it was.
    void aRecordNotOfThisVersionSaysWhatToDo_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("said");
        // An empty file and a file with other tables get the same answer: neither has the table
        // that holds the schema version.
        const QString notMade = "the file holds no line record yet: the first action recorded "
                                "into it makes one; or name the record's own file";
        QTest::newRow("an empty file") << QStringList() << notMade;
        QTest::newRow("another program's tables")
            << QStringList{"CREATE TABLE notes (note TEXT)"} << notMade;
        // Version 0 is below the 1 that this program writes. Asking must not raise it; by the
        // message, that is left to the next recorded action. The versions are written out in these
        // texts, so they have to be changed along with RECORD_SCHEMA_VERSION.
        QTest::newRow("an older version")
            << QStringList{"CREATE TABLE rure4_schema (version INTEGER NOT NULL)",
                           "INSERT INTO rure4_schema VALUES (0)"}
            << "the record has schema version 0, older than this RURe4's 1: the next action "
               "recorded into it brings it up to date";
        // SQLite stores the word as text although the column is declared INTEGER, so the version
        // has to be checked for its type and not only for its value.
        QTest::newRow("a version that is text")
            << QStringList{"CREATE TABLE rure4_schema (version INTEGER NOT NULL)",
                           "INSERT INTO rure4_schema VALUES ('one')"}
            << "the record's table rure4_schema is not as RURe4 makes it: the database was "
               "made by another program or is damaged; name another record";
        // The version is right but the table of actions has only an id, so the version alone
        // cannot be relied on to tell that the record is whole.
        QTest::newRow("actions without their columns")
            << QStringList{"CREATE TABLE rure4_schema (version INTEGER NOT NULL)",
                           "INSERT INTO rure4_schema VALUES (1)", "CREATE TABLE rure4_actions (id)"}
            << "the record's table rure4_actions is not as RURe4 makes it: the database was "
               "made by another program or is damaged; name another record";
        QTest::newRow("a newer version")
            << QStringList{"CREATE TABLE rure4_schema (version INTEGER NOT NULL)",
                           "INSERT INTO rure4_schema VALUES (7)"}
            << "the record has schema version 7, made by a newer RURe4; this one knows "
               "versions up to 1";
    }
    void aRecordNotOfThisVersionSaysWhatToDo()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, said);
        const QString file = Path("odd.sqlite");
        {
            // Makes the file with no bytes in it, which SQLite opens as an empty database. It must
            // exist beforehand, since a file that is not there is answered differently, with "No
            // actions recorded yet."
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        QVERIFY(OnSqliteFile(file, statements));
        const QByteArray before = Contents(file);
        const QString target = "sqlite:" + file;
        // All three commands that ask must give the same message, and the file is compared after
        // each of them.
        for (const QStringList &arguments : {QStringList{"history", "K4-0042", "--record", target},
                                             QStringList{"line-report", "--record", target},
                                             QStringList{"record", "check", "--record", target}}) {
            const Result result = RunCli(arguments);
            QCOMPARE(result.exitCode, 4);
            QCOMPARE(
                result.err,
                QStringLiteral("rure4-cli: cannot read the record %1: %2\n").arg(target, said));
            QVERIFY(Contents(file) == before);
            // Looks for anything SQLite may put beside the database, such as a journal or a
            // write-ahead log, which would show that a command had opened the file for writing.
            QCOMPARE(QDir(Path(".")).entryList({"odd.sqlite*"}), QStringList{"odd.sqlite"});
        }
    }

    // A record nobody may write to (a file of another user, a read-only
    // folder or mount, an archived copy) is asked as it is.
    void aRecordThatMayOnlyBeReadIsAsked_data()
    {
        QTest::addColumn<bool>("writeAheadLog");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("folderOfTheAsker"); // otherwise one nobody may write to
        QTest::addColumn<bool>("fileOfAnother");
        // The columns are the journal mode, the file's mode, whether the asker may write to the
        // folder, and whether the file belongs to a third user. The combinations matter because
        // SQLite normally needs to make files beside a database in write-ahead mode even to read
        // it.
        QTest::newRow("a read-only file") << false << 0444 << true << false;
        QTest::newRow("a read-only file with a write-ahead log") << true << 0444 << true << false;
        QTest::newRow("a read-only folder") << false << 0644 << false << false;
        QTest::newRow("a read-only folder, a write-ahead log") << true << 0644 << false << false;
        QTest::newRow("another user's file") << true << 0644 << false << true;
    }
    void aRecordThatMayOnlyBeReadIsAsked()
    {
        QFETCH(bool, writeAheadLog);
        QFETCH(int, fileMode);
        QFETCH(bool, folderOfTheAsker);
        QFETCH(bool, fileOfAnother);
        // Giving a file away takes the superuser, and without that this row would repeat a case of
        // a file the asker owns.
        if (fileOfAnother && ::geteuid() != 0)
            QSKIP("only the superuser can give a file to another user");
        const QString archive = Path("archive");
        QVERIFY(QDir().mkpath(archive));
        const QString file = archive + "/line.sqlite";
        const QString target = "sqlite:" + file;
        Fill(target, TwoStations());
        // The journal mode is kept in the database file itself, so this one change holds for later
        // openings. It has to be made now, while the file and the folder can still be written to.
        if (!writeAheadLog)
            QVERIFY(OnSqliteFile(file, {"PRAGMA journal_mode = DELETE"}));
        // No log or shared-memory file may be left from the filling, or the readers would find
        // ready-made what they are meant to do without.
        QCOMPARE(QDir(archive).entryList(QDir::Files), QStringList{"line.sqlite"});
        const QByteArray before = Contents(file);
        // QTemporaryDir makes a folder that only its owner may enter. The other user has to pass
        // through it to reach the archive.
        Chmod(folder->path(), 0755);
        Chmod(file, mode_t(fileMode));
        if (::geteuid() == 0) {
            // The folder goes to the asker or stays with the superuser, whom the asker cannot
            // write as.
            const uid_t folderOwner = folderOfTheAsker ? NOBODY : 0;
            QCOMPARE(::chown(QFile::encodeName(archive).constData(), folderOwner, folderOwner), 0);
            // NOBODY - 1 is a user who is neither the superuser nor the asker, so mode 0644 lets
            // the asker read the file and no more.
            const uid_t fileOwner = fileOfAnother ? NOBODY - 1 : NOBODY;
            QCOMPARE(::chown(QFile::encodeName(file).constData(), fileOwner, fileOwner), 0);
        }
        // Done last, when nothing more has to be made in the folder. Mode 0555 also takes the
        // write permission from the owner, which is what counts when the test runs as an ordinary
        // user who owns it.
        Chmod(archive, folderOfTheAsker ? 0755 : 0555);

        // AsAnotherUser is handed over so that the command asks without the superuser's rights.
        // The superuser ignores these modes, and with those rights the test would show nothing.
        const Result history = RunCli({"history", "K4-0042", "--record", target}, AsAnotherUser);
        QVERIFY2(history.exitCode == 0, qPrintable(Text(history)));
        QCOMPARE(Lines(history).size(), 4);
        const Result report = RunCli({"line-report", "--json", "--record", target}, AsAnotherUser);
        QVERIFY2(report.exitCode == 0, qPrintable(Text(report)));
        QCOMPARE(Json(report)["actions"].toInt(), 5);
        const Result check = RunCli({"record", "check", "--record", target}, AsAnotherUser);
        QVERIFY2(check.exitCode == 0, qPrintable(Text(check)));
        // A SQLite record has no "Waits" line, unlike the shared one, and nothing in it waits to
        // be sent.
        QCOMPARE(Lines(check), QStringList({"Record: " + target, "Reachable: yes",
                                            "Schema version: 1", "Waiting to be sent: 0"}));
        QVERIFY(Contents(file) == before);
        // Gives the write permission back, as an ordinary user could not otherwise remove the
        // files in the folder when the temporary folder is deleted.
        Chmod(archive, 0755);
    }

    // A station's role on a database whose owner has not made the tables
    // yet is told that the owner makes them first; once made, it records.
    void aStationsRoleBeforeTheTablesAreMadeIsTold()
    {
        PostgresCluster cluster;
        QVERIFY2(cluster.Start(), qPrintable(cluster.Error()));
        // Leaves the role with no more than connecting and looking into the schema. The rights of
        // PUBLIC have to be taken away first, because every role shares them and station could
        // otherwise gain more through them than its own grants give.
        QVERIFY2(cluster.Sql("CREATE ROLE station LOGIN; REVOKE ALL ON DATABASE line FROM "
                             "PUBLIC; GRANT CONNECT ON DATABASE line TO station; REVOKE CREATE "
                             "ON SCHEMA public FROM PUBLIC; GRANT USAGE ON SCHEMA public TO "
                             "station"),
                 qPrintable(cluster.Error()));
        const QString station =
            QStringLiteral("postgresql://station@127.0.0.1:%1/line").arg(cluster.Port());

        // Under "record check" the missing tables count as not reachable, with the reason in
        // brackets, and the line names who has to act.
        const Result check = RunCli({"record", "check", "--record", station});
        QCOMPARE(check.exitCode, 4);
        QCOMPARE(Lines(check).value(1),
                 "Reachable: no (the database holds no line record yet, and this role may not "
                 "make its tables: the database's owner runs rure4-cli record check first)");
        const Result history = RunCli({"history", "K4-0042", "--record", station});
        QCOMPARE(history.exitCode, 4);
        QCOMPARE(history.err, "rure4-cli: cannot reach the record " + station +
                                  ": the database holds no line record yet: its owner makes the "
                                  "tables with rure4-cli record check first\n");

        // The check makes the tables when the role is allowed to, so running it once as the owner
        // is all the setting up that is needed.
        const Result owner = RunCli({"record", "check", "--record", cluster.Url()});
        QVERIFY2(owner.exitCode == 0, qPrintable(Text(owner)));
        // The tables are there now but belong to the owner, so the reason changes from missing
        // tables to missing rights.
        const Result ungranted = RunCli({"record", "check", "--record", station});
        QCOMPARE(ungranted.exitCode, 4);
        QCOMPARE(Lines(ungranted).value(1),
                 "Reachable: no (this role may not read the record's tables: the database's owner "
                 "grants it SELECT and INSERT on rure4_actions and SELECT on rure4_schema)");
        // Exactly the rights that the message before asked for. That the check then succeeds shows
        // that the advice is enough and that no right to make or change tables is needed.
        QVERIFY2(cluster.Sql("GRANT SELECT, INSERT ON rure4_actions TO station; GRANT SELECT ON "
                             "rure4_schema TO station"),
                 qPrintable(cluster.Error()));
        const Result made = RunCli({"record", "check", "--record", station});
        QVERIFY2(made.exitCode == 0, qPrintable(Text(made)));
        const Result none = RunCli({"history", "K4-0042", "--record", station});
        // No action has been recorded in this database yet, and for a role that may read it that
        // is an answer with status 0, not a failure.
        QVERIFY2(none.exitCode == 0, qPrintable(Text(none)));
    }

    void noRecordIsNothingToAsk()
    {
        // The two contradict each other: history only reads the record, and --no-record takes it
        // away. It is refused as a wrong command line, with status 2, and not answered as an empty
        // history.
        const Result result = RunCli({"history", "K4-0042", "--no-record"});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, "rure4-cli: with --no-record there is no record to ask\n");
    }
};

// The class with Q_OBJECT is declared in a .cpp file and not in a header, so the code that moc
// makes for it is included below, after the full declaration.
RURE4_TEST_MAIN(CliHistoryTest)
#include "tst_cli_history.moc"
