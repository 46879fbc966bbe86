#pragma once

// The questions put to the line record: a unit's history (and the settings
// it last held, as a settings file), the line's report, and the record's
// own state. Each returns the ExitStatus.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "model/ControlNames.h"
#include "model/MemoryMap.h"

#include <QList>
#include <QString>

ExitStatus RunHistory(const CliRequest &request);
ExitStatus RunLineReport(const CliRequest &request);
// record check, record sync.
ExitStatus RunRecord(const CliRequest &request);

// The memories a settings file of the unit needs to hold the unit's values:
// those of the window's controls that firmware of the revision has (every
// one that is ever transferred when the revision is not known). The others
// are written as get writes them, as zeros.
QList<int> MemoriesTheFileNeeds(char revision);
