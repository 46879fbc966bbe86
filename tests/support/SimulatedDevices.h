#pragma once

#include "model/MemoryMap.h"
#include "sim/DeviceServer.h"
#include "sim/FakeSystemRoot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Several simulated KOV Series 4 in one system root, as on a bench with a USB
// hub: ttyUSB0, ttyUSB1, ... with the USB serial numbers SIM0001, SIM0002,
// ..., each with its own memories, served from threads of the test process
// (or on the ports and USB paths given).
// While it lives, RURE4_SYSROOT points at the root.
class SimulatedDevices
{
public:
    struct Unit {
        char revision = 'f';
        bool returnToProgramMode = false;
        int replyDelayMs = 0; // every reply held back this long, as by a slow bridge
        QString vendor = QStringLiteral("10c4");
        QString productText = QStringLiteral("CP2102N USB to UART Bridge Controller");
        QString serial = QString(); // the USB serial number; null: SIM0001, SIM0002, ...
        // Our simulator's mark; another text (or none) stands for a real device.
        QString manufacturer = QStringLiteral("RURe4 simulator");
        // Where the unit is plugged in: its port and USB path; null:
        // ttyUSB0, ttyUSB1, ... and 1-1, 1-2, ... in the order given.
        QString portName = QString();
        QString usbPath = QString();
    };

    explicit SimulatedDevices(const QList<Unit> &units);
    ~SimulatedDevices();
    SimulatedDevices(const SimulatedDevices &) = delete;
    SimulatedDevices &operator=(const SimulatedDevices &) = delete;

    bool Started() const { return started; }
    QString StartError() const { return startError; }
    QString Root() const;
    static QString PortName(int index) { return QStringLiteral("ttyUSB%1").arg(index); }
    static QString SerialNumber(int index);

    // The device's state, safe to use while the tool talks to it.
    template <class F> auto With(int index, F &&f)
    {
        return servers.at(std::size_t(index))->WithDevice(std::forward<F>(f));
    }
    MemoryImage Memories(int index);
    void SetMemory(int index, int memory, std::uint8_t value);
    char Revision(int index);
    void SetFaults(int index, const sim::Faults &faults);
    // rure4-sim's device and fault options (SimulatorOptions.h); returns what
    // is wrong with them, empty when all were taken.
    QString ApplyOptions(int index, const QStringList &options);
    QList<QByteArray> Frames(int index);
    sim::Device::Mode Mode(int index);
    void BackToProgramMode(int index);
    void LeaveProgramMode(int index);
    // The device's port leaves the root, or comes back on a new terminal.
    void Unplug(int index);
    bool Replug(int index);

private:
    sim::FakeSystemRoot root;
    std::vector<std::unique_ptr<sim::DeviceServer>> servers;
    bool started = false;
    QString startError;
    QByteArray previousRoot;
    bool hadPreviousRoot = false;
};

// The units of a bench, as SimulatedDevices takes them.
using Units = QList<SimulatedDevices::Unit>;
