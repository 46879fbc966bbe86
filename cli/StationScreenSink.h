#pragma once

// The station's screen and metrics (--serve): the units' starts, progress
// and outcomes go onto a board that a server of its own threads shows as a
// page, /status.json, an event stream and Prometheus metrics. Nothing of a
// unit waits for it: each call only changes the board.

#include "cli/OutputSinks.h"
#include "cli/UnitProgress.h"
#include "serve/StationBoard.h"
#include "serve/StationServer.h"

#include <functional>

class StationScreenSink : public OutputSink, public UnitProgressReceiver
{
public:
    // sockets: the station's list (--port), a tile each; empty: a tile for
    // each unit seen, by its USB path.
    StationScreenSink(const CliRequest &request, std::function<int()> recordWaiting);
    ~StationScreenSink() override;

    // Serves on the request's address and says where; false when it cannot,
    // which has been said.
    bool Start();

    void UnitStarted(const SerialPortDevice &unit) override;
    void Progress(const QString &port, const UnitProgress &progress) override;
    void UnitDone(UnitOutcome &outcome) override;
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    // The tile a unit goes to: the name of the list it answers to, else its
    // USB path, else its port.
    QString SocketOf(const SerialPortDevice &unit) const;

    QStringList sockets;
    ServeAddress address;
    StationBoard board;
    StationServer server;
    ReceivingProgress receiving;
};

// "write 12 of 71 memories", "identify": how far a unit has got, as its tile
// says it.
QString TileActivity(const UnitProgress &progress);
