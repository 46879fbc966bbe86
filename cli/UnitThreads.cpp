/*
 * Runs pieces of work on threads of their own while the thread that started them waits in one
 * place for both their ends and the interrupts. The constructor blocks the interrupts and routes
 * them to a descriptor. Each ending thread queues its id and writes to a second descriptor, and
 * Wait polls the two. A count shared by the whole process, guarded by deferMutex, holds off
 * EndByUnlessDeferred while a DeferredInterrupts exists.
 */
#include "cli/UnitThreads.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

sigset_t InterruptSignals()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&interrupts, signal);
    return interrupts;
}

namespace
{

thread_local bool onUnitThread = false;

// The descriptors a unit's thread holds at most at once: its event loop's
// wake-up, its port, and some to spare.
constexpr int UNIT_DESCRIPTORS = 4;
// Kept for the thread that starts them: the log, the look at the ports, the
// files the units' results are written to.
constexpr int RESERVED_DESCRIPTORS = 16;

int OpenDescriptors()
{
    // Its own descriptor for the folder is counted too.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The updates in progress on any thread, and the descriptor that tells the
// waiting thread when the last one has ended.
std::mutex deferMutex;
int deferredCount = 0; // guarded by deferMutex
int deferWakeFd = -1;  // guarded by deferMutex

void Wake(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

} // namespace

UnitThreads::UnitThreads(bool shared) : shared(shared)
{
    const sigset_t interrupts = InterruptSignals();
    // Blocked before any thread starts, since threads inherit the mask: an interrupt then stays
    // pending for signalFd instead of ending the program.
    pthread_sigmask(SIG_BLOCK, &interrupts, &previousMask);
    signalFd = signalfd(-1, &interrupts, SFD_NONBLOCK | SFD_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Whichever descriptor did open is closed and the old mask returns, so signals take their
    // usual course again.
    if (!Usable()) {
        if (signalFd >= 0)
            ::close(signalFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
        signalFd = wakeFd = -1;
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    descriptorsAtStart = OpenDescriptors();
    const std::lock_guard lock(deferMutex);
    deferWakeFd = wakeFd;
}

bool UnitThreads::RoomForAnother(int *limit) const
{
    rlimit open{};
    if (::getrlimit(RLIMIT_NOFILE, &open) != 0 || open.rlim_cur == RLIM_INFINITY)
        return true;
    if (limit)
        *limit = int(qMin<rlim_t>(open.rlim_cur, rlim_t(INT_MAX)));
    // With 10 descriptors at the start and a limit of 256, 57 threads fit (10 + 16 + 57 * 4 =
    // 254); a 58th would need 258.
    const rlim_t needed = rlim_t(descriptorsAtStart) + RESERVED_DESCRIPTORS +
                          rlim_t(Running() + 1) * UNIT_DESCRIPTORS;
    return needed <= open.rlim_cur;
}

UnitThreads::~UnitThreads()
{
    // The threads still use finishedMutex and wakeFd, so they must end before either goes.
    for (auto &[id, thread] : threads)
        thread->wait();
    threads.clear();
    {
        const std::lock_guard lock(deferMutex);
        deferWakeFd = -1;
    }
    if (signalFd >= 0) {
        // An interrupt left pending would be delivered as soon as the old mask unblocks it.
        if (dropInterrupts) {
            signalfd_siginfo info{};
            while (::read(signalFd, &info, sizeof info) == sizeof info) {
            }
        }
        ::close(signalFd);
    }
    if (wakeFd >= 0)
        ::close(wakeFd);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

void UnitThreads::Start(int id, std::function<void()> work)
{
    // The work runs on the caller's thread, and its id is queued so that the next Wait reports it
    // all the same.
    if (!Usable()) {
        work();
        const std::lock_guard lock(finishedMutex);
        finishedIds << id;
        return;
    }
    std::unique_ptr<QThread> thread(QThread::create([this, id, work = std::move(work)] {
        onUnitThread = shared;
        work();
        {
            const std::lock_guard lock(finishedMutex);
            finishedIds << id;
        }
        // Only after the id is queued, so that a Wait woken by this finds it.
        Wake(wakeFd);
    }));
    thread->start();
    threads[id] = std::move(thread);
}

UnitThreads::Events UnitThreads::Wait(int timeoutMs)
{
    Events events;
    auto collect = [&] {
        QList<int> ended;
        {
            const std::lock_guard lock(finishedMutex);
            ended.swap(finishedIds);
        }
        for (int id : ended) {
            const auto found = threads.find(id);
            if (found != threads.end()) {
                // The id is queued shortly before the thread ends, and a QThread must not be
                // destroyed while it runs.
                found->second->wait();
                threads.erase(found);
            }
            events.finished << id;
        }
    };
    collect();
    // Returning here leaves the wake-up unread, so a later call may return at once with no events.
    if (!events.finished.isEmpty() || !Usable())
        return events;

    pollfd fds[2] = {{signalFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno != EINTR)
        return events;
    if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == sizeof info)
            events.interrupts << int(info.ssi_signo);
    }
    if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    }
    // After the wake-up is read: a thread ending later writes a new one, so no end is missed.
    collect();
    return events;
}

bool UnitThreads::EndByUnlessDeferred(int signal)
{
    // The lock is kept: no update starts while the program ends.
    deferMutex.lock();
    if (deferredCount > 0) {
        deferMutex.unlock();
        return false;
    }
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::raise(signal);
    // The raised signal stays pending while blocked and takes effect here, so the parent sees a
    // death by signal.
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Only a signal whose usual course is to be ignored gets here.
    std::_Exit(128 + signal);
}

bool OnUnitThread()
{
    return onUnitThread;
}

DeferredInterrupts::DeferredInterrupts()
{
    const sigset_t interrupts = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    const std::lock_guard lock(deferMutex);
    ++deferredCount;
}

DeferredInterrupts::~DeferredInterrupts()
{
    {
        const std::lock_guard lock(deferMutex);
        // The last one out wakes Wait, whose caller can then try EndByUnlessDeferred again.
        if (--deferredCount == 0 && deferWakeFd >= 0)
            Wake(deferWakeFd);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
