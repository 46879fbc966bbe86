// rure4-cli asking the line record: a unit's history and the settings it
// last held, the line's report, and the record's state, against a record
// filled through the record's own layer (a SQLite file, and a PostgreSQL
// server of the test's own that is stopped and started again).

#include "model/MemoryMap.h"
#include "record/LineRecord.h"
#include "support/CliProcess.h"
#include "support/PostgresCluster.h"
#include "support/TestApplication.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

const QDateTime noon = QDateTime(QDate(2026, 12, 17), QTime(12, 0, 0), Qt::UTC);
const QString sqlFragment = QStringLiteral("'); DROP TABLE rure4_actions;--");

// What a unit holds after a get or a send of firmware 4f: the factory values
// with memory 004 at 12, every memory 4f has known; none known for the others.
QList<int> HeldMemories(int memory004 = 12)
{
    QList<int> memories;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        memories << (Supported(memory, 'f') ? int(defaultImage[memory]) : -1);
    memories[4] = memory004;
    return memories;
}

RecordedAction Action(const QString &serial, const QDateTime &started, const QString &station,
                      const QString &usbPath = QStringLiteral("1-2.3"), int code = 0)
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
    action.started = started;
    action.durationMs = 800;
    action.code = code;
    action.result = code == 0 ? QStringLiteral("ok") : QStringLiteral("link error 3: no reply");
    action.firmwareBefore = QStringLiteral("4f");
    action.firmwareAfter = QStringLiteral("4f");
    action.toolVersion = QStringLiteral("1.4.0.0");
    return action;
}

QJsonObject Json(const Result &result)
{
    return QJsonDocument::fromJson(result.out).object();
}

QStringList Lines(const Result &result)
{
    QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

} // namespace

class CliHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<EnvironmentScope> dataHome;
    std::unique_ptr<EnvironmentScope> home;
    std::unique_ptr<EnvironmentScope> zone;
    std::unique_ptr<EnvironmentScope> record;

    QString Path(const QString &name) const { return folder->filePath(name); }
    // Where rure4-cli keeps its record when none is named, in the test's
    // own data folder.
    QString DefaultFile() const { return Path("data/rure4/line-record.sqlite"); }

    // Keeps the actions in the record, as a station does.
    void Fill(const QString &targetText, const QList<RecordedAction> &actions)
    {
        QString error;
        const RecordTarget target = ParseRecordTarget(targetText, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        LineRecord line(target, DefaultFile());
        QVERIFY2(line.Open(&error), qPrintable(error));
        for (const RecordedAction &action : actions)
            QVERIFY2(line.Append(action, &error), qPrintable(error));
    }

    // Two stations: K4-0042 sent on bench-1 with memory 004 at 9, then
    // failed and passed on bench-2 with 12; K4-0043 failed on bench-2 and
    // was never passed; K4-0044 passed on bench-1 the next day.
    QList<RecordedAction> TwoStations() const
    {
        QList<RecordedAction> actions;
        RecordedAction first = Action("K4-0042", noon, "bench-1");
        first.memories = HeldMemories(9);
        actions << first;
        actions << Action("K4-0042", noon.addSecs(3600), "bench-2", "1-1", 3);
        RecordedAction second = Action("K4-0042", noon.addSecs(3700), "bench-2", "1-1");
        second.attempt = 2;
        second.memories = HeldMemories(12);
        actions << second;
        actions << Action("K4-0043", noon.addSecs(3800), "bench-2", "1-2", 3);
        actions << Action("K4-0044", noon.addDays(1), "bench-1");
        return actions;
    }

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        dataHome = std::make_unique<EnvironmentScope>("XDG_DATA_HOME", Path("data").toUtf8());
        home = std::make_unique<EnvironmentScope>("HOME", folder->path().toUtf8());
        zone = std::make_unique<EnvironmentScope>("TZ", "UTC");
        record = std::make_unique<EnvironmentScope>("RURE4_RECORD", QByteArray());
    }
    void cleanup()
    {
        record.reset();
        zone.reset();
        home.reset();
        dataHome.reset();
    }

    // The unit's actions from both stations, newest first, then what it
    // last held and from which actions.
    void historyShowsEveryStationNewestFirst()
    {
        Fill("sqlite:" + DefaultFile(), TwoStations());
        const Result result = RunCli({"history", "K4-0042"});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = Lines(result);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), "2026-12-17 13:01:40  bench-2  1-1  ttyUSB0  send  ok  tech  4f");
        QCOMPARE(lines.at(1), "2026-12-17 13:00:00  bench-2  1-1  ttyUSB0  send  link error 3: "
                              "no reply  tech  4f");
        QCOMPARE(lines.at(2), "2026-12-17 12:00:00  bench-1  1-2.3  ttyUSB0  send  ok  tech  4f");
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
        QCOMPARE(actions[0]["attempt"].toInt(), 2);
        QCOMPARE(actions[1]["code"].toInt(), 3);
        QCOMPARE(actions[2]["started"].toString(), "2026-12-17T12:00:00.000Z");
        QCOMPARE(document["last_held"].toString(), MemoriesText(HeldMemories(12)));
        QCOMPARE(document["last_held_from"].toArray(), QJsonArray({"2026-12-17T13:01:40.000Z"}));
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
        QVERIFY2(contents.contains("\nMemory004 = 12\n"), contents.constData());

        const Result checked = RunCli({"check", file});
        QVERIFY2(checked.exitCode == 0, qPrintable(Text(checked)));
        QVERIFY(checked.out.isEmpty());
        const QString reference = Path("reference.rure4");
        WriteFile(reference, HEADER + "Memory004 = 12\n");
        const Result same = RunCli({"diff", file, reference});
        QVERIFY2(same.exitCode == 0, qPrintable(Text(same)));
        QVERIFY(same.out.isEmpty());

        // To standard output, the file alone.
        const Result out = RunCli({"history", "K4-0042", "-o", "-"});
        QCOMPARE(out.exitCode, 0);
        QCOMPARE(out.out, contents);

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
        QList<int> gaps = HeldMemories();
        gaps[5] = -1;
        gaps[6] = -1;
        gaps[7] = -1;
        gaps[40] = -1;
        QTest::newRow("some") << gaps
                              << "rure4-cli: no settings file for K4-0050: no recorded action "
                                 "read or wrote the memories 005-007, 040, which the file needs; "
                                 "read them from the unit with 'rure4-cli get'\n";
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
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, said);
        QVERIFY(!QFileInfo::exists(file));
        // The history itself is still shown.
        QCOMPARE(Lines(result).size(), 2);
    }

    // A serial number that is SQL is a serial number; recorded texts reach
    // the terminal as escapes.
    void recordedTextsAreOnlyTexts()
    {
        RecordedAction fragment = Action(sqlFragment, noon, "bench-\x1b]0;owned\x07");
        fragment.memories = HeldMemories();
        Fill("sqlite:" + DefaultFile(), {fragment, Action("K4-0042", noon, "bench-1")});
        const Result result = RunCli({"history", sqlFragment});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = Lines(result);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(
            lines.at(0),
            "2026-12-17 12:00:00  bench-\\x1b]0;owned\\x07  1-2.3  ttyUSB0  send  ok  tech  4f");
        QVERIFY(!result.out.contains('\x1b'));
        const QJsonObject json = Json(RunCli({"history", sqlFragment, "--json"}));
        QCOMPARE(json["actions"].toArray().size(), 1);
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
        QCOMPARE(json["failures"].toArray(),
                 QJsonArray({QJsonObject{{"code", 3}, {"name", "link error"}, {"count", 2}}}));

        // A date is local midnight: the day after holds K4-0044 alone.
        const Result day = RunCli({"line-report", "--record", target, "--since", "2026-12-18"});
        QCOMPARE(Lines(day).value(1), "Line: 1 unit(s) done, 1 passed, 0 failed, yield 100.0%, "
                                      "first-pass yield 100.0%.");
        // A time back from now.
        const QString recentTarget = "sqlite:" + Path("recent.sqlite");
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
        for (const char *time : {"yesterday", "8", "8x", "-2d", "2026-13-01", "2026-12-17 08:00",
                                 "2026-12-17T25:00", ""})
            QTest::newRow(time) << QString::fromLatin1(time);
    }
    void aBadTimeIsAUsageError()
    {
        QFETCH(QString, time);
        const Result result = RunCli({"line-report", "--since", time});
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
        Fill(url, {Action("K4-0042", noon, "bench-1")});
        QVERIFY2(cluster.Stop(), qPrintable(cluster.Error()));
        Fill(url, {Action("K4-0042", noon.addSecs(60), "bench-1"),
                   Action("K4-0043", noon.addSecs(120), "bench-1")});

        const Result away = RunCli({"record", "check", "--record", url});
        QCOMPARE(away.exitCode, 4);
        const QStringList lines = Lines(away);
        QCOMPARE(lines.value(0), "Record: " + url);
        QVERIFY2(lines.value(1).startsWith("Reachable: no ("), qPrintable(lines.value(1)));
        QCOMPARE(lines.mid(2),
                 QStringList(
                     {"Schema version: -", "Waiting to be sent: 2",
                      "Waits: connecting 5 s, a statement 15 s, a lock 5 s; after a failure, tried "
                      "again after 30 s, growing to 240 s; a run's end waits 10 s "
                      "(--record-wait)."}));
        const Result notSent = RunCli({"record", "sync", "--record", url});
        QCOMPARE(notSent.exitCode, 4);
        QCOMPARE(Lines(notSent).mid(1), QStringList({"Sent: 0", "Still waiting: 2"}));
        QVERIFY2(notSent.err.startsWith("rure4-cli: cannot reach the record " + url),
                 qPrintable(notSent.err));
        const Result history = RunCli({"history", "K4-0042", "--record", url});
        QCOMPARE(history.exitCode, 4);

        QVERIFY2(cluster.Restart(), qPrintable(cluster.Error()));
        EnvironmentScope station("RURE4_RECORD", url.toUtf8());
        const Result back = RunCli({"record", "check", "--json"});
        QCOMPARE(back.exitCode, 1);
        QJsonObject json = Json(back);
        QCOMPARE(json["command"].toString(), "record check");
        QCOMPARE(json["reachable"].toBool(), true);
        QCOMPARE(json["schema_version"].toInt(), RECORD_SCHEMA_VERSION);
        QCOMPARE(json["waiting"].toInt(), 2);
        const Result sync = RunCli({"record", "sync"});
        QVERIFY2(sync.exitCode == 0, qPrintable(Text(sync)));
        QCOMPARE(Lines(sync), QStringList({"Record: " + url, "Sent: 2", "Still waiting: 0"}));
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
        QCOMPARE(count.trimmed(), "3 3");
        QCOMPARE(Lines(RunCli({"history", "K4-0042"})).size(), 3);
        const QJsonObject report = Json(RunCli({"line-report", "--json"}));
        QCOMPARE(report["actions"].toInt(), 3);
    }

    void noRecordIsNothingToAsk()
    {
        const Result result = RunCli({"history", "K4-0042", "--no-record"});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, "rure4-cli: with --no-record there is no record to ask\n");
    }
};

RURE4_TEST_MAIN(CliHistoryTest)
#include "tst_cli_history.moc"
