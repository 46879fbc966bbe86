#pragma once

// What a station's screen shows, kept as the station goes: a tile per socket
// of the station's list (or per unit seen), the session's counts, the last
// units, and what the metrics count. The station fills it from its own
// threads; the server's threads read copies of it, and wait for it to
// change. Every call holds its lock only to copy or change a few values, so
// that a unit never waits for a reader.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

enum class TileState { Idle, Working, Pass, Fail };

struct StationTile {
    QString socket; // the name the station's list gives, or the unit's USB path or port
    TileState state = TileState::Idle;
    QString serial; // the unit's USB serial number, as the device gave it
    QString port;
    QString usbPath;
    QString activity; // while working: "write 12 of 71 memories"
    int done = 0;
    int total = 0;
    QString result;     // when done: "ok" or what went wrong, in plain words
    QString code;       // when failed: "link error 3", "exit status 1"
    double seconds = 0; // how long the unit took
    QDateTime since;    // when the tile took its state
};

struct FinishedUnit {
    QString socket;
    QString serial;
    QString port;
    QString usbPath;
    bool passed = false;
    QString result;
    QString code;
    QDateTime ended;
    double seconds = 0;
};

// The upper bounds of the duration histogram's buckets, in seconds.
const std::vector<double> &DurationBuckets();

struct StationSnapshot {
    QString command; // "send"
    QString station; // the station's name, when one was given
    QString version;
    QDateTime started;
    quint64 generation = 0; // grows with every change
    QList<StationTile> tiles;
    int done = 0;
    int passed = 0;
    int failed = 0;
    std::map<QString, int> failuresByCode;
    QList<FinishedUnit> last; // the newest first, at most LAST_UNITS
    int inProgress = 0;
    int recordWaiting = -1;              // actions waiting for the line record; -1: not recorded
    std::vector<quint64> durationCounts; // per bucket, not cumulative, then +Inf
    double durationSum = 0;
};

class StationBoard
{
public:
    static constexpr int LAST_UNITS = 12;

    // sockets: the station's list, each a tile from the start; empty: a
    // tile for each unit as it is seen.
    StationBoard(const QString &command, const QString &station, const QStringList &sockets);

    // How many actions wait for the line record, asked at each look at it.
    void SetRecordWaiting(std::function<int()> waiting);

    // A unit has started in socket.
    void Begin(const QString &socket, const QString &serial, const QString &port,
               const QString &usbPath);
    // How far the unit on port has got.
    void Progress(const QString &port, const QString &activity, int done, int total);
    // The unit in socket is done.
    void Done(const FinishedUnit &unit);

    StationSnapshot Snapshot() const;
    // Waits until the generation is past seen, the board is closed or
    // timeoutMs have passed; whether it changed (false once closed).
    bool WaitForChange(quint64 seen, int timeoutMs) const;
    // Waits until the board is closed or timeoutMs have passed, changes or
    // not; whether it is closed.
    bool WaitForClose(int timeoutMs) const;
    // Ends every wait; readers stop.
    void Close();
    bool Closed() const;

private:
    StationTile &TileFor(const QString &socket);
    void Changed();

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::condition_variable closing;
    bool closed = false;
    StationSnapshot state;
    std::function<int()> recordWaiting;
};
