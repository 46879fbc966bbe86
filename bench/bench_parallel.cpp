// Units side by side: rure4-cli run as a production line runs it, on one
// simulated unit and on eight, whose replies each leave a few milliseconds
// after their request (a slow USB bridge, rure4-sim --reply-delay). With the
// units done at the same time, eight should take little longer than one.
//
// bench_parallel [ROUNDS [DELAY_MS]]   (default 7 rounds, 5 ms)
// RURE4_CLI names another rure4-cli to measure, such as an older build.

#include "BenchUnits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double GOAL = 1.5;

// Milliseconds from start to end of one run; a failing run ends the benchmark.
double RunOnce(const QString &cli, const QString &root, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RURE4_SYSROOT"), root);
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("rure4-cli %s failed:\n%s%s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAllStandardOutput().constData(),
               process.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int delay = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;
    const QString cli = CliToMeasure();
    QTemporaryDir folder;
    const QString file = WriteLineSettings(folder);
    const QList<std::pair<const char *, QStringList>> commands = {
        {"send --all --verify",
         {QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--verify"), file}},
        // Every round writes the same files again.
        {"get --all --force -o DIR",
         {QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("--force"),
          QStringLiteral("-o"), folder.filePath(QStringLiteral("got"))}},
    };

    std::printf("rure4-cli on 1 and on 8 simulated units, every reply %d ms after its request; "
                "median of %d rounds\n",
                delay, rounds);
    bool met = true;
    for (const auto &[name, arguments] : commands) {
        double medians[2] = {};
        int index = 0;
        for (int count : {1, 8}) {
            const BenchUnits units(count, std::chrono::milliseconds(delay));
            RunOnce(cli, units.Root(), arguments); // warm up
            std::vector<double> samples;
            for (int round = 0; round < rounds; ++round)
                samples.push_back(RunOnce(cli, units.Root(), arguments));
            medians[index++] = Median(samples);
            std::printf("  %-20s %d unit%s: median %7.1f ms (fastest %7.1f, slowest %7.1f)\n", name,
                        count, count == 1 ? " " : "s", Median(samples),
                        *std::min_element(samples.begin(), samples.end()),
                        *std::max_element(samples.begin(), samples.end()));
        }
        const double ratio = medians[1] / medians[0];
        met = met && ratio <= GOAL;
        std::printf("  %-20s 8 units / 1 unit: %.2f x (goal at most %.1f x: %s)\n\n", name, ratio,
                    GOAL, ratio <= GOAL ? "met" : "NOT MET");
    }
    return met ? 0 : 1;
}
