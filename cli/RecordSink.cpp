#include "cli/RecordSink.h"

#include "cli/Messages.h"
#include "cli/OutcomeRecord.h"
#include "cli/RecordWait.h"
#include "record/LineRecord.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("RecordSink", text);
}

} // namespace

// The record's two threads, each of which alone uses its connections
// (they belong to the thread that made them): the spool keeps each action in
// the local file as it comes, and for a shared record the sender sends what
// waits there. What they share lives as long as the last of them, which may
// be left behind when the run ends.
struct RecordSink::Worker {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<RecordedAction> queue; // to be kept
        bool keeping = false;             // the spool has an action in hand
        bool spoolEnding = false;
        bool spoolEnded = false;
        int kept = 0; // kept since the sender last sent
        bool senderEnding = false;
        bool senderEnded = false;
        int waiting = -1; // as the sender last found it
        int notRecorded = 0;
    };

    Worker(const RecordTarget &target, const QString &localPath)
        : target(target), localPath(localPath), state(std::make_shared<State>())
    {
        spool =
            RecordThread([target, localPath, state = state] { Spool(target, localPath, *state); });
        if (Shared())
            sender = RecordThread(
                [target, localPath, state = state] { Send(target, localPath, *state); });
    }
    ~Worker()
    {
        // A run that did not get to its end: the threads are not waited for.
        if (!ended)
            End(INTERRUPTED_SPOOL_WAIT_MS, 0);
        for (std::thread *thread : {&spool, &sender})
            if (thread->joinable())
                thread->join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    bool Shared() const { return target.engine == RecordTarget::Engine::PostgreSQL; }

    void Add(QList<RecordedAction> actions)
    {
        const std::lock_guard lock(state->mutex);
        for (RecordedAction &action : actions)
            state->queue.push_back(std::move(action));
        state->changed.notify_all();
    }

    static void Spool(const RecordTarget &target, const QString &localPath, State &state)
    {
        LineRecord record(target, localPath);
        QString error;
        bool failing = !record.Open(&error);
        if (failing)
            CannotBeWritten(target, localPath, error);
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.changed.wait(lock,
                               [&state] { return state.spoolEnding || !state.queue.empty(); });
            if (state.queue.empty())
                break;
            const RecordedAction action = std::move(state.queue.front());
            state.queue.pop_front();
            state.keeping = true;
            lock.unlock();
            // A file that failed is tried again with each action: a lock
            // held for a while costs only the actions done meanwhile.
            const bool kept = record.Keep(action, &error);
            // Said once while it keeps failing, and again if it fails
            // again after it has worked.
            if (!kept && !failing)
                CannotBeWritten(target, localPath, error);
            failing = !kept;
            lock.lock();
            state.keeping = false;
            if (kept)
                ++state.kept;
            else
                ++state.notRecorded;
            state.changed.notify_all();
        }
        state.spoolEnded = true;
        state.changed.notify_all();
    }

    static void Send(const RecordTarget &target, const QString &localPath, State &state)
    {
        LineRecord record(target, localPath);
        QString error;
        bool opened = false;
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.changed.wait(lock, [&state] { return state.senderEnding || state.kept > 0; });
            const bool ending = state.senderEnding;
            const bool kept = state.kept > 0;
            state.kept = 0;
            lock.unlock();
            if (!opened)
                opened = record.Open(&error);
            int waiting = -1;
            if (opened) {
                // At the end, the shared record is tried only for what waits.
                waiting = kept ? -1 : record.Waiting(&error);
                if (waiting != 0)
                    waiting = record.Sync(&error);
            }
            lock.lock();
            state.waiting = waiting;
            if (ending)
                break;
        }
        state.senderEnded = true;
        state.changed.notify_all();
    }

    static void CannotBeWritten(const RecordTarget &target, const QString &localPath,
                                const QString &why)
    {
        if (target.engine == RecordTarget::Engine::PostgreSQL)
            Complain(Tr("the record %1 cannot be written: its local file %2: %3; actions are "
                        "not recorded until it can be.")
                         .arg(target.Shown(), localPath, why));
        else
            Complain(Tr("the record %1 cannot be written: %2; actions are not recorded until it "
                        "can be.")
                         .arg(target.Shown(), why));
    }

    // Waits for the spool to keep what was added, then for the sender to
    // send what waits, each at most its bound; leaves behind a thread that
    // has not ended by then. Returns how many actions wait to be sent.
    int End(int spoolWaitMs, int sendWaitMs)
    {
        ended = true;
        std::unique_lock lock(state->mutex);
        state->spoolEnding = true;
        state->changed.notify_all();
        const RecordWaitEnd spoolEnd = WaitForRecord(
            lock, state->changed, [this] { return state->spoolEnded; }, spoolWaitMs);
        if (spoolEnd != RecordWaitEnd::Done) {
            // Not kept, and so not recorded at all.
            state->notRecorded += int(state->queue.size()) + (state->keeping ? 1 : 0);
            state->queue.clear();
            LeaveRecordThread(spool);
        }
        if (!Shared()) {
            notRecorded = state->notRecorded;
            return 0;
        }
        state->senderEnding = true;
        state->changed.notify_all();
        const RecordWaitEnd sendEnd =
            spoolEnd == RecordWaitEnd::Interrupted
                ? spoolEnd
                : WaitForRecord(
                      lock, state->changed, [this] { return state->senderEnded; }, sendWaitMs,
                      [this, sendWaitMs] {
                          Note(Tr("waiting up to %1 s for the record %2; an interrupt leaves "
                                  "the actions waiting in %3.")
                                   .arg(sendWaitMs / 1000)
                                   .arg(target.Shown(), localPath));
                      });
        notRecorded = state->notRecorded;
        if (sendEnd == RecordWaitEnd::Done)
            return std::max(0, state->waiting);
        lock.unlock();
        LeaveRecordThread(sender);
        // What waits, from the local file: it has its own bound.
        LineRecord local(target, localPath);
        QString error;
        return local.Open(&error) ? std::max(0, local.Waiting(&error)) : 0;
    }

    RecordTarget target;
    QString localPath;
    std::shared_ptr<State> state;
    std::thread spool;
    std::thread sender;
    bool ended = false;
    int notRecorded = 0; // once ended
};

RecordSink::RecordSink(const CliRequest &request, std::shared_ptr<RecordWaiting> waiting)
    : command(request.command), station(request.watch), waitSeconds(request.recordWaitSeconds),
      context(MakeRecordContext(request.station, request.operatorName,
                                QCoreApplication::applicationVersion())),
      waiting(std::move(waiting)),
      worker(std::make_unique<Worker>(request.record,
                                      request.record.engine == RecordTarget::Engine::PostgreSQL
                                          ? DefaultRecordPath()
                                          : request.record.path))
{
}

RecordSink::~RecordSink() = default;

std::function<int()> RecordSink::WaitingCount() const
{
    return [state = worker->state, shared = worker->Shared()] {
        const std::lock_guard lock(state->mutex);
        int count = int(state->queue.size()) + (state->keeping ? 1 : 0);
        if (shared)
            count += state->kept + std::max(0, state->waiting);
        return count;
    };
}

void RecordSink::UnitDone(UnitOutcome &outcome)
{
    worker->Add(RecordedActions(command, context, outcome));
}

ExitStatus RecordSink::RunEnded(const UnitOutcomes &, ExitStatus status)
{
    // A run its units were interrupted in ends as soon as its actions are
    // kept; a station's session, which an interrupt ends, waits as a run's
    // end does, and another interrupt ends the wait.
    const bool interrupted = !station && StatusNumber(status) > 128;
    const int spoolWaitMs = interrupted ? INTERRUPTED_SPOOL_WAIT_MS : RECORD_BUSY_TIMEOUT_MS + 1000;
    const int left = worker->End(spoolWaitMs, interrupted ? 0 : waitSeconds * 1000);
    const int notRecorded = worker->notRecorded;
    const QString shown = worker->target.Shown();
    if (waiting) {
        waiting->known = true;
        waiting->waiting = left;
        waiting->notRecorded = notRecorded;
        waiting->target = shown;
    }
    // A station's summary says it.
    if (!station && left > 0)
        Complain(RecordWaitingLine(left, shown));
    if (!station && notRecorded > 0)
        Complain(RecordNotRecordedLine(notRecorded, shown));
    return status;
}
