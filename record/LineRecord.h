#pragma once

// The line record: every device action on every unit, in a SQLite file of
// this computer's or in a PostgreSQL database that stations share. A shared
// record that cannot be reached loses nothing: the actions wait in the local
// file, marked unsent, and go when it can be reached again, each once. A
// shared record that failed is not tried again before a while has passed
// (RecordBackoff), so that a server that is away costs an action nothing.

#include "record/RecordAnswer.h"
#include "record/RecordBackoff.h"
#include "record/RecordDatabase.h"
#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <functional>
#include <memory>

class LineRecord
{
public:
    // localPath: the SQLite file; for a SQLite target it is the target's
    // own, for a shared one where actions wait.
    // clock: the backoff's (RecordBackoff::Clock).
    LineRecord(const RecordTarget &target, const QString &localPath,
               RecordBackoff::Clock clock = {});
    ~LineRecord();

    // Whether Open makes the local file when it is not there. A question
    // put to the record makes nothing: without the file, nothing was kept
    // in it. OnlyToRead also writes nothing into a file that is there, so
    // that a record that may only be read can be asked.
    enum class LocalFile { Make, OnlyIfThere, OnlyToRead };
    // Whether the shared record's tables are made or brought up to date
    // (where the role may), or only read as they are.
    enum class SharedTables { Prepare, AsTheyAre };

    // Opens the local file. False only when it cannot be used; a shared
    // record is reached when there is something to send or to ask.
    bool Open(QString *error, LocalFile localFile = LocalFile::Make,
              SharedTables sharedTables = SharedTables::Prepare);

    // Keeps the action in the local file, unsent when it is for a shared
    // record, without trying the shared record. A local file that failed is
    // opened again first, so that one failure costs only its own action.
    bool Keep(const RecordedAction &action, QString *error);

    // Keeps the action, then sends every action that waits. False when it
    // could not even be kept.
    bool Append(const RecordedAction &action, QString *error);
    // Sends what waits, unless the shared record failed a short while ago.
    // Returns how many still wait (-1: the local file failed); error says
    // why some could not be sent.
    int Sync(QString *error);

    // How many actions wait in the local file to be sent, without trying
    // the shared record (-1: the local file failed).
    int Waiting(QString *error);

    struct Status {
        bool shared = false;
        bool reachable = false; // the shared record, or the local file
        int schemaVersion = 0;
        int waiting = 0;
        QString error; // why it is not reachable
    };
    // Tries the shared record now, even within the wait after a failure.
    Status Check();

    // The unit's actions, newest first. A SQLite record answers from its
    // file; a shared one from the shared database, with the actions that
    // still wait here to be sent (never the file's actions already sent, nor
    // those it kept as a record of its own before), or, when it cannot be
    // reached, with those alone. Rows that cannot be read are left out and
    // counted.
    RecordAnswer AskHistory(const QString &serial);
    // The actions since the time (all with an invalid one), of the station
    // (of every station with an empty name), oldest first, from the same.
    RecordAnswer AskActions(const QDateTime &since, const QString &station);
    // The actions of the answers alone.
    QList<RecordedAction> History(const QString &serial, QString *error);
    QList<RecordedAction> Actions(const QDateTime &since, const QString &station, QString *error);

private:
    bool Shared() const { return target.engine == RecordTarget::Engine::PostgreSQL; }
    enum class Backoff { Keep, Ignore };
    bool ReachShared(QString *error, Backoff wait = Backoff::Keep);
    using Query = std::function<QList<RecordedAction>(RecordDatabase &, RecordDatabase::Rows,
                                                      int *unreadable, QString *error)>;
    RecordAnswer FromBoth(const Query &query, bool newestFirst);

    RecordTarget target;
    QString localPath;
    bool localMissing = false; // opened with OnlyIfThere, and there was no file
    RecordDatabase local;
    std::unique_ptr<RecordDatabase> shared;
    RecordBackoff backoff;
    QString lastFailure; // why the shared record failed last
};
