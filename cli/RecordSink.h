#pragma once

// The line record of a run (--record, RURE4_RECORD; the user's own file by
// default): every device action on every unit, each attempt of a unit done
// again included.

#include "cli/OutputSinks.h"
#include "record/RecordContext.h"
#include "record/RecordedAction.h"

#include <memory>

// Records each unit's actions from a thread of its own, so that a record
// that is slow to answer or away never holds a unit up; the run's end waits
// for them. A record that cannot be opened or written is said once, on
// standard error, and changes no unit's verdict and no status. Actions for
// a shared record that cannot be reached wait in the local file (the
// target's own for SQLite, else DefaultRecordPath()) and go with a later
// action; at the end, how many wait goes into waiting, and a run that is no
// station says it on standard error.
class RecordSink : public OutputSink
{
public:
    RecordSink(const CliRequest &request, std::shared_ptr<RecordWaiting> waiting);
    ~RecordSink() override;
    RecordSink(const RecordSink &) = delete;
    RecordSink &operator=(const RecordSink &) = delete;

    void UnitDone(UnitOutcome &outcome) override;
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    struct Worker;
    QString command;
    bool station;
    RecordContext context;
    std::shared_ptr<RecordWaiting> waiting;
    std::unique_ptr<Worker> worker;
};
