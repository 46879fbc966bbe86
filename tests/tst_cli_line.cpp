// rure4-cli on a production line: passing problems tried again (a port that
// opens late, a reply that comes late, a reply lost once), and fixtures that
// share one computer, each station with units of its own.

#include "support/CliProcess.h"
#include "support/RecordFields.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// Runs rure4-cli as a child process against simulated units and judges each run from outside: by
// its output and exit status and, where a test needs them, by the rows of its log and the frames
// and memories of the units. Each test builds its own SimulatedDevices before it starts a command,
// so units of one test carry nothing into the next, and a RunningCli declared after them is
// destroyed first. Qt Test calls the private slots; a slot ending in _data supplies the rows for
// the slot of the same name without that ending.
class CliLineTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // The folder is shared by all tests of the class, so file names must differ between them: a
    // log is appended to, and a name used twice would add the rows of one test to the count of
    // another.
    QString Path(const QString &name) const { return folder.filePath(name); }

private slots:
    // Qt Test calls init before every test function and every data row; a failure here keeps that
    // test from running without a folder.
    void init() { QVERIFY(folder.isValid()); }

    // Two fixtures on one computer, each a station limited to the USB paths
    // of its sockets (one by --port, one by RURE4_PORT): each provisions its
    // own two units and touches no other.
    void twoStationsShareOneComputer()
    {
        // Four units with default properties, told apart by position: index 0 is SIM0001 on
        // ttyUSB0 at USB path 1-1, index 3 is SIM0004 on ttyUSB3 at 1-4.
        SimulatedDevices devices(Units{{}, {}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("fixture.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString leftLog = Path(QStringLiteral("left.csv"));
        const QString rightLog = Path(QStringLiteral("right.csv"));

        RunningCli left({QStringLiteral("send"), QStringLiteral("--watch"),
                         QStringLiteral("--port"), QStringLiteral("1-1"), QStringLiteral("--port"),
                         QStringLiteral("1-2"), QStringLiteral("--log"), leftLog, file});
        // Held by pointer because the station must be started inside the block below and yet live
        // on after it.
        std::unique_ptr<RunningCli> right;
        {
            // The variable is set only around the start of the right station. The left one is
            // already running by then, so its units come from its --port options alone.
            const EnvironmentScope ports("RURE4_PORT", "1-3,1-4");
            right = std::make_unique<RunningCli>(
                QStringList{QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--log"), rightLog, file});
        }
        // A station prints one line for each unit done, so two lines mean that both of its units
        // are finished. Interrupting before that could cut a transfer short and spoil the verdicts
        // and counts below.
        QTRY_COMPARE_WITH_TIMEOUT(left.Lines().size(), 2, FINISH_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(right->Lines().size(), 2, FINISH_TIMEOUT);
        QVERIFY2(left.err.contains(QStringLiteral(
                     "rure4-cli: waiting for KOV units in program mode named 1-1, 1-2;")),
                 qPrintable(left.err));
        left.Signal(SIGINT);
        right->Signal(SIGINT);
        QVERIFY2(left.Finish(), qPrintable(left.Text()));
        QVERIFY2(right->Finish(), qPrintable(right->Text()));
        // SIGINT is the ordinary way to end a station, so the status is 0 here, not the 128 +
        // signal that an interrupted single run ends with.
        QCOMPARE(left.process.exitCode(), 0);
        QCOMPARE(right->process.exitCode(), 0);

        // The lines are taken off from the end: first the session line with the yield, then the
        // tally, which leaves the verdicts. These are sorted because the two units may finish in
        // either order.
        QStringList leftLines = left.Verdicts();
        QVERIFY2(
            IsSessionLine(leftLines.takeLast(),
                          QStringLiteral("2 unit(s) done, 2 passed, 0 failed, yield 100.0 %.")),
            qPrintable(left.Text()));
        QCOMPARE(leftLines.takeLast(), QStringLiteral("2 passed, 0 failed."));
        leftLines.sort();
        QCOMPARE(leftLines, (QStringList{QStringLiteral("PASS  SIM0001  ttyUSB0  ok"),
                                         QStringLiteral("PASS  SIM0002  ttyUSB1  ok")}));
        QStringList rightLines = right->Verdicts();
        QVERIFY2(
            IsSessionLine(rightLines.takeLast(),
                          QStringLiteral("2 unit(s) done, 2 passed, 0 failed, yield 100.0 %.")),
            qPrintable(right->Text()));
        QCOMPARE(rightLines.takeLast(), QStringLiteral("2 passed, 0 failed."));
        rightLines.sort();
        QCOMPARE(rightLines, (QStringList{QStringLiteral("PASS  SIM0003  ttyUSB2  ok"),
                                          QStringLiteral("PASS  SIM0004  ttyUSB3  ok")}));
        QCOMPARE(LogRows(leftLog).size(), 2);
        QCOMPARE(LogRows(rightLog).size(), 2);
        // Each unit was written once, by its own station only.
        for (int unit = 0; unit < 4; ++unit) {
            QCOMPARE(int(devices.Memories(unit)[4]), 12);
            // The frame that writes value 12 to memory 4 has three digits for each: *004012 and a
            // carriage return. A count of 1 rules out a second write by the other station, which
            // the memory's value alone would not show.
            QCOMPARE(Count(devices.Frames(unit), "*004012\r"), 1);
        }
    }

    // RURE4_PORT may name several units for a run that is no station: they
    // are acted on as several --port are.
    void aListInTheEnvironmentNamesSeveralUnits()
    {
        SimulatedDevices devices(Units{{}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // The units are named by serial number here, where the station above got USB paths; the
        // variable takes both. SIM0002 is left out on purpose, so that the check of its frames has
        // something to prove.
        const EnvironmentScope ports("RURE4_PORT", "SIM0001,SIM0003");
        const Result result = RunCli({QStringLiteral("identify")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        // With more than one unit named, the result is a table and a closing tally; a run on a
        // single unit prints just "4f".
        QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("PORT     SERIAL   RESULT\n"
                                                               "ttyUSB0  SIM0001  ok: 4f\n"
                                                               "ttyUSB2  SIM0003  ok: 4f\n"
                                                               "All 2 succeeded.\n"));
        QVERIFY(devices.Frames(1).isEmpty());
    }

    // A reply lost once fails the unit with link error 3; with --retries the
    // unit is done again from its start, and the log has a row for each
    // attempt.
    void aReplyLostOnceIsTriedAgain()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // ApplyOptions returns an error text, so an empty string means that the simulated unit
        // took the option.
        QCOMPARE(
            devices.ApplyOptions(0, {QStringLiteral("--silent-once-at"), QStringLiteral("60")}),
            QString());
        const QString file = Path(QStringLiteral("retried.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString log = Path(QStringLiteral("retried.csv"));

        // --retries counts the attempts after the first: 2 allows 1 + 2 = 3 attempts, hence "of 3"
        // in the messages. The second one succeeds, so the third is not used and the run ends with
        // status 0.
        const Result result = RunCli({QStringLiteral("send"), QStringLiteral("--retries"),
                                      QStringLiteral("2"), QStringLiteral("--log"), log, file});

        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QVERIFY2(result.err.contains(QStringLiteral(
                     "rure4-cli: ttyUSB0: doing SIM0001 again from the start: attempt 2 of 3.\n")),
                 qPrintable(result.err));
        const QStringList rows = LogRows(log);
        QCOMPARE(rows.size(), 2);
        // The failed attempt keeps its own row with its error and attempt number, although the run
        // as a whole succeeds.
        QVERIFY2(rows.at(0).contains(QStringLiteral(",link error 3: ")) &&
                     rows.at(0).contains(QStringLiteral("(attempt 1 of 3)")),
                 qPrintable(rows.at(0)));
        QVERIFY2(rows.at(1).contains(QStringLiteral(",ok: attempt 2 of 3,")),
                 qPrintable(rows.at(1)));
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        // Memory 4 had already been written when the reply was lost. Two such frames show that the
        // second attempt began at the start; one that resumed where the first stopped would leave
        // a single frame.
        QCOMPARE(Count(devices.Frames(0), "*004012\r"), 2);
    }

    // A unit whose replies come late fails with the link's own time-out,
    // and answers with a longer one, also to a station's question whether
    // it is in program mode.
    void aLongerReplyTimeoutWaitsForASlowUnit_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // The unit takes 300 ms to reply. That is too long for the link's own time-out, so the run
        // fails with status 3 and prints nothing on standard output; 2000 ms leaves ample room.
        QTest::newRow("the link's own") << QStringList{} << 3 << QString();
        QTest::newRow("longer") << QStringList{QStringLiteral("--reply-timeout"),
                                               QStringLiteral("2000")}
                                << 0 << QStringLiteral("4f\n");
    }
    void aLongerReplyTimeoutWaitsForASlowUnit()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        SimulatedDevices::Unit slow;
        slow.replyDelayMs = 300;
        SimulatedDevices devices(Units{slow});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli(QStringList{QStringLiteral("identify")} + options);
        QVERIFY2(result.exitCode == exitCode, qPrintable(Text(result)));
        QCOMPARE(QString::fromUtf8(result.out), out);
    }

    // The unit already has the newest firmware, so the station only asks questions and writes
    // nothing. Each answer takes 300 ms, within the 2000 ms allowed.
    void aStationWaitsForASlowUnitsReplies()
    {
        SimulatedDevices::Unit slow;
        slow.replyDelayMs = 300;
        SimulatedDevices devices(Units{slow});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        RunningCli station({QStringLiteral("update-firmware"), QStringLiteral("--watch"),
                            QStringLiteral("--reply-timeout"), QStringLiteral("2000")});
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        // The verdict is the first line, since the tally and session line follow it once the
        // station has ended.
        QCOMPARE(station.Verdicts().constFirst(),
                 QStringLiteral("PASS  SIM0001  ttyUSB0  ok: 4f, nothing to update"));
        QVERIFY2(!station.err.contains(QStringLiteral("does not answer")), qPrintable(station.err));
    }

    // A port listed before its device node is there is tried again until
    // it opens, within --open-wait.
    void aPortThatOpensLateIsTriedAgain()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        QDir dev(devices.Root() + QStringLiteral("/dev"));
        // Only the device node is moved away. The port is still listed, so the command finds the
        // unit but cannot open it.
        QVERIFY(dev.rename(QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB0.late")));

        RunningCli late(
            {QStringLiteral("identify"), QStringLiteral("--open-wait"), QStringLiteral("60")});
        // The node is put back only after this message, which proves that at least one attempt to
        // open has failed. Renaming it earlier could let the first attempt succeed and test
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            late.err.contains(QStringLiteral("rure4-cli: ttyUSB0: the port does not open yet; "
                                             "trying again for up to 60 s.\n")),
            FINISH_TIMEOUT);
        QVERIFY(dev.rename(QStringLiteral("ttyUSB0.late"), QStringLiteral("ttyUSB0")));
        QVERIFY2(late.Finish(), qPrintable(late.Text()));
        QVERIFY2(late.process.exitCode() == 0, qPrintable(late.Text()));
        QCOMPARE(late.out, QStringLiteral("4f\n"));
    }

    // A port that never opens fails once the wait has passed, saying so.
    void aPortThatNeverOpensFailsAfterTheWait()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // The node is removed for good, so the wait of 1 s must run out. The failure is then an
        // ordinary link error with status 3, with the length of the wait added to its text.
        QVERIFY(QFile::remove(devices.Root() + QStringLiteral("/dev/ttyUSB0")));
        const Result result = RunCli(
            {QStringLiteral("identify"), QStringLiteral("--open-wait"), QStringLiteral("1")});
        QVERIFY2(result.exitCode == 3, qPrintable(Text(result)));
        QVERIFY2(result.err.contains(QStringLiteral(
                     "rure4-cli: ttyUSB0: link error 1: Unable to open ttyUSB0. Port may be in "
                     "use by another program. Not opened after trying for 1 s.\n")),
                 qPrintable(result.err));
    }

    // Values out of their bounds are usage errors; no unit is touched.
    void valuesOutOfBoundsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("environment"); // RURE4_PORT
        QTest::addColumn<QString>("message");
        // The numeric rows sit just outside a bound: 9 and 10001 for 10 to 10000, 11 for 0 to 10,
        // and 0 for 1 to 256. A changed bound needs its row and its message changed together.
        QTest::newRow("--reply-timeout below")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--reply-timeout"),
                           QStringLiteral("9")}
            << QByteArray()
            << QStringLiteral("rure4-cli: --reply-timeout takes a whole number of milliseconds "
                              "from 10 to 10000; not '9'.\n");
        QTest::newRow("--reply-timeout above")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--reply-timeout"),
                           QStringLiteral("10001")}
            << QByteArray()
            << QStringLiteral("rure4-cli: --reply-timeout takes a whole number of milliseconds "
                              "from 10 to 10000; not '10001'.\n");
        QTest::newRow("--retries above")
            << QStringList{QStringLiteral("reset"), QStringLiteral("--retries"),
                           QStringLiteral("11")}
            << QByteArray()
            << QStringLiteral("rure4-cli: --retries takes a whole number of times from 0 to 10; "
                              "not '11'.\n");
        QTest::newRow("--jobs zero")
            << QStringList{QStringLiteral("send"), QStringLiteral("--jobs"), QStringLiteral("0"),
                           QStringLiteral("a.rure4")}
            << QByteArray()
            << QStringLiteral("rure4-cli: --jobs takes a whole number of devices from 1 to 256; "
                              "not '0'.\n");
        QTest::newRow("--open-wait not a number")
            << QStringList{QStringLiteral("get"), QStringLiteral("--open-wait"),
                           QStringLiteral("soon")}
            << QByteArray()
            << QStringLiteral("rure4-cli: --open-wait takes a whole number of seconds from 0 to "
                              "3600; not 'soon'.\n");
        // The list itself is well formed; it is refused because diff takes one device and the
        // variable names two. No test here creates a.rure4: the refusal comes before the file
        // matters.
        QTest::newRow("a list for a command of one unit")
            << QStringList{QStringLiteral("diff"), QStringLiteral("a.rure4")}
            << QByteArray("SIM0001,SIM0002")
            << QStringLiteral("rure4-cli: diff acts on one device; RURE4_PORT names 2.\n");
    }
    void valuesOutOfBoundsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, environment);
        QFETCH(QString, message);
        // A unit that could answer is present, so that the empty list of frames at the end shows a
        // refusal before any contact, not the lack of a device.
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const EnvironmentScope ports("RURE4_PORT", environment);
        const Result result = RunCli(arguments);
        QCOMPARE(result.exitCode, 2);
        // Only the start is compared, so further text may follow the message.
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        QVERIFY(devices.Frames(0).isEmpty());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition; Qt Test finds the test slots through the meta-object defined there.
RURE4_TEST_MAIN(CliLineTest)
#include "tst_cli_line.moc"
