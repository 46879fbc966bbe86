/*
 * Bounded waits for threads that may never finish. A wait sleeps on the caller's condition
 * variable in short slices and looks in turn for completion, a pending blocked interrupt and its
 * deadline. Threads start with their signals blocked, which leaves interrupts to the waiting
 * thread. One that is given up on is detached and sets a process-wide flag that stays set.
 */
#include "cli/RecordWait.h"

#include "cli/UnitThreads.h"

#include <atomic>
#include <chrono>
#include <memory>

#include <csignal>
#include <pthread.h>
#include <time.h>

namespace
{

std::atomic_bool threadLeft{false};

// How often a wait looks for an interrupt held pending.
constexpr std::chrono::milliseconds INTERRUPT_LOOK{50};
constexpr std::chrono::milliseconds SLOW{1000};

// An interrupt held pending for this thread, taken: it asked the program to
// end, and the wait does.
bool InterruptTaken()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    const sigset_t interrupts = InterruptSignals();
    sigset_t taken;
    sigandset(&taken, &pending, &interrupts);
    if (sigisemptyset(&taken))
        return false;
    const timespec now{0, 0};
    // Several interrupts can be pending at once. Each call takes one without sleeping, until none
    // is left to end a later wait too.
    while (sigtimedwait(&taken, nullptr, &now) > 0) {
    }
    return true;
}

} // namespace

RecordWaitEnd WaitForRecord(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            const std::function<bool()> &done, int waitMs,
                            const std::function<void()> &slow)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(0, waitMs));
    bool toldSlow = false;
    for (;;) {
        if (done())
            return RecordWaitEnd::Done;
        // Looked at after done(), so finished work wins and the interrupt stays pending. Even a
        // waitMs of 0 gets both looks.
        if (InterruptTaken())
            return RecordWaitEnd::Interrupted;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return RecordWaitEnd::TimedOut;
        if (slow && !toldSlow && now - start >= SLOW) {
            toldSlow = true;
            // The worker needs this mutex to finish, and may do so during slow(); hence the fresh
            // look at done() before sleeping again.
            lock.unlock();
            slow();
            lock.lock();
            continue;
        }
        // A blocked signal does not wake the condition variable, so with 120 ms left the sleeps
        // are at most 50, 50 and 20 ms.
        changed.wait_until(lock, std::min(deadline, now + INTERRUPT_LOOK));
    }
}

std::thread RecordThread(std::function<void()> work)
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so the block must precede its creation.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread thread(std::move(work));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

void LeaveRecordThread(std::thread &thread)
{
    if (!thread.joinable())
        return;
    threadLeft = true;
    thread.detach();
}

bool RecordThreadLeft()
{
    return threadLeft;
}

bool RunForAtMost(std::function<void()> work, int waitMs)
{
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared, because a thread left behind still locks and notifies after this function has
    // returned.
    const auto state = std::make_shared<State>();
    std::thread thread = RecordThread([state, work = std::move(work)] {
        work();
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    const RecordWaitEnd end = WaitForRecord(
        lock, state->changed, [&state] { return state->done; }, waitMs);
    lock.unlock();
    if (end == RecordWaitEnd::Done) {
        thread.join();
        return true;
    }
    LeaveRecordThread(thread);
    return false;
}
