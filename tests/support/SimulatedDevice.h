#pragma once

#include "model/MemoryMap.h"
#include "sim/DeviceServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// A simulated KOV Series 4 served from a prompt thread of the test process
// (DeviceServer::Options::prompt) on a real pseudo-terminal, presented as ttyUSB0 in its own system
// root. While it lives, RURE4_SYSROOT points at that root, so the program's port scan sees it and
// TComPort opens it.
class SimulatedDevice
{
public:
    struct Settings {
        char revision = 'f';
        bool paced = false;
        int replyDelayMs = 0; // every reply held back this long, as by a slow bridge
        bool returnToProgramMode = false;
        QString productText = QStringLiteral("CP2102N USB to UART Bridge Controller");
        // Our simulator's mark; another text (or none) stands for a real device.
        QString manufacturer = QStringLiteral("RURe4 simulator");
    };

    SimulatedDevice();
    explicit SimulatedDevice(const Settings &settings);
    ~SimulatedDevice();

    bool Started() const { return started; }
    QString StartError() const { return startError; }
    QString Root() const;
    static QString PortName() { return QStringLiteral("ttyUSB0"); }

    // The device's state, safe to use while the tool talks to it.
    template <class F> auto With(F &&f) { return server->WithDevice(std::forward<F>(f)); }
    MemoryImage Memories();
    void SetMemory(int memory, std::uint8_t value);
    char Revision();
    void SetRevision(char revision);
    void SetSeries(char series);
    sim::Faults Faults();
    void SetFaults(const sim::Faults &faults);
    // rure4-sim's device and fault options (SimulatorOptions.h); returns what
    // is wrong with them, empty when all were taken.
    QString ApplyOptions(const QStringList &options);
    QList<QByteArray> Frames();
    void ClearFrames();
    QMap<int, QByteArray> FirmwareRows();
    sim::Device::Mode Mode();
    void BackToProgramMode();

    void Unplug() { server->Unplug(); }
    bool Replug() { return server->Replug(); }
    bool Plugged() const { return server->Plugged(); }

private:
    std::unique_ptr<sim::DeviceServer> server;
    bool started = false;
    QString startError;
    QByteArray previousRoot;
    bool hadPreviousRoot = false;
};
