/*
 * Checks the window program's command line twice: in process, by calling the parser and the help
 * and version text functions, and from outside, by starting the built executable with QProcess.
 * The in-process cases are a data table that feeds one test body. The process tests then look at
 * what a caller sees: exit code, standard output, standard error and, for a settings file, the log
 * line written once the main window is up. They need the executable in the same directory as this
 * test binary.
 */
#include "app/Application.h"
#include "app/CommandLine.h"
#include "support/TestApplication.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel through the test table as a QVariant. The macro has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(WindowCommandLine::Action)

namespace
{

using Action = WindowCommandLine::Action;

// The tests also expect this exact string back in the program's usage line, so it serves both as
// the path to start and as expected output.
QString WindowProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rure4");
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with parses() by the _data suffix and runs that slot once for each row.
    // Values must be streamed in the order of the columns, with matching types.
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("settingsFiles");
        QTest::addColumn<QString>("error");
        const QString file = QStringLiteral("front-door.rure4");
        QTest::newRow("nothing") << QStringList() << Action::OpenWindow << QStringList()
                                 << QString();
        QTest::newRow("settings file")
            << QStringList{file} << Action::OpenWindow << QStringList{file} << QString();
        // The parser reports both files in the order given; choosing the first is left to its
        // caller.
        QTest::newRow("two files: the window takes the first")
            << QStringList{file, QStringLiteral("b.rira3")} << Action::OpenWindow
            << QStringList{file, QStringLiteral("b.rira3")} << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::ShowHelp
                                << QStringList() << QString();
        // Help wins over opening the window, yet the file is still collected.
        QTest::newRow("-h with a file") << QStringList{file, QStringLiteral("-h")}
                                        << Action::ShowHelp << QStringList{file} << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                                   << Action::ShowVersion << QStringList() << QString();
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Action::ShowVersion
                            << QStringList() << QString();
        QTest::newRow("a file named --help after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << Action::OpenWindow
            << QStringList{QStringLiteral("--help")} << QString();
        QTest::newRow("a file named -x.rure4 after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("-x.rure4")} << Action::OpenWindow
            << QStringList{QStringLiteral("-x.rure4")} << QString();
        QTest::newRow("a file named -") << QStringList{QStringLiteral("-")} << Action::OpenWindow
                                        << QStringList{QStringLiteral("-")} << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus"), file} << Action::Fail << QStringList()
            << QStringLiteral("Unknown option 'bogus'.");
        QTest::newRow("Qt's --help-all is not ours")
            << QStringList{QStringLiteral("--help-all")} << Action::Fail << QStringList()
            << QStringLiteral("Unknown option 'help-all'.");
        // After a single hyphen each character counts as an option of its own, so "-x.rure4" gives
        // seven unknown names, with r listed twice. The row above with "--" in front shows how
        // such a file is opened.
        QTest::newRow("a file name that looks like an option")
            << QStringList{QStringLiteral("-x.rure4")} << Action::Fail << QStringList()
            << QStringLiteral("Unknown options: x, ., r, u, r, e, 4.");
    }
    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QStringList, settingsFiles);
        QFETCH(QString, error);
        // The program name goes first, as in argv, because the parser does not treat that entry as
        // an argument.
        const WindowCommandLine parsed =
            ParseWindowCommandLine(QStringList{QStringLiteral("rure4")} + arguments);
        QCOMPARE(parsed.action, action);
        // After a failure the file list carries no promise, so the empty lists in the Fail rows
        // are not compared.
        if (action != Action::Fail)
            QCOMPARE(parsed.settingsFiles, settingsFiles);
        QCOMPARE(parsed.error, error);
    }

    void helpTellsTheOptionsAndWhereTheUserGuideIs()
    {
        const QString help = WindowCommandLineHelp();
        // Called in process, the usage line names this test binary, since the name comes from the
        // running application's own arguments.
        QVERIFY2(help.startsWith(QStringLiteral("Usage: ") + QCoreApplication::arguments().first() +
                                 QStringLiteral(" [options] [settings-file]\n")),
                 qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("-h, --help")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("-v, --version")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("settings-file")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("User guide: ") + HelpDocumentPath() + "\n"),
                 qPrintable(help));
        QVERIFY(!help.contains(QStringLiteral("help-all")));
    }

    void versionNamesTheProgramAndItsVersion()
    {
        QCOMPARE(WindowCommandLineVersion(),
                 QStringLiteral("rure4 1.4.0.0\nCopyright (C) 2026 VARNO Pty. Ltd.\n")
                     .replace(QStringLiteral("1.4.0.0"), QStringLiteral(RURE4_FILE_VERSION)));
    }

    // The program itself.

    void programPrintsHelpWithoutADisplay()
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited platform setting such as offscreen would hide a dependence on a display.
        // Only the child's copy of the environment changes.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(environment);
        program.start(WindowProgram(), {QStringLiteral("--help")});
        // False means that the program did not start or did not end within 60 seconds.
        QVERIFY(program.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(output.startsWith(QStringLiteral("Usage: ") + WindowProgram() +
                                   QStringLiteral(" [options] [settings-file]\n")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("User guide: ") +
                                 QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/RURe4.html\n")),
                 qPrintable(output));
    }

    void programPrintsItsVersion()
    {
        QProcess program;
        program.start(WindowProgram(), {QStringLiteral("--version")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()),
                 WindowCommandLineVersion());
    }

    void programRefusesAnUnknownOption()
    {
        QProcess program;
        program.start(WindowProgram(), {QStringLiteral("--bogus")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        // Qt may warn first about the environment.
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        // Skips anything printed before the program's own message. If the prefix is missing,
        // indexOf() gives -1, mid() returns the whole text and the comparison fails showing it.
        QCOMPARE(errors.mid(errors.indexOf(QStringLiteral("rure4: "))),
                 QStringLiteral("rure4: Unknown option 'bogus'.\n"
                                "Try 'rure4 --help' for more information.\n"));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    // A file that did not load would stop the start-up at its error message,
    // before the window is shown.
    void programLoadsAFileWhoseNameBeginsWithAHyphen()
    {
        QTemporaryDir directory;
        QFile settings(directory.filePath(QStringLiteral("-front-door.rure4")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[RURe4 SETTINGS FILES]\n\nMemory004 = 5\n");
        settings.close();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("rure4.app.debug=true"));
        program.setProcessEnvironment(environment);
        // The file must be named relative to this directory: a full path would not begin with a
        // hyphen and would prove nothing.
        program.setWorkingDirectory(directory.path());
        // waitForReadyRead() watches only the current read channel, and the log line is awaited on
        // standard error.
        program.setReadChannel(QProcess::StandardError);
        program.start(WindowProgram(), {QStringLiteral("--"), QStringLiteral("-front-door.rure4")});
        QByteArray output;
        const QDeadlineTimer ceiling(60000);
        // Ends on the message, on the deadline or when the program exits early. Output is gathered
        // across reads because the message may arrive in pieces.
        while (!output.contains("Main window shown") && !ceiling.hasExpired() &&
               program.state() != QProcess::NotRunning) {
            // The deadline can pass between the loop's check and this call, so the wait is kept to
            // at least one millisecond.
            program.waitForReadyRead(int(qMax<qint64>(1, ceiling.remainingTime())));
            output += program.readAllStandardError();
        }
        // The window would stay open, so the program is ended by force, and waited for before its
        // working directory is removed.
        program.kill();
        program.waitForFinished(60000);
        QVERIFY2(output.contains("Main window shown; help document: " +
                                 QFile::encodeName(QCoreApplication::applicationDirPath()) +
                                 "/RURe4.html\n"),
                 output.constData());
    }
};

RURE4_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
