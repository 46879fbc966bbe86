#include "cli/RecordSink.h"

#include "cli/Messages.h"
#include "link/FirmwareCheck.h"
#include "link/LinkError.h"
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

// The failure beyond its result text: its code and the memories a verify
// found otherwise.
QString FailureDetail(const UnitOutcome &outcome)
{
    QStringList parts;
    if (outcome.status != ExitStatus::Success)
        parts << FailureCodeText(outcome);
    if (!outcome.verifyDifferences.isEmpty())
        parts << VerifyDifferencesText(outcome.verifyDifferences);
    return parts.join(QStringLiteral("; "));
}

RecordedAction ActionOf(const QString &command, const RecordContext &context,
                        const UnitOutcome &outcome, int attempt)
{
    RecordedAction action = NewRecordedAction(context, command);
    action.serial = outcome.unit.serialNumber;
    action.usbPath = outcome.unit.usbPath;
    action.port = outcome.unit.portName;
    action.attempt = attempt;
    action.started =
        (outcome.started.isValid() ? outcome.started : QDateTime::currentDateTimeUtc()).toUTC();
    action.durationMs = DurationMs(outcome);
    action.result = ResultText(outcome);
    action.code = StatusNumber(outcome.status);
    action.detail = FailureDetail(outcome);
    // An action that sent no image leaves the firmware it found.
    const bool identified = outcome.identification.identified;
    const bool imageSent = !outcome.imageSha256.isEmpty();
    const QString found = identified ? FirmwareText(outcome.identification.identity) : QString();
    action.firmwareBefore = outcome.firmwareBefore.isEmpty() ? found : outcome.firmwareBefore;
    action.firmwareAfter =
        outcome.firmwareAfter.isEmpty() && !imageSent ? found : outcome.firmwareAfter;
    action.imageSha256 = outcome.imageSha256;
    action.settingsFile = outcome.settingsFileName;
    action.settingsSha256 = outcome.settingsSha256;
    action.memories = outcome.memoriesHeld;
    return action;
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

QList<RecordedAction> RecordedActions(const QString &command, const RecordContext &context,
                                      const UnitOutcome &outcome)
{
    QList<RecordedAction> actions;
    int attempt = 0;
    for (const UnitOutcome &earlier : outcome.earlierAttempts)
        actions << ActionOf(command, context, earlier, ++attempt);
    actions << ActionOf(command, context, outcome, ++attempt);
    return actions;
}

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
