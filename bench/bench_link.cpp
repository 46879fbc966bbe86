// How fast the tool talks to the device, measured against the simulator on
// a real pseudo-terminal:
//  1. one memory-read exchange against the unpaced simulator: the tool's
//     and the line's software overhead alone;
//  2. reading the memories of a revision-'a' device one by one against the
//     simulator paced at 115200 baud, compared with their wire time;
//  3. a failed read against a silent device, compared with the read
//     time-out;
//  4. Get, Send and the complete firmware update, each against the paced
//     simulator and compared with its wire time, with the tool's own
//     processor time per exchange.

#include "link/BootloaderProtocol.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/FirmwareCheck.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "link/SettingsTransfer.h"
#include "model/MemoryMap.h"
#include "sim/DeviceServer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <time.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Reads the processor time, user and system together, of the calling thread alone. Time spent
// blocked on the port, or used by other threads, does not count, so the difference of two readings
// is the tool's own work.
double ThreadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Sorts its own copy, so the caller's samples keep their order, and picks an actual sample,
// rounding the position down instead of interpolating. With 30 samples, 0.5 gives 0.5 * 29 = 14.5,
// hence index 14; 0 is the fastest and 1 the slowest. Needs at least one sample and a fraction
// from 0 to 1.
double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(fraction * double(samples.size() - 1))];
}

// Times every run on its own, in microseconds, so that callers can take percentiles and not just a
// mean. The vector is reserved beforehand and the clock is read before the result is stored, which
// keeps the bookkeeping out of the samples.
std::vector<double> Sample(int count, const std::function<void()> &run)
{
    std::vector<double> samples;
    samples.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        run();
        samples.push_back(Microseconds(Clock::now() - start));
    }
    return samples;
}

// The member order matters: members are destroyed in reverse, so the port goes first, while the
// simulator at its other end still exists.
struct Connection {
    std::unique_ptr<sim::DeviceServer> server;
    std::unique_ptr<TComPort> port;
};

// Starts a simulated device and opens the tool's port on it. Any failure ends the program through
// qFatal, so callers get an open port without checking. With paced set, the simulator keeps to the
// line's speed; without it, only software overhead remains.
Connection Connect(bool paced, char revision = 'a')
{
    Connection connection;
    sim::DeviceServer::Options options;
    options.paced = paced;
    sim::Device device(defaultImage, revision);
    // Repeated updates: straight back into program mode after each.
    device.returnToProgramMode = true;
    connection.server = std::make_unique<sim::DeviceServer>(device, options);
    std::string error;
    if (!connection.server->Start(&error))
        qFatal("simulator: %s", error.c_str());
    // The variable holds for the whole process and names the root of the server started last. It
    // is set after Start and before the port is made and opened, so that the port's name is looked
    // up in the simulator's root.
    qputenv("RURE4_SYSROOT", QByteArray::fromStdString(connection.server->RootPath()));
    connection.port = std::make_unique<TComPort>();
    connection.port->SetPort(QString::fromStdString(options.identity.portName));
    // A successful exchange never waits for the time-out; a longer one only
    // keeps a busy machine's scheduling stalls from failing the run.
    connection.port->Timeouts.ReadTotalConstant = 1000;
    QString reason;
    if (!connection.port->Open(&reason))
        qFatal("port: %s", qPrintable(reason));
    return connection;
}

// Ends the benchmark at the first failed exchange, so that no failed one is counted among the
// timings.
void Check(LinkError error)
{
    if (error != LinkError::None)
        qFatal("exchange failed with code %d", LinkErrorCode(error));
}

// Reads one memory per sample and moves on to the next each time, going back to 0 after
// MEMORY_COUNT - 1, so the median covers all memories and not a single one.
void ExchangeOverhead()
{
    constexpr double GOAL = 100;
    Connection connection = Connect(false);
    TComPort &port = *connection.port;
    std::uint8_t value = 0;
    int memory = 0;
    auto readOne = [&] {
        Check(ReadMemory(port, memory, &value));
        memory = (memory + 1) % MEMORY_COUNT;
    };
    Sample(500, readOne); // warm up
    const double cpuBefore = ThreadCpuMicroseconds();
    const std::vector<double> samples = Sample(5000, readOne);
    // The clock readings and loop of Sample fall between the two processor readings too, so this
    // figure includes their small cost.
    const double cpuPerExchange = (ThreadCpuMicroseconds() - cpuBefore) / double(samples.size());
    const double median = Percentile(samples, 0.5);
    std::printf("1. Memory-read exchange, unpaced simulator (%zu exchanges)\n", samples.size());
    std::printf("   median %.1f us, 10th percentile %.1f us, 90th percentile %.1f us\n", median,
                Percentile(samples, 0.1), Percentile(samples, 0.9));
    std::printf("   the tool's own processor time (user and system): %.1f us an exchange\n",
                cpuPerExchange);
    std::printf("   goal: median under %.0f us: %s\n\n", GOAL, median < GOAL ? "met" : "NOT MET");
}

void PacedTransfer()
{
    constexpr double GOAL = 1.1;
    constexpr int REPLY_BYTES = 2;
    const double byteTime = Microseconds(sim::DeviceServer::BYTE_TIME);
    Connection connection = Connect(true);
    TComPort &port = *connection.port;
    std::vector<int> memories;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        if (Supported(memory, 'a'))
            memories.push_back(memory);
    // The request's size is taken from memory 0 and used for all of them. Each memory costs its
    // request plus two reply bytes, in sequence, since the next request waits for the reply before
    // it.
    const double wireTime =
        double(memories.size()) * double(MemoryReadRequest(0).size() + REPLY_BYTES) * byteTime;
    auto readAll = [&] {
        std::uint8_t value = 0;
        for (int memory : memories)
            Check(ReadMemory(port, memory, &value));
    };
    Sample(3, readAll);
    const std::vector<double> samples = Sample(30, readAll);
    const double median = Percentile(samples, 0.5);
    std::printf("2. Reading the %zu supported memories one by one, paced at 115200 baud "
                "(%zu runs)\n",
                memories.size(), samples.size());
    std::printf("   wire time %.2f ms; median %.2f ms (%.3f x wire time), slowest %.2f ms "
                "(%.3f x)\n",
                wireTime / 1000, median / 1000, median / wireTime, Percentile(samples, 1.0) / 1000,
                Percentile(samples, 1.0) / wireTime);
    std::printf("   %.1f us an exchange above the wire time\n",
                (median - wireTime) / double(memories.size()));
    std::printf("   goal: at most %.1f x wire time: %s\n\n", GOAL,
                median <= GOAL * wireTime ? "met" : "NOT MET");
}

void SilentDevice()
{
    Connection connection = Connect(false);
    TComPort &port = *connection.port;
    connection.server->WithDevice([](sim::Device &device) {
        device.faults.silentMemory = 0; // memory 0: the identification's first read
    });
    // Replaces the 1000 ms set by Connect: here the time-out is what gets measured, and every one
    // of the ten runs lasts at least that long.
    port.Timeouts.ReadTotalConstant = 100;
    const double timeout = port.Timeouts.ReadTotalConstant * 1000.0;
    const std::vector<double> samples = Sample(10, [&] {
        // Success counts as a failure here, as does any other error: either would mean that
        // something else than the time-out was measured.
        if (IdentifyDevice(port).error != LinkError::ReplyFailed)
            qFatal("a silent device must fail with code 3");
    });
    const double median = Percentile(samples, 0.5);
    // In microseconds, from 100000 up to but not including 150000. A shorter median would mean
    // giving up early; waiting for a second time-out would take about 200000 and miss the goal.
    const bool met = median >= timeout && median < 1.5 * timeout;
    std::printf("3. Identification of a silent device (%zu runs; the first read fails)\n",
                samples.size());
    std::printf("   median %.1f ms, fastest %.1f ms, slowest %.1f ms; read time-out %.0f ms\n",
                median / 1000, Percentile(samples, 0) / 1000, Percentile(samples, 1) / 1000,
                timeout / 1000);
    std::printf("   goal: one read time-out per failed read: %s\n", met ? "met" : "NOT MET");
}

// What PacedAction needs to measure one action and judge it. The byte and exchange counts are
// worked out by hand, so they must follow any change in what run sends.
struct ActionFigures {
    const char *name;
    // The highest median that meets the goal, as a multiple of the wire time.
    double goal;
    int runs;
    int exchanges;    // request-reply pairs in one run
    double wireBytes; // both directions, one run
    // Captures its caller's locals by reference, so it may only be called while that caller is
    // still running, as PacedAction does.
    std::function<void()> run;
};

// The warm-up run comes before the first processor reading and is in neither figure. The processor
// time is divided by the runs and then by the exchanges in each.
void PacedAction(int number, const ActionFigures &action)
{
    const double byteTime = Microseconds(sim::DeviceServer::BYTE_TIME);
    const double wireTime = action.wireBytes * byteTime;
    action.run(); // warm up
    const double cpuBefore = ThreadCpuMicroseconds();
    const std::vector<double> samples = Sample(action.runs, action.run);
    const double cpuPerExchange =
        (ThreadCpuMicroseconds() - cpuBefore) / double(samples.size()) / double(action.exchanges);
    const double median = Percentile(samples, 0.5);
    std::printf("%d. %s, paced at 115200 baud (%zu runs)\n", number, action.name, samples.size());
    std::printf("   wire time %.2f ms (%.0f bytes); median %.2f ms (%.3f x), fastest %.3f x, "
                "slowest %.3f x\n",
                wireTime / 1000, action.wireBytes, median / 1000, median / wireTime,
                Percentile(samples, 0) / wireTime, Percentile(samples, 1) / wireTime);
    std::printf("   %d exchanges, %.1f us each above the wire time; the tool's own processor "
                "time: %.1f us an exchange\n",
                action.exchanges, (median - wireTime) / action.exchanges, cpuPerExchange);
    std::printf("   goal: at most %.2f x wire time: %s\n\n", action.goal,
                median <= action.goal * wireTime ? "met" : "NOT MET");
}

// Flush, memory 0, identify: as every device action begins.
constexpr double IDENTIFICATION_BYTES = 4 + 2 + 1 + 7;
// The byte count above pairs up the same way: 4 + 2 for reading memory 0 and 1 + 7 for
// identifying, 14 bytes in all.
constexpr int IDENTIFICATION_EXCHANGES = 2;

void CheckedIdentification(TComPort &port)
{
    Check(IdentifyAndCheckFirmware(port, {}).error);
}

// Each memory adds one exchange of a 4-byte request and a 2-byte reply: ten memories would make 14
// + 10 * 6 = 74 bytes in 12 exchanges.
void PacedGet()
{
    Connection connection = Connect(true, 'f');
    TComPort &port = *connection.port;
    const int memories = TransferredMemoryCount('f');
    MemoryImage image{};
    PacedAction(4, {"Get: identification and every supported memory", 1.15, 30,
                    IDENTIFICATION_EXCHANGES + memories, IDENTIFICATION_BYTES + memories * (4 + 2),
                    [&] {
                        CheckedIdentification(port);
                        Check(ReadSupportedMemories(port, 'f', image));
                    }});
}

// Writing takes 8 bytes out and 3 back for each memory, so ten would make 14 + 10 * 11 = 124 bytes
// in 12 exchanges.
void PacedSend()
{
    Connection connection = Connect(true, 'f');
    TComPort &port = *connection.port;
    const int memories = TransferredMemoryCount('f');
    MemoryImage image = defaultImage;
    PacedAction(5, {"Send: identification and every supported memory", 1.15, 30,
                    IDENTIFICATION_EXCHANGES + memories, IDENTIFICATION_BYTES + memories * (8 + 3),
                    [&] {
                        CheckedIdentification(port);
                        // A new list for every run; its contents are not looked at, so an adjusted
                        // memory does not end the benchmark.
                        QList<int> adjusted;
                        Check(WriteSupportedMemories(port, 'f', image, &adjusted));
                    }});
}

// Runs the whole update eight times, one of them as warm-up, over one connection and one opened
// image. This relies on the device returning to program mode after each, as Connect sets it to do.
void PacedUpdate()
{
    Connection connection = Connect(true, 'e');
    TComPort &port = *connection.port;
    port.Timeouts.ReadTotalConstant = 100;
    const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
    const int rows = int(image->size() / FIRMWARE_ROW_SIZE);
    // Enter and BL; ?p, ACK and KOV CR; B and ACK; F and ACK; every row and
    // its ACK; E and ACK; X.
    const double bytes = (14 + 2) + (2 + 1 + 4) + (2 + 1) + (5 + 1) + rows * (69 + 1) + (5 + 1) + 2;
    // The bytes come to 40 + 70 * rows and the exchanges to rows + 5, as the closing X has no
    // reply: 100 rows would make 7040 bytes in 105 exchanges.
    PacedAction(6, {"Firmware update of the carried image", 1.05, 7, 3 + rows + 1 + 1, bytes, [&] {
                        // As the window does after every step.
                        const auto progress = [](int, int) {
                            // Runs within the timed update, so handling events counts towards both
                            // its duration and its processor time.
                            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                        };
                        if (RunFirmwareUpdate(port, *image, FIRMWARE_REVISION, progress) !=
                            BootloaderError::Completed)
                            qFatal("the update failed");
                    }});
}

} // namespace

// Each measurement closes its own connection before the next one sets RURE4_SYSROOT anew. A missed
// goal leaves the exit status at 0; a failed exchange still ends the program through qFatal.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The figures depend on the machine; each goal's line says whether it
    // was met, and the run itself always succeeds.
    ExchangeOverhead();
    PacedTransfer();
    SilentDevice();
    std::printf("\n");
    PacedGet();
    PacedSend();
    PacedUpdate();
    return 0;
}
