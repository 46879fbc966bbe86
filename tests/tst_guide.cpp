// The README and the user's guide (docs/guide/) against the programs: every
// command-line example runs against the simulator and shows what the
// program prints, and every relative link leads to a file that is there.
//
// An example is a fenced block marked `console`: each line beginning with
// "$ " is a command (a line ending with "\" goes on on the next), the lines
// after it are what it prints, standard output and error together, in any
// order. In the expected lines "[...]" stands for any text, and times
// (2026-12-17T07:12:59.260Z) and durations (0.1 s) for any time. A command
// must exit with 0 unless the next one is "echo $?", whose line gives its
// status. Commands run with bash in a folder of their own that holds
// front-door.rure4 (the settings file the examples send) and build/bin, the
// built programs, which are also on PATH. Within an example:
//   - "rure4-sim ... &" starts the simulator, and the commands after it run
//     on its devices (what it prints is not compared, being a fresh folder);
//     "export RURE4_SYSROOT=..." is then left out, "kill -USR1 %1" signals it;
//   - a line "[kill -USR2 %1: ...]" among a command's output signals the
//     simulator once the lines before it have come, and "^C" interrupts the
//     command as a terminal's Ctrl+C does; the command is then waited for.
// A block marked `console` or `sh` that cannot run here (real hardware, sudo,
// a database server, installing) has the line "<!-- not run: why -->" right
// above it.

#include "support/CliProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace
{

const QString SOURCE_DIR = QStringLiteral(RURE4_SOURCE_DIR);

// The README and every page of the guide, as paths below the source folder.
QStringList Pages()
{
    QStringList pages{QStringLiteral("README.md")};
    const QStringList guide = QDir(SOURCE_DIR + QStringLiteral("/docs/guide"))
                                  .entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString &page : guide)
        pages << QStringLiteral("docs/guide/") + page;
    return pages;
}

QStringList PageLines(const QString &page)
{
    return QString::fromUtf8(ReadAll(SOURCE_DIR + QLatin1Char('/') + page))
        .split(QLatin1Char('\n'));
}

struct Block {
    QString page;
    int line = 0; // of the opening fence, counted from 1
    QString language;
    bool notRun = false;
    QStringList lines;
};

QList<Block> Blocks(const QString &page)
{
    static const QRegularExpression notRunMark(QStringLiteral("^<!-- not run: \\S.* -->$"));
    QList<Block> blocks;
    const QStringList lines = PageLines(page);
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(QLatin1String("```")))
            continue;
        Block block;
        block.page = page;
        block.line = i + 1;
        block.language = lines.at(i).mid(3).trimmed();
        int above = i - 1;
        while (above >= 0 && lines.at(above).trimmed().isEmpty())
            --above;
        block.notRun = above >= 0 && notRunMark.match(lines.at(above).trimmed()).hasMatch();
        for (++i; i < lines.size() && !lines.at(i).startsWith(QLatin1String("```")); ++i)
            block.lines << lines.at(i);
        blocks << block;
    }
    return blocks;
}

struct Command {
    QString text;
    QStringList output;
};

QList<Command> Commands(const Block &block)
{
    QList<Command> commands;
    for (int i = 0; i < block.lines.size(); ++i) {
        const QString &line = block.lines.at(i);
        if (!line.startsWith(QLatin1String("$ "))) {
            if (!commands.isEmpty())
                commands.last().output << line;
            continue;
        }
        Command command{line.mid(2), {}};
        while (command.text.endsWith(QLatin1Char('\\')) && i + 1 < block.lines.size())
            command.text += QLatin1Char('\n') + block.lines.at(++i);
        commands << command;
    }
    for (Command &command : commands) {
        while (!command.output.isEmpty() && command.output.last().trimmed().isEmpty())
            command.output.removeLast();
    }
    return commands;
}

// A line as printed, with its times and durations made the same as the
// guide's placeholders for them.
QString WithoutTimes(QString line)
{
    static const QRegularExpression time(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?Z"));
    static const QRegularExpression duration(QStringLiteral("\\b\\d+\\.\\d s\\b"));
    line.replace(time, QStringLiteral("<time>"));
    line.replace(duration, QStringLiteral("<duration>"));
    return line;
}

bool LineMatches(const QString &expected, const QString &actual)
{
    const QString wanted = WithoutTimes(expected);
    const QString got = WithoutTimes(actual);
    if (!wanted.contains(QLatin1String("[...]")))
        return wanted == got;
    QStringList parts = wanted.split(QStringLiteral("[...]"));
    for (QString &part : parts)
        part = QRegularExpression::escape(part);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(parts.join(QLatin1String(".*"))));
    return pattern.match(got).hasMatch();
}

// The expected lines that no line of the actual output matches, each actual
// line matching one expected line at most (lines without "[...]" first).
QStringList Unmatched(const QStringList &expected, QStringList actual)
{
    QStringList ordered;
    for (const QString &line : expected) {
        if (!line.contains(QLatin1String("[...]")))
            ordered << line;
    }
    for (const QString &line : expected) {
        if (line.contains(QLatin1String("[...]")))
            ordered << line;
    }
    QStringList unmatched;
    for (const QString &line : ordered) {
        const auto found = std::find_if(actual.begin(), actual.end(), [&](const QString &each) {
            return LineMatches(line, each);
        });
        if (found == actual.end())
            unmatched << line;
        else
            actual.erase(found);
    }
    return unmatched;
}

QStringList WholeLines(const QByteArray &output)
{
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

QStringList WithoutTrailingBlankLines(QStringList lines)
{
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

const QRegularExpression SIMULATOR_START(QStringLiteral("^(?:\\S*/)?rure4-sim\\b(.*)&$"));
const QRegularExpression SIGNAL_TO_SIMULATOR(QStringLiteral("^kill -(USR1|USR2) %1$"));
const QRegularExpression SIGNAL_EVENT(QStringLiteral("^\\[kill -(USR1|USR2) %1(:.*)?\\]$"));
const QRegularExpression EXPORT(QStringLiteral("^export ([A-Z_][A-Z0-9_]*)=(\\S*)$"));

int SignalNamed(const QString &name)
{
    return name == QLatin1String("USR1") ? SIGUSR1 : SIGUSR2;
}

// Waits, on the process's output as it comes, until the condition holds on
// its whole lines or it has ended; false when neither happens in time.
bool WaitForLines(QProcess &process, QByteArray &output,
                  const std::function<bool(const QStringList &)> &condition)
{
    const QDeadlineTimer deadline(FINISH_TIMEOUT);
    for (;;) {
        output += process.readAll();
        if (condition(WholeLines(output)))
            return true;
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(1000);
    }
}

} // namespace

class GuideTest : public QObject
{
    Q_OBJECT

private slots:
    void examplesRunAsShown_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("line");
        for (const QString &page : Pages()) {
            for (const Block &block : Blocks(page)) {
                if (block.language == QLatin1String("console") && !block.notRun)
                    QTest::addRow("%s:%d", qPrintable(page), block.line) << page << block.line;
            }
        }
    }

    void examplesRunAsShown()
    {
        QFETCH(QString, page);
        QFETCH(int, line);
        Block block;
        for (const Block &each : Blocks(page)) {
            if (each.line == line)
                block = each;
        }
        const QList<Command> commands = Commands(block);
        QVERIFY2(!commands.isEmpty(), "a console block holds at least one \"$ \" command");

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("build")));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("home")));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("no-devices")));
        QVERIFY(QFile::link(QCoreApplication::applicationDirPath(),
                            folder.filePath(QStringLiteral("build/bin"))));
        WriteFile(folder.filePath(QStringLiteral("front-door.rure4")),
                  HEADER + "Memory003 = 6\nMemory004 = 12\n");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"RURE4_PORT", "RURE4_RECORD", "RURE4_OPERATOR",
                                 "RURE4_FIRMWARE_IMAGE", "RURE4_SIM_OPTIONS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("PATH"), QCoreApplication::applicationDirPath() +
                                                       QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           folder.filePath(QStringLiteral("home/.local/share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.filePath(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("RURE4_SYSROOT"),
                           folder.filePath(QStringLiteral("no-devices")));

        QProcess simulator;
        const auto stopSimulator = qScopeGuard([&] {
            if (simulator.state() != QProcess::NotRunning) {
                simulator.terminate();
                if (!simulator.waitForFinished(FINISH_TIMEOUT))
                    simulator.kill();
                simulator.waitForFinished();
            }
        });
        auto signalSimulator = [&](const QString &name) {
            return simulator.state() == QProcess::Running &&
                   ::kill(pid_t(simulator.processId()), SignalNamed(name)) == 0;
        };

        for (int i = 0; i < commands.size(); ++i) {
            const Command &command = commands.at(i);
            const QString where =
                QStringLiteral("%1:%2: $ %3").arg(page).arg(line).arg(command.text);
            if (command.text == QLatin1String("echo $?"))
                continue; // taken as the status of the command before
            if (const auto start = SIMULATOR_START.match(command.text); start.hasMatch()) {
                QVERIFY2(simulator.state() == QProcess::NotRunning, qPrintable(where));
                simulator.setProcessEnvironment(environment);
                simulator.start(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/rure4-sim"),
                                QProcess::splitCommand(start.captured(1).trimmed()));
                QVERIFY2(simulator.waitForStarted(), qPrintable(where));
                QByteArray announced;
                simulator.setReadChannel(QProcess::StandardOutput);
                QVERIFY2(WaitForLines(simulator, announced,
                                      [](const QStringList &lines) { return !lines.isEmpty(); }),
                         qPrintable(where));
                const QString first = WholeLines(announced).constFirst();
                QVERIFY2(first.startsWith(QLatin1String("RURE4_SYSROOT=")),
                         qPrintable(where + QLatin1Char('\n') + first));
                environment.insert(QStringLiteral("RURE4_SYSROOT"), first.mid(14));
                continue;
            }
            if (const auto exported = EXPORT.match(command.text); exported.hasMatch()) {
                if (exported.captured(1) != QLatin1String("RURE4_SYSROOT"))
                    environment.insert(exported.captured(1), exported.captured(2));
                continue;
            }
            if (const auto signal = SIGNAL_TO_SIMULATOR.match(command.text); signal.hasMatch()) {
                QVERIFY2(signalSimulator(signal.captured(1)), qPrintable(where));
                continue;
            }

            int expectedStatus = 0;
            if (i + 1 < commands.size() && commands.at(i + 1).text == QLatin1String("echo $?")) {
                bool isNumber = false;
                expectedStatus = commands.at(i + 1).output.value(0).toInt(&isNumber);
                QVERIFY2(isNumber, qPrintable(where + QStringLiteral(": echo $? shows no status")));
            }

            QProcess shell;
            shell.setProcessEnvironment(environment);
            shell.setWorkingDirectory(folder.path());
            shell.setProcessChannelMode(QProcess::MergedChannels);
            // Its own process group, as a terminal's foreground job has, so
            // that an interrupt reaches every program of the command.
            shell.setChildProcessModifier([] { ::setpgid(0, 0); });
            shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command.text});
            QVERIFY2(shell.waitForStarted(), qPrintable(where));
            shell.closeWriteChannel();
            const auto endShell = qScopeGuard([&] {
                if (shell.state() != QProcess::NotRunning) {
                    ::kill(-pid_t(shell.processId()), SIGKILL);
                    shell.waitForFinished();
                }
            });

            QByteArray output;
            QStringList expected;
            for (const QString &shown : command.output) {
                const auto event = SIGNAL_EVENT.match(shown);
                if (!event.hasMatch() && shown != QLatin1String("^C")) {
                    expected << shown;
                    continue;
                }
                // What was shown before the event has come; then the event.
                const bool cameBefore = WaitForLines(shell, output, [&](const QStringList &lines) {
                    return Unmatched(expected, lines).isEmpty();
                });
                QVERIFY2(
                    cameBefore,
                    qPrintable(
                        QStringLiteral("%1\nbefore \"%2\", not shown:\n%3\n--- "
                                       "shown:\n%4")
                            .arg(where, shown,
                                 Unmatched(expected, WholeLines(output)).join(QLatin1Char('\n')),
                                 QString::fromUtf8(output))));
                if (event.hasMatch())
                    QVERIFY2(signalSimulator(event.captured(1)), qPrintable(where));
                else
                    ::kill(-pid_t(shell.processId()), SIGINT);
            }
            const bool finished = shell.waitForFinished(FINISH_TIMEOUT);
            output += shell.readAll();
            QVERIFY2(
                finished && shell.exitStatus() == QProcess::NormalExit,
                qPrintable(where + QStringLiteral(": did not end\n") + QString::fromUtf8(output)));
            const QStringList actual =
                WithoutTrailingBlankLines(QString::fromUtf8(output).split(QLatin1Char('\n')));
            const QString shownText =
                QStringLiteral("%1\n--- the guide shows (status %2):\n%3\n--- the program "
                               "printed (status %4):\n%5")
                    .arg(where)
                    .arg(expectedStatus)
                    .arg(expected.join(QLatin1Char('\n')))
                    .arg(shell.exitCode())
                    .arg(actual.join(QLatin1Char('\n')));
            QVERIFY2(shell.exitCode() == expectedStatus, qPrintable(shownText));
            QVERIFY2(actual.size() == expected.size() && Unmatched(expected, actual).isEmpty(),
                     qPrintable(shownText));
        }
    }

    // A shell block that is not run says so, and why.
    void shellBlocksRunOrSayWhyNot_data()
    {
        QTest::addColumn<QString>("page");
        for (const QString &page : Pages())
            QTest::newRow(qPrintable(page)) << page;
    }

    void shellBlocksRunOrSayWhyNot()
    {
        QFETCH(QString, page);
        QStringList unmarked;
        for (const Block &block : Blocks(page)) {
            if (block.language == QLatin1String("sh") && !block.notRun)
                unmarked << QStringLiteral("%1:%2").arg(page).arg(block.line);
            if (block.language == QLatin1String("console") && !block.notRun &&
                Commands(block).isEmpty())
                unmarked << QStringLiteral("%1:%2 (no \"$ \" command)").arg(page).arg(block.line);
        }
        QVERIFY2(unmarked.isEmpty(),
                 qPrintable(QStringLiteral("write these as console blocks with \"$ \" prompts, or "
                                           "mark them \"<!-- not run: why -->\":\n") +
                            unmarked.join(QLatin1Char('\n'))));
    }

    // What the comparison takes as the same line, and what not.
    void outputLinesMatch_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << QStringLiteral("PASS  SIM0001  ok")
                              << QStringLiteral("PASS  SIM0001  ok") << true;
        QTest::newRow("other text")
            << QStringLiteral("PASS  SIM0001  ok") << QStringLiteral("FAIL  SIM0001  ok") << false;
        QTest::newRow("more text") << QStringLiteral("4f") << QStringLiteral("4f (older)") << false;
        QTest::newRow("elided") << QStringLiteral("link error 3: Could not [...] (attempt 1 of 3)")
                                << QStringLiteral(
                                       "link error 3: Could not read data. (attempt 1 of 3)")
                                << true;
        QTest::newRow("elided, other end")
            << QStringLiteral("link error 3: [...] (attempt 1 of 3)")
            << QStringLiteral("link error 3: Could not read. (attempt 2 of 3)") << false;
        QTest::newRow("time and duration")
            << QStringLiteral("PASS  SIM0001  1-1  2026-12-17T15:50:55Z  0.0 s  ok")
            << QStringLiteral("PASS  SIM0001  1-1  2027-01-02T03:04:05Z  12.3 s  ok") << true;
        QTest::newRow("time with milliseconds")
            << QStringLiteral("2026-12-17T07:12:59.260Z,send")
            << QStringLiteral("2027-01-02T03:04:05.006Z,send") << true;
        QTest::newRow("date alone is text")
            << QStringLiteral("since 2026-12-17") << QStringLiteral("since 2026-12-18") << false;
        QTest::newRow("regular expression is text")
            << QStringLiteral("a.b") << QStringLiteral("axb") << false;
    }

    void outputLinesMatch()
    {
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        QFETCH(bool, matches);
        QCOMPARE(LineMatches(expected, actual), matches);
    }

    // Every relative link of the README and the guide leads to a file that is
    // there, and to a heading of it that is there.
    void relativeLinksResolve_data()
    {
        QTest::addColumn<QString>("page");
        for (const QString &page : Pages())
            QTest::newRow(qPrintable(page)) << page;
    }

    void relativeLinksResolve()
    {
        QFETCH(QString, page);
        static const QRegularExpression link(QStringLiteral("\\]\\(([^()\\s]+)\\)"));
        const QFileInfo pageFile(SOURCE_DIR + QLatin1Char('/') + page);
        QStringList broken;
        bool inBlock = false;
        for (const QString &text : PageLines(page)) {
            if (text.startsWith(QLatin1String("```")))
                inBlock = !inBlock;
            if (inBlock)
                continue;
            for (const auto &match : link.globalMatch(text)) {
                const QString target = match.captured(1);
                if (target.contains(QLatin1String("://")) ||
                    target.startsWith(QLatin1String("mailto:")))
                    continue;
                const QString path = target.section(QLatin1Char('#'), 0, 0);
                const QString anchor = target.section(QLatin1Char('#'), 1);
                const QString file =
                    path.isEmpty() ? pageFile.filePath() : pageFile.dir().filePath(path);
                if (!QFileInfo::exists(file))
                    broken << target + QStringLiteral(": no such file");
                else if (!anchor.isEmpty() && !Anchors(file).contains(anchor))
                    broken << target + QStringLiteral(": no such heading");
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // Every page of the guide is linked from its index and from the README.
    void everyPageIsLinked_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("README.md") << QStringLiteral("README.md") << QStringLiteral("docs/guide/");
        QTest::newRow("docs/guide/README.md")
            << QStringLiteral("docs/guide/README.md") << QString();
    }

    void everyPageIsLinked()
    {
        QFETCH(QString, from);
        QFETCH(QString, prefix);
        const QString text = PageLines(from).join(QLatin1Char('\n'));
        QStringList missing;
        for (const QString &page : Pages()) {
            const QString name = QFileInfo(page).fileName();
            if (page == from || page == QLatin1String("README.md"))
                continue;
            if (!text.contains(QStringLiteral("](") + prefix + name))
                missing << page;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    }

private:
    // The anchors of a Markdown file's headings, as a Git forge makes them.
    static QStringList Anchors(const QString &file)
    {
        static const QRegularExpression punctuation(QStringLiteral("[^\\w\\- ]"));
        QStringList anchors;
        bool inBlock = false;
        const QStringList lines = QString::fromUtf8(ReadAll(file)).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("```")))
                inBlock = !inBlock;
            if (inBlock || !line.startsWith(QLatin1Char('#')))
                continue;
            QString heading = line.section(QLatin1Char(' '), 1).trimmed().toLower();
            heading.remove(punctuation);
            anchors << heading.replace(QLatin1Char(' '), QLatin1Char('-'));
        }
        return anchors;
    }
};

QTEST_GUILESS_MAIN(GuideTest)
#include "tst_guide.moc"
