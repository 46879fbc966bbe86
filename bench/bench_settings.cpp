// How much time and memory a large settings file costs: the window loading
// it (the constructor's load of a file named on the command line, through the
// same reader), and rure4-cli's check, send (its loading of the file; no
// device is attached, so it stops there), report and diff of the file.
// Each runs in a child process of its own, so that its peak resident memory
// (ru_maxrss) is its own.
//
//   bench_settings [MEGABYTES [ROUNDS]]   (default 120 MB, 1 round)
//
// Each round runs every measurement once, in turn, so that on a busy machine
// the window and the commands share the same conditions; with several rounds
// the median of each follows, with its ratio to the window's.
//
// RURE4_CLI=path measures that rure4-cli instead of the one built beside.
//
// The file repeats a block of the lines a settings file holds: comments,
// lines that name no setting, valid Memory lines, values out of range, a
// two-memory key and blank lines.

#include "app/MainForm.h"
#include "dialogs/MessageWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

const char WINDOW_MODE[] = "--window-load";

int WindowLoad(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetMessageWindowHook([](const MessageWindowCall &call, bool *) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.message));
        return 1;
    });
    TMain window(QStringList{QString::fromLocal8Bit(argv[2])});
    return 0;
}

bool WriteFile(const QString &path, qint64 bytes)
{
    static const char block[] = "; the reader's settings\n"
                                "Colour = blue\n"
                                "Memory004 = 12\n"
                                "Memory003 = 6\n"
                                "Memory042-043 = 258\n"
                                "Memory999 = 1\n"
                                "Memory004 = 300\n"
                                "\n"
                                "Memory140-155 = 00FF00FF00FF00FF00FF00FF00FF00FF\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[RURe4 SETTINGS FILES]\n");
    QByteArray chunk;
    while (chunk.size() < 1024 * 1024)
        chunk += block;
    for (qint64 written = 0; written < bytes; written += chunk.size())
        if (file.write(chunk) != chunk.size())
            return false;
    return true;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time: less at the mercy of a busy machine
    long peakKilobytes = 0;
    int status = -1;
};

Run RunChild(const QStringList &arguments)
{
    Run run;
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        QList<QByteArray> encoded;
        for (const QString &argument : arguments)
            encoded << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &argument : encoded)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], WINDOW_MODE) == 0)
        return WindowLoad(argc, argv);

    QCoreApplication application(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 120;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const QString self = QCoreApplication::applicationFilePath();
    // RURE4_CLI names another rure4-cli to measure, such as an older build.
    const QString cli = qEnvironmentVariableIsSet("RURE4_CLI")
                            ? qEnvironmentVariable("RURE4_CLI")
                            : QCoreApplication::applicationDirPath() + QStringLiteral("/rure4-cli");
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.rure4"));
    const QString empty = folder.filePath(QStringLiteral("sysroot"));
    QDir().mkpath(empty);
    if (!WriteFile(file, megabytes * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    // No serial ports: send loads the file and then finds no device.
    qputenv("RURE4_SYSROOT", empty.toLocal8Bit());
    std::printf("settings file of %lld MB (%lld bytes)\n", megabytes, QFile(file).size());

    const struct {
        const char *name;
        QStringList arguments;
    } runs[] = {
        {"window load", {self, QString::fromLatin1(WINDOW_MODE), file}},
        {"rure4-cli check", {cli, QStringLiteral("check"), file}},
        {"rure4-cli send (loading)", {cli, QStringLiteral("send"), file}},
        {"rure4-cli report", {cli, QStringLiteral("report"), file}},
        {"rure4-cli diff A A", {cli, QStringLiteral("diff"), file, file}},
    };
    constexpr std::size_t RUN_COUNT = std::size(runs);
    std::vector<std::vector<Run>> results(RUN_COUNT);
    std::printf("%-26s %10s %10s %14s %7s\n", "run", "seconds", "CPU s", "peak RSS (MB)", "status");
    for (int round = 1; round <= rounds; ++round) {
        if (rounds > 1)
            std::printf("round %d of %d\n", round, rounds);
        for (std::size_t i = 0; i < RUN_COUNT; ++i) {
            const Run result = RunChild(runs[i].arguments);
            results[i].push_back(result);
            std::printf("%-26s %10.2f %10.2f %14.1f %7d\n", runs[i].name, result.seconds,
                        result.cpuSeconds, double(result.peakKilobytes) / 1024.0, result.status);
            std::fflush(stdout);
        }
    }
    if (rounds == 1)
        return 0;

    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    std::vector<double> seconds(RUN_COUNT);
    std::vector<double> cpuSeconds(RUN_COUNT);
    std::vector<double> megabytesPeak(RUN_COUNT);
    for (std::size_t i = 0; i < RUN_COUNT; ++i) {
        std::vector<double> times;
        std::vector<double> cpuTimes;
        std::vector<double> peaks;
        for (const Run &result : results[i]) {
            times.push_back(result.seconds);
            cpuTimes.push_back(result.cpuSeconds);
            peaks.push_back(double(result.peakKilobytes) / 1024.0);
        }
        seconds[i] = median(times);
        cpuSeconds[i] = median(cpuTimes);
        megabytesPeak[i] = median(peaks);
    }
    std::printf("median of %d rounds, and x window: seconds, CPU seconds, peak RSS (MB)\n", rounds);
    for (std::size_t i = 0; i < RUN_COUNT; ++i)
        std::printf("%-26s %7.2f %7.2f %7.1f   x %5.2f %5.2f %5.2f\n", runs[i].name, seconds[i],
                    cpuSeconds[i], megabytesPeak[i], seconds[i] / seconds[0],
                    cpuSeconds[i] / cpuSeconds[0], megabytesPeak[i] / megabytesPeak[0]);
    return 0;
}
