// rure4-cli end to end: every device action goes into the line record, by
// default a SQLite file in the user's data folder, or a PostgreSQL database
// that stations share; a record that cannot be written or reached never
// changes a unit's verdict.

#include "record/LineRecord.h"
#include "support/CliProcess.h"
#include "support/PostgresCluster.h"
#include "support/SharedFolder.h"
#include "support/SimulatedDevices.h"
#include "support/StalledPostgres.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace
{

// What a record holds, read through the record's own layer.
QList<RecordedAction> RecordedIn(const QString &targetText, const QString &localPath = {})
{
    // Trouble opening the record is only warned about and answered with an empty list, so the
    // caller's check of the number of actions is what fails. Inside a QTRY macro the same empty
    // list just means another try, which lets tests poll a record that is still being made or
    // written.
    QString error;
    const RecordTarget target = ParseRecordTarget(targetText, &error);
    LineRecord record(target, localPath);
    if (!record.Open(&error)) {
        qWarning("cannot open %s: %s", qPrintable(targetText), qPrintable(error));
        return {};
    }
    // Called with nothing to narrow the choice, as the tests count on seeing the whole record
    // here. A read error gives a warning, and whatever rows came before it are still returned.
    const QList<RecordedAction> actions = record.Actions({}, {}, &error);
    if (!error.isEmpty())
        qWarning("cannot read %s: %s", qPrintable(targetText), qPrintable(error));
    return actions;
}

// The memories a unit of revision f holds as the record knows them: each
// one its firmware has, the others unknown.
QList<int> Held(const MemoryImage &image)
{
    // The list has one entry per memory, in index order, so that at(4) is Memory004. With 12 in
    // memory 4 the entry is 12; a memory that revision f lacks gives -1 and still takes its place,
    // so later entries do not shift.
    QList<int> held;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        held << (Supported(memory, 'f') ? int(image[std::size_t(memory)]) : -1);
    return held;
}

int Lines(const QString &text, const QString &part)
{
    // Counts the lines that contain the part, not its occurrences: a line that has it twice adds
    // 1. The match is case-sensitive, so "Record:" is not found by "record".
    int found = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        found += line.contains(part) ? 1 : 0;
    return found;
}

} // namespace

// Each test gets a new folder, a data folder inside it and so a default record of its own, set up
// by init(). The PostgreSQL server is the one thing shared between tests; they stay apart there by
// taking a new database each. Tests run the real command-line program, then read the record
// directly to compare it with what the simulated units hold.
class CliRecordTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    // Both environment scopes last for one test: init() makes them and cleanup() drops them.
    std::unique_ptr<EnvironmentScope> dataHome;
    std::unique_ptr<EnvironmentScope> noTarget;
    // Null until a test first needs it, then kept until the test object goes, as starting a server
    // for each test would be slow. A test that stops it has to bring it up again for the tests
    // after it, as aStationGoesOnWhileTheServerIsAway does.
    std::unique_ptr<PostgresCluster> cluster;
    // Goes up over the whole run and is not reset by init(), since the databases of earlier tests
    // are still on the shared server.
    int databases = 0;

    QString Path(const QString &name) const { return folder->filePath(name); }
    // Has to match the place the program picks under XDG_DATA_HOME, which init() points at "data".
    // Tests use it to read the default record, and also to show that a run given another SQLite
    // file, or --no-record, left none here.
    QString DefaultFile() const { return Path(QStringLiteral("data/rure4/line-record.sqlite")); }

    // A PostgreSQL server for the tests that share a record, started once.
    bool ClusterStarted()
    {
        if (!cluster) {
            cluster = std::make_unique<PostgresCluster>();
            if (!cluster->Start()) {
                qWarning("%s", qPrintable(cluster->Error()));
                return false;
            }
        }
        return true;
    }
    // A new database of the server's, as a record's URL.
    QString NewDatabase()
    {
        // The first call gives line1, the next line2. The statement goes through the postgres
        // database, since a connection needs a database that exists already. Failure gives an
        // empty URL, which callers check before they use it.
        const QString name = QStringLiteral("line%1").arg(++databases);
        if (!cluster->Sql(QStringLiteral("CREATE DATABASE ") + name, QStringLiteral("postgres"))) {
            qWarning("%s", qPrintable(cluster->Error()));
            return {};
        }
        return cluster->Url(name);
    }
    // The rows of the server's record, and their different ids.
    std::pair<int, int> StoredOnServer(const QString &url)
    {
        // The query returns both counts as one text, "5 5" for five actions stored once each; an
        // action stored twice under one id would give "6 5". The database's name is the last part
        // of the URL. A failed query gives {-1, -1}, which equals no expected pair, so a polling
        // caller keeps trying while the table is not there yet.
        QString output;
        if (!cluster->Sql(QStringLiteral("SELECT COUNT(*) || ' ' || COUNT(DISTINCT id) FROM "
                                         "rure4_actions"),
                          url.section(u'/', -1), &output))
            return {-1, -1};
        const QStringList counts = output.trimmed().split(u' ');
        return {counts.value(0).toInt(), counts.value(1).toInt()};
    }

private slots:
    void init()
    {
        // Replacing the pointer also deletes the previous test's folder and its contents, which
        // cleanup() leaves in place.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // The default record of each test is a file of its own.
        dataHome = std::make_unique<EnvironmentScope>("XDG_DATA_HOME",
                                                      Path(QStringLiteral("data")).toLocal8Bit());
        // Keeps a RURE4_RECORD from the environment of whoever runs the tests out of them; the
        // tests of the default record rely on no other record being named.
        noTarget = std::make_unique<EnvironmentScope>("RURE4_RECORD", QByteArray());
    }
    void cleanup()
    {
        // Dropped in the reverse order of init().
        noTarget.reset();
        dataHome.reset();
    }

    // get records, in the user's data folder unless told otherwise, the
    // unit, where it was, who did what with which result and what it holds;
    // --no-record records nothing.
    void getRecordsTheActionByDefault()
    {
        SimulatedDevices::Unit unit;
        // Differs from 1-1, the path a unit has when a test sets none, so the check below shows
        // that the path comes from the device.
        unit.usbPath = QStringLiteral("2-1.3");
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 42);
        const EnvironmentScope operatorName("RURE4_OPERATOR", "ann");
        const QString file = Path(QStringLiteral("unit.rure4"));

        // This run has to come first: once a recorded run has made the default file, its absence
        // could no longer show that --no-record wrote nothing.
        const Result unrecorded =
            RunCli({QStringLiteral("get"), QStringLiteral("--no-record"), QStringLiteral("-o"),
                    Path(QStringLiteral("unrecorded.rure4"))});
        QVERIFY2(unrecorded.exitCode == 0, qPrintable(Text(unrecorded)));
        QVERIFY(!QFile::exists(DefaultFile()));

        // A second of slack on both sides allows for a start time stored more coarsely than the
        // clock. A run begun at 12:00:00.900 has 11:59:59.900 as its lower bound, so a time cut to
        // 12:00:00 still passes.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Result result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), file});
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        // Recording that works is silent: nothing about it may appear on the error output.
        QCOMPARE(result.err, QString());
        QVERIFY(QFile::exists(DefaultFile()));

        const QList<RecordedAction> actions = RecordedIn(QStringLiteral("sqlite:") + DefaultFile());
        // QCOMPARE leaves the test function when it fails, so first() below is not reached with an
        // empty list.
        QCOMPARE(actions.size(), 1);
        const RecordedAction &action = actions.first();
        QVERIFY(!action.id.isNull());
        QCOMPARE(action.serial, QStringLiteral("SIM0001"));
        QCOMPARE(action.usbPath, QStringLiteral("2-1.3"));
        QCOMPARE(action.port, QStringLiteral("ttyUSB0"));
        QCOMPARE(action.station, QSysInfo::machineHostName());
        QCOMPARE(action.operatorName, QStringLiteral("ann"));
        QVERIFY(!action.session.isEmpty());
        QCOMPARE(action.command, QStringLiteral("get"));
        QCOMPARE(action.attempt, 1);
        QVERIFY2(action.started >= before && action.started <= after,
                 qPrintable(action.started.toString(Qt::ISODateWithMs)));
        QVERIFY(action.durationMs >= 0);
        QCOMPARE(action.result, QStringLiteral("ok: ") + file);
        QCOMPARE(action.code, 0);
        QCOMPARE(action.detail, QString());
        // get only reads the unit, so the firmware is the same before and after, and there is no
        // image to give a hash of.
        QCOMPARE(action.firmwareBefore, QStringLiteral("4f"));
        QCOMPARE(action.firmwareAfter, QStringLiteral("4f"));
        QCOMPARE(action.imageSha256, QString());
        QCOMPARE(action.settingsFile, file);
        // Hashed from the file on disk after the run, so the record has to describe the bytes that
        // get really left there.
        QCOMPARE(action.settingsSha256, Sha256(ReadAll(file)));
        QCOMPARE(action.memories, Held(devices.Memories(0)));
        // Checked against the number set above as well, so that the test does not rest only on
        // Held() and the simulator agreeing with each other.
        QCOMPARE(action.memories.at(4), 42);
        QCOMPARE(action.toolVersion, VERSION);
    }

    // send --verify records the file by name and SHA-256, and the memories
    // the unit read back; --station and --operator name who did it; the
    // actions of one run share its session, a new run has another.
    void sendRecordsTheFileAndWhatTheUnitHolds()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // The first run names bob on its command line and has to record him in spite of this; the
        // second names nobody and has to fall back to ann.
        const EnvironmentScope operatorName("RURE4_OPERATOR", "ann");
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\nMemory006 = 9\n");
        const QString record = Path(QStringLiteral("line.sqlite"));

        const Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--verify"),
                    QStringLiteral("--record"), QStringLiteral("sqlite:") + record,
                    QStringLiteral("--station"), QStringLiteral("bench 7"),
                    QStringLiteral("--operator"), QStringLiteral("bob"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        // A named SQLite file replaces the default one altogether. This differs from a PostgreSQL
        // record, for which the default file is where actions are kept until they are sent.
        QVERIFY(!QFile::exists(DefaultFile()));
        // Run without --station and --operator, so the same test covers both the given names and
        // the fallbacks: RURE4_OPERATOR and the computer's host name.
        const Result again =
            RunCli({QStringLiteral("identify"), QStringLiteral("--port"), QStringLiteral("ttyUSB0"),
                    QStringLiteral("--record"), QStringLiteral("sqlite:") + record});
        QVERIFY2(again.exitCode == 0, qPrintable(Text(again)));

        const QList<RecordedAction> actions = RecordedIn(QStringLiteral("sqlite:") + record);
        // Two sends, one for each unit, and one identify.
        QCOMPARE(actions.size(), 3);
        QSet<QString> serials;
        // The first two actions are the sends, because identify ran after send had ended. Which
        // unit was done first is left open: the serial picks the simulated unit to compare with,
        // and the set shows afterwards that both were there and not one of them twice.
        for (const RecordedAction &action : actions.mid(0, 2)) {
            serials.insert(action.serial);
            QCOMPARE(action.command, QStringLiteral("send"));
            QCOMPARE(action.station, QStringLiteral("bench 7"));
            QCOMPARE(action.operatorName, QStringLiteral("bob"));
            QCOMPARE(action.session, actions.first().session);
            QCOMPARE(action.result, QStringLiteral("ok"));
            QCOMPARE(action.settingsFile, file);
            QCOMPARE(action.settingsSha256, Sha256(ReadAll(file)));
            const int index = action.serial == QLatin1String("SIM0001") ? 0 : 1;
            QCOMPARE(action.memories, Held(devices.Memories(index)));
            QCOMPARE(action.memories.at(4), 12);
            QCOMPARE(action.memories.at(6), 9);
        }
        // The extra parentheses are needed, since the preprocessor would take the comma inside the
        // braces as one between macro arguments.
        QCOMPARE(serials, (QSet<QString>{QStringLiteral("SIM0001"), QStringLiteral("SIM0002")}));
        // identify knows the firmware, and nothing of the memories.
        const RecordedAction &identified = actions.last();
        QCOMPARE(identified.command, QStringLiteral("identify"));
        QCOMPARE(identified.operatorName, QStringLiteral("ann"));
        QCOMPARE(identified.station, QSysInfo::machineHostName());
        QVERIFY(identified.session != actions.first().session);
        QCOMPARE(identified.firmwareBefore, QStringLiteral("4f"));
        // An empty list means that nothing is known of the memories; that is different from a list
        // of -1, which Held() gives for memories the firmware does not have.
        QCOMPARE(identified.memories, QList<int>());
        QCOMPARE(identified.settingsFile, QString());
    }

    // diff, reset and update-firmware are recorded as what they did: what
    // diff read, the factory values a reset leaves, nothing known of the
    // memories after an update, the firmware an update found and left.
    void everyDeviceCommandIsRecorded_data()
    {
        // The names and types here have to match those in the QFETCH lines of the test function.
        // The status column serves twice: as the exit code of the run and as the code in the
        // recorded action, which agree because there is one unit.
        QTest::addColumn<QString>("command");
        QTest::addColumn<char>("revision");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("memoriesKnown");
        QTest::addColumn<QString>("firmwareBefore");
        QTest::addColumn<QString>("firmwareAfter");
        // The file asks for a single memory that the new unit holds differently, hence "1
        // setting(s) differ". Status 1 reports that difference; the action still has the memories
        // that were read.
        QTest::newRow("diff") << QStringLiteral("diff") << 'f' << 1
                              << QStringLiteral("1 setting(s) differ") << true
                              << QStringLiteral("4f") << QStringLiteral("4f");
        QTest::newRow("reset") << QStringLiteral("reset") << 'f' << 0 << QStringLiteral("ok")
                               << true << QStringLiteral("4f") << QStringLiteral("4f");
        // Starts from revision e, so that the firmware found (4e) and the firmware left (4f)
        // differ and a mix-up of the two fields would show.
        QTest::newRow("update-firmware")
            << QStringLiteral("update-firmware") << 'e' << 0 << QStringLiteral("ok: 4f") << false
            << QStringLiteral("4e") << QStringLiteral("4f");
    }
    void everyDeviceCommandIsRecorded()
    {
        QFETCH(QString, command);
        QFETCH(char, revision);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(bool, memoriesKnown);
        QFETCH(QString, firmwareBefore);
        QFETCH(QString, firmwareAfter);
        SimulatedDevices::Unit unit;
        unit.revision = revision;
        unit.returnToProgramMode = true;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        QStringList arguments{command};
        if (command == QLatin1String("diff"))
            arguments << file;
        if (command == QLatin1String("reset"))
            arguments << QStringLiteral("--yes");

        const Result run = RunCli(arguments);
        QVERIFY2(run.exitCode == status, qPrintable(Text(run)));

        const QList<RecordedAction> actions = RecordedIn(QStringLiteral("sqlite:") + DefaultFile());
        QCOMPARE(actions.size(), 1);
        const RecordedAction &action = actions.first();
        QCOMPARE(action.command, command);
        QCOMPARE(action.serial, QStringLiteral("SIM0001"));
        QCOMPARE(action.result, result);
        QCOMPARE(action.code, status);
        QCOMPARE(action.firmwareBefore, firmwareBefore);
        QCOMPARE(action.firmwareAfter, firmwareAfter);
        // The simulator is asked after the run, so for reset these are the values the reset left,
        // and for diff those it read without changing them. Held() assumes revision f, which is
        // true of the rows that know their memories.
        QCOMPARE(action.memories, memoriesKnown ? Held(devices.Memories(0)) : QList<int>());
        if (command == QLatin1String("diff")) {
            QCOMPARE(action.settingsFile, file);
            QCOMPARE(action.settingsSha256, Sha256(ReadAll(file)));
        }
        // Compares two truth values: for diff and reset both sides are true, as no image was
        // written; for update-firmware both are false, so a hash has to be there.
        QCOMPARE(action.imageSha256.isEmpty(), command != QLatin1String("update-firmware"));
    }

    // A unit a station saw but that never answered in program mode is
    // recorded as a failure.
    void aUnitNeverInProgramModeIsRecorded()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Done before the station starts, so the unit is on the bus with its serial number but has
        // not once answered in program mode by the time the station sees it.
        devices.LeaveProgramMode(0);
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"), file});
        // Waiting for this message matters: a unit unplugged earlier might not have been seen at
        // all, and then there would be nothing to record.
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 does not answer as a "
                                                "KOV in program mode; waiting for it.\n")),
            FINISH_TIMEOUT);
        // Pulling the unit out settles that it never answered. Its output line is awaited before
        // the interrupt, so that the signal cannot come between the unit's end and its result.
        devices.Unplug(0);
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QCOMPARE(station.process.exitCode(), 3);

        const QList<RecordedAction> actions = RecordedIn(QStringLiteral("sqlite:") + DefaultFile());
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().command, QStringLiteral("send"));
        QCOMPARE(actions.first().serial, QStringLiteral("SIM0001"));
        QCOMPARE(actions.first().usbPath, QStringLiteral("1-1"));
        QCOMPARE(actions.first().result, QStringLiteral("seen, never in program mode"));
        QCOMPARE(actions.first().code, 3);
        // The result says in words what happened, the code is the exit status for it, and the
        // detail keeps the link error behind it.
        QCOMPARE(actions.first().detail, QStringLiteral("link error 3"));
        QCOMPARE(actions.first().memories, QList<int>());
    }

    // A unit done again after a link error has an action for each attempt;
    // a failing unit's action holds the failure's code and detail.
    void attemptsAndFailuresAreRecorded_data()
    {
        // The last three columns hold one entry per attempt, in order, and have to be equally
        // long. Status is the exit code of the whole run, which the last attempt decides.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("inProgramMode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("details");
        // The first attempt fails and keeps its code 3 in the record, although the run ends with 0
        // because the second attempt passed. The lost reply is thus still visible in the record
        // when the exit code no longer shows it.
        QTest::newRow("a reply lost once")
            << QStringList{QStringLiteral("--silent-once-at"), QStringLiteral("0")} << true << 0
            << QStringList{NOT_IN_PROGRAM_MODE + QStringLiteral(" (attempt 1 of 3)"),
                           QStringLiteral("ok: 4f; attempt 2 of 3")}
            << QList<int>{3, 0} << QStringList{QStringLiteral("link error 3"), QString()};
        // A unit that does not answer at all uses up its attempts, and each one leaves an action
        // with the same code and detail.
        QTest::newRow("not in program mode")
            << QStringList{} << false << 3
            << QStringList{NOT_IN_PROGRAM_MODE + QStringLiteral(" (attempt 1 of 3)"),
                           NOT_IN_PROGRAM_MODE + QStringLiteral(" (attempt 2 of 3)"),
                           NOT_IN_PROGRAM_MODE + QStringLiteral(" (attempt 3 of 3)")}
            << QList<int>{3, 3, 3}
            << QStringList{QStringLiteral("link error 3"), QStringLiteral("link error 3"),
                           QStringLiteral("link error 3")};
    }
    void attemptsAndFailuresAreRecorded()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, inProgramMode);
        QFETCH(int, status);
        QFETCH(QStringList, results);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, details);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // The answer is an error text, so an empty one means that the simulator took the options.
        QCOMPARE(devices.ApplyOptions(0, faults), QString());
        if (!inProgramMode)
            devices.LeaveProgramMode(0);

        // Two retries come on top of the first try, which is why the results read "of 3".
        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--retries"), QStringLiteral("2")});
        QVERIFY2(result.exitCode == status, qPrintable(Text(result)));

        const QList<RecordedAction> actions = RecordedIn(QStringLiteral("sqlite:") + DefaultFile());
        // Has to hold before the loop, which uses an action's position to index the expected
        // lists.
        QCOMPARE(actions.size(), results.size());
        QSet<QUuid> ids;
        for (int attempt = 0; attempt < actions.size(); ++attempt) {
            const RecordedAction &action = actions.at(attempt);
            ids.insert(action.id);
            // Attempts are counted from 1: the action at position 0 is attempt 1. The record
            // therefore has to give them back in the order they were made.
            QCOMPARE(action.attempt, attempt + 1);
            QCOMPARE(action.serial, QStringLiteral("SIM0001"));
            QCOMPARE(action.session, actions.first().session);
            QCOMPARE(action.result, results.at(attempt));
            QCOMPARE(action.code, codes.at(attempt));
            QCOMPARE(action.detail, details.at(attempt));
        }
        // The attempts share a session and a serial but are actions in their own right, each with
        // its own id.
        QCOMPARE(ids.size(), actions.size());
    }

    // The record named in a folder like /tmp, where someone planted a link
    // under its name: nothing is recorded where the link leads, and the run
    // says why, its unit's result unchanged.
    void aLinkPlantedForTheRecordLeadsNowhere()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString shared = MakeSharedFolder(Path(QStringLiteral("shared")));
        const QString elsewhere = Path(QStringLiteral("elsewhere.sqlite"));
        const QString name = shared + QStringLiteral("/line.sqlite");
        // The link leads to a name where no file exists yet. Opening the record through it would
        // create that file, which is what the check at the end looks for.
        QVERIFY(QFile::link(elsewhere, name));
        // Only root can give a file away, so only then is the link made to belong to somebody
        // else. lchown changes the link itself; chown would follow it to a file that does not
        // exist.
        if (::geteuid() == 0)
            QCOMPARE(::lchown(QFile::encodeName(name).constData(), NOBODY, NOBODY), 0);

        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--record"),
                    QStringLiteral("sqlite:") + name});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        // Both %1 are filled by the one arg() call: the record's name appears once as the target
        // and once as the file in the reason.
        QVERIFY2(result.err.contains(
                     QStringLiteral("rure4-cli: the record sqlite:%1 cannot be written: %1: A "
                                    "symbolic link in a folder that everyone may write to (such "
                                    "as /tmp) is not followed")
                         .arg(name)),
                 qPrintable(result.err));
        QVERIFY(!QFileInfo::exists(elsewhere));
        // The link also has to be left as it was, neither removed nor replaced by a database of
        // that name.
        QVERIFY(QFileInfo(name).isSymLink());
    }

    // A record that cannot be written is said once, whatever the number of
    // units, and the units' results and the status are those of a run that
    // records nothing.
    void aRecordThatCannotBeWrittenChangesNoResult_data()
    {
        // Contents are given only where the obstacle is a file at the record's own path; the other
        // rows use the plain file and the folder that the test makes each time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        // Below a file, where no folder can be made.
        QTest::newRow("below a file") << QStringLiteral("plain/line.sqlite") << QByteArray();
        // The path itself is a directory, so it exists but cannot be opened as a database file.
        QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray();
        // The 39 characters repeated 40 times make 1560 bytes, more than the 100 of a SQLite
        // header, so the file is turned down for what it contains and not for being short.
        QTest::newRow("no database")
            << QStringLiteral("notes.sqlite")
            << QByteArray("not a database, a note of some length; ").repeated(40);
    }
    void aRecordThatCannotBeWrittenChangesNoResult()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        WriteFile(Path(QStringLiteral("plain")), "a file");
        QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("folder")));
        if (!contents.isEmpty())
            WriteFile(Path(name), contents);
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // One unit passes and one fails, so the comparison covers both kinds of result, and the
        // exit code 3 comes from the unit and not from the record.
        devices.LeaveProgramMode(1);
        const QString target = QStringLiteral("sqlite:") + Path(name);

        // The reference run: the same units and arguments with recording switched off. The
        // recording run has to give the same document and status.
        const Result unrecorded = RunCli({QStringLiteral("identify"), QStringLiteral("--all"),
                                          QStringLiteral("--json"), QStringLiteral("--no-record")});
        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--json"),
                    QStringLiteral("--record"), target});

        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.exitCode, unrecorded.exitCode);
        QJsonObject document = JsonOf(result);
        QJsonObject expected = JsonOf(unrecorded);
        // The times are the runs' own.
        for (QJsonObject *units : {&document, &expected}) {
            // toArray() and toObject() return copies. Each changed object has to be assigned back
            // through the reference, and the array inserted again, or the times would stay in the
            // documents and the comparison would fail.
            QJsonArray array = units->value(QStringLiteral("units")).toArray();
            for (QJsonValueRef unit : array) {
                QJsonObject object = unit.toObject();
                object.remove(QStringLiteral("started"));
                object.remove(QStringLiteral("duration_ms"));
                unit = object;
            }
            units->insert(QStringLiteral("units"), array);
        }
        QCOMPARE(document, expected);
        // Exactly one line, though both units have an action that fails to be written.
        QVERIFY2(Lines(result.err, QStringLiteral("rure4-cli: the record ") + target +
                                       QStringLiteral(" cannot be written: ")) == 1,
                 qPrintable(result.err));
        QVERIFY2(
            result.err.contains(QStringLiteral("; actions are not recorded until it can be.\n")),
            qPrintable(result.err));
        // And at the end, how many were not.
        QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: Record: 2 actions could not be "
                                                    "recorded in ") +
                                     target + QStringLiteral(".\n")),
                 qPrintable(result.err));
        // One line when writing first fails and one at the end. The second counts through its word
        // "recorded", as its "Record:" has a capital letter. Anything more about the record would
        // raise the number.
        QCOMPARE(Lines(result.err, QStringLiteral("record")), 2);
        // The program does not fall back to the default file when the named record fails.
        QVERIFY(!QFile::exists(DefaultFile()));
    }

    // A USB serial number that reads as SQL is kept, and found, as itself.
    void aSerialThatIsSqlIsKeptAsItself()
    {
        // Pasted into a statement, the quote and bracket would close the value and the rest would
        // be read as SQL. Kept as a value it is just a serial number, which has to come back
        // unchanged.
        const QString serial = QStringLiteral("'); DROP TABLE actions;--");
        SimulatedDevices::Unit unit;
        unit.serial = serial;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli({QStringLiteral("identify")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        // The second run shows that the record still takes actions after the first, and gives the
        // search by serial more than one row to find.
        const Result second = RunCli({QStringLiteral("identify")});
        QVERIFY2(second.exitCode == 0, qPrintable(Text(second)));

        QString error;
        // Opened directly and not through RecordedIn(), because the test also needs History(),
        // which looks a serial up.
        LineRecord record(ParseRecordTarget(QStringLiteral("sqlite:") + DefaultFile(), &error),
                          QString());
        QVERIFY2(record.Open(&error), qPrintable(error));
        const QList<RecordedAction> history = record.History(serial, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.first().serial, serial);
        QCOMPARE(history.last().serial, serial);
        // The whole record holds the same two actions, so the search neither missed one nor was
        // there anything else in it.
        QCOMPARE(record.Actions({}, {}, &error).size(), 2);
    }

    // A station recording into a shared record goes on while the server is
    // away: its units pass, their actions wait and the summary says how
    // many; once the server is back, the next unit's action sends them, and
    // every action arrives once.
    void aStationGoesOnWhileTheServerIsAway()
    {
        QVERIFY(ClusterStarted());
        const QString url = NewDatabase();
        QVERIFY(!url.isEmpty());
        SimulatedDevices devices(Units{{}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Units 1 and 2 start out unplugged, so the test decides when each is done: one while the
        // server is away, one after its return.
        devices.Unplug(1);
        devices.Unplug(2);
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QStringList session{QStringLiteral("send"),
                                  QStringLiteral("--watch"),
                                  QStringLiteral("--json"),
                                  QStringLiteral("--record"),
                                  url,
                                  file};

        {
            RunningCli station(session);
            QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
            // Sent before the server goes away.
            QTRY_COMPARE_WITH_TIMEOUT(StoredOnServer(url), std::make_pair(1, 1), FINISH_TIMEOUT);
            // By now the action of unit 0 is on the server, so exactly one, that of unit 1, has to
            // wait.
            QVERIFY2(cluster->Stop(), qPrintable(cluster->Error()));
            QVERIFY(devices.Replug(1));
            QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
            station.Signal(SIGINT);
            QVERIFY2(station.Finish(), qPrintable(station.Text()));
            QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));
            const QStringList lines = station.Lines();
            // One line for each of the two units and then the summary, which the interrupt brings
            // out.
            QCOMPARE(lines.size(), 3);
            for (const QString &line : lines.mid(0, 2))
                QCOMPARE(
                    QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("passed")),
                    QJsonValue(true));
            const QJsonObject summary = QJsonDocument::fromJson(lines.last().toUtf8())
                                            .object()
                                            .value(QStringLiteral("summary"))
                                            .toObject();
            QCOMPARE(summary.value(QStringLiteral("passed")), QJsonValue(2));
            // The units' results and the record are told apart: both units passed, and one action
            // is still to be sent. Waiting actions leave the exit code at 0.
            QCOMPARE(summary.value(QStringLiteral("record_waiting")), QJsonValue(1));
            QVERIFY2(station.err.contains(QStringLiteral("rure4-cli: Record: 1 action waits to be "
                                                         "sent to ") +
                                          url + QStringLiteral(".\n")),
                     qPrintable(station.err));
        }

        // The first station has ended by now, so the action it left behind is in the local file
        // only, and it is up to a new process to send it.
        QVERIFY2(cluster->Restart(), qPrintable(cluster->Error()));
        QVERIFY(devices.Replug(2));
        {
            RunningCli station(session);
            QTRY_VERIFY_WITH_TIMEOUT(station.Lines().size() >= 2, FINISH_TIMEOUT);
            station.Signal(SIGINT);
            QVERIFY2(station.Finish(), qPrintable(station.Text()));
            QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));
            const QJsonObject summary = QJsonDocument::fromJson(station.Lines().last().toUtf8())
                                            .object()
                                            .value(QStringLiteral("summary"))
                                            .toObject();
            // Zero here means that the action left by the first station went out along with the
            // second station's own.
            QCOMPARE(summary.value(QStringLiteral("record_waiting")), QJsonValue(0));
            QVERIFY2(!station.err.contains(QStringLiteral("Record: ")), qPrintable(station.err));
        }
        // One action sent before the server stopped, one done while it was away, and three from
        // the second station, which finds all three units plugged in. That makes 5 rows with 5
        // different ids.
        const int done = 1 + 1 + 3;
        QCOMPARE(StoredOnServer(url), std::make_pair(done, done));
        // Each action the stations kept locally is on the server, once.
        const QList<RecordedAction> local = RecordedIn(QStringLiteral("sqlite:") + DefaultFile());
        // The local file still holds the actions that were sent, not only those that wait, so it
        // can be compared with the server.
        QCOMPARE(local.size(), done);
        // Builds the list for IN, as 'id', 'id', and so on. The server holds 5 rows in all; if 5
        // of them match this list, the local and the shared record contain the same actions.
        QString ids;
        for (const RecordedAction &action : local)
            ids += (ids.isEmpty() ? QString() : QStringLiteral(", ")) + u'\'' +
                   action.id.toString(QUuid::WithoutBraces) + u'\'';
        QString output;
        QVERIFY2(cluster->Sql(QStringLiteral("SELECT COUNT(*) FROM rure4_actions WHERE id IN (") +
                                  ids + u')',
                              url.section(u'/', -1), &output),
                 qPrintable(cluster->Error()));
        QCOMPARE(output.trimmed().toInt(), done);
    }

    // A server that lets the station log in and then answers nothing holds
    // no run up: the run ends with the unit's result and its log row once
    // its wait for the record is over, or at once on an interrupt; the
    // action waits in the local file, record check says so within its own
    // wait, and a later run that reaches a working record sends it.
    void aStalledServerHoldsNoRunUp_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("interrupt");
        // With a wait of 2 seconds the run ends by itself. With 3600 it would last an hour, so
        // only the interrupt can bring it to an end in the time the test allows.
        QTest::newRow("its wait ends") << QStringLiteral("2") << false;
        QTest::newRow("an interrupt ends it") << QStringLiteral("3600") << true;
    }
    void aStalledServerHoldsNoRunUp()
    {
        QFETCH(QString, wait);
        QFETCH(bool, interrupt);
        QVERIFY(ClusterStarted());
        StalledPostgres stalled;
        QVERIFY(stalled.Listening());
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("units.csv"));

        RunningCli run({QStringLiteral("identify"), QStringLiteral("--log"), log,
                        QStringLiteral("--record"), stalled.Url(), QStringLiteral("--record-wait"),
                        wait});
        // Both conditions are needed: the printed firmware shows that the unit is done, and the
        // login shows that the run is held by the server. An earlier interrupt would test the
        // stopping of a unit instead.
        if (interrupt) {
            // The unit is done, and the record's connection hangs.
            QTRY_VERIFY_WITH_TIMEOUT(!run.out.isEmpty() && stalled.LoggedIn() > 0, FINISH_TIMEOUT);
            run.Signal(SIGINT);
        }
        QVERIFY2(run.Finish(), qPrintable(run.Text()));
        // An interrupt that only cuts short the wait for the record is no failure, so the exit
        // code stays that of the unit.
        QVERIFY2(run.process.exitCode() == 0, qPrintable(run.Text()));
        QCOMPARE(run.out, QStringLiteral("4f\n"));
        QCOMPARE(LogRows(log).size(), 1);
        QVERIFY2(
            run.err.contains(QStringLiteral("rure4-cli: Record: 1 action waits to be sent to ") +
                             stalled.Url() + QStringLiteral(".\n")),
            qPrintable(run.Text()));

        // This run has a wait of its own, 1 second, which its answer repeats. It can tell the
        // number waiting without the server, as the actions are in the local file. The exit code 4
        // stands for the record that gave no answer.
        const Result check =
            RunCli({QStringLiteral("record"), QStringLiteral("check"), QStringLiteral("--record"),
                    stalled.Url(), QStringLiteral("--record-wait"), QStringLiteral("1")});
        QVERIFY2(check.exitCode == 4, qPrintable(Text(check)));
        QVERIFY2(check.out.contains("Reachable: no (no answer within 1 s"),
                 qPrintable(Text(check)));
        QVERIFY2(check.out.contains("Waiting to be sent: 1\n"), qPrintable(Text(check)));
        stalled.Stop();

        // The action was meant for the stalled server but goes to this database: what waits in the
        // local file is sent to the record that sync is given.
        const QString url = NewDatabase();
        QVERIFY(!url.isEmpty());
        const Result sync = RunCli(
            {QStringLiteral("record"), QStringLiteral("sync"), QStringLiteral("--record"), url});
        QVERIFY2(sync.exitCode == 0, qPrintable(Text(sync)));
        QVERIFY2(sync.out.contains("Sent: 1\n"), qPrintable(Text(sync)));
        QCOMPARE(StoredOnServer(url), std::make_pair(1, 1));
    }

    // A question put to a server that stopped answering after the login
    // ends all the same, saying so, and leaves nothing behind to wait for.
    void aQuestionToAStalledServerEnds_data()
    {
        // Both are commands that only ask the record, so no simulated unit is needed. Whether the
        // serial exists does not matter, as no answer arrives.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("history") << QStringList{QStringLiteral("history"),
                                                QStringLiteral("K4-0042")};
        QTest::newRow("line-report") << QStringList{QStringLiteral("line-report")};
    }
    void aQuestionToAStalledServerEnds()
    {
        QFETCH(QStringList, arguments);
        StalledPostgres stalled;
        QVERIFY(stalled.Listening());
        const Result asked =
            RunCli(arguments + QStringList{QStringLiteral("--record"), stalled.Url()});
        QVERIFY2(asked.exitCode == 4, qPrintable(Text(asked)));
        // The whole error output is compared, so a message about waiting actions would fail the
        // test too. The 20 seconds are the limit for a question when no --record-wait is given.
        QCOMPARE(asked.err, QStringLiteral("rure4-cli: cannot reach the record ") + stalled.Url() +
                                QStringLiteral(": no answer (a question waits at most 20 s)\n"));
        // Shows that the login got through. Without this check a refused connection could be
        // mistaken for a server that stopped answering.
        QVERIFY(stalled.LoggedIn() > 0);
    }

    // Another session that holds the record's table, or the lock its
    // schema is made under, holds no run up: the statement gives up after
    // its lock time-out, the action waits in the local file, and goes once
    // the lock is released.
    void aLockHeldElsewhereHoldsNoRunUp_data()
    {
        QTest::addColumn<QStringList>("statements");
        // LOCK TABLE works only inside a transaction, hence the BEGIN, which is not followed by a
        // commit. ACCESS EXCLUSIVE conflicts with every other table lock, so even a plain SELECT
        // from another session has to wait.
        QTest::newRow("the table")
            << QStringList{QStringLiteral("BEGIN"),
                           QStringLiteral("LOCK TABLE rure4_actions IN ACCESS EXCLUSIVE MODE")};
        // An advisory lock of this kind belongs to the session and needs no transaction. The
        // number has to be the one that the record locks while it makes its schema; with another,
        // this row would block nothing.
        QTest::newRow("the schema's lock")
            << QStringList{QStringLiteral("SELECT pg_advisory_lock(478240404)")};
    }
    void aLockHeldElsewhereHoldsNoRunUp()
    {
        QFETCH(QStringList, statements);
        QVERIFY(ClusterStarted());
        const QString url = NewDatabase();
        QVERIFY(!url.isEmpty());
        // The record's tables, made as a line's owner makes them.
        const Result made = RunCli(
            {QStringLiteral("record"), QStringLiteral("check"), QStringLiteral("--record"), url});
        // Needed before the lock is taken, since LOCK TABLE fails for a table that does not exist.
        QVERIFY2(made.exitCode == 0, qPrintable(Text(made)));
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const QString name = QStringLiteral("holder");
        {
            // A connection from the test itself plays the other session. It lives in a block of
            // its own, because removeDatabase() wants every QSqlDatabase and QSqlQuery that uses
            // the connection to be gone.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            holder.setHostName(QStringLiteral("127.0.0.1"));
            holder.setPort(cluster->Port());
            holder.setUserName(QStringLiteral("rure4"));
            holder.setDatabaseName(url.section(u'/', -1));
            QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
            for (const QString &statement : statements) {
                QSqlQuery query(holder);
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
            }
            const Result result =
                RunCli({QStringLiteral("identify"), QStringLiteral("--record"), url});
            QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
            QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: Record: 1 action waits to be "
                                                        "sent to ") +
                                         url + QStringLiteral(".\n")),
                     qPrintable(Text(result)));
            // Ending the session releases either lock: the open transaction is rolled back, and a
            // session's advisory locks end with it.
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);
        // Can be asked only now, as the table lock would have held up this SELECT as well. No rows
        // means that the blocked action was not stored in part or late.
        QCOMPARE(StoredOnServer(url), std::make_pair(0, 0));
        const Result sync = RunCli(
            {QStringLiteral("record"), QStringLiteral("sync"), QStringLiteral("--record"), url});
        QVERIFY2(sync.exitCode == 0, qPrintable(Text(sync)));
        QCOMPARE(StoredOnServer(url), std::make_pair(1, 1));
    }

    // A record file another connection holds locked for a while costs only
    // the actions done meanwhile: they are counted and said in the summary,
    // and the actions after the lock is released are recorded.
    void aLockedFileCostsOnlyTheActionsDoneMeanwhile()
    {
        SimulatedDevices devices(Units{{}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.Unplug(1);
        devices.Unplug(2);
        const QString file = Path(QStringLiteral("line.sqlite"));
        const QString target = QStringLiteral("sqlite:") + file;
        const QString settings = Path(QStringLiteral("front-door.rure4"));
        WriteFile(settings, HEADER + "Memory004 = 12\n");
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--json"), QStringLiteral("--record"), target,
                            settings});
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
        // The first action has to be in the file before the lock is taken, or it would be lost
        // along with the second and the counts below would not fit.
        QTRY_COMPARE_WITH_TIMEOUT(RecordedIn(target).size(), 1, FINISH_TIMEOUT);

        const QString name = QStringLiteral("holder");
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            holder.setDatabaseName(file);
            QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
            QSqlQuery lock(holder);
            // Keeps other connections from writing until it is ended. The transaction changes
            // nothing itself, so the ROLLBACK serves only to let go of the file.
            QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")),
                     qPrintable(lock.lastError().text()));
            QVERIFY(devices.Replug(1));
            // The lock is held until the station has said that writing failed. Released sooner, it
            // might have let the action of unit 1 through after a short delay.
            QTRY_VERIFY_WITH_TIMEOUT(station.err.contains(QStringLiteral("cannot be written")),
                                     FINISH_TIMEOUT);
            QVERIFY2(lock.exec(QStringLiteral("ROLLBACK")), qPrintable(lock.lastError().text()));
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);
        QVERIFY(devices.Replug(2));
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 3, FINISH_TIMEOUT);
        // Two and not three: an action that a SQLite record could not take is counted as lost and
        // not written later, unlike one for a PostgreSQL record, which waits in the local file.
        QTRY_COMPARE_WITH_TIMEOUT(RecordedIn(target).size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));

        QSet<QString> serials;
        for (const RecordedAction &action : RecordedIn(target))
            serials.insert(action.serial);
        // Units 0 and 2 were done before and after the lock; unit 1, done under it, is the one
        // left out.
        QCOMPARE(serials, (QSet<QString>{SimulatedDevices::SerialNumber(0),
                                         SimulatedDevices::SerialNumber(2)}));
        const QJsonObject summary = QJsonDocument::fromJson(station.Lines().last().toUtf8())
                                        .object()
                                        .value(QStringLiteral("summary"))
                                        .toObject();
        // All three units passed, although one of them is not in the record.
        QCOMPARE(summary.value(QStringLiteral("passed")), QJsonValue(3));
        QCOMPARE(summary.value(QStringLiteral("record_not_recorded")), QJsonValue(1));
        QVERIFY2(station.err.contains(QStringLiteral("rure4-cli: Record: 1 action could not be "
                                                     "recorded in ") +
                                      target + QStringLiteral(".\n")),
                 qPrintable(station.err));
    }

    // Eight stations at once, each its own rure4-cli processes on units of
    // its own, into one record: every action there once.
    void eightStationsAtOnce_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }
    void eightStationsAtOnce()
    {
        QFETCH(bool, postgres);
        constexpr int stations = 8;
        constexpr int unitsEach = 3;
        constexpr int runs = 3;
        QString target = QStringLiteral("sqlite:") + Path(QStringLiteral("line.sqlite"));
        if (postgres) {
            QVERIFY(ClusterStarted());
            target = NewDatabase();
            QVERIFY(!target.isEmpty());
        }
        std::vector<std::unique_ptr<SimulatedDevices>> benches;
        QStringList roots;
        for (int station = 0; station < stations; ++station) {
            // Each station gets its own set of devices under its own root. They are kept for all
            // the runs, so the same units come up again in each.
            benches.push_back(std::make_unique<SimulatedDevices>(Units(unitsEach)));
            QVERIFY2(benches.back()->Started(), qPrintable(benches.back()->StartError()));
            roots << benches.back()->Root();
        }
        // The runs follow one another, but inside a run all eight processes are started before the
        // first is waited for, so that they write to the record at the same time.
        for (int run = 0; run < runs; ++run) {
            std::vector<std::unique_ptr<QProcess>> processes;
            for (int station = 0; station < stations; ++station) {
                auto process = std::make_unique<QProcess>();
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // Set for each process and not with an EnvironmentScope, because the stations run
                // side by side and need different values.
                environment.insert(QStringLiteral("RURE4_SYSROOT"), roots.at(station));
                // Each station's actions wait in a file of its own computer's.
                environment.insert(QStringLiteral("XDG_DATA_HOME"),
                                   Path(QStringLiteral("station%1").arg(station)));
                process->setProcessEnvironment(environment);
                process->start(CliProgram(),
                               {QStringLiteral("identify"), QStringLiteral("--all"),
                                QStringLiteral("--record"), target, QStringLiteral("--station"),
                                QStringLiteral("station%1").arg(station)});
                processes.push_back(std::move(process));
            }
            for (const auto &process : processes) {
                const Result result = Collect(*process);
                QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
                // Writers that get in each other's way have to sort it out silently: no failed
                // write and no action left waiting may be reported.
                QVERIFY2(!result.err.contains(QStringLiteral("record")), qPrintable(result.err));
            }
        }

        // 8 stations with 3 units and 3 runs make 72 actions.
        const int total = stations * unitsEach * runs;
        QList<RecordedAction> actions;
        if (postgres) {
            QCOMPARE(StoredOnServer(target), std::make_pair(total, total));
            // The reader is given a local file apart from those of the stations, so what it
            // returns does not come from their waiting actions.
            actions = RecordedIn(target, Path(QStringLiteral("reader.sqlite")));
        } else {
            actions = RecordedIn(target);
        }
        QCOMPARE(actions.size(), total);
        QSet<QUuid> ids;
        QHash<QString, int> perUnit;
        for (const RecordedAction &action : actions) {
            ids.insert(action.id);
            // The serial alone would not do: the simulator numbers its units from the start for
            // every station, so the same serials turn up on all eight. Joined with the station's
            // name they give 24 different keys.
            ++perUnit[action.station + u' ' + action.serial];
        }
        QCOMPARE(ids.size(), total);
        QCOMPARE(perUnit.size(), stations * unitsEach);
        // A total of 72 could also come about with one unit recorded four times and another twice,
        // so each unit is checked for its 3 actions, and the key names the one that is off.
        for (auto unit = perUnit.cbegin(); unit != perUnit.cend(); ++unit)
            QVERIFY2(unit.value() == runs, qPrintable(unit.key()));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object would be undefined when linking.
RURE4_TEST_MAIN(CliRecordTest)
#include "tst_cli_record.moc"
