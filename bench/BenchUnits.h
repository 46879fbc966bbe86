#pragma once

// What the benchmarks that run rure4-cli on a line of simulated units share:
// the units in one fake root, the rure4-cli they measure, the settings file
// they send, and the median of their rounds.

#include "model/MemoryMap.h"
#include "sim/DeviceServer.h"
#include "sim/FakeSystemRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Units in one fake root, as on a bench with a USB hub: ttyUSB0, ttyUSB1, ...
// plugged in, or unplugged until Plug().
class BenchUnits
{
public:
    BenchUnits(int count, std::chrono::milliseconds replyDelay, bool plugged = true)
    {
        std::string error;
        if (!root.Create(&error))
            qFatal("simulator: %s", error.c_str());
        for (int index = 0; index < count; ++index) {
            sim::DeviceServer::Options options;
            options.sharedRoot = root.Path();
            options.replyDelay = replyDelay;
            options.identity.portName = "ttyUSB" + std::to_string(index);
            options.identity.usbPath = "1-" + std::to_string(index + 1);
            options.identity.serial = "SIM" + std::to_string(1001 + index).substr(1);
            servers.push_back(
                std::make_unique<sim::DeviceServer>(sim::Device(defaultImage), options));
            if (!servers.back()->Start(&error))
                qFatal("simulator: %s", error.c_str());
            if (!plugged)
                servers.back()->Unplug();
        }
    }
    ~BenchUnits()
    {
        servers.clear();
        root.Remove();
    }
    QString Root() const { return QString::fromStdString(root.Path()); }
    void Plug()
    {
        for (auto &server : servers)
            if (!server->Replug())
                qFatal("simulator: a unit did not come back");
    }
    void Unplug()
    {
        for (auto &server : servers)
            server->Unplug();
    }

private:
    sim::FakeSystemRoot root;
    std::vector<std::unique_ptr<sim::DeviceServer>> servers;
};

inline double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The rure4-cli beside the benchmark, or the one RURE4_CLI names.
inline QString CliToMeasure()
{
    return qEnvironmentVariableIsSet("RURE4_CLI")
               ? qEnvironmentVariable("RURE4_CLI")
               : QCoreApplication::applicationDirPath() + QStringLiteral("/rure4-cli");
}

// A small settings file in folder, as a line sends it.
inline QString WriteLineSettings(const QTemporaryDir &folder)
{
    const QString file = folder.filePath(QStringLiteral("line.rure4"));
    QFile settings(file);
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[RURe4 SETTINGS FILES]\n\nMemory003 = 6\nMemory004 = 12\n") < 0)
        qFatal("cannot write %s", qPrintable(file));
    return file;
}
