/*
 * Builds a bench of simulated devices for a test and gives the test access to each by index. The
 * constructor starts one server per unit under a shared temporary root, then points RURE4_SYSROOT
 * at that root, so code that looks for ports must run after it. The per-device calls go through
 * With, which hands a function to the unit's server to run on its device. The destructor stops the
 * servers and then puts the environment back.
 */
#include "support/SimulatedDevices.h"

#include "support/SimulatorOptions.h"

#include <QtGlobal>

SimulatedDevices::SimulatedDevices(const QList<Unit> &units)
{
    std::string error;
    started = root.Create(&error);
    // The first server that fails to start ends the loop, and its error becomes StartError; units
    // started before it keep running until destruction.
    for (int index = 0; started && index < units.size(); ++index) {
        const Unit &unit = units.at(index);
        sim::Device device(defaultImage, unit.revision);
        device.returnToProgramMode = unit.returnToProgramMode;
        sim::DeviceServer::Options options;
        options.sharedRoot = root.Path();
        options.replyDelay = std::chrono::milliseconds(unit.replyDelayMs);
        options.prompt = true;
        // Only a null string asks for the default. An empty but non-null one is used as given,
        // here and for the path and serial below.
        options.identity.portName =
            (unit.portName.isNull() ? PortName(index) : unit.portName).toStdString();
        options.identity.usbPath =
            unit.usbPath.isNull() ? "1-" + std::to_string(index + 1) : unit.usbPath.toStdString();
        options.identity.serial =
            (unit.serial.isNull() ? SerialNumber(index) : unit.serial).toStdString();
        options.identity.vendor = unit.vendor.toStdString();
        options.identity.productText = unit.productText.toStdString();
        options.identity.manufacturer = unit.manufacturer.toStdString();
        servers.push_back(std::make_unique<sim::DeviceServer>(device, options));
        started = servers.back()->Start(&error);
    }
    startError = QString::fromStdString(error);
    // Recorded even when starting failed, because the destructor restores the variable in either
    // case.
    hadPreviousRoot = qEnvironmentVariableIsSet("RURE4_SYSROOT");
    previousRoot = qgetenv("RURE4_SYSROOT");
    if (started)
        qputenv("RURE4_SYSROOT", Root().toLocal8Bit());
}

SimulatedDevices::~SimulatedDevices()
{
    while (!servers.empty())
        servers.pop_back();
    if (hadPreviousRoot)
        qputenv("RURE4_SYSROOT", previousRoot);
    else
        qunsetenv("RURE4_SYSROOT");
}

QString SimulatedDevices::Root() const
{
    return QString::fromStdString(root.Path());
}

QString SimulatedDevices::SerialNumber(int index)
{
    // Padded to four digits: index 0 gives SIM0001, index 11 gives SIM0012.
    return QStringLiteral("SIM%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

MemoryImage SimulatedDevices::Memories(int index)
{
    // The memories are returned by value, so the caller holds a copy that later traffic does not
    // change.
    return With(index, [](sim::Device &device) { return device.memories; });
}

void SimulatedDevices::SetMemory(int index, int memory, std::uint8_t value)
{
    With(index, [&](sim::Device &device) { device.memories.at(memory) = value; });
}

char SimulatedDevices::Revision(int index)
{
    return With(index, [](sim::Device &device) { return device.revision; });
}

void SimulatedDevices::SetFaults(int index, const sim::Faults &faults)
{
    With(index, [&](sim::Device &device) { device.faults = faults; });
}

QString SimulatedDevices::ApplyOptions(int index, const QStringList &options)
{
    return With(index, [&](sim::Device &device) { return ApplySimulatorOptions(device, options); });
}

QList<QByteArray> SimulatedDevices::Frames(int index)
{
    return With(index, [](sim::Device &device) {
        QList<QByteArray> frames;
        // Copied by pointer and size, so zero bytes inside a frame are kept.
        for (const std::string &frame : device.Frames())
            frames << QByteArray(frame.data(), qsizetype(frame.size()));
        return frames;
    });
}

sim::Device::Mode SimulatedDevices::Mode(int index)
{
    return With(index, [](sim::Device &device) { return device.CurrentMode(); });
}

void SimulatedDevices::BackToProgramMode(int index)
{
    With(index, [](sim::Device &device) { device.EnterProgramMode(); });
}

void SimulatedDevices::LeaveProgramMode(int index)
{
    With(index, [](sim::Device &device) { device.LeaveProgramMode(); });
}

void SimulatedDevices::Unplug(int index)
{
    servers.at(std::size_t(index))->Unplug();
}

bool SimulatedDevices::Replug(int index)
{
    return servers.at(std::size_t(index))->Replug();
}
