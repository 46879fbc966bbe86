#include "cli/RecordSink.h"

#include "cli/Messages.h"
#include "cli/OutcomeRecord.h"
#include "record/LineRecord.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <signal.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("RecordSink", text);
}

// The thread's mask while it starts another: that thread takes no
// interrupt, which the run takes where it has chosen to.
class InterruptsBlocked
{
public:
    InterruptsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    ~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    InterruptsBlocked(const InterruptsBlocked &) = delete;
    InterruptsBlocked &operator=(const InterruptsBlocked &) = delete;

private:
    sigset_t previous;
};

} // namespace

// The record's own thread: it alone opens and uses the record's
// connections, which belong to the thread that made them.
struct RecordSink::Worker {
    explicit Worker(const RecordTarget &target) : target(target)
    {
        const InterruptsBlocked blocked;
        thread = std::thread([this] { Run(); });
    }
    ~Worker() { End(); }

    void Add(QList<RecordedAction> actions)
    {
        {
            const std::lock_guard lock(mutex);
            for (RecordedAction &action : actions)
                queue.push_back(std::move(action));
        }
        wake.notify_one();
    }

    // Once every action added has been recorded (or given up on).
    void End()
    {
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

    void Run()
    {
        const bool shared = target.engine == RecordTarget::Engine::PostgreSQL;
        LineRecord record(target, shared ? DefaultRecordPath() : target.path);
        QString error;
        usable = record.Open(&error);
        if (!usable)
            CannotBeWritten(error);
        for (;;) {
            std::deque<RecordedAction> taken;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return ending || !queue.empty(); });
                taken.swap(queue);
                if (taken.empty())
                    break;
            }
            for (const RecordedAction &action : taken) {
                if (usable && !record.Append(action, &error)) {
                    usable = false;
                    CannotBeWritten(error);
                }
            }
        }
        if (usable)
            waiting = std::max(0, record.Waiting(&error));
    }

    void CannotBeWritten(const QString &why)
    {
        const bool shared = target.engine == RecordTarget::Engine::PostgreSQL;
        if (shared)
            Complain(Tr("the record %1 cannot be written: its local file %2: %3; actions are "
                        "not recorded.")
                         .arg(target.Shown(), DefaultRecordPath(), why));
        else
            Complain(Tr("the record %1 cannot be written: %2; actions are not recorded.")
                         .arg(target.Shown(), why));
    }

    RecordTarget target;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<RecordedAction> queue;
    bool ending = false;
    // Read once the thread has ended.
    bool usable = false;
    int waiting = 0;
    std::thread thread;
};

RecordSink::RecordSink(const CliRequest &request, std::shared_ptr<RecordWaiting> waiting)
    : command(request.command), station(request.watch),
      context(MakeRecordContext(request.station, request.operatorName,
                                QCoreApplication::applicationVersion())),
      waiting(std::move(waiting)), worker(std::make_unique<Worker>(request.record))
{
}

RecordSink::~RecordSink() = default;

void RecordSink::UnitDone(UnitOutcome &outcome)
{
    worker->Add(RecordedActions(command, context, outcome));
}

ExitStatus RecordSink::RunEnded(const UnitOutcomes &, ExitStatus status)
{
    worker->End();
    if (!worker->usable)
        return status;
    if (waiting) {
        waiting->known = true;
        waiting->waiting = worker->waiting;
        waiting->target = worker->target.Shown();
    }
    // A station's summary says it.
    if (!station && worker->waiting > 0)
        Complain(RecordWaitingLine(worker->waiting, worker->target.Shown()));
    return status;
}
