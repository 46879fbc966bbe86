// The engine that runs a device command's unit action, with a fake action
// and a port source the test drives: the table's order, the log's rows of
// failed units, interrupts and the station's bookkeeping. No process and no
// simulated device.

#include "cli/CliRequest.h"
#include "cli/Messages.h"
#include "cli/UnitEngine.h"
#include "cli/UnitThreads.h"
#include "support/RecordFields.h"
#include "support/TestApplication.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace
{

// Makes the unit for a port number, all on the same kind of bridge. Serial number and USB path
// count from one: Unit(0) is ttyUSB0, SIM0001 and 1-1, Unit(2) is ttyUSB2, SIM0003 and 1-3. The
// tests rely on these three names belonging together.
SerialPortDevice Unit(int number)
{
    SerialPortDevice unit;
    unit.portName = QStringLiteral("ttyUSB%1").arg(number);
    unit.onUsb = true;
    unit.vendor = KOV_BRIDGE_VENDOR;
    unit.product = KOV_BRIDGE_PRODUCT;
    unit.description = QStringLiteral("CP2102N USB to UART Bridge Controller");
    unit.serialNumber = QStringLiteral("SIM000%1").arg(number + 1);
    unit.usbPath = QStringLiteral("1-%1").arg(number + 1);
    return unit;
}

// The log's rows without the header, each with its first columns but the
// time and the tool's version (command to result).
QStringList LogRows(const QString &path)
{
    QFile file(path);
    // A missing log gives a row that no test expects, so the comparison that fails also says why.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no log)")};
    QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList cut;
    // The file ends with a line end, so splitting it gives the header, the rows and one empty
    // text. Leaving out the first and taking two fewer than there are keeps just the rows. A field
    // with a line break in it would be split here, so the texts of these tests have none.
    for (const QString &row : rows.mid(1, rows.size() - 2))
        cut << CsvLine(CsvFields(row).mid(1, 8));
    return cut;
}

// The lines shown, PASS and FAIL lines without their socket and times.
QStringList Lines(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // The last line's end leaves an empty text after the split, which is not a line that was
    // shown.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return WithoutSocketAndTimes(lines);
}

// An outcome left at its defaults is a pass. The detail, if there is one, is shown after it, so
// "4f" reads "ok: 4f".
UnitOutcome Passed(const QString &detail = QString())
{
    UnitOutcome outcome;
    outcome.detail = detail;
    return outcome;
}

// Gives the failure a status and a text but no link error code. A test that needs the code sets
// linkError afterwards or uses LinkFailure; without it the failure is counted by its exit status.
UnitOutcome Failed(const SerialPortDevice &unit, ExitStatus status, const QString &failure)
{
    return Failure(unit.portName, status, failure, UnitOutcome());
}

// Waits, without a time limit of its own (the test's time-out is the
// limit), until the condition holds.
template <typename Condition> void WaitUntil(Condition condition)
{
    // Gives up the processor between two looks instead of sleeping. The condition is changed by
    // another thread, so it has to read atomics or a StopRequest and not plain variables.
    while (!condition())
        QThread::yieldCurrentThread();
}

} // namespace

// Each test puts its scenario into two places: the command's action, which stands in for the work
// on a unit, and the ports function, which says what is plugged in. RunUnitCommand is then called
// on the test's own thread, and the output, the log and the returned status are checked after it.
// Actions overlap, so what they share is atomic or behind a mutex. In a watch session the ports
// function is called over and over, so it also steers the scenario and ends it with SIGINT.
class UnitEngineTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves all the tests, and so one log path.
    QTemporaryDir folder;
    QString LogPath() const { return folder.filePath(QStringLiteral("line.csv")); }

private slots:
    // Qt Test calls this before each test and each data row, so the rows a test reads are its own.
    void init() { QFile::remove(LogPath()); }

    // Units done in any order are shown and recorded in the ports' order,
    // and the run ends with the status of the first failed unit in that
    // order, not of the first to fail.
    void unitsAreShownAndRecordedInPortOrder()
    {
        const QList<SerialPortDevice> ports{Unit(0), Unit(1), Unit(2)};
        std::atomic<int> doneLater{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            // The waits force the order in which the units end. ttyUSB2 raises doneLater to 1,
            // which lets ttyUSB1 go on and raise it to 2, which frees ttyUSB0. This needs all
            // three in progress at once: were they done one by one, the first would wait forever.
            if (unit.portName == QLatin1String("ttyUSB0")) {
                // The first port is done last.
                WaitUntil([&] { return doneLater.load() == 2; });
                return Passed(QStringLiteral("4f"));
            }
            UnitOutcome outcome =
                unit.portName == QLatin1String("ttyUSB1")
                    ? Failed(unit, ExitStatus::File, QStringLiteral("cannot write"))
                    : Failed(unit, ExitStatus::Link, QStringLiteral("link error 3"));
            // ttyUSB2 fails before ttyUSB1.
            if (unit.portName == QLatin1String("ttyUSB1"))
                WaitUntil([&] { return doneLater.load() == 1; });
            ++doneLater;
            return outcome;
        };
        CliRequest request;
        request.command = QStringLiteral("identify");
        request.all = true;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        // The function keeps a reference to the list, which therefore has to live until
        // RunUnitCommand has returned.
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        const ExitStatus status = RunUnitCommand(request, command, seams);

        // ttyUSB2 failed first, with Link, but ttyUSB1 comes before it in port order, so its File
        // is the run's status.
        QCOMPARE(StatusNumber(status), StatusNumber(ExitStatus::File));
        QCOMPARE(Lines(output.Take()),
                 QStringList({QStringLiteral("PORT     SERIAL   RESULT"),
                              QStringLiteral("ttyUSB0  SIM0001  ok: 4f"),
                              QStringLiteral("ttyUSB1  SIM0002  cannot write"),
                              QStringLiteral("ttyUSB2  SIM0003  link error 3"),
                              QStringLiteral("2 of 3 failed.")}));
        // A failed unit's row holds its failure; nothing was identified.
        QCOMPARE(LogRows(LogPath()),
                 QStringList({QStringLiteral("identify,ttyUSB0,SIM0001,,,,,ok: 4f"),
                              QStringLiteral("identify,ttyUSB1,SIM0002,,,,,cannot write"),
                              QStringLiteral("identify,ttyUSB2,SIM0003,,,,,link error 3")}));
    }

    // The units settled together are recorded as settled.
    void settledUnitsAreRecordedAsSettled()
    {
        const QList<SerialPortDevice> ports{Unit(0), Unit(1)};
        UnitCommand command;
        command.action = [](TComPort &, const SerialPortDevice &, const StopRequest &) {
            return Passed(QStringLiteral("sent"));
        };
        // Settling gets the outcomes of all units at once, after their actions, and may change
        // them in place.
        command.settle = [](UnitOutcomes &units, const StopRequest &) {
            QCOMPARE(units.size(), 2);
            // The action left "sent" here. That the log says "ok: 4f" shows that the row is
            // written after settling and not after the action.
            units[0].detail = QStringLiteral("4f");
            // A unit whose action passed can still fail here, and it then fails the run: the
            // status below is Link although no action failed.
            units[1] = Failed(units[1].unit, ExitStatus::Link, QStringLiteral("not back"));
        };
        CliRequest request;
        request.command = QStringLiteral("update-firmware");
        request.all = true;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Link));
        QCOMPARE(LogRows(LogPath()),
                 QStringList({QStringLiteral("update-firmware,ttyUSB0,SIM0001,,,,,ok: 4f"),
                              QStringLiteral("update-firmware,ttyUSB1,SIM0002,,,,,not back")}));
    }

    // An interrupt asks every unit in progress to stop; each is still
    // recorded and shown, and the run ends with 128 and the signal, also
    // when every unit got to its end.
    void anInterruptStopsTheUnitsAndEndsWithItsStatus_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void anInterruptStopsTheUnitsAndEndsWithItsStatus()
    {
        QFETCH(int, signal);
        const QList<SerialPortDevice> ports{Unit(0), Unit(1)};
        // RunUnitCommand runs on this thread. Sending the signal to it by name lets it arrive
        // there, and not on the worker thread that the action runs on.
        const pthread_t engineThread = pthread_self();
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &stop) {
            if (unit.portName == QLatin1String("ttyUSB0")) {
                // At its last step when the interrupt comes.
                pthread_kill(engineThread, signal);
                // Passes without looking at the stop request, as a unit would that was already
                // finishing.
                return Passed();
            }
            // Asked to stop, as a transfer is before its next memory, it
            // had none left.
            WaitUntil([&] { return stop.Requested(); });
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        const ExitStatus status = RunUnitCommand(request, command, seams);

        // For SIGINT, which is 2, this is 130; for SIGTERM, 15, it is 143; for SIGHUP, 1, it is
        // 129.
        QCOMPARE(StatusNumber(status), 128 + signal);
        QCOMPARE(LogRows(LogPath()), QStringList({QStringLiteral("send,ttyUSB0,SIM0001,,,,,ok"),
                                                  QStringLiteral("send,ttyUSB1,SIM0002,,,,,ok")}));
        // The table still tells how the units fared, so it reports success although the status is
        // that of the interrupt.
        QCOMPARE(Lines(output.Take()).constLast(), QStringLiteral("All 2 succeeded."));
    }

    // A station acts on each unit once while it stays plugged in, again once
    // it has been unplugged and plugged in again, and on none after the
    // interrupt; then the totals, and Link when one failed.
    void aStationDoesEachUnitOnceUntilItIsUnplugged()
    {
        const SerialPortDevice a = Unit(0);
        const SerialPortDevice b = Unit(1);
        // Guards the counts, as the actions of a and b may run at the same time. After
        // RunUnitCommand has returned they are read without it.
        QMutex mutex;
        QHash<QString, int> acted;
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            {
                const QMutexLocker lock(&mutex);
                ++acted[unit.serialNumber];
            }
            return unit.serialNumber == b.serialNumber
                       ? Failed(unit, ExitStatus::Link, QStringLiteral("link error 3"))
                       : Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.watch = true;
        request.logFile = LogPath();

        // Each step's look is given until the station has shown as many
        // verdicts as it expects; the last one ends the session.
        struct Step {
            // What the ports function reports as plugged in during this step.
            QList<SerialPortDevice> look;
            int verdicts; // shown before the next step
        };
        // The verdicts are counted from the start of the session. The empty look needs no new
        // verdict, so it is given once and the next call moves on; that single look has to be
        // enough for a to count as unplugged. With a done twice and b once, the count ends at 3.
        const QList<Step> steps{
            {{a}, 1},    // a plugged in and done
            {{}, 1},     // a unplugged
            {{a, b}, 3}, // a again, b for the first time
            {{a, b}, 3}, // both still plugged in: nothing more
        };
        CapturedOutput output;
        QByteArray shown;
        qsizetype step = 0;
        bool ended = false;
        UnitEngineSeams seams;
        // Looks a few milliseconds apart keep the session short.
        seams.scanIntervalMs = 5;
        // Each unit answers at once, so no probe delays the steps.
        seams.answers = [](const SerialPortDevice &) { return true; };
        seams.ports = [&] {
            // Each call takes what was shown since the one before, so the pieces have to be added
            // up to count the verdicts of the whole session.
            shown += output.Take();
            // The two spaces belong to the verdict lines, so the totals, which say "passed" and
            // "failed", are not counted.
            const int verdicts = int(QString::fromUtf8(shown).count(QStringLiteral("PASS  ")) +
                                     QString::fromUtf8(shown).count(QStringLiteral("FAIL  ")));
            if (step + 1 < steps.size() && verdicts >= steps.at(step).verdicts)
                ++step;
            else if (step + 1 == steps.size() && !ended) {
                // The interrupt is sent once, however many looks follow it.
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            return steps.at(step).look;
        };

        const ExitStatus status = RunUnitCommand(request, command, seams);
        shown += output.Take();

        // For a station the interrupt is the usual way to end, so the status tells whether a unit
        // failed and is not 128 and the signal.
        QCOMPARE(StatusNumber(status), StatusNumber(ExitStatus::Link));
        // Done once in the first step and once more after the empty look. The last step, with both
        // units still plugged in, must add nothing.
        QCOMPARE(acted.value(a.serialNumber), 2);
        QCOMPARE(acted.value(b.serialNumber), 1);
        // The lines are taken off from the end: the failures by code, the session line, then the
        // totals. What remains are the verdicts.
        QStringList lines = Lines(shown);
        // Failed sets no link error, so this failure is filed under its exit status, 3.
        QCOMPARE(lines.takeLast(), QStringLiteral("Failures by code: exit status 3: 1."));
        // Two of three units passed, which is 66.7 %.
        QVERIFY2(IsSessionLine(lines.takeLast(), QStringLiteral("3 unit(s) done, 2 passed, 1 "
                                                                "failed, yield 66.7 %.")),
                 qPrintable(Lines(shown).join(QLatin1Char('\n'))));
        QCOMPARE(lines.takeLast(), QStringLiteral("2 passed, 1 failed."));
        // The first verdict is certain, as a was alone in the first step.
        QCOMPARE(lines.takeFirst(), QStringLiteral("PASS  SIM0001  ttyUSB0  ok"));
        // The second pass of a and the first of b may end in either order, so the rest is sorted
        // before it is compared. The log's rows are sorted below for the same reason.
        lines.sort();
        QCOMPARE(lines, QStringList({QStringLiteral("FAIL  SIM0002  ttyUSB1  link error 3"),
                                     QStringLiteral("PASS  SIM0001  ttyUSB0  ok")}));
        QStringList rows = LogRows(LogPath());
        rows.sort();
        QCOMPARE(rows, QStringList({QStringLiteral("send,ttyUSB0,SIM0001,,,,,ok"),
                                    QStringLiteral("send,ttyUSB0,SIM0001,,,,,ok"),
                                    QStringLiteral("send,ttyUSB1,SIM0002,,,,,link error 3")}));
    }

    // A unit that does not answer in program mode is waited for, and done
    // once it answers.
    void aStationWaitsForAUnitInProgramMode()
    {
        const SerialPortDevice a = Unit(0);
        std::atomic<int> asked{0};
        std::atomic<int> acted{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &, const StopRequest &) {
            ++acted;
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.watch = true;
        CapturedOutput output;
        QByteArray shown;
        bool ended = false;
        UnitEngineSeams seams;
        // Counts the question and answers it in one step: the first and second get no, the third
        // yes.
        seams.scanIntervalMs = 5;
        // Not in program mode the first two times it is asked.
        seams.answers = [&](const SerialPortDevice &) { return ++asked > 2; };
        seams.ports = [&] {
            shown += output.Take();
            // Ends the session once the unit has passed. Until then the unit stays plugged in and
            // is asked again.
            if (shown.contains("PASS") && !ended) {
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            return QList<SerialPortDevice>{a};
        };

        // The session was ended by SIGINT, but no unit failed, so the status is Success.
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Success));
        shown += output.Take();
        // Three questions, two refused and one answered. Once the unit is done it must not be
        // asked again while it stays plugged in.
        QCOMPARE(asked.load(), 3);
        QCOMPARE(acted.load(), 1);
        QStringList lines = Lines(shown);
        QVERIFY2(IsSessionLine(lines.takeLast(), QStringLiteral("1 unit(s) done, 1 passed, 0 "
                                                                "failed, yield 100.0 %.")),
                 qPrintable(Lines(shown).join(QLatin1Char('\n'))));
        // With no failure there is no line of failures by code, so the session line was the last.
        QCOMPARE(lines, QStringList({QStringLiteral("PASS  SIM0001  ttyUSB0  ok"),
                                     QStringLiteral("1 passed, 0 failed.")}));
    }

    // The hook runs before the unit is recorded and shown: a failed hook is
    // in the unit's row and line, and the run's status.
    void aHookVerdictIsInTheRecords()
    {
        const QList<SerialPortDevice> ports{Unit(0), Unit(1)};
        UnitCommand command;
        command.action = [](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            return unit.portName == QLatin1String("ttyUSB0")
                       ? Passed()
                       : Failed(unit, ExitStatus::Link, QStringLiteral("link error 3"));
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.logFile = LogPath();
        // Exits with 5 only if the variable says PASS; otherwise the shell would end with the
        // status of test, 1. So the 5 in the message shows both that the right hook ran and that
        // it was told the verdict.
        request.onPass = QStringLiteral("test \"$RURE4_RESULT\" = PASS && exit 5");
        request.onFail = QStringLiteral("test \"$RURE4_RESULT\" = FAIL && exit 6");
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        // ttyUSB0 passed, but its failed hook turns it into a File failure. Being first in port
        // order, it sets the run's status ahead of the Link of ttyUSB1.
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::File));
        const QString passHook = QStringLiteral("hook failed: --on-pass exited with status 5");
        const QString failHook = QStringLiteral("hook failed: --on-fail exited with status 6");
        // For a unit that passed, the hook's failure takes the place of the result. For one that
        // failed, it is added after the unit's own failure, which must not be lost. Both count as
        // failed.
        QCOMPARE(Lines(output.Take()),
                 QStringList({QStringLiteral("PORT     SERIAL   RESULT"),
                              QStringLiteral("ttyUSB0  SIM0001  ") + passHook,
                              QStringLiteral("ttyUSB1  SIM0002  link error 3; ") + failHook,
                              QStringLiteral("2 of 2 failed.")}));
        QCOMPARE(
            LogRows(LogPath()),
            QStringList({QStringLiteral("send,ttyUSB0,SIM0001,,,,,") + passHook,
                         QStringLiteral("send,ttyUSB1,SIM0002,,,,,link error 3; ") + failHook}));
    }

    // Every record of a unit names its socket, when its work started and how
    // long it took, and its failure's code; a verify failure carries each
    // memory the unit holds otherwise, and an update the firmware before
    // and after.
    void theRecordsCarryTheSocketTimesCodesAndDetails()
    {
        const QList<SerialPortDevice> ports{Unit(0), Unit(1), Unit(2)};
        UnitCommand command;
        // One unit for each kind of detail: ttyUSB0 differs on verify, ttyUSB1 fails on the link,
        // and ttyUSB2 passes with a firmware before and after.
        command.action = [](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
            UnitOutcome outcome;
            if (unit.portName == QLatin1String("ttyUSB0")) {
                // Memory, value in the file, value in the unit: the first entry reads "004: file
                // 12, unit 13" in the log.
                outcome.verifyDifferences = {{4, 12, 13}, {10, 1, 0}};
                return Failure(unit.portName, ExitStatus::Difference,
                               QStringLiteral("verify failed"), outcome);
            }
            if (unit.portName == QLatin1String("ttyUSB1"))
                return LinkFailure(port, LinkError::ReplyFailed, outcome);
            outcome.firmwareBefore = QStringLiteral("4e");
            outcome.firmwareAfter = QStringLiteral("4f");
            return outcome;
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.json = true;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        // Taken right before and after the run, these two times bound each start and duration that
        // is checked below.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The status of ttyUSB0, the first failed unit in port order.
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Difference));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QJsonArray units = QJsonDocument::fromJson(output.Take())
                                     .object()
                                     .value(QStringLiteral("units"))
                                     .toArray();
        QCOMPARE(units.size(), 3);
        const QList<QHash<QString, QString>> rows = LogRecords(LogPath());
        QCOMPARE(rows.size(), 3);
        // The JSON units and the log's rows are both in port order, so the same index is the same
        // unit in both, and the two records have to agree with each other.
        for (int index = 0; index < 3; ++index) {
            const QJsonObject unit = units.at(index).toObject();
            const QHash<QString, QString> &row = rows.at(index);
            const QString usbPath = QStringLiteral("1-%1").arg(index + 1);
            QCOMPARE(unit.value(QStringLiteral("usb_path")).toString(), usbPath);
            QCOMPARE(row.value(QStringLiteral("usb_path")), usbPath);
            const QDateTime started = QDateTime::fromString(
                unit.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
            // One millisecond of slack, as the times are written in whole milliseconds.
            QVERIFY2(started >= before.addMSecs(-1) && started <= after,
                     qPrintable(unit.value(QStringLiteral("started")).toString()));
            QCOMPARE(row.value(QStringLiteral("started")),
                     unit.value(QStringLiteral("started")).toString());
            // A missing duration reads as -1 and fails the check. The upper bound has a
            // millisecond to spare for rounding.
            const qint64 duration = unit.value(QStringLiteral("duration_ms")).toInteger(-1);
            QVERIFY(duration >= 0 && duration <= before.msecsTo(after) + 1);
            QCOMPARE(row.value(QStringLiteral("duration_ms")), QString::number(duration));
            QCOMPARE(row.value(QStringLiteral("status")),
                     QString::number(unit.value(QStringLiteral("status")).toInt()));
        }
        QCOMPARE(units.at(0)[QStringLiteral("status")], 1);
        // The key is there with null when the failure was not one of the link, while the log's
        // column is empty. A missing key would read as undefined and not match.
        QCOMPARE(units.at(0)[QStringLiteral("link_error")], QJsonValue(QJsonValue::Null));
        // Memories are texts of three digits, as 4 becomes "004", but the values in file and unit
        // are numbers.
        QCOMPARE(units.at(0)[QStringLiteral("verify_differences")],
                 (QJsonArray{QJsonObject{{QStringLiteral("memory"), QStringLiteral("004")},
                                         {QStringLiteral("file"), 12},
                                         {QStringLiteral("unit"), 13}},
                             QJsonObject{{QStringLiteral("memory"), QStringLiteral("010")},
                                         {QStringLiteral("file"), 1},
                                         {QStringLiteral("unit"), 0}}}));
        QCOMPARE(rows.at(0).value(QStringLiteral("differences")),
                 QStringLiteral("004: file 12, unit 13; 010: file 1, unit 0"));
        QCOMPARE(rows.at(0).value(QStringLiteral("link_error")), QString());
        QCOMPARE(units.at(1)[QStringLiteral("status")], 3);
        // The link error is also 3, but it is a number of its own: the one above is the exit
        // status Link, this one is ReplyFailed.
        QCOMPARE(units.at(1)[QStringLiteral("link_error")], 3);
        QCOMPARE(rows.at(1).value(QStringLiteral("link_error")), QStringLiteral("3"));
        // Unlike link_error, this key is left out altogether when there is nothing to list.
        QVERIFY(!units.at(1).toObject().contains(QStringLiteral("verify_differences")));
        QCOMPARE(units.at(2)[QStringLiteral("firmware_before")], QStringLiteral("4e"));
        QCOMPARE(units.at(2)[QStringLiteral("firmware_after")], QStringLiteral("4f"));
        QCOMPARE(rows.at(2).value(QStringLiteral("firmware_before")), QStringLiteral("4e"));
        QCOMPARE(rows.at(2).value(QStringLiteral("firmware_after")), QStringLiteral("4f"));
        // A unit that passed has its status recorded as well, as 0.
        QCOMPARE(rows.at(2).value(QStringLiteral("status")), QStringLiteral("0"));
    }

    // A unit that is plugged in and unplugged again without ever answering
    // in program mode is recorded and counted, once.
    void aUnitNeverInProgramModeIsRecordedOnceUnplugged()
    {
        const SerialPortDevice a = Unit(0);
        std::atomic<int> asked{0};
        std::atomic<int> acted{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &, const StopRequest &) {
            ++acted;
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.watch = true;
        request.logFile = LogPath();
        CapturedOutput output;
        QByteArray shown;
        bool ended = false;
        // Counts the looks made after the failure was shown, since the condition below reaches it
        // only then. The fourth such look ends the session, which leaves time for a second record
        // to appear if there were one.
        int looks = 0;
        UnitEngineSeams seams;
        seams.scanIntervalMs = 5;
        // Never answers yes, so the action must not run at all; acted is checked to be 0 below.
        seams.answers = [&](const SerialPortDevice &) {
            ++asked;
            return false;
        };
        seams.ports = [&] {
            shown += output.Take();
            // A few looks more once it is gone: it is recorded only once.
            if (shown.contains("FAIL") && !ended && ++looks > 3) {
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            // The unit stays plugged in until it has been asked twice, and is gone from then on.
            // The station has therefore surely seen it and found it not in program mode.
            return asked.load() >= 2 ? QList<SerialPortDevice>{} : QList<SerialPortDevice>{a};
        };

        // A unit that never answered counts as a link failure, in the status as well as in the
        // log's link_error.
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Link));
        shown += output.Take();
        QCOMPARE(acted.load(), 0);
        QStringList lines = Lines(shown);
        // The session line stands third, between the totals and the failures by code. It is
        // checked by itself and taken out, so that the other lines can be compared word for word.
        QVERIFY2(IsSessionLine(lines.value(2), QStringLiteral("1 unit(s) done, 0 passed, 1 failed, "
                                                              "yield 0.0 %.")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        lines.removeAt(2);
        QCOMPARE(lines, QStringList({QStringLiteral("FAIL  SIM0001  ttyUSB0  seen, never in "
                                                    "program mode"),
                                     QStringLiteral("0 passed, 1 failed."),
                                     QStringLiteral("Failures by code: link error 3: 1.")}));
        // The failure's text has a comma in it, so the field is quoted in the log.
        QCOMPARE(LogRows(LogPath()),
                 QStringList{
                     QStringLiteral("send,ttyUSB0,SIM0001,,,,,\"seen, never in program mode\"")});
        QCOMPARE(LogRecords(LogPath()).value(0).value(QStringLiteral("link_error")),
                 QStringLiteral("3"));
    }

    // With --json a session ends with its summary as the last line: the
    // counts, the failures by code, the yield, and its start and end. Each
    // unit's line carries when it was done.
    void aStationSessionEndsWithItsSummary()
    {
        const SerialPortDevice a = Unit(0);
        const SerialPortDevice b = Unit(1);
        const SerialPortDevice c = Unit(2);
        UnitCommand command;
        // One unit passes, one fails with a link error and one fails with an exit status alone, so
        // that the summary has two different codes to count.
        command.action = [&](TComPort &port, const SerialPortDevice &unit, const StopRequest &) {
            if (unit.portName == QLatin1String("ttyUSB0"))
                return Passed();
            if (unit.portName == QLatin1String("ttyUSB1"))
                return LinkFailure(port, LinkError::ReplyFailed, UnitOutcome());
            return Failed(unit, ExitStatus::Difference, QStringLiteral("verify failed"));
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.watch = true;
        request.json = true;
        CapturedOutput output;
        QByteArray shown;
        bool ended = false;
        UnitEngineSeams seams;
        seams.scanIntervalMs = 5;
        seams.answers = [](const SerialPortDevice &) { return true; };
        seams.ports = [&] {
            shown += output.Take();
            // With --json each unit is one line, so three line ends mean that all three units are
            // done.
            if (shown.count('\n') == 3 && !ended) {
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            return QList<SerialPortDevice>{a, b, c};
        };
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Link));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        shown += output.Take();

        const QList<QByteArray> lines = shown.trimmed().split('\n');
        // One line for each unit and the summary after them.
        QCOMPARE(lines.size(), 4);
        for (const QByteArray &line : lines.mid(0, 3)) {
            const QJsonObject unit = QJsonDocument::fromJson(line).object();
            // The units end in any order, so each line's time is held against the run's bounds and
            // not against the line before it.
            const QDateTime time = QDateTime::fromString(
                unit.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && time >= before.addMSecs(-1) && time <= after,
                     line.constData());
        }
        const QJsonObject last = QJsonDocument::fromJson(lines.at(3)).object();
        QCOMPARE(last.value(QStringLiteral("schema")), 1);
        QCOMPARE(last.value(QStringLiteral("command")), QStringLiteral("send"));
        // 3 is Link. The session ends with it although one of the failures was a Difference, whose
        // number is 1.
        QCOMPARE(last.value(QStringLiteral("status")), 3);
        // A copy of the summary that the checks below take the varying values out of. What is left
        // is fixed and can be compared as a whole.
        QJsonObject summary = last.value(QStringLiteral("summary")).toObject();
        const QDateTime started = QDateTime::fromString(
            summary.take(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
        const QDateTime finished = QDateTime::fromString(
            summary.take(QStringLiteral("ended")).toString(), Qt::ISODateWithMs);
        // The start must not lie after the end, and both have to fall within the run.
        QVERIFY(started >= before.addMSecs(-1) && started <= finished && finished <= after);
        // One of three passed. In the JSON the yield is a fraction of 1, not the percentage that
        // the text output shows.
        QCOMPARE(summary.take(QStringLiteral("yield")).toDouble(), 1.0 / 3.0);
        // Compared as a whole object, so a key too many fails as much as one that is missing. The
        // unit with a link error is counted under that code and not under its exit status.
        QCOMPARE(
            summary,
            (QJsonObject{
                {QStringLiteral("done"), 3},
                {QStringLiteral("passed"), 1},
                {QStringLiteral("failed"), 2},
                {QStringLiteral("failures_by_code"),
                 QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("exit status 1")},
                                        {QStringLiteral("count"), 1}},
                            QJsonObject{{QStringLiteral("code"), QStringLiteral("link error 3")},
                                        {QStringLiteral("count"), 1}}}}}));
    }

    // A unit that failed on the link is done again from its start, up to
    // the retries asked for; each attempt has its row, and the table shows
    // the last with its number. A difference, a file error and an interrupt
    // are lasting, and are not done again.
    void aUnitThatFailedOnTheLinkIsDoneAgain_data()
    {
        QTest::addColumn<int>("retries");
        // Where a 0 follows a lasting failure, a wrong second attempt would pass and show up in
        // the number of attempts and in the rows.
        QTest::addColumn<QList<int>>("failures"); // each attempt's: 0 passes, else its status
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("tableRow");
        const int link = StatusNumber(ExitStatus::Link);
        // Two retries allow three attempts, hence "of 3", even though the second one passes and
        // the third is never made.
        QTest::newRow("passes at the second attempt")
            << 2 << QList<int>{link, 0} << 2
            << QStringList{QStringLiteral("send,ttyUSB0,SIM0001,,,,,link error 3 (attempt 1 of 3)"),
                           QStringLiteral("send,ttyUSB0,SIM0001,,,,,ok: sent; attempt 2 of 3")}
            << QStringLiteral("ttyUSB0  SIM0001  ok: sent; attempt 2 of 3");
        // One retry allows two attempts. When both fail, the table shows the second one's failure
        // and each has its row in the log.
        QTest::newRow("fails every attempt")
            << 1 << QList<int>{link, link} << 2
            << QStringList{QStringLiteral("send,ttyUSB0,SIM0001,,,,,link error 3 (attempt 1 of 2)"),
                           QStringLiteral("send,ttyUSB0,SIM0001,,,,,link error 3 (attempt 2 of 2)")}
            << QStringLiteral("ttyUSB0  SIM0001  link error 3 (attempt 2 of 2)");
        // With a single attempt allowed there is nothing to number, so the texts have no "attempt"
        // in them.
        QTest::newRow("no retries asked for")
            << 0 << QList<int>{link, 0} << 1
            << QStringList{QStringLiteral("send,ttyUSB0,SIM0001,,,,,link error 3")}
            << QStringLiteral("ttyUSB0  SIM0001  link error 3");
        // The unit was reached and differs; two retries are allowed but must not be used, and the
        // row carries no attempt number.
        QTest::newRow("a difference")
            << 2 << QList<int>{StatusNumber(ExitStatus::Difference), 0} << 1
            << QStringList{QStringLiteral("send,ttyUSB0,SIM0001,,,,,verify: 004 differs")}
            << QStringLiteral("ttyUSB0  SIM0001  verify: 004 differs");
        QTest::newRow("a file error")
            << 2 << QList<int>{StatusNumber(ExitStatus::File), 0} << 1
            << QStringList{QStringLiteral("send,ttyUSB0,SIM0001,,,,,cannot write")}
            << QStringLiteral("ttyUSB0  SIM0001  cannot write");
    }

    void aUnitThatFailedOnTheLinkIsDoneAgain()
    {
        QFETCH(int, retries);
        QFETCH(QList<int>, failures);
        QFETCH(int, attempts);
        QFETCH(QStringList, rows);
        QFETCH(QString, tableRow);
        const QList<SerialPortDevice> ports{Unit(0), Unit(1)};
        std::atomic<int> attempted{0};
        UnitCommand command;
        // Only ttyUSB0 follows the row's list of failures; ttyUSB1 passes at once and shows that
        // the other unit is not disturbed by the retries.
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            if (unit.portName != QLatin1String("ttyUSB0"))
                return Passed();
            // Takes the next entry at each attempt. An attempt beyond the list would read 0 and
            // pass, and the count below would then be too high.
            const int status = failures.value(attempted++);
            if (status == StatusNumber(ExitStatus::Link)) {
                UnitOutcome outcome =
                    Failed(unit, ExitStatus::Link, QStringLiteral("link error 3"));
                // Failed sets only the status and the text, so the link error is added for an
                // outcome that carries both.
                outcome.linkError = LinkError::ReplyFailed;
                return outcome;
            }
            if (status == StatusNumber(ExitStatus::Difference))
                return Failed(unit, ExitStatus::Difference, QStringLiteral("verify: 004 differs"));
            if (status == StatusNumber(ExitStatus::File))
                return Failed(unit, ExitStatus::File, QStringLiteral("cannot write"));
            return Passed(QStringLiteral("sent"));
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.retries = retries;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        RunUnitCommand(request, command, seams);

        QCOMPARE(attempted.load(), attempts);
        QStringList logged = LogRows(LogPath());
        // The row of ttyUSB1 comes last although it passed at once: all the attempts of ttyUSB0
        // are logged before it, in port order.
        QCOMPARE(logged.takeLast(), QStringLiteral("send,ttyUSB1,SIM0002,,,,,ok"));
        QCOMPARE(logged, rows);
        QCOMPARE(Lines(output.Take()).value(1), tableRow);
    }

    // An interrupt while a unit failed on the link is not followed by
    // another attempt.
    void anInterruptedUnitIsNotDoneAgain()
    {
        const QList<SerialPortDevice> ports{Unit(0)};
        const pthread_t engineThread = pthread_self();
        std::atomic<int> attempted{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &stop) {
            ++attempted;
            pthread_kill(engineThread, SIGINT);
            // Returns its failure only after the stop is known. Otherwise the engine might start
            // the next attempt before it has noticed the interrupt.
            WaitUntil([&] { return stop.Requested(); });
            UnitOutcome outcome = Failed(unit, ExitStatus::Link, QStringLiteral("link error 3"));
            outcome.linkError = LinkError::ReplyFailed;
            return outcome;
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        // Would allow four attempts, so it is the interrupt and not the limit that ends them.
        request.retries = 3;
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        // The interrupt's status, 130, goes before the unit's own Link.
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)), 128 + SIGINT);
        QCOMPARE(attempted.load(), 1);
    }

    // No more units than --jobs are worked on at once; the others wait
    // their turn in port order, and every unit is done.
    void atMostJobsUnitsAreWorkedOnAtOnce_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("more than the units") << 8;
    }

    void atMostJobsUnitsAreWorkedOnAtOnce()
    {
        QFETCH(int, jobs);
        // Five units, so that with one or two places some have to wait, and with eight places all
        // can start.
        const QList<SerialPortDevice> ports{Unit(0), Unit(1), Unit(2), Unit(3), Unit(4)};
        const int total = int(ports.size());
        QMutex mutex;
        QStringList order;
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        std::atomic<int> done{0};
        std::atomic<int> most{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            {
                // Actions may overlap, so the list is appended to under the mutex.
                const QMutexLocker lock(&mutex);
                order << unit.portName;
            }
            ++started;
            const int now = ++running;
            // Raises most to now unless another thread has already stored more. When the exchange
            // fails, it loads the current value into seen and the comparison is made again; the
            // loop ends once the value is stored or is no longer smaller.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
                ;
            // Held until every place is taken, or no unit is left to start.
            WaitUntil([&] { return started.load() >= qMin(total, done.load() + jobs); });
            // Lowered before the action returns, as its place can then go to the next unit at
            // once, which would otherwise be counted on top of it.
            --running;
            ++done;
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("identify");
        request.all = true;
        request.jobs = jobs;
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Success));

        // Eight jobs for five units can keep no more than five busy.
        QCOMPARE(most.load(), qMin(jobs, total));
        QCOMPARE(Lines(output.Take()).constLast(), QStringLiteral("All 5 succeeded."));
        // The order is fixed only with a single place. With more of them, units that start
        // together may add their names in either order.
        if (jobs == 1)
            QCOMPARE(order, (QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1"),
                                         QStringLiteral("ttyUSB2"), QStringLiteral("ttyUSB3"),
                                         QStringLiteral("ttyUSB4")}));
    }

    // Units beyond --jobs are not started before a place is free: an
    // interrupt while the first ones are in progress leaves the others
    // unstarted, each recorded as interrupted while waiting its turn.
    void unitsWaitingTheirTurnAreNotStartedAfterAnInterrupt_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }

    void unitsWaitingTheirTurnAreNotStartedAfterAnInterrupt()
    {
        QFETCH(int, jobs);
        const QList<SerialPortDevice> ports{Unit(0), Unit(1), Unit(2), Unit(3), Unit(4)};
        const pthread_t engineThread = pthread_self();
        std::atomic<int> started{0};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &, const StopRequest &stop) {
            // The first action to start sends the interrupt, and the others do not repeat it.
            if (++started == 1)
                pthread_kill(engineThread, SIGINT);
            // Each started unit keeps its place until the stop is known, so no place becomes free
            // for a waiting unit before the interrupt.
            WaitUntil([&] { return stop.Requested(); });
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.jobs = jobs;
        request.logFile = LogPath();
        UnitEngineSeams seams;
        seams.ports = [&] { return ports; };

        CapturedOutput output;
        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)), 128 + SIGINT);

        // The units that had a place were started, and none of the waiting ones followed when the
        // places became free.
        QCOMPARE(started.load(), jobs);
        const QStringList rows = LogRows(LogPath());
        // All five have a row, whether they were started or not.
        QCOMPARE(rows.size(), ports.size());
        // With three jobs ttyUSB0 to ttyUSB2 are "ok", since they ran to their end, and ttyUSB3
        // and ttyUSB4 carry the text for units that were still waiting.
        for (int index = 0; index < int(ports.size()); ++index)
            QCOMPARE(rows.at(index),
                     QStringLiteral("send,ttyUSB%1,SIM000%2,,,,,%3")
                         .arg(index)
                         .arg(index + 1)
                         .arg(index < jobs ? QStringLiteral("ok")
                                           : QStringLiteral("interrupted: not started; it was "
                                                            "waiting its turn")));
    }

    // A station bounded by --jobs takes the units waiting in the order they
    // were plugged in, not in port order.
    void aStationTakesWaitingUnitsInTheOrderTheyWerePluggedIn()
    {
        // The names second and third go by port: ttyUSB1 and ttyUSB2. They are plugged in the
        // other way round, third before second, so plug order and port order give different
        // results.
        const SerialPortDevice first = Unit(3);
        const SerialPortDevice second = Unit(1);
        const SerialPortDevice third = Unit(2);
        QMutex mutex;
        QStringList order;
        std::atomic<bool> release{false};
        std::atomic<int> running{0};
        // Set if two actions are ever in progress at the same time, and never cleared, so a short
        // overlap is not missed.
        std::atomic<bool> together{false};
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            if (++running > 1)
                together = true;
            {
                const QMutexLocker lock(&mutex);
                order << unit.serialNumber;
            }
            // The first unit holds the only place until the others wait.
            if (unit.serialNumber == first.serialNumber)
                WaitUntil([&] { return release.load(); });
            --running;
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.watch = true;
        // A single place makes the order of the actions the order in which units are taken from
        // the queue.
        request.jobs = 1;
        CapturedOutput output;
        QByteArray shown;
        int looks = 0;
        bool ended = false;
        UnitEngineSeams seams;
        seams.scanIntervalMs = 5;
        seams.answers = [](const SerialPortDevice &) { return true; };
        seams.ports = [&] {
            shown += output.Take();
            ++looks;
            // The first look has only the unit that takes the place and holds it, the second adds
            // third, and each later one has all three.
            if (looks == 1)
                return QList<SerialPortDevice>{first};
            if (looks == 2)
                return QList<SerialPortDevice>{first, third};
            // Plugged in after third, on a port before it.
            release = true;
            // Three verdicts mean that both waiting units have been done as well.
            if (QString::fromUtf8(shown).count(QStringLiteral("PASS  ")) == 3 && !ended) {
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            // Listed in port order, ttyUSB1, ttyUSB2, ttyUSB3, as a scan would give them. A
            // station that followed this list would take second before third.
            return QList<SerialPortDevice>{second, third, first};
        };

        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Success));
        QVERIFY(!together.load());
        // That is SIM0004, SIM0003, SIM0002: the order of plugging in.
        QCOMPARE(order, (QStringList{first.serialNumber, third.serialNumber, second.serialNumber}));
    }

    // A station limited to units named (--port, RURE4_PORT) neither probes
    // nor acts on any other unit; a name of a unit not plugged in yet waits
    // for it.
    void aStationActsOnlyOnTheUnitsNamed_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("done");
        // A name can be a serial number, a USB path or a port. Here SIM0001 is Unit(0), and 1-3 is
        // Unit(2) with the serial number SIM0003.
        QTest::newRow("serial number and USB path")
            << QStringList{QStringLiteral("SIM0001"), QStringLiteral("1-3")}
            << QStringList{QStringLiteral("SIM0001"), QStringLiteral("SIM0003")};
        QTest::newRow("port") << QStringList{QStringLiteral("ttyUSB1")}
                              << QStringList{QStringLiteral("SIM0002")};
        // No unit plugged in is called SIM0009. The station must neither fail for it nor keep 1-2
        // waiting.
        QTest::newRow("a unit yet to come beside one here")
            << QStringList{QStringLiteral("SIM0009"), QStringLiteral("1-2")}
            << QStringList{QStringLiteral("SIM0002")};
        // An empty list sets no limit.
        QTest::newRow("no names: every unit")
            << QStringList{}
            << QStringList{QStringLiteral("SIM0001"), QStringLiteral("SIM0002"),
                           QStringLiteral("SIM0003")};
    }

    void aStationActsOnlyOnTheUnitsNamed()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, done);
        const QList<SerialPortDevice> ports{Unit(0), Unit(1), Unit(2)};
        QMutex mutex;
        QStringList asked;
        QStringList acted;
        UnitCommand command;
        command.action = [&](TComPort &, const SerialPortDevice &unit, const StopRequest &) {
            const QMutexLocker lock(&mutex);
            acted << unit.serialNumber;
            return Passed();
        };
        CliRequest request;
        request.command = QStringLiteral("send");
        request.all = true;
        request.watch = true;
        request.ports = names;
        CapturedOutput output;
        QByteArray shown;
        bool ended = false;
        UnitEngineSeams seams;
        seams.scanIntervalMs = 5;
        seams.answers = [&](const SerialPortDevice &unit) {
            const QMutexLocker lock(&mutex);
            // Notes each unit that is probed, so that probing a unit that was not named shows up
            // even if nothing is done to it.
            asked << unit.serialNumber;
            return true;
        };
        seams.ports = [&] {
            shown += output.Take();
            // Ends when as many units have passed as the row expects. The name that is still to
            // come is not waited for.
            if (QString::fromUtf8(shown).count(QStringLiteral("PASS  ")) == done.size() && !ended) {
                ended = true;
                pthread_kill(pthread_self(), SIGINT);
            }
            return ports;
        };

        QCOMPARE(StatusNumber(RunUnitCommand(request, command, seams)),
                 StatusNumber(ExitStatus::Success));
        // Units may be probed and done in any order. The expected lists are written in sorted
        // order, so sorting these two is enough.
        asked.sort();
        acted.sort();
        // Equal lists mean that each named unit was asked once, as its first answer was yes, and
        // that no other unit was asked at all.
        QCOMPARE(asked, done);
        QCOMPARE(acted, done);
    }
};

RURE4_TEST_MAIN(UnitEngineTest)
#include "tst_unitengine.moc"
