// A station's pace with its screen watched: rure4-cli send --watch --serve on
// eight simulated units, plugged in together round after round, once with
// no client and once with 20 clients following the event stream /events
// (as 20 browsers showing the operator's screen would). The clients should
// cost the station at most 2 % of its units per minute.
//
// bench_station [ROUNDS [DELAY_MS]]   (default 7 rounds, 5 ms)
// RURE4_CLI names another rure4-cli to measure, such as an older build.

#include "BenchUnits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr double GOAL = 0.02;
constexpr int UNITS = 8;
constexpr int CLIENTS = 20;
constexpr qint64 BOUND_MS = 600000;

// Lets the event loop run (the clients read) until done() holds.
template <class Done> void RunUntil(const Done &done, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > BOUND_MS)
            qFatal("bench_station: %s did not happen", what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Units per minute of one station, each round the eight units plugged in
// together and done, with clients following its event stream.
std::vector<double> Pace(const QString &cli, const QString &file, int rounds, int delay,
                         int clients, qint64 *eventBytes)
{
    BenchUnits units{UNITS, std::chrono::milliseconds(delay), false};
    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RURE4_SYSROOT"), units.Root());
    station.setProcessEnvironment(environment);
    QByteArray out;
    QByteArray err;
    QObject::connect(&station, &QProcess::readyReadStandardOutput,
                     [&] { out += station.readAllStandardOutput(); });
    QObject::connect(&station, &QProcess::readyReadStandardError,
                     [&] { err += station.readAllStandardError(); });
    station.start(cli,
                  {QStringLiteral("send"), QStringLiteral("--watch"), QStringLiteral("--no-record"),
                   QStringLiteral("--serve"), QStringLiteral("0"), file});
    static const QRegularExpression said(QStringLiteral("served on http://127.0.0.1:([0-9]+)/"));
    RunUntil([&] { return said.match(QString::fromUtf8(err)).hasMatch(); }, "the station's start");
    const quint16 port = quint16(said.match(QString::fromUtf8(err)).captured(1).toInt());

    std::vector<std::unique_ptr<QTcpSocket>> readers;
    *eventBytes = 0;
    for (int client = 0; client < clients; ++client) {
        auto reader = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = reader.get();
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [socket, eventBytes] { *eventBytes += socket->readAll().size(); });
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->write("GET /events HTTP/1.1\r\nHost: station\r\n\r\n");
        readers.push_back(std::move(reader));
    }
    RunUntil([&] { return *eventBytes > 0 || clients == 0; }, "the clients' first event");

    std::vector<double> perMinute;
    for (int round = 0; round <= rounds; ++round) {
        const int before = int(out.count('\n'));
        QElapsedTimer timer;
        timer.start();
        units.Plug();
        RunUntil([&] { return int(out.count('\n')) >= before + UNITS; }, "a round's units");
        const double minutes = double(timer.nsecsElapsed()) / 60e9;
        if (round > 0) // the first warms up
            perMinute.push_back(UNITS / minutes);
        if (out.contains("FAIL"))
            qFatal("bench_station: a unit failed:\n%s%s", out.constData(), err.constData());
        units.Unplug();
        RunUntil([&] { return err.count("unplugged.") >= (round + 1) * UNITS; },
                 "the units' unplugging");
    }
    ::kill(pid_t(station.processId()), SIGINT);
    RunUntil([&] { return station.state() == QProcess::NotRunning; }, "the station's end");
    return perMinute;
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
    std::printf("rure4-cli send --watch --serve on %d simulated units plugged in together, every "
                "reply %d ms after its request; median of %d rounds\n",
                UNITS, delay, rounds);
    double medians[2] = {};
    for (int clients : {0, CLIENTS}) {
        qint64 bytes = 0;
        const std::vector<double> samples = Pace(cli, file, rounds, delay, clients, &bytes);
        medians[clients ? 1 : 0] = Median(samples);
        std::printf("  %2d clients: median %6.1f units/min (slowest %6.1f, fastest %6.1f); "
                    "%lld bytes of events read\n",
                    clients, Median(samples), *std::min_element(samples.begin(), samples.end()),
                    *std::max_element(samples.begin(), samples.end()), (long long)bytes);
    }
    const double slower = 1 - medians[1] / medians[0];
    const bool met = slower <= GOAL;
    std::printf("  with %d clients: %.1f %% slower (goal at most %.0f %%: %s)\n", CLIENTS,
                slower * 100, GOAL * 100, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
