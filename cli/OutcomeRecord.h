#pragma once

// What the line record keeps of a unit's outcome: each attempt an
// ActionOutcome (record/ActionOutcome.h), which the window's actions are
// made into too, recorded through RecordedActionOf.

#include "cli/UnitOutcome.h"
#include "record/ActionOutcome.h"
#include "record/RecordContext.h"
#include "record/RecordedAction.h"

// The outcome of one attempt as the record's outcome.
ActionOutcome ActionOutcomeOf(const QString &command, const UnitOutcome &outcome, int attempt);

// The actions an outcome records: one for each attempt, the earliest first,
// each with an id of its own.
QList<RecordedAction> RecordedActions(const QString &command, const RecordContext &context,
                                      const UnitOutcome &outcome);
