/*
 * Keeps the station's state as one StationSnapshot under one mutex. Begin, Progress and Done
 * change a tile and the counts, then call Changed, which raises the generation and wakes the
 * waiting readers. A reader takes a Snapshot, then hands its generation to WaitForChange to sleep
 * until there is something newer. Close ends both kinds of wait.
 */
#include "serve/StationBoard.h"

const std::vector<double> &DurationBuckets()
{
    static const std::vector<double> bounds = {0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300, 600};
    return bounds;
}

StationBoard::StationBoard(const QString &command, const QString &station,
                           const QStringList &sockets)

{
    state.command = command;
    state.station = station;
    state.version = QStringLiteral(RURE4_FILE_VERSION);
    state.started = QDateTime::currentDateTimeUtc();
    // One slot more than there are bounds: 11 bounds give 12 slots, the last for units over 600 s.
    state.durationCounts.assign(DurationBuckets().size() + 1, 0);
    for (const QString &socket : sockets) {
        StationTile tile;
        tile.socket = socket;
        tile.since = state.started;
        state.tiles << tile;
    }
}

void StationBoard::SetRecordWaiting(std::function<int()> waiting)
{
    const std::lock_guard lock(mutex);
    recordWaiting = std::move(waiting);
}

// The caller holds the mutex. The reference points into state.tiles, so it must not be kept once
// the lock is let go or a tile is added.
StationTile &StationBoard::TileFor(const QString &socket)
{
    for (StationTile &tile : state.tiles)
        if (tile.socket == socket)
            return tile;
    StationTile tile;
    tile.socket = socket;
    state.tiles << tile;
    return state.tiles.last();
}

// Called with the mutex held, after the state has been changed.
void StationBoard::Changed()
{
    ++state.generation;
    changed.notify_all();
}

void StationBoard::Begin(const QString &socket, const QString &serial, const QString &port,
                         const QString &usbPath)
{
    const std::lock_guard lock(mutex);
    StationTile &tile = TileFor(socket);
    // A unit tried again (one waited for in program mode) keeps saying what
    // it waits for until its next step.
    if (tile.state == TileState::Working && tile.port == port && tile.serial == serial)
        return;
    // A tile that is already working has been counted, so a new unit in it must not count again.
    if (tile.state != TileState::Working)
        ++state.inProgress;
    tile = StationTile();
    tile.socket = socket;
    tile.state = TileState::Working;
    tile.serial = serial;
    tile.port = port;
    tile.usbPath = usbPath;
    tile.since = QDateTime::currentDateTimeUtc();
    Changed();
}

void StationBoard::Progress(const QString &port, const QString &activity, int done, int total)
{
    const std::lock_guard lock(mutex);
    for (StationTile &tile : state.tiles)
        if (tile.state == TileState::Working && tile.port == port) {
            // The same step reported twice leaves the generation alone, so readers aren't woken to
            // draw the same screen.
            if (tile.activity == activity && tile.done == done && tile.total == total)
                return;
            tile.activity = activity;
            tile.done = done;
            tile.total = total;
            Changed();
            return;
        }
}

void StationBoard::Done(const FinishedUnit &unit)
{
    const std::lock_guard lock(mutex);
    StationTile &tile = TileFor(unit.socket);
    // A unit can be done without a Begin before it; inProgress was not raised for it then and must
    // not fall.
    if (tile.state == TileState::Working)
        --state.inProgress;
    tile.state = unit.passed ? TileState::Pass : TileState::Fail;
    tile.serial = unit.serial;
    tile.port = unit.port;
    tile.usbPath = unit.usbPath;
    tile.activity.clear();
    tile.result = unit.result;
    tile.code = unit.code;
    tile.seconds = unit.seconds;
    tile.since = unit.ended;
    ++state.done;
    if (unit.passed) {
        ++state.passed;
    } else {
        ++state.failed;
        ++state.failuresByCode[unit.code];
    }
    state.last.prepend(unit);
    while (state.last.size() > LAST_UNITS)
        state.last.removeLast();
    const std::vector<double> &bounds = DurationBuckets();
    std::size_t bucket = 0;
    // A bound belongs to its own bucket: 5 s stops at index 3, 5.1 s goes to index 4, and 700 s
    // passes every bound to index 11.
    while (bucket < bounds.size() && unit.seconds > bounds[bucket])
        ++bucket;
    ++state.durationCounts[bucket];
    state.durationSum += unit.seconds;
    Changed();
}

StationSnapshot StationBoard::Snapshot() const
{
    std::function<int()> waiting;
    StationSnapshot copy;
    {
        const std::lock_guard lock(mutex);
        copy = state;
        waiting = recordWaiting;
    }
    // Called after the lock is let go, so that a slow count holds up no unit. Without a function
    // the copy keeps -1.
    if (waiting)
        copy.recordWaiting = waiting();
    return copy;
}

bool StationBoard::WaitForChange(quint64 seen, int timeoutMs) const
{
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so a change made between the reader's Snapshot and
    // this call is not missed.
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return closed || state.generation > seen; });
    return !closed && state.generation > seen;
}

bool StationBoard::WaitForClose(int timeoutMs) const
{
    std::unique_lock lock(mutex);
    // Has a condition variable of its own, so that changes to tiles don't wake it.
    closing.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed; });
    return closed;
}

void StationBoard::Close()
{
    const std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
    closing.notify_all();
}

bool StationBoard::Closed() const
{
    const std::lock_guard lock(mutex);
    return closed;
}
