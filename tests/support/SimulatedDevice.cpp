/*
 * Wraps a simulated device and its server for tests and points the environment variable
 * RURE4_SYSROOT at the server's root for as long as the object lives. The constructor copies the
 * settings into the device and the server's options, starts the server and then redirects the
 * variable; the destructor undoes this. All access to the device's state goes through With, which
 * hands the work to the server's WithDevice, and the getters return copies made there.
 */
#include "support/SimulatedDevice.h"

#include "support/SimulatorOptions.h"

#include <QtGlobal>

SimulatedDevice::SimulatedDevice() : SimulatedDevice(Settings()) {}

SimulatedDevice::SimulatedDevice(const Settings &settings)
{
    sim::Device device(defaultImage, settings.revision);
    device.returnToProgramMode = settings.returnToProgramMode;
    sim::DeviceServer::Options options;
    options.paced = settings.paced;
    options.prompt = true;
    options.replyDelay = std::chrono::milliseconds(settings.replyDelayMs);
    options.identity.productText = settings.productText.toStdString();
    options.identity.manufacturer = settings.manufacturer.toStdString();
    server = std::make_unique<sim::DeviceServer>(device, options);

    std::string error;
    started = server->Start(&error);
    startError = QString::fromStdString(error);
    // Saved before the variable is replaced. The variable belongs to the whole process, so devices
    // that overlap must be destroyed in reverse order: a second one saves the first one's root and
    // puts it back.
    hadPreviousRoot = qEnvironmentVariableIsSet("RURE4_SYSROOT");
    previousRoot = qgetenv("RURE4_SYSROOT");
    if (started)
        qputenv("RURE4_SYSROOT", Root().toLocal8Bit());
}

SimulatedDevice::~SimulatedDevice()
{
    server.reset();
    // qgetenv gives an empty array both for an empty variable and for an unset one; the flag keeps
    // the two apart.
    if (hadPreviousRoot)
        qputenv("RURE4_SYSROOT", previousRoot);
    else
        qunsetenv("RURE4_SYSROOT");
}

QString SimulatedDevice::Root() const
{
    return QString::fromStdString(server->RootPath());
}

MemoryImage SimulatedDevice::Memories()
{
    return With([](sim::Device &device) { return device.memories; });
}

void SimulatedDevice::SetMemory(int memory, std::uint8_t value)
{
    With([&](sim::Device &device) { device.memories.at(memory) = value; });
}

char SimulatedDevice::Revision()
{
    return With([](sim::Device &device) { return device.revision; });
}

void SimulatedDevice::SetRevision(char revision)
{
    With([&](sim::Device &device) { device.revision = revision; });
}

void SimulatedDevice::SetSeries(char series)
{
    With([&](sim::Device &device) { device.series = series; });
}

sim::Faults SimulatedDevice::Faults()
{
    return With([](sim::Device &device) { return device.faults; });
}

// Replaces the whole set of faults. To change one and keep the others, start from what Faults
// returns.
void SimulatedDevice::SetFaults(const sim::Faults &faults)
{
    With([&](sim::Device &device) { device.faults = faults; });
}

QString SimulatedDevice::ApplyOptions(const QStringList &options)
{
    return With([&](sim::Device &device) { return ApplySimulatorOptions(device, options); });
}

QList<QByteArray> SimulatedDevice::Frames()
{
    return With([](sim::Device &device) {
        QList<QByteArray> frames;
        // The size is passed along because a frame may hold NUL bytes, at which a conversion from
        // a plain C string would stop.
        for (const std::string &frame : device.Frames())
            frames << QByteArray(frame.data(), qsizetype(frame.size()));
        return frames;
    });
}

void SimulatedDevice::ClearFrames()
{
    With([](sim::Device &device) { device.ClearFrames(); });
}

QMap<int, QByteArray> SimulatedDevice::FirmwareRows()
{
    return With([](sim::Device &device) {
        // Keyed by the row's address, so a test walks the rows in ascending order of address,
        // whatever order they were written in.
        QMap<int, QByteArray> rows;
        for (const auto &[address, data] : device.Rows())
            rows.insert(address, QByteArray(data.data(), qsizetype(data.size())));
        return rows;
    });
}

sim::Device::Mode SimulatedDevice::Mode()
{
    return With([](sim::Device &device) { return device.CurrentMode(); });
}

void SimulatedDevice::BackToProgramMode()
{
    With([](sim::Device &device) { device.EnterProgramMode(); });
}
