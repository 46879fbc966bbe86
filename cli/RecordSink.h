#pragma once

// The line record of a run (--record, RURE4_RECORD; the user's own file by
// default): every device action on every unit, each attempt of a unit done
// again included.

#include "cli/OutputSinks.h"
#include "record/RecordContext.h"
#include "record/RecordedAction.h"

#include <functional>
#include <memory>

// Records each unit's actions from threads of their own, so that a record
// that is slow to answer or away never holds a unit up: each action is kept
// first in the local file (the target's own for SQLite, else
// DefaultRecordPath()), then, for a shared record, sent from there by
// another thread. An action that cannot be kept (the file locked beyond its
// busy time-out) is said on standard error and counted; the next one is tried
// again. None changes a unit's verdict or the status. The run's end waits
// for the actions to be kept, then at most --record-wait for them to be sent
// (not at all when the run was interrupted; a station's session waits, and
// an interrupt ends that wait); what is not sent by then waits in the local
// file, to go with a later action or `record sync`. How many wait and how
// many could not be recorded go into waiting, and a run that is no station
// says them on standard error.
// How long an interrupted run waits for its last actions to be kept.
inline constexpr int INTERRUPTED_SPOOL_WAIT_MS = 2000;

class RecordSink : public OutputSink
{
public:
    RecordSink(const CliRequest &request, std::shared_ptr<RecordWaiting> waiting);
    ~RecordSink() override;
    RecordSink(const RecordSink &) = delete;
    RecordSink &operator=(const RecordSink &) = delete;

    // How many actions wait now to be kept, and for a shared record to be
    // sent as far as the sender last found; asked from any thread, for as
    // long as wanted.
    std::function<int()> WaitingCount() const;

    void UnitDone(UnitOutcome &outcome) override;
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    struct Worker;
    QString command;
    bool station;
    int waitSeconds;
    RecordContext context;
    std::shared_ptr<RecordWaiting> waiting;
    std::unique_ptr<Worker> worker;
};
