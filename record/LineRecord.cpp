/*
 * Keeps recorded actions in a local SQLite file and, where a shared database is set, passes them
 * on to it. An action is written locally first and stays unsent until the shared database has
 * taken it, so the local file serves as the queue while the server is away. Sync empties that
 * queue in order, with a backoff between failed tries. Questions are answered from the shared
 * record together with the local actions still waiting. Open comes first, as it sets how both
 * databases may be accessed.
 */
#include "record/LineRecord.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace
{

RecordTarget LocalTarget(const QString &path)
{
    RecordTarget target;
    target.engine = RecordTarget::Engine::SQLite;
    target.path = path;
    return target;
}

// Sent in groups, so that a long wait is not read into memory at once.
constexpr int SYNC_GROUP = 500;

} // namespace

// A SQLite target is itself the local file, and the localPath argument is then ignored. The member
// local is built from the member localPath, which therefore has to be initialised before it.
LineRecord::LineRecord(const RecordTarget &target, const QString &localPath,
                       RecordBackoff::Clock clock)
    : target(target),
      localPath(target.engine == RecordTarget::Engine::SQLite ? target.path : localPath),
      local(LocalTarget(this->localPath)), backoff(std::move(clock))
{
    if (Shared())
        shared = std::make_unique<RecordDatabase>(target);
}

LineRecord::~LineRecord() = default;

bool LineRecord::Open(QString *error, LocalFile localFile, SharedTables sharedTables)
{
    // A file that is absent and not to be made is no error: Open succeeds without it, and the flag
    // keeps later calls from opening it.
    localMissing = localFile != LocalFile::Make && !QFileInfo::exists(localPath);
    local.SetAccess(localFile == LocalFile::OnlyToRead ? RecordDatabase::Access::ReadOnly
                                                       : RecordDatabase::Access::ReadWrite);
    if (shared)
        shared->SetAccess(sharedTables == SharedTables::AsTheyAre
                              ? RecordDatabase::Access::ReadOnly
                              : RecordDatabase::Access::ReadWrite);
    // The shared database is not opened here but by ReachShared, when first needed, so an absent
    // server does not make Open fail.
    return localMissing || local.Open(error);
}

bool LineRecord::ReachShared(QString *error, Backoff wait)
{
    if (shared->IsOpen())
        return true;
    // Inside the wait, the last failure is reported again without touching the network. The
    // seconds are rounded up: 1500 ms left read as 2 s, and 1 ms as 1 s, never 0.
    if (wait == Backoff::Keep && !backoff.MayTry()) {
        *error = QObject::tr("not tried again for %1 s: %2")
                     .arg((backoff.RemainingMs() + 999) / 1000)
                     .arg(lastFailure);
        return false;
    }
    const bool opened = shared->Open(error);
    // A question asked out of turn leaves the rhythm of the tries alone.
    if (wait == Backoff::Ignore)
        return opened;
    if (opened) {
        backoff.Succeeded();
        return true;
    }
    lastFailure = *error;
    backoff.Failed();
    return false;
}

// Recording needs the file, so one found missing by Open no longer counts as missing from here on.
bool LineRecord::Keep(const RecordedAction &action, QString *error)
{
    localMissing = false;
    if (!local.IsOpen() && !local.Open(error))
        return false;
    return local.Insert(action, !Shared(), error);
}

bool LineRecord::Append(const RecordedAction &action, QString *error)
{
    // Kept here first: whatever happens to the shared record afterwards,
    // the action is not lost, and sending it twice adds it once.
    if (!Keep(action, error))
        return false;
    if (Shared()) {
        QString unsent;
        // A failed sync does not fail Append: the action is already in the local file and goes out
        // with a later one.
        Sync(&unsent);
    }
    return true;
}

// Returns how many actions still wait, or -1 when the local file cannot be read or marked. A
// shared database that cannot be reached is no -1: the count comes back and error tells why.
int LineRecord::Sync(QString *error)
{
    if (!Shared() || localMissing)
        return 0;
    if (!ReachShared(error))
        return local.CountUnsent(error);
    for (;;) {
        QString failure;
        const QList<RecordedAction> waiting = local.Unsent(SYNC_GROUP, &failure);
        if (!failure.isEmpty()) {
            *error = failure;
            return -1;
        }
        for (const RecordedAction &action : waiting) {
            // Inserted first and marked after. The other way round, a stop between the two steps
            // would leave an action marked as sent that the shared record never got.
            if (!shared->Insert(action, true, error)) {
                // The server went away or refused: try again on a new
                // connection, once the backoff's wait has passed.
                shared->Close();
                lastFailure = *error;
                backoff.Failed();
                // The count reports into failure, so that error keeps what the server said.
                return local.CountUnsent(&failure);
            }
            if (!local.MarkSent(action.id, error))
                return -1;
        }
        // A group that is not full was the last: 1200 waiting actions go as 500, 500 and 200. The
        // loop relies on MarkSent taking each action out of what Unsent returns.
        if (waiting.size() < SYNC_GROUP)
            return local.CountUnsent(error);
    }
}

int LineRecord::Waiting(QString *error)
{
    return Shared() ? local.CountUnsent(error) : 0;
}

LineRecord::Status LineRecord::Check()
{
    Status status;
    status.shared = Shared();
    QString error;
    if (Shared()) {
        // Asked for: tried now, whatever the last failure.
        status.reachable = ReachShared(&status.error, Backoff::Ignore);
        status.schemaVersion = status.reachable ? shared->SchemaVersion() : 0;
    } else if (localMissing) {
        // With no shared database, a local file not made yet counts as reachable; there is just
        // nothing in it.
        status.reachable = true;
    } else {
        status.reachable = local.IsOpen() || local.Open(&status.error);
        status.schemaVersion = status.reachable ? local.SchemaVersion() : 0;
    }
    // A count that fails is shown as 0, and its error is dropped.
    status.waiting = Shared() && !localMissing ? std::max(0, local.CountUnsent(&error)) : 0;
    return status;
}

// Runs one query against the shared record and the local file's unsent rows and merges the
// results. An unreachable server is noted in unreachable and leaves the local rows as the answer,
// while a query that fails on an open database fails the whole answer.
RecordAnswer LineRecord::FromBoth(const Query &query, bool newestFirst)
{
    RecordAnswer answer;
    using Rows = RecordDatabase::Rows;
    if (!Shared()) {
        if (!localMissing)
            answer.actions = query(local, Rows::All, &answer.unreadable, &answer.error);
        return answer;
    }
    if (ReachShared(&answer.unreachable)) {
        answer.actions = query(*shared, Rows::All, &answer.unreadable, &answer.error);
        if (!answer.error.isEmpty())
            return RecordAnswer::Failed(answer.error);
    }
    if (localMissing)
        return answer;
    // The local file's other actions are already in the shared record, or
    // are what this computer recorded on its own before it shared one.
    QString failure;
    const QList<RecordedAction> waiting = query(local, Rows::Unsent, &answer.unreadable, &failure);
    if (!failure.isEmpty())
        return RecordAnswer::Failed(failure);
    // An action that was inserted but not yet marked as sent is in both databases; the ids keep it
    // from being listed twice and from being shown as waiting.
    QSet<QUuid> known;
    for (const RecordedAction &action : std::as_const(answer.actions))
        known.insert(action.id);
    for (const RecordedAction &action : waiting) {
        if (known.contains(action.id))
            continue;
        answer.actions << action;
        answer.waiting.insert(action.id);
    }
    // Stable, so that actions started at the same moment keep their order, the shared record's
    // before the waiting ones.
    std::stable_sort(answer.actions.begin(), answer.actions.end(),
                     [newestFirst](const RecordedAction &a, const RecordedAction &b) {
                         return newestFirst ? a.started > b.started : a.started < b.started;
                     });
    return answer;
}

RecordAnswer LineRecord::AskHistory(const QString &serial)
{
    return FromBoth(
        [&](RecordDatabase &database, RecordDatabase::Rows rows, int *unreadable, QString *error) {
            return database.History(serial, rows, unreadable, error);
        },
        true);
}

// Oldest first, whereas AskHistory gives the newest first.
RecordAnswer LineRecord::AskActions(const QDateTime &since, const QString &station)
{
    return FromBoth(
        [&](RecordDatabase &database, RecordDatabase::Rows rows, int *unreadable, QString *error) {
            return database.Actions(since, station, rows, unreadable, error);
        },
        false);
}

// Writes error only when the answer failed. That the shared record was out of reach is not passed
// on; AskHistory tells it.
QList<RecordedAction> LineRecord::History(const QString &serial, QString *error)
{
    RecordAnswer answer = AskHistory(serial);
    if (!answer.error.isEmpty())
        *error = answer.error;
    return answer.actions;
}

QList<RecordedAction> LineRecord::Actions(const QDateTime &since, const QString &station,
                                          QString *error)
{
    RecordAnswer answer = AskActions(since, station);
    if (!answer.error.isEmpty())
        *error = answer.error;
    return answer.actions;
}
