#include "sim/DeviceServer.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace sim
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds SPIN_BEFORE_DUE{300};
constexpr std::chrono::microseconds LISTEN_AFTER_REPLY{300};
constexpr char CHATTER_BYTE = '~';

struct Outgoing {
    Clock::time_point due;
    char byte;
};

timespec Until(Clock::time_point due)
{
    const auto wait = std::max(due - Clock::now(), Clock::duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(nanoseconds / 1000000000),
                    static_cast<long>(nanoseconds % 1000000000)};
}

// Lets the calling thread run before ordinary ones where the system allows
// it; otherwise it stays as it is.
void RunPromptly()
{
    sched_param realTime{};
    realTime.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0)
        return;
    [[maybe_unused]] const int niced = setpriority(PRIO_PROCESS, id_t(gettid()), -20);
}

} // namespace

InheritingMutex::InheritingMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

InheritingMutex::~InheritingMutex()
{
    pthread_mutex_destroy(&mutex);
}

DeviceServer::DeviceServer(const Device &device, Options options)
    : device(device), options(std::move(options)), root(this->options.identity)
{
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

DeviceServer::~DeviceServer()
{
    std::lock_guard lock(controlMutex);
    StopThread();
    Disconnect();
    root.Remove();
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool DeviceServer::Start(std::string *error)
{
    {
        std::lock_guard lock(controlMutex);
        if (wakeFd < 0) {
            if (error)
                *error = "eventfd failed";
            return false;
        }
        if (options.sharedRoot.empty()) {
            if (!root.Create(error))
                return false;
        } else {
            root.Adopt(options.sharedRoot);
        }
    }
    return Replug(error);
}

void DeviceServer::Unplug()
{
    std::lock_guard lock(controlMutex);
    StopThread();
    Disconnect();
}

bool DeviceServer::Replug(std::string *error)
{
    std::lock_guard lock(controlMutex);
    StopThread();
    if (plugged)
        return true;
    if (!pty.Open(error))
        return false;
    if (!root.Plug(pty.TerminalPath(), error)) {
        pty.Close();
        return false;
    }
    plugged = true;
    stopping = false;
    thread = std::thread(&DeviceServer::Serve, this);
    return true;
}

void DeviceServer::StopThread()
{
    if (!thread.joinable())
        return;
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    thread.join();
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
}

void DeviceServer::Disconnect()
{
    // Whoever sees the line hang up must also find the device unplugged: the
    // port leaves the system root and the flag falls before the line closes.
    root.Unplug();
    plugged = false;
    pty.Close();
}

void DeviceServer::Serve()
{
    // Wake-ups on time, to the microsecond, for the paced line.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (options.prompt)
        RunPromptly();

    std::deque<Outgoing> outgoing;
    Clock::time_point receiveClock; // when the last received byte finished arriving
    Clock::time_point sendClock;    // when the last sent byte finishes leaving
    Clock::time_point listenUntil;  // poll without sleeping until then
    char buffer[4096];

    while (!stopping) {
        const bool chatter = WithDevice([](Device &d) { return d.faults.chatter; });
        // Unpaced chatter fills the line whenever it has room; paced chatter
        // is one byte after another at the line's rate.
        const bool flood = chatter && !options.paced;
        if (chatter && options.paced && outgoing.empty()) {
            sendClock = std::max(sendClock, Clock::now()) + BYTE_TIME;
            outgoing.push_back({sendClock, CHATTER_BYTE});
        }
        pollfd fds[2] = {{wakeFd, POLLIN, 0},
                         {pty.Master(), short(flood ? POLLIN | POLLOUT : POLLIN), 0}};
        // A sleeping thread wakes up tens of microseconds late, more on a
        // busy machine. On the paced line, the last stretch before a byte is
        // due, and a moment after a reply, when the next request usually
        // follows, are spent polling without sleeping.
        timespec timeout{};
        const timespec *wait = nullptr;
        if (!outgoing.empty()) {
            timeout = Until(outgoing.front().due - SPIN_BEFORE_DUE);
            wait = &timeout;
        } else if (Clock::now() < listenUntil) {
            wait = &timeout;
        }
        const int ready = ppoll(fds, 2, wait, nullptr);
        if (ready < 0 && errno != EINTR)
            return;
        if (stopping)
            return;

        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[1].revents & POLLIN))
            return;
        if (fds[1].revents & POLLIN) {
            const ssize_t count = ::read(pty.Master(), buffer, sizeof buffer);
            const Clock::time_point now = Clock::now();
            for (ssize_t i = 0; i < count; ++i) {
                Clock::time_point arrived = now;
                if (options.paced)
                    arrived = receiveClock = std::max(receiveClock, now) + BYTE_TIME;
                const Reaction reaction = WithDevice(
                    [&](Device &d) { return d.Receive(static_cast<std::uint8_t>(buffer[i])); });
                if (reaction.unplug) {
                    // Control calls join this thread before they touch the
                    // line, so it may take the line down itself.
                    Disconnect();
                    return;
                }
                if (!reaction.reply.empty())
                    arrived += options.replyDelay;
                for (char byte : reaction.reply) {
                    Clock::time_point due = arrived;
                    if (options.paced)
                        due = sendClock = std::max(sendClock, arrived) + BYTE_TIME;
                    outgoing.push_back({due, byte});
                }
            }
        }

        if (flood && (fds[1].revents & POLLOUT)) {
            const std::string block(4096, CHATTER_BYTE);
            [[maybe_unused]] const ssize_t written =
                ::write(pty.Master(), block.data(), block.size());
        }

        // Everything due goes out in one write.
        const Clock::time_point now = Clock::now();
        std::string due;
        while (!outgoing.empty() && outgoing.front().due <= now) {
            due.push_back(outgoing.front().byte);
            outgoing.pop_front();
        }
        // A full terminal queue drops bytes, as a UART overrun would.
        if (!due.empty()) {
            [[maybe_unused]] const ssize_t written = ::write(pty.Master(), due.data(), due.size());
            if (options.paced && outgoing.empty())
                listenUntil = now + LISTEN_AFTER_REPLY;
        }
    }
}

} // namespace sim
