// rure4-cli end to end: what the records of a unit hold for a line to act
// on: the socket, the times, the failure's code, a verify failure's memories,
// an update's firmware before and after, and units never in program mode.

#include "cli/UnitEngine.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "support/CliProcess.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <signal.h>

// Starts the command-line tool as a separate process against simulated devices and checks that its
// verdicts on standard error, its JSON output and its log agree about each unit. Each test
// prepares the units and their faults first, then runs the tool: either once to its end, or as a
// watching station that is interrupted when the expected lines have arrived. The files a test
// needs lie in a temporary folder that is new for each test, and the log is read back from there.
// One test calls the station's program mode check directly, with a port scan of its own.
class CliRecordsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    // Gives a name inside the current test's folder without creating the file. It needs the folder
    // that init() makes.
    QString Path(const QString &name) const { return folder->filePath(name); }

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and before each data row. Assigning the
        // new folder destroys the previous one, which removes its files, so a log or hook output
        // cannot carry over into the next row.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    // A station's line names the unit's socket, when its work started and
    // how long it took; its log row and its JSON line hold the same, with
    // the failure's code and every memory a verify found otherwise.
    void aStationRecordsTheSocketTimesAndTheVerifyDifferences()
    {
        SimulatedDevices::Unit passing;
        passing.usbPath = QStringLiteral("3-1.4");
        SimulatedDevices::Unit changing;
        changing.usbPath = QStringLiteral("3-1.2");
        // The order of this list decides the rest: the first unit is index 0 and SIM0001, the
        // second is index 1 and SIM0002.
        SimulatedDevices devices(Units{passing, changing});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults change;
        // The second unit ends up with another value in memory 004 than the one sent: the file
        // says 12 and the unit holds 13. The fault must be set before the station starts.
        change.changeOnWrite = 4;
        devices.SetFaults(1, change);
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString log = Path(QStringLiteral("line.csv"));

        // The second of margin on both sides allows for times printed without milliseconds: work
        // started at 10:00:00.700 and shown as 10:00:00 would otherwise seem to begin before the
        // test did.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--verify"), QStringLiteral("--json"),
                            QStringLiteral("--log"), log, file});
        // With --watch the station does not end by itself, so the test waits for both units' lines
        // before it interrupts. An earlier SIGINT could leave the second unit without a record.
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
        // One failed unit is enough for exit code 3, even though the other passed. The failed
        // unit's own status in the log is a different number, 1.
        QCOMPARE(station.process.exitCode(), 3);

        // The verdicts on standard error.
        static const QRegularExpression verdict(
            QStringLiteral("^rure4-cli: (PASS|FAIL)  (SIM000[12])  (ttyUSB[01])  (\\S+)  (\\S+)  "
                           "(\\d+\\.\\d) s  (.*)$"));
        // Keyed by serial, since the two units may finish in either order. The pattern's groups
        // are 1 verdict, 2 serial, 3 port, 4 socket, 5 start, 6 seconds and 7 message.
        QHash<QString, QRegularExpressionMatch> verdicts;
        for (const QString &line : station.err.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = verdict.match(line);
            if (match.hasMatch())
                verdicts.insert(match.captured(2), match);
        }
        // The pattern admits just two serials, so two entries mean one for each. The lookups below
        // rely on this, because operator[] would quietly insert an empty match for a missing key.
        QCOMPARE(verdicts.size(), 2);
        for (const QRegularExpressionMatch &match : std::as_const(verdicts)) {
            const QDateTime started = QDateTime::fromString(match.captured(5), Qt::ISODate);
            QVERIFY2(started >= before && started <= after, qPrintable(match.captured(0)));
        }
        QCOMPARE(verdicts[QStringLiteral("SIM0001")].captured(4), QStringLiteral("3-1.4"));
        QCOMPARE(verdicts[QStringLiteral("SIM0001")].captured(7), QStringLiteral("ok"));
        QCOMPARE(verdicts[QStringLiteral("SIM0002")].captured(1), QStringLiteral("FAIL"));
        QCOMPARE(verdicts[QStringLiteral("SIM0002")].captured(4), QStringLiteral("3-1.2"));

        // The JSON Lines, and the log's rows.
        QHash<QString, QJsonObject> lines;
        for (const QString &line : station.Lines()) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            // An object without a serial does not describe a single unit; without this check it
            // would be stored under an empty key and upset the count below.
            if (object.contains(QStringLiteral("serial")))
                lines.insert(object.value(QStringLiteral("serial")).toString(), object);
        }
        QHash<QString, QHash<QString, QString>> rows;
        for (const QHash<QString, QString> &row : LogRecords(log))
            rows.insert(row.value(QStringLiteral("serial")), row);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(rows.size(), 2);
        for (const QString &serial : {QStringLiteral("SIM0001"), QStringLiteral("SIM0002")}) {
            const QJsonObject &line = lines[serial];
            const QHash<QString, QString> &row = rows[serial];
            const QString usbPath = serial == QLatin1String("SIM0001") ? QStringLiteral("3-1.4")
                                                                       : QStringLiteral("3-1.2");
            QCOMPARE(line.value(QStringLiteral("usb_path")).toString(), usbPath);
            QCOMPARE(row.value(QStringLiteral("usb_path")), usbPath);
            const QString started = line.value(QStringLiteral("started")).toString();
            // Compared as text, so the log and the JSON must write the start in the same form, not
            // just mean the same moment.
            QCOMPARE(row.value(QStringLiteral("started")), started);
            QVERIFY2(QDateTime::fromString(started, Qt::ISODateWithMs) >= before,
                     qPrintable(started));
            // The record's own time must lie between the start of the work and the end of the
            // test.
            const QDateTime time = QDateTime::fromString(
                line.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            QVERIFY(time >= QDateTime::fromString(started, Qt::ISODateWithMs) && time <= after);
            // The default of -1 keeps a duration missing from both records from passing: an empty
            // field in the row does not equal "-1".
            QCOMPARE(row.value(QStringLiteral("duration_ms")),
                     QString::number(line.value(QStringLiteral("duration_ms")).toInteger(-1)));
        }
        QCOMPARE(rows[QStringLiteral("SIM0001")].value(QStringLiteral("status")),
                 QStringLiteral("0"));
        QCOMPARE(rows[QStringLiteral("SIM0001")].value(QStringLiteral("differences")), QString());
        QCOMPARE(rows[QStringLiteral("SIM0002")].value(QStringLiteral("status")),
                 QStringLiteral("1"));
        // A verify failure is not a link error, so this column stays empty and the status alone
        // carries the code.
        QCOMPARE(rows[QStringLiteral("SIM0002")].value(QStringLiteral("link_error")), QString());
        QCOMPARE(rows[QStringLiteral("SIM0002")].value(QStringLiteral("differences")),
                 QStringLiteral("004: file 12, unit 13"));
        // The whole array is compared, so a further memory reported as different would fail the
        // test too. The memory is a string that keeps its leading zeros, while both values are
        // JSON numbers.
        QCOMPARE(lines[QStringLiteral("SIM0002")].value(QStringLiteral("verify_differences")),
                 (QJsonArray{QJsonObject{{QStringLiteral("memory"), QStringLiteral("004")},
                                         {QStringLiteral("file"), 12},
                                         {QStringLiteral("unit"), 13}}}));
    }

    // A link error's number is the failure's code in the log and the JSON.
    void aLinkFailureCarriesItsNumber()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // The unit stays attached but no longer answers in program mode, so the tool finds the
        // port and then fails on the link.
        devices.LeaveProgramMode(0);
        const QString log = Path(QStringLiteral("line.csv"));

        const Result result = RunCli(
            {QStringLiteral("identify"), QStringLiteral("--json"), QStringLiteral("--log"), log});
        QCOMPARE(result.exitCode, 3);
        // A run without --watch gives one JSON document with a "units" array. If that array is
        // missing or empty, at(0) gives an undefined value and the comparisons below fail rather
        // than crash.
        const QJsonObject unit =
            JsonOf(result).value(QStringLiteral("units")).toArray().at(0).toObject();
        QCOMPARE(unit.value(QStringLiteral("link_error")), 3);
        QCOMPARE(unit.value(QStringLiteral("usb_path")), QStringLiteral("1-1"));
        const QList<QHash<QString, QString>> rows = LogRecords(log);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("link_error")), QStringLiteral("3"));
        // For a link failure the status repeats the link error's number, 3. The verify failure
        // above has status 1 and no link error.
        QCOMPARE(rows.at(0).value(QStringLiteral("status")), QStringLiteral("3"));
    }

    // An update's row names the firmware before and after.
    void anUpdateRecordsTheFirmwareBeforeAndAfter()
    {
        SimulatedDevices::Unit outdated;
        // The unit starts at revision e, so the row must show 4e before and 4f after. As the two
        // differ, one reading used for both columns would be noticed.
        outdated.revision = 'e';
        outdated.returnToProgramMode = true;
        SimulatedDevices devices(Units{outdated});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("updates.csv"));

        const Result result =
            RunCli({QStringLiteral("update-firmware"), QStringLiteral("--log"), log});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        const QList<QHash<QString, QString>> rows = LogRecords(log);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("firmware_before")), QStringLiteral("4e"));
        QCOMPARE(rows.at(0).value(QStringLiteral("firmware_after")), QStringLiteral("4f"));
    }

    // A log an earlier version began, with the columns it had, is not
    // appended to; the message says how to go on.
    void aLogWithThePreviousHeaderIsNotAppendedTo()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("old.csv"));
        // This header has no columns for the socket, the start, the duration, the status, the link
        // error or the differences. Rows of the present form put below it would not match their
        // headings.
        const QByteArray before =
            "time,command,port,serial,series,revision,settings_sha256,image_sha256,result,"
            "tool_version\n2026-12-01T08:00:00.000Z,identify,ttyUSB0,SIM0001,4,f,,,ok: 4f,1.3\n";
        WriteFile(log, before);

        const Result result = RunCli({QStringLiteral("identify"), QStringLiteral("--log"), log});
        QCOMPARE(result.exitCode, 4);
        // Compared byte for byte: the refused log must be left exactly as it was.
        QCOMPARE(ReadAll(log), before);
        // The whole of standard error is compared, so no other message may come with this one.
        // Passing both values to one arg() call keeps a percent sign in the path from being taken
        // as a place marker.
        QCOMPARE(result.err, QStringLiteral("rure4-cli: cannot open the log %1: its first line is "
                                            "not the header that this version writes (%2); give "
                                            "a new file\n")
                                 .arg(log, LOG_HEADER));
        // The log is checked before any unit is spoken to: the device received no frame at all.
        QVERIFY(devices.Frames(0).isEmpty());
    }

    // A unit plugged in and pulled again without ever answering in program
    // mode is a FAIL line, a row, and counted in the summary.
    void aUnitNeverInProgramModeIsRecorded()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(0);
        const QString log = Path(QStringLiteral("never.csv"));
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--log"), log, file});
        // The unit may be pulled only after this message, which proves that the station has seen
        // it. Unplugged earlier, it could go unnoticed and leave nothing to record.
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 does not answer as a "
                                                "KOV in program mode; waiting for it.\n")),
            FINISH_TIMEOUT);
        // Pulling the unit ends the waiting and turns it into a failure, which brings the one line
        // awaited next.
        devices.Unplug(0);
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QCOMPARE(station.process.exitCode(), 3);
        const QStringList lines = station.Verdicts();
        QCOMPARE(lines.mid(0, 2),
                 (QStringList{QStringLiteral("FAIL  SIM0001  ttyUSB0  seen, never in program mode"),
                              QStringLiteral("0 passed, 1 failed.")}));
        QVERIFY2(IsSessionLine(lines.value(2), QStringLiteral("1 unit(s) done, 0 passed, 1 failed, "
                                                              "yield 0.0 %.")),
                 qPrintable(station.Text()));
        // The list from index 3 must hold exactly this line, so nothing may follow the failures by
        // code. The unit counts under link error 3, the number its row holds too.
        QCOMPARE(lines.mid(3), QStringList{QStringLiteral("Failures by code: link error 3: 1.")});
        const QList<QHash<QString, QString>> rows = LogRecords(log);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(QStringLiteral("result")),
                 QStringLiteral("seen, never in program mode"));
        QCOMPARE(rows.at(0).value(QStringLiteral("link_error")), QStringLiteral("3"));
        QCOMPARE(rows.at(0).value(QStringLiteral("usb_path")), QStringLiteral("1-1"));
        // The file's setting, memory 004 with the value 12, must not have been sent to a unit that
        // was not in program mode.
        QCOMPARE(Count(devices.Frames(0), "*004012\r"), 0);
    }

    // The station's look before a unit's turn: a unit pulled out between
    // two looks at the ports is not taken for one whose port will not open,
    // so that it is recorded as never in program mode rather than as a
    // link error after the port's open wait.
    void aUnitPulledOutDoesNotAnswerInProgramMode()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Scans anew on each call, so the check sees which units are attached at that moment,
        // while the entries in "seen" keep describing the first scan.
        const std::function<QList<SerialPortDevice>()> ports = [] {
            return ScanSerialPorts(SystemRoot());
        };
        const QList<SerialPortDevice> seen = ports();
        QCOMPARE(seen.size(), 2);
        QVERIFY(AnswersInProgramMode(seen.at(0), 100, ports));
        devices.LeaveProgramMode(1);
        QVERIFY(!AnswersInProgramMode(seen.at(1), 100, ports));
        devices.Unplug(0);
        // The same entry gave true above. Only the unplugging has changed the answer.
        QVERIFY(!AnswersInProgramMode(seen.at(0), 100, ports));
        // Still attached, its port not opening: its action says why.
        SerialPortDevice unopenable = seen.at(1);
        unopenable.portName = QStringLiteral("ttyUSB9");
        // The scan given here still lists the device, so the answer is true although nothing has
        // replied on that port. True therefore means that the unit's action may go ahead, not that
        // the unit has surely answered.
        QVERIFY(AnswersInProgramMode(
            unopenable, 100, [&unopenable] { return QList<SerialPortDevice>{unopenable}; }));
    }

    // A hook gets the unit's JSON object on its standard input and the unit
    // in its environment; what it prints goes to standard error. A device's
    // text reaches it only so, never as part of the command.
    void aHookGetsTheUnitOnItsInputAndInItsEnvironment()
    {
        SimulatedDevices::Unit strange;
        // The serial holds shell text in three forms: two kinds of command substitution and a
        // separator. Any of them, if run, would create a file named "pwned". Both hooks first
        // change to the test's folder, so the file would appear where the check below looks for
        // it.
        strange.serial = QStringLiteral("$(touch pwned)`touch pwned`;touch pwned");
        SimulatedDevices devices(Units{strange, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(1);
        // Must be set before the tool starts, since the hooks find the folder through the
        // inherited environment, and must last until it has ended.
        const EnvironmentScope hookFolder("HOOK_DIR", QFile::encodeName(folder->path()));
        const QString log = Path(QStringLiteral("hooks.csv"));

        // In both hooks cat ends only when its input is closed, and echo runs only after cat has
        // succeeded. The printed line thus also shows that the hook received its whole input.
        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--log"),
                    log, QStringLiteral("--on-pass"),
                    QStringLiteral("cd \"$HOOK_DIR\" && cat > passed.json && echo \"label "
                                   "$RURE4_SERIAL $RURE4_USB_PATH $RURE4_PORT $RURE4_RESULT\""),
                    QStringLiteral("--on-fail"),
                    QStringLiteral("cd \"$HOOK_DIR\" && cat > failed.json && echo \"rejected "
                                   "$RURE4_SERIAL $RURE4_USB_PATH $RURE4_PORT $RURE4_RESULT\"")});
        QCOMPARE(result.exitCode, 3);
        // The serial comes out unchanged, because a shell does not run commands found in the value
        // of a variable it expands inside double quotes.
        QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: ttyUSB0: hook: label $(touch "
                                                    "pwned)`touch pwned`;touch pwned 1-1 ttyUSB0 "
                                                    "PASS\n")),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral(
                     "rure4-cli: ttyUSB1: hook: rejected SIM0002 1-2 ttyUSB1 FAIL\n")),
                 qPrintable(result.err));
        QVERIFY(!QFile::exists(Path(QStringLiteral("pwned"))));
        const QJsonObject passed =
            QJsonDocument::fromJson(ReadAll(Path(QStringLiteral("passed.json")))).object();
        QCOMPARE(passed.value(QStringLiteral("serial")), strange.serial);
        QCOMPARE(passed.value(QStringLiteral("passed")), true);
        QCOMPARE(passed.value(QStringLiteral("revision")), QStringLiteral("f"));
        const QJsonObject failed =
            QJsonDocument::fromJson(ReadAll(Path(QStringLiteral("failed.json")))).object();
        QCOMPARE(failed.value(QStringLiteral("serial")), QStringLiteral("SIM0002"));
        QCOMPARE(failed.value(QStringLiteral("link_error")), 3);
        // The hooks went well: the records are the units' own.
        const QList<QHash<QString, QString>> rows = LogRecords(log);
        QCOMPARE(rows.size(), 2);
        // The rows follow the order of the units: the passing one first, then the one out of
        // program mode.
        QCOMPARE(rows.at(0).value(QStringLiteral("result")), QStringLiteral("ok: 4f"));
        QCOMPARE(rows.at(1).value(QStringLiteral("result")), NOT_IN_PROGRAM_MODE);
    }

    // A hook that fails, closes its input early or does not end in time
    // makes its unit FAIL, with "hook failed: ..." in the unit's records; the
    // station goes on, and a hook that outlives its time is ended with every
    // process it started.
    void aFailingHookFailsItsUnitNotTheStation_data()
    {
        QTest::addColumn<QString>("hook");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("failure");
        // This hook closes its standard input before it exits, so writing the unit's JSON may
        // fail. The reported reason must still be the exit status.
        QTest::newRow("exits 3") << QStringLiteral("exec <&-; exit 3") << QStringList()
                                 << QStringLiteral("hook failed: --on-pass exited with status 3");
        // The hook's shell waits for a sleep of 60 s in the background, far beyond the limit of 1
        // s. It saves the process number of the sleep, because ending the shell alone would leave
        // the sleep running.
        QTest::newRow("too slow")
            << QStringLiteral("sleep 60 & echo $! > \"$HOOK_DIR/child-$RURE4_SERIAL\"; wait")
            << QStringList{QStringLiteral("--hook-timeout"), QStringLiteral("1")}
            << QStringLiteral("hook failed: --on-pass did not end within 1 s; ended");
    }
    void aFailingHookFailsItsUnitNotTheStation()
    {
        QFETCH(QString, hook);
        QFETCH(QStringList, options);
        QFETCH(QString, failure);
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const EnvironmentScope hookFolder("HOOK_DIR", QFile::encodeName(folder->path()));
        const QString log = Path(QStringLiteral("hooks.csv"));

        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");

        // The options of the data row come after the file name; for the first row there are none.
        RunningCli station(QStringList{QStringLiteral("send"), QStringLiteral("--watch"),
                                       QStringLiteral("--log"), log, QStringLiteral("--on-pass"),
                                       hook, file} +
                           options);
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QCOMPARE(station.process.exitCode(), 3);
        QStringList lines = station.Verdicts();
        // Sorted because the units may finish in either order. The hook is an --on-pass one, so
        // both units had passed before its failure turned them into FAIL.
        QCOMPARE(Sorted(lines.mid(0, 2)),
                 (QStringList{QStringLiteral("FAIL  SIM0001  ttyUSB0  ") + failure,
                              QStringLiteral("FAIL  SIM0002  ttyUSB1  ") + failure}));
        QCOMPARE(lines.value(2), QStringLiteral("0 passed, 2 failed."));
        // Two unit lines, the count and the session line come first, which puts the failures at
        // index 4. With a single unit, as in the test of a unit never in program mode, they are at
        // index 3.
        QCOMPARE(lines.value(4), QStringLiteral("Failures by code: exit status 4: 2."));
        const QList<QHash<QString, QString>> rows = LogRecords(log);
        QCOMPARE(rows.size(), 2);
        for (const QHash<QString, QString> &row : rows) {
            QCOMPARE(row.value(QStringLiteral("result")), failure);
            // A failed hook gives its unit status 4, while the station itself still exits with 3.
            QCOMPARE(row.value(QStringLiteral("status")), QStringLiteral("4"));
        }
        // Every process of a hook that was ended is gone.
        for (const QString &serial : {QStringLiteral("SIM0001"), QStringLiteral("SIM0002")}) {
            // Only the slow hook writes this file. For the hook that exits by itself there is no
            // process number to check, and the loop moves on.
            const QByteArray child = ReadAll(Path(QStringLiteral("child-") + serial)).trimmed();
            if (child.isEmpty())
                continue;
            // toInt() gives 0 for text that is not a number, and kill(0, 0) would ask about the
            // test's own process group and succeed. The number must therefore be positive before
            // it is used.
            const pid_t pid = pid_t(child.toInt());
            QVERIFY(pid > 0);
            // Signal 0 delivers nothing and only asks whether the process exists. ESRCH is the one
            // answer that means it is gone; another error, such as a missing permission, would
            // mean it still exists. The check is repeated because an ended process keeps its
            // number until it has been reaped.
            QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0 && errno == ESRCH, FINISH_TIMEOUT);
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code is included
// below, where the complete class is visible.
RURE4_TEST_MAIN(CliRecordsTest)
#include "tst_cli_records.moc"
