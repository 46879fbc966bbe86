// rure4-cli when its run is cut short from outside: an output that closes, an
// interrupt, a full disk behind standard output, a log whose last row lacks
// its line end, a short limit of open files. Every unit started is finished
// and recorded, and the exit status says what happened.

#include "link/BootloaderProtocol.h"
#include "link/FirmwareImage.h"
#include "support/CliProcess.h"
#include "support/FirmwareImages.h"
#include "support/SettingCounts.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// In the child: standard output (and with errorToo standard error) is a pipe
// whose reading end is closed, as behind "| head" once head has ended.
void CloseOutput(bool errorToo)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    if (errorToo)
        ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
}

int RowFrames(const QList<QByteArray> &frames)
{
    int rows = 0;
    for (const QByteArray &frame : frames)
        rows += frame.startsWith("!R") ? 1 : 0;
    return rows;
}

int WriteFrames(const QList<QByteArray> &frames)
{
    int writes = 0;
    for (const QByteArray &frame : frames)
        writes += frame.startsWith('*') ? 1 : 0;
    return writes;
}

} // namespace

class CliInterruptsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }

private slots:
    void init() { QVERIFY(folder.isValid()); }

    // "| head" ends while the firmware is being written: the update goes on
    // to its end and is recorded; the status says the output failed.
    void aClosedOutputLeavesTheUpdateToItsEnd()
    {
        SimulatedDevices::Unit unit;
        unit.revision = 'e';
        unit.returnToProgramMode = true;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("fw.csv"));

        const Result result =
            RunCli({QStringLiteral("update-firmware"), QStringLiteral("--log"), log},
                   [] { CloseOutput(true); });
        QVERIFY2(result.exitCode == 4, qPrintable(Text(result)));
        QCOMPARE(RowFrames(devices.Frames(0)), FirmwareImageRows());
        QCOMPARE(devices.Revision(0), 'f');
        QCOMPARE(devices.Mode(0), sim::Device::Mode::Program);
        QCOMPARE(LogRows(log),
                 QStringList{QStringLiteral("update-firmware,ttyUSB0,SIM0001,4,f,,%1,ok: 4f,%2")
                                 .arg(Sha256(OpenFirmwareImage()->readAll()), VERSION)});
    }

    // A station whose standard output is closed does every unit, records
    // it, says once that its lines are lost, and ends with status 4.
    void aStationWithItsOutputClosedGoesOn()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("station.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString log = Path(QStringLiteral("station.csv"));

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--verify"), QStringLiteral("--log"), log, file},
                           [] { CloseOutput(false); });
        QTRY_VERIFY_WITH_TIMEOUT(LogRows(log).size() == 2 ||
                                     station.process.state() == QProcess::NotRunning,
                                 FINISH_TIMEOUT);
        QCOMPARE(station.process.state(), QProcess::Running);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 4, qPrintable(station.Text()));
        QCOMPARE(station.err.count(QStringLiteral("rure4-cli: cannot write to standard output: "
                                                  "Broken pipe\n")),
                 1);
        QStringList rows = LogRows(log);
        rows.sort();
        const QString sha = Sha256(HEADER + "Memory004 = 12\n");
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,,ok,%2").arg(sha, VERSION),
                           QStringLiteral("send,ttyUSB1,SIM0002,4,f,%1,,ok,%2").arg(sha, VERSION),
                       }));
        for (int unit : {0, 1}) {
            QCOMPARE(WriteFrames(devices.Frames(unit)), TransferredMemoryCount('f'));
            QCOMPARE(int(devices.Memories(unit)[4]), 12);
        }
    }

    // An interrupt stops every unit's transfer before its next memory; each
    // is then recorded with how far it got, the table follows, and the status
    // is that of the signal.
    void anInterruptRecordsEveryUnit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void anInterruptRecordsEveryUnit()
    {
        QFETCH(int, signal);
        // Slow replies: the interrupt finds every unit half-way.
        SimulatedDevices::Unit slow;
        slow.replyDelayMs = 20;
        SimulatedDevices devices(Units(4, slow));
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("all.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString log = Path(QString::fromLatin1(QTest::currentDataTag()) + ".csv");

        RunningCli run({QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--verify"),
                        QStringLiteral("--log"), log, file});
        QTRY_VERIFY_WITH_TIMEOUT(
            WriteFrames(devices.Frames(0)) > 0 && WriteFrames(devices.Frames(1)) > 0 &&
                WriteFrames(devices.Frames(2)) > 0 && WriteFrames(devices.Frames(3)) > 0,
            FINISH_TIMEOUT);
        run.Signal(signal);
        QVERIFY2(run.Finish(), qPrintable(run.Text()));
        QVERIFY2(run.process.exitCode() == 128 + signal, qPrintable(run.Text()));

        // What each unit got, as the table, the log and the device tell it.
        const int memories = TransferredMemoryCount('f');
        const QRegularExpression written(
            QStringLiteral("^interrupted: (\\d+) of %1 memories written\\. The KOV may now hold "
                           "part of the new settings\\. Send them again once it is back in "
                           "program mode\\.$")
                .arg(memories));
        const QRegularExpression readBack(
            QStringLiteral("^interrupted: all %1 memories written, (\\d+) read back$")
                .arg(memories));
        const QStringList lines = run.Lines();
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.first(), QStringLiteral("PORT     SERIAL   RESULT"));
        const QStringList rows = LogRows(log);
        QCOMPARE(rows.size(), 4);
        int stopped = 0;
        for (int unit = 0; unit < 4; ++unit) {
            const QString start = QStringLiteral("ttyUSB%1  SIM000%2  ").arg(unit).arg(unit + 1);
            const QString line = lines.at(unit + 1);
            QVERIFY2(line.startsWith(start), qPrintable(line));
            const QString result = line.mid(start.size());
            const QString sha = Sha256(HEADER + "Memory004 = 12\n");
            const QString quoted = result.contains(QLatin1Char(','))
                                       ? QLatin1Char('"') + result + QLatin1Char('"')
                                       : result;
            QCOMPARE(rows.at(unit), QStringLiteral("send,ttyUSB%1,SIM000%2,4,f,%3,,%4,%5")
                                        .arg(unit)
                                        .arg(unit + 1)
                                        .arg(sha, quoted, VERSION));
            const int writes = WriteFrames(devices.Frames(unit));
            if (const QRegularExpressionMatch match = written.match(result); match.hasMatch()) {
                QCOMPARE(match.captured(1).toInt(), writes);
                ++stopped;
            } else if (readBack.match(result).hasMatch()) {
                QCOMPARE(writes, memories);
                ++stopped;
            } else {
                QCOMPARE(result, QStringLiteral("ok"));
            }
        }
        QCOMPARE(lines.last(), QStringLiteral("%1 of 4 failed.").arg(stopped));
    }

    // Interrupted while the firmware is written, a single update goes on to
    // its end, stops waiting for the unit to come back, and is recorded.
    void anInterruptedUpdateEndsAndIsRecorded()
    {
        SimulatedDevices devices(Units{{'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("update.csv"));

        RunningCli run({QStringLiteral("update-firmware"), QStringLiteral("--log"), log});
        QTRY_VERIFY_WITH_TIMEOUT(RowFrames(devices.Frames(0)) > 2, FINISH_TIMEOUT);
        run.Signal(SIGINT);
        QVERIFY2(run.Finish(), qPrintable(run.Text()));
        QVERIFY2(run.process.exitCode() == 130, qPrintable(run.Text()));
        QCOMPARE(RowFrames(devices.Frames(0)), FirmwareImageRows());
        QTRY_COMPARE_WITH_TIMEOUT(devices.Revision(0), 'f', FINISH_TIMEOUT);
        const QString result =
            QStringLiteral("interrupted: firmware 4f written, not confirmed: the KOV was not back "
                           "in program mode yet. Put it back into program mode; 'rure4-cli "
                           "identify' then shows its firmware.");
        QVERIFY2(
            run.err.endsWith(QStringLiteral("rure4-cli: ttyUSB0: ") + result + QLatin1Char('\n')),
            qPrintable(run.err));
        QCOMPARE(LogRows(log),
                 QStringList{QStringLiteral("update-firmware,ttyUSB0,SIM0001,4,e,,%1,\"%2\",%3")
                                 .arg(Sha256(OpenFirmwareImage()->readAll()), result, VERSION)});
    }

    // Results that could not be written are a failure, said on standard
    // error.
    void resultsToAFullDiskFail_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("list") << QStringList{QStringLiteral("list")};
        QTest::newRow("report") << QStringList{QStringLiteral("report")};
        QTest::newRow("identify") << QStringList{QStringLiteral("identify")};
        QTest::newRow("identify --json")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--json")};
    }
    void resultsToAFullDiskFail()
    {
        QFETCH(QStringList, arguments);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli(arguments, [] {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full >= 0) {
                ::dup2(full, STDOUT_FILENO);
                ::close(full);
            }
        });
        QVERIFY2(result.exitCode == 4, qPrintable(Text(result)));
        QCOMPARE(result.err.count(QStringLiteral(
                     "rure4-cli: cannot write to standard output: No space left on device\n")),
                 1);
    }

    // A row appended to a log whose last row lacks its line end starts a
    // line of its own.
    void aLogWithoutItsLastLineEndGetsARowOfItsOwn()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("cut.csv"));
        const QByteArray before = LOG_HEADER.toUtf8() +
                                  "\n2026-12-17T18:57:30.000Z,identify,ttyUSB0,SIM0001,4,f,,,ok: "
                                  "4f," +
                                  VERSION.toUtf8();
        WriteFile(log, before);

        const Result result = RunCli({QStringLiteral("identify"), QStringLiteral("--log"), log});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        const QByteArray after = ReadAll(log);
        QVERIFY2(after.startsWith(before + '\n'), after.constData());
        QCOMPARE(LogRows(log),
                 (QStringList{QStringLiteral("identify,ttyUSB0,SIM0001,4,f,,,ok: 4f,") + VERSION,
                              QStringLiteral("identify,ttyUSB0,SIM0001,4,f,,,ok: 4f,") + VERSION}));
    }

    // More units than the limit of open files leaves room for: the soft limit
    // is raised to the hard one; when that is not enough, the units beyond
    // fail, saying why, and the run ends with its table.
    void aShortLimitOfOpenFilesFailsUnitsNotTheRun_data()
    {
        QTest::addColumn<int>("soft");
        QTest::addColumn<bool>("hardToo");
        QTest::newRow("the soft limit is raised") << 64 << false;
        QTest::newRow("the hard limit is short") << 64 << true;
    }
    void aShortLimitOfOpenFilesFailsUnitsNotTheRun()
    {
        QFETCH(int, soft);
        QFETCH(bool, hardToo);
        constexpr int UNITS = 40;
        SimulatedDevices devices(Units(UNITS, SimulatedDevices::Unit{}));
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--all")}, [soft, hardToo] {
                rlimit open{};
                ::getrlimit(RLIMIT_NOFILE, &open);
                open.rlim_cur = rlim_t(soft);
                if (hardToo)
                    open.rlim_max = rlim_t(soft);
                ::setrlimit(RLIMIT_NOFILE, &open);
            });
        QVERIFY2(result.exitCode == (hardToo ? 3 : 0), qPrintable(Text(result)));
        const QStringList lines = QString::fromLocal8Bit(result.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), UNITS + 3);
        int succeeded = 0;
        for (int unit = 0; unit < UNITS; ++unit) {
            const QString line = lines.at(unit + 1);
            if (line.endsWith(QStringLiteral("  ok: 4f")))
                ++succeeded;
            else
                QVERIFY2(line.contains(QStringLiteral("too many open files"), Qt::CaseInsensitive),
                         qPrintable(line));
        }
        if (hardToo)
            QVERIFY2(succeeded > 0 && succeeded < UNITS, qPrintable(Text(result)));
        else
            QCOMPARE(succeeded, UNITS);
    }
};

RURE4_TEST_MAIN(CliInterruptsTest)
#include "tst_cli_interrupts.moc"
