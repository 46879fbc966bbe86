#pragma once

// Running rure4-cli and the simulator as processes, as the command-line tests
// do: the programs' paths, a finished run's exit status and output, a run left
// going (a station), environment scopes, and readers of the files it writes.

#include "support/RecordFields.h"
#include "support/SimulatedDevices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <signal.h>
#include <unistd.h>

#ifndef RURE4_FILE_VERSION
#error "the tests of rure4-cli are built with the tool's version"
#endif

inline constexpr int FINISH_TIMEOUT = 120000;

// The programs a test starts keep their data (the line record) in a folder
// of the test process's own, never in the user's, unless a test names
// another.
class TestDataHome
{
public:
    TestDataHome()
    {
        if (folder.isValid())
            qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    }

private:
    QTemporaryDir folder;
};
inline const TestDataHome testDataHome;

inline QString CliProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rure4-cli");
}

inline QString SimulatorProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rure4-sim");
}

struct Result {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Waits for a started rure4-cli to end and takes what it printed.
inline Result Collect(QProcess &process)
{
    Result result;
    if (!process.waitForFinished(FINISH_TIMEOUT) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("rure4-cli did not finish");
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

inline Result RunCli(const QStringList &arguments, const std::function<void()> &inChild = {})
{
    QProcess process;
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(CliProgram(), arguments);
    return Collect(process);
}

// With input on its standard input, which is then closed.
inline Result RunCliWithInput(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(CliProgram(), arguments);
    process.write(input);
    process.closeWriteChannel();
    return Collect(process);
}

// Sets an environment variable for the programs started while it lives.
class EnvironmentScope
{
public:
    EnvironmentScope(const char *name, const QByteArray &value)
        : name(name), had(qEnvironmentVariableIsSet(name)), previous(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (had)
            qputenv(name, previous);
        else
            qunsetenv(name);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    const char *name;
    bool had;
    QByteArray previous;
};

// What the bash completion offers after "rure4-cli" and the words, the last
// one being completed.
inline QStringList Complete(const QStringList &words)
{
    QProcess bash;
    const QString script = QStringLiteral(
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_rure4_cli; printf '%s\\n' \"${COMPREPLY[@]}\"");
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                           QStringLiteral(RURE4_SOURCE_DIR "/packaging/completion/rure4-cli"),
                           CliProgram()} +
                   words);
    if (!bash.waitForFinished(FINISH_TIMEOUT))
        return {QStringLiteral("bash did not finish")};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'));
    offered.removeAll(QString());
    return offered;
}

inline QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

inline QString Text(const Result &result)
{
    return QStringLiteral("exit %1\n--- out:\n%2--- err:\n%3")
        .arg(result.exitCode)
        .arg(QString::fromLocal8Bit(result.out), result.err);
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

inline const QByteArray HEADER = "[RURe4 SETTINGS FILES]\n\n";
inline const QString LOG_HEADER =
    QStringLiteral("time,command,port,serial,series,revision,settings_sha256,image_sha256,"
                   "result,tool_version,usb_path,started,duration_ms,status,link_error,"
                   "differences,firmware_before,firmware_after");
// The log's first columns, which every row has had from the start.
inline constexpr int FIRST_LOG_COLUMNS = 10;
inline const QString VERSION = QStringLiteral(RURE4_FILE_VERSION);

inline QString Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// rure4-cli left running, as a station is: what it prints, as it comes.
class RunningCli
{
public:
    explicit RunningCli(const QStringList &arguments, const std::function<void()> &inChild = {})
    {
        if (inChild)
            process.setChildProcessModifier(inChild);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            out += QString::fromLocal8Bit(process.readAllStandardOutput());
        });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { err += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(CliProgram(), arguments);
    }
    ~RunningCli()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    RunningCli(const RunningCli &) = delete;
    RunningCli &operator=(const RunningCli &) = delete;

    // The whole lines printed on standard output so far.
    QStringList Lines() const
    {
        QStringList lines = out.split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    // The lines, PASS and FAIL lines without the unit's socket and times.
    QStringList Verdicts() const { return WithoutSocketAndTimes(Lines()); }
    void Signal(int signal) { ::kill(pid_t(process.processId()), signal); }
    // Waits for the program to end; false when it did not end by itself.
    bool Finish()
    {
        if (!process.waitForFinished(FINISH_TIMEOUT) ||
            process.exitStatus() != QProcess::NormalExit)
            return false;
        out += QString::fromLocal8Bit(process.readAllStandardOutput());
        err += QString::fromLocal8Bit(process.readAllStandardError());
        return true;
    }
    QString Text() const { return QStringLiteral("--- out:\n%1--- err:\n%2").arg(out, err); }

    QProcess process;
    QString out;
    QString err;
};

// What has come to a terminal's master side so far.
inline QByteArray ReadAvailable(int master)
{
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(got));
    return bytes;
}

inline int Count(const QList<QByteArray> &frames, const QByteArray &frame)
{
    return int(frames.count(frame));
}

// The log's rows after its header, each with its first columns but the
// time (command to tool_version).
inline QStringList LogRows(const QString &path)
{
    QStringList rows = QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n'));
    QStringList withoutTimes;
    for (const QString &row : rows.mid(1, rows.size() - 2))
        withoutTimes << CsvLine(CsvFields(row).mid(1, FIRST_LOG_COLUMNS - 1));
    return withoutTimes;
}

// What update-firmware says when the stand-in image would go to a real unit
// with firmware 4e on ttyUSB0.
inline const QString STAND_IN_REFUSAL =
    QStringLiteral("rure4-cli: ttyUSB0: not updating firmware 4e: the image is the stand-in, "
                   "which is sent to the RURe4 simulator only. Build rure4-cli with "
                   "-DRURE4_FIRMWARE_IMAGE=<the maker's image of release 4f>, or name that "
                   "image with --image.\n");
inline const QString NOT_IN_PROGRAM_MODE =
    QStringLiteral("link error 3: Could not read data from KOV. Ensure the KOV Series 4 is in "
                   "program mode and correct COM port is selected.");

// The memories the device would hold had every write been taken as sent.
inline bool OnlyReadsAndIdentify(const QList<QByteArray> &frames)
{
    for (const QByteArray &frame : frames)
        if (frame != "R" && !frame.startsWith('?'))
            return false;
    return true;
}

// Standard output as the one JSON document --json prints: an object, and
// nothing else on the output.
inline QJsonObject JsonOf(const Result &result)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("not a JSON object (%s):\n%s", qPrintable(error.errorString()),
                 qPrintable(Text(result)));
        return {};
    }
    return document.object();
}

// The first fields of every document.
inline bool StartsAs(const QJsonObject &document, const QString &command, int status)
{
    return document.value(QStringLiteral("schema")) == 1 &&
           document.value(QStringLiteral("command")) == command &&
           document.value(QStringLiteral("status")) == status;
}
