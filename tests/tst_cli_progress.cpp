// What a person at a terminal sees while rure4-cli works on several units or
// as a station: a live line per unit in progress, redrawn in place and gone
// once the unit is done, and nothing of it where standard error is no
// terminal, end to end against simulated devices.

#include "support/CliProcess.h"
#include "support/FirmwareImages.h"
#include "support/SettingCounts.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// A terminal of the given width for the program's standard error, and its
// standard output too when asked; the test reads what it shows.
class Terminal
{
public:
    explicit Terminal(int columns = 100) : columns(columns)
    {
        winsize size{};
        size.ws_row = 40;
        size.ws_col = ushort(columns);
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal()
    {
        CloseSlave();
        if (master >= 0)
            ::close(master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool Opened() const { return master >= 0 && slave >= 0; }
    // For the child: standard error, and with output standard output, on
    // the terminal.
    std::function<void()> For(bool output) const
    {
        return [slave = slave, output] {
            ::dup2(slave, STDERR_FILENO);
            if (output)
                ::dup2(slave, STDOUT_FILENO);
        };
    }
    // Once the program has started: only it holds the terminal open.
    void CloseSlave()
    {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }
    // Everything shown so far.
    const QByteArray &Shown()
    {
        shown += ReadAvailable(master);
        return shown;
    }
    // The screen's lines once what was shown has been drawn, without the
    // empty ones at its end.
    QStringList Screen() { return ScreenOf(Shown(), columns); }

    const int columns;

private:
    // What a terminal shows for the bytes: text that wraps at the width,
    // CR, LF, and the cursor movements and erasures rure4-cli writes.
    static QStringList ScreenOf(const QByteArray &bytes, int columns)
    {
        QStringList rows{QString()};
        int row = 0;
        int column = 0;
        const auto down = [&] {
            ++row;
            if (row == rows.size())
                rows << QString();
        };
        const QString text = QString::fromUtf8(bytes);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\x1b') && text.mid(i + 1, 1) == QLatin1String("[")) {
                qsizetype end = i + 2;
                while (end < text.size() && !text.at(end).isLetter())
                    ++end;
                const int count = qMax(1, text.mid(i + 2, end - i - 2).toInt());
                const QChar final = end < text.size() ? text.at(end) : QChar();
                if (final == QLatin1Char('A')) {
                    row = qMax(0, row - count);
                } else if (final == QLatin1Char('J')) {
                    rows[row].truncate(column);
                    rows = rows.mid(0, row + 1);
                } else if (final == QLatin1Char('K')) {
                    rows[row].truncate(column);
                } else {
                    rows[row] += QStringLiteral("<unknown escape>");
                }
                i = end;
            } else if (c == QLatin1Char('\r')) {
                column = 0;
            } else if (c == QLatin1Char('\n')) {
                down();
            } else if (c != QLatin1Char('\a')) {
                if (column == columns) {
                    down();
                    column = 0;
                }
                QString &line = rows[row];
                if (line.size() <= column)
                    line = line.leftJustified(column) + c;
                else
                    line[column] = c;
                ++column;
            }
        }
        while (!rows.isEmpty() && rows.constLast().isEmpty())
            rows.removeLast();
        return rows;
    }

    int master = -1;
    int slave = -1;
    QByteArray shown;
};

// The lines written, each without its escapes and carriage returns.
QStringList WrittenLines(const QByteArray &bytes)
{
    static const QRegularExpression escapes(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]|\r"));
    return QString::fromUtf8(bytes).remove(escapes).split(QLatin1Char('\n'));
}

QStringList LiveLines(const QStringList &lines)
{
    QStringList live;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("....")))
            live << line;
    return live;
}

const QStringList TABLE{QStringLiteral("PORT     SERIAL   RESULT"),
                        QStringLiteral("ttyUSB0  SIM0001  ok"),
                        QStringLiteral("ttyUSB1  SIM0002  ok"), QStringLiteral("All 2 succeeded.")};

// A unit's live line as the first memory goes to it.
QString WriteStart()
{
    return QStringLiteral("write 0 of %1 memories").arg(TransferredMemoryCount('f'));
}

} // namespace

class CliProgressTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Golden()
    {
        const QString path = folder.filePath(QStringLiteral("golden.rure4"));
        WriteFile(path, HEADER + "Memory003 = 6\nMemory004 = 12\n");
        return path;
    }

    // Runs rure4-cli on the terminal to its end; its exit code.
    static int RunOn(Terminal &terminal, const QStringList &arguments, bool output = true)
    {
        QProcess process;
        process.setChildProcessModifier(terminal.For(output));
        process.start(CliProgram(), arguments);
        if (!process.waitForStarted())
            return -1;
        terminal.CloseSlave();
        // The terminal is read as the program writes, so that it never waits
        // for room there.
        const bool ended = QTest::qWaitFor(
            [&] { return terminal.Shown(), process.state() == QProcess::NotRunning; },
            FINISH_TIMEOUT);
        terminal.Shown();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("HOME", folder.path().toLocal8Bit());
    }

    // Each unit has its live line while the file goes to it; once the run
    // ends none is left, and the screen holds the table alone.
    void sendAllShowsEachUnitInProgress()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        Terminal terminal;
        QVERIFY(terminal.Opened());

        const int status = RunOn(terminal, {QStringLiteral("send"), QStringLiteral("--all"),
                                            QStringLiteral("--verify"), Golden()});

        const QString shown = QString::fromUtf8(terminal.Shown());
        QCOMPARE(status, 0);
        const QStringList live = LiveLines(WrittenLines(terminal.Shown()));
        for (const QString &unit : {QStringLiteral("....  SIM0001  ttyUSB0  1-1  "),
                                    QStringLiteral("....  SIM0002  ttyUSB1  1-2  ")}) {
            for (const QString &step :
                 {WriteStart(),
                  QStringLiteral("verify 0 of %1 memories").arg(TransferredMemoryCount('f'))})
                QVERIFY2(live.contains(unit + step), qPrintable(shown));
        }
        QCOMPARE(terminal.Screen(), TABLE);
    }

    // The same run where standard error is no terminal, or the person asked
    // for no notes or for JSON: no live line and no escape, the output as it
    // has always been.
    void noProgressWhereNoOneWatches_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("a pipe") << QStringList{} << false;
        QTest::newRow("--quiet") << QStringList{QStringLiteral("--quiet")} << true;
        QTest::newRow("--json") << QStringList{QStringLiteral("--json")} << true;
    }
    void noProgressWhereNoOneWatches()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, terminal);
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QStringList arguments = QStringList{QStringLiteral("send"), QStringLiteral("--all")} +
                                      options + QStringList{Golden()};
        if (!terminal) {
            const Result result = RunCli(arguments);
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(QString::fromLocal8Bit(result.out), TABLE.join(QLatin1Char('\n')) + '\n');
            QCOMPARE(result.err, QString());
            return;
        }
        Terminal errors;
        QVERIFY(errors.Opened());
        QCOMPARE(RunOn(errors, arguments, false), 0);
        QCOMPARE(QString::fromUtf8(errors.Shown()), QString());
    }

    // Device texts reach the live line only as printable escapes.
    void aSerialNumberCannotActOnTheTerminal()
    {
        SimulatedDevices::Unit evil;
        evil.serial = QStringLiteral("EVIL\x1b]0;owned\x07");
        SimulatedDevices devices(Units{evil, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        Terminal terminal;
        QVERIFY(terminal.Opened());

        QCOMPARE(RunOn(terminal, {QStringLiteral("send"), QStringLiteral("--all"), Golden()}), 0);

        QVERIFY(!terminal.Shown().contains("\x1b]0;owned"));
        QVERIFY2(LiveLines(WrittenLines(terminal.Shown()))
                     .contains(QStringLiteral("....  EVIL\\x1b]0;owned\\x07  ttyUSB0  1-1  ") +
                               WriteStart()),
                 terminal.Shown().constData());
    }

    // On a narrow terminal a live line is cut short of the last column, and
    // the screen ends as clean as on a wide one.
    void aLiveLineNeverWraps()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        Terminal terminal(40);
        QVERIFY(terminal.Opened());

        QCOMPARE(RunOn(terminal, {QStringLiteral("send"), QStringLiteral("--all"), Golden()}), 0);

        const QStringList live = LiveLines(WrittenLines(terminal.Shown()));
        QVERIFY2(live.contains(QStringLiteral("....  SIM0001  ttyUSB0  1-1  write 0 of")),
                 terminal.Shown().constData());
        for (const QString &line : live)
            QVERIFY2(line.size() < terminal.columns, qPrintable(line));
        QCOMPARE(terminal.Screen(), TABLE);
    }

    // A station shows the unit's live line, then its PASS line in its place.
    void aStationReplacesTheLiveLineByTheVerdict()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        Terminal terminal;
        QVERIFY(terminal.Opened());
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"), Golden()},
                           terminal.For(true));
        QVERIFY(station.process.waitForStarted());
        terminal.CloseSlave();

        QTRY_VERIFY_WITH_TIMEOUT(terminal.Shown().contains("PASS  SIM0001  ttyUSB0  1-1  "),
                                 FINISH_TIMEOUT);
        const QByteArray shown = terminal.Shown();
        const qsizetype live = shown.indexOf(
            QStringLiteral("....  SIM0001  ttyUSB0  1-1  ").toUtf8() + WriteStart().toUtf8());
        QVERIFY2(live >= 0, shown.constData());
        QVERIFY(live < shown.indexOf("PASS  SIM0001"));
        station.Signal(SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(
            (terminal.Shown(), station.process.state() == QProcess::NotRunning), FINISH_TIMEOUT);
        terminal.Shown();

        QCOMPARE(station.process.exitCode(), 0);
        const QStringList screen = terminal.Screen();
        QVERIFY2(LiveLines(screen).isEmpty(), qPrintable(screen.join(QLatin1Char('\n'))));
        const QStringList verdicts = screen.filter(QStringLiteral("PASS  "));
        QCOMPARE(verdicts.size(), 1);
        QVERIFY(verdicts.first().startsWith(QStringLiteral("PASS  SIM0001  ttyUSB0  1-1  ")));
        QVERIFY2(screen.contains(QStringLiteral("1 passed, 0 failed.")),
                 qPrintable(screen.join(QLatin1Char('\n'))));
    }

    // A unit plugged in out of program mode shows that it is waited for;
    // the note said meanwhile comes whole, above the line.
    void aStationShowsAUnitWaitingForProgramMode()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(0);
        Terminal terminal;
        QVERIFY(terminal.Opened());
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"), Golden()},
                           terminal.For(true));
        QVERIFY(station.process.waitForStarted());
        terminal.CloseSlave();

        QTRY_VERIFY_WITH_TIMEOUT(terminal.Screen().contains(QStringLiteral(
                                     "....  SIM0001  ttyUSB0  1-1  waiting for program mode")),
                                 FINISH_TIMEOUT);
        devices.BackToProgramMode(0);
        QTRY_VERIFY_WITH_TIMEOUT(terminal.Shown().contains("PASS  SIM0001  ttyUSB0  1-1  "),
                                 FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(
            (terminal.Shown(), station.process.state() == QProcess::NotRunning), FINISH_TIMEOUT);
        terminal.Shown();

        const QStringList screen = terminal.Screen();
        const QString text = screen.join(QLatin1Char('\n'));
        QVERIFY2(LiveLines(screen).isEmpty(), qPrintable(text));
        QVERIFY2(screen.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 does not answer as a "
                                                "KOV in program mode; waiting for it.")),
                 qPrintable(text));
        QCOMPARE(screen.filter(QStringLiteral("PASS  SIM0001  ttyUSB0  1-1  ")).size(), 1);
    }

    // An update counts its rows, and the wait for the units to come back is
    // a step of its own.
    void updateFirmwareAllCountsRows()
    {
        SimulatedDevices::Unit outdated;
        outdated.revision = 'e';
        outdated.returnToProgramMode = true;
        SimulatedDevices devices(Units{outdated, outdated});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        Terminal terminal;
        QVERIFY(terminal.Opened());

        const int status =
            RunOn(terminal, {QStringLiteral("update-firmware"), QStringLiteral("--all")});

        QCOMPARE(status, 0);
        const QStringList live = LiveLines(WrittenLines(terminal.Shown()));
        for (const QString &unit : {QStringLiteral("....  SIM0001  ttyUSB0  1-1  "),
                                    QStringLiteral("....  SIM0002  ttyUSB1  1-2  ")}) {
            for (const QString &step :
                 {QStringLiteral("update 0 of %1 rows").arg(FirmwareImageRows()),
                  QStringLiteral("waiting for program mode")})
                QVERIFY2(live.contains(unit + step), terminal.Shown().constData());
        }
        const QStringList screen = terminal.Screen();
        QVERIFY2(LiveLines(screen).isEmpty(), qPrintable(screen.join(QLatin1Char('\n'))));
        // Said while the other unit's line was shown, each note is whole.
        for (const QString &note :
             {QStringLiteral("rure4-cli: ttyUSB0: updating firmware 4e to 4f."),
              QStringLiteral("rure4-cli: ttyUSB1: updating firmware 4e to 4f.")})
            QVERIFY2(screen.contains(note), qPrintable(screen.join(QLatin1Char('\n'))));
        QCOMPARE(screen.mid(screen.size() - 4),
                 (QStringList{QStringLiteral("PORT     SERIAL   RESULT"),
                              QStringLiteral("ttyUSB0  SIM0001  ok: 4f"),
                              QStringLiteral("ttyUSB1  SIM0002  ok: 4f"),
                              QStringLiteral("All 2 succeeded.")}));
    }
};

RURE4_TEST_MAIN(CliProgressTest)
#include "tst_cli_progress.moc"
