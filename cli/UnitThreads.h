#pragma once

// Device actions on several units at the same time: each unit on a thread of
// its own, which makes, uses and destroys its own port there (a port object
// belongs to the thread that made it). While they run, the thread that
// started them takes the interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// through a descriptor and decides what they do; no unit thread ever sees
// one, and nothing runs inside a signal handler.

#include <QList>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;

// Asked by a unit's work between its steps (a transfer before each memory):
// whether the run is ending and the work is to stop there.
class StopRequest
{
public:
    bool Requested() const { return interrupt.load() != 0; }
    // The interrupt that asked for the stop; 0 while none has.
    int Interrupt() const { return interrupt.load(); }
    void Request(int signal) { interrupt.store(signal); }

private:
    std::atomic<int> interrupt{0};
};

class UnitThreads
{
public:
    // Blocks the interrupts in the calling thread, and so in every thread it
    // starts, and takes them through a descriptor instead. shared: the units'
    // threads share the terminal (no progress bar redrawn in place).
    explicit UnitThreads(bool shared = true);
    // Waits for every thread still running, then restores the calling
    // thread's signal mask. With DropInterrupts, interrupts not taken by
    // Wait are dropped; otherwise they then take their usual course.
    ~UnitThreads();
    UnitThreads(const UnitThreads &) = delete;
    UnitThreads &operator=(const UnitThreads &) = delete;

    // False when the descriptors could not be made; Start then runs the
    // work on the calling thread, and interrupts take their usual course.
    bool Usable() const { return signalFd >= 0 && wakeFd >= 0; }

    // Whether the limit of open files leaves room for one more thread with a
    // port beside those running, and for what the calling thread opens; when
    // not, a thread started would end the program as it fails to make its
    // event loop. limit: the limit of open files, for the message.
    bool RoomForAnother(int *limit = nullptr) const;
    // Runs work on a new thread; Wait tells when it has ended, by id.
    void Start(int id, std::function<void()> work);
    int Running() const { return int(threads.size()); }

    // What the units' work asks between its steps; Stop asks them to stop.
    const StopRequest &Stopping() const { return stopRequest; }
    void Stop(int signal) { stopRequest.Request(signal); }

    struct Events {
        QList<int> finished;   // the ids of the threads that ended (and were joined)
        QList<int> interrupts; // the signals that came, in order
    };
    // Waits until a thread ends, an interrupt comes, an update with deferred
    // interrupts ends, or timeoutMs pass (-1: no limit).
    Events Wait(int timeoutMs);

    void DropInterrupts() { dropInterrupts = true; }

    // Ends the program as the signal ends it when it is not blocked, unless
    // a DeferredInterrupts is in force on some thread: then returns false.
    static bool EndByUnlessDeferred(int signal);

private:
    int signalFd = -1;
    int wakeFd = -1;
    bool shared;
    int descriptorsAtStart = 0;
    bool dropInterrupts = false;
    StopRequest stopRequest;
    std::map<int, std::unique_ptr<QThread>> threads;
    std::mutex finishedMutex;
    QList<int> finishedIds; // guarded by finishedMutex
    sigset_t previousMask;
};

// True on a thread started by UnitThreads whose units share the terminal (no
// progress bar redrawn in place).
bool OnUnitThread();

// While one exists, an interrupt or a hang-up waits until it has ended: a
// device must not be left with its firmware half-written. On a unit thread
// it holds back the end of the whole program.
// The signals that ask rure4-cli to end: SIGINT, SIGTERM, SIGHUP, SIGQUIT.
sigset_t InterruptSignals();

class DeferredInterrupts
{
public:
    DeferredInterrupts();
    ~DeferredInterrupts();
    DeferredInterrupts(const DeferredInterrupts &) = delete;
    DeferredInterrupts &operator=(const DeferredInterrupts &) = delete;

private:
    sigset_t previous;
};
