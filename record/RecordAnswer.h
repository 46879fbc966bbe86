#pragma once

// What a question put to the line record finds: the actions it could read,
// which of them still wait on this computer to be sent to a shared record,
// how many rows could not be read, and why a shared record could not be
// asked.

#include "record/RecordedAction.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

struct RecordAnswer {
    QList<RecordedAction> actions;
    // The ids of those of the actions that wait in the local file, not yet
    // in the shared record.
    QSet<QUuid> waiting;
    // Rows left out because they hold what no action has.
    int unreadable = 0;
    // Why the shared record could not be asked; the actions are then only
    // those that wait here.
    QString unreachable;
    // Why the record could not be read at all; no actions then.
    QString error;

    bool Waiting(const RecordedAction &action) const { return waiting.contains(action.id); }
    // No actions, and why.
    static RecordAnswer Failed(const QString &error)
    {
        RecordAnswer answer;
        answer.error = error;
        return answer;
    }
};

// "2 rows of the record could not be read and are left out."; empty for none.
QString UnreadableRowsNote(int unreadable);
