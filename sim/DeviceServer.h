#pragma once

#include "sim/Device.h"
#include "sim/FakeSystemRoot.h"
#include "sim/Pty.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace sim
{

// A mutex that lends its holder the priority of a thread waiting for it: a
// prompt server is not held up behind an ordinary thread that the machine
// has set aside while it holds the device.
class InheritingMutex
{
public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex &) = delete;
    InheritingMutex &operator=(const InheritingMutex &) = delete;
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }

private:
    pthread_mutex_t mutex;
};

// Serves a Device on a pseudo-terminal from its own thread and presents it
// in a fake system root. The thread only moves bytes (and, when paced, gives
// each byte its time on a 115200-baud line); the device's state is reached
// through WithDevice from any thread.
class DeviceServer
{
public:
    struct Options {
        UsbIdentity identity;
        // Each byte in either direction takes its wire time: 10 bits at
        // 115200 baud.
        bool paced = false;
        // Every reply leaves this long after the request's last byte came
        // in, as behind a slow USB bridge that hands bytes on in batches.
        std::chrono::microseconds replyDelay{0};
        // A fake root made by another server (or FakeSystemRoot) to present
        // the device in beside others; empty: a root of its own.
        std::string sharedRoot;
        // Serve from a thread that the system runs before ordinary ones
        // (real-time, or else the highest niceness, where it is allowed),
        // so that a busy machine does not hold a reply back past the
        // tool's read time-out.
        bool prompt = false;
    };

    static constexpr std::chrono::nanoseconds BYTE_TIME{86806}; // 10 bits at 115200 baud

    DeviceServer(const Device &device, Options options);
    DeviceServer(const DeviceServer &) = delete;
    DeviceServer &operator=(const DeviceServer &) = delete;
    // Stops serving and removes the fake root.
    ~DeviceServer();

    // Creates the fake root (or adopts the shared one) and plugs the device
    // in.
    bool Start(std::string *error);
    // The port disappears and every handle the tool holds on it hangs up.
    void Unplug();
    // The device comes back on a new terminal.
    bool Replug(std::string *error = nullptr);
    bool Plugged() const { return plugged; }

    const std::string &RootPath() const { return root.Path(); }
    const std::string &PortName() const { return options.identity.portName; }

    template <class F> auto WithDevice(F &&f)
    {
        std::lock_guard lock(deviceMutex);
        return f(device);
    }

private:
    void Serve();
    void StopThread();
    void Disconnect();

    Device device;
    InheritingMutex deviceMutex;
    const Options options;

    std::mutex controlMutex; // one control call at a time
    FakeSystemRoot root;
    Pty pty;
    std::thread thread;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> plugged{false};
};

} // namespace sim
