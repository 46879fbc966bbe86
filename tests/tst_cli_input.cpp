// rure4-cli reading settings files and standard input: however long a line
// or endless the data, it holds little and ends.

#include "support/CliProcess.h"
#include "support/TestApplication.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace
{

const QString TOO_LARGE = QStringLiteral("Larger than 256 MiB; a settings file is a few kilobytes");

// A file that holds head, then size - head.size() - tail.size() NUL bytes as
// a hole that takes no disk space, then tail.
void WriteSparseFile(const QString &path, const QByteArray &head, qint64 size,
                     const QByteArray &tail)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));
    QCOMPARE(::ftruncate(fd, size - tail.size()), 0);
    QCOMPARE(::lseek(fd, 0, SEEK_END), off_t(size - tail.size()));
    QCOMPARE(::write(fd, tail.constData(), size_t(tail.size())), ssize_t(tail.size()));
    QCOMPARE(::close(fd), 0);
}

// The largest resident size, in kilobytes, of the ended child processes.
long ChildrenPeakKilobytes()
{
    struct rusage usage {
    };
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// The peak resident size, in kilobytes, of rure4-cli run alone with the
// arguments, what it prints discarded. Under AddressSanitizer the memory it
// keeps back from reuse after it is freed would count as held: it keeps none.
long PeakKilobytesOfCli(const QStringList &arguments)
{
    QList<QByteArray> held{QFile::encodeName(CliProgram())};
    for (const QString &argument : arguments)
        held << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &argument : held)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QByteArray sanitizer = "ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS");
    sanitizer += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    std::vector<char *> environment{sanitizer.data()};
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0)
            environment.push_back(*entry);
    environment.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execve(argv.front(), argv.data(), environment.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {
    };
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 127)
        return -1;
    return usage.ru_maxrss;
}

Result RunCliWithInputFile(const QStringList &arguments, const QString &input)
{
    QProcess process;
    process.setStandardInputFile(input);
    process.start(CliProgram(), arguments);
    return Collect(process);
}

} // namespace

class CliInputTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString InFolder(const QString &name) const { return folder.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }

    // First, while no other child has ended: the peak of the children is
    // this one's. A 200 MB line of the file's hole is passed over without
    // being held; the lines after it are still checked.
    void checkHoldsNoLongLine()
    {
        QVERIFY(ChildrenPeakKilobytes() < 100 * 1024);
        const QString path = InFolder("long-line.rure4");
        WriteSparseFile(path, HEADER + "Memory004 = 12 ", 200 * 1000 * 1000, "\nMemory004 = 300\n");
        const Result result = RunCli({QStringLiteral("check"), path});
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, (path + ":3: Memory004 = 12 " + QString(45, '?') +
                              "...: longer than 65536 bytes; ignored\n" + path +
                              ":4: Memory004 = 300: 300 is outside the limits 0 to 255; ignored\n")
                                 .toUtf8());
        QCOMPARE(result.exitCode, 1);
        const long peak = ChildrenPeakKilobytes();
        QVERIFY2(peak < 200 * 1024, qPrintable(QStringLiteral("%1 kB").arg(peak)));
    }

    // send says each line it passes over as it is found: the findings of a
    // file with half a million of them are not held. report reads the same
    // file and checks nothing.
    void sendHoldsNoFindings()
    {
        const QString path = InFolder("findings.rure4");
        WriteFile(path, HEADER + QByteArray("Memory004 = 300\n").repeated(500000));
        const long reporting = PeakKilobytesOfCli({"report", path});
        const long sending = PeakKilobytesOfCli({"send", "--no-record", path});
        QVERIFY(reporting > 0 && sending > 0);
        QVERIFY2(
            sending < reporting + 32 * 1024,
            qPrintable(QStringLiteral("send %1 kB, report %2 kB").arg(sending).arg(reporting)));
    }

    void tooLargeFiles_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("check") << "check";
        QTest::newRow("report") << "report";
        QTest::newRow("diff") << "diff";
    }
    // A file larger than the size limit is not read at all.
    void tooLargeFiles()
    {
        QFETCH(QString, command);
        const QString path = InFolder("large.rure4");
        WriteSparseFile(path, HEADER + "Memory004 = 12\n", 1024 * 1024 * 1024, "\n");
        const QString other = InFolder("other.rure4");
        WriteFile(other, HEADER + "Memory004 = 12\n");
        QStringList arguments{command, path};
        if (command == "diff")
            arguments = QStringList{command, other, path};
        const Result result = RunCli(arguments);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, "rure4-cli: cannot read " + path + ": " + TOO_LARGE + "\n");
        QCOMPARE(result.exitCode, 4);
    }

    void endlessInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("send from /dev/zero") << QStringList{"send", "-"} << "/dev/zero"
                                             << "(standard input)";
        QTest::newRow("report from /dev/zero") << QStringList{"report", "-"} << "/dev/zero"
                                               << "(standard input)";
        QTest::newRow("check /dev/zero") << QStringList{"check", "-"} << "/dev/zero"
                                         << "(standard input)";
        QTest::newRow("report of the process's page map")
            << QStringList{"report", "/proc/self/pagemap"} << QString() << "/proc/self/pagemap";
        QTest::newRow("check of the process's page map")
            << QStringList{"check", "/proc/self/pagemap"} << QString() << "/proc/self/pagemap";
    }
    // Data that never ends (a device, a file of /proc that tells no size)
    // is read up to the size limit, and the command ends there.
    void endlessInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(QString, name);
        const Result result =
            input.isEmpty() ? RunCli(arguments) : RunCliWithInputFile(arguments, input);
        QCOMPARE(result.err, "rure4-cli: cannot read " + name + ": " + TOO_LARGE + "\n");
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.exitCode, 4);
    }
};

RURE4_TEST_MAIN(CliInputTest)
#include "tst_cli_input.moc"
