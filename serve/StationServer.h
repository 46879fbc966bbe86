#pragma once

// Serves a station's board over HTTP: the page, its script and style,
// /status.json, the event stream /events and /metrics, for GET and HEAD
// only. libmicrohttpd answers on threads of its own, each client on one:
// the station only changes its board, and never waits for a client. At
// most MAXIMUM_CLIENTS connections at a time; a client that takes nothing
// for CLIENT_TIMEOUT_SECONDS is dropped; a stream's client has at most one
// event pending, the latest board, so a slow one misses states in between
// rather than holding them, and every client at most one event in
// EVENT_INTERVAL_MS.

#include "serve/ServeAddress.h"
#include "serve/StationBoard.h"

#include <QString>

struct MHD_Daemon;

class StationServer
{
public:
    static constexpr unsigned MAXIMUM_CLIENTS = 32;
    static constexpr unsigned CLIENT_TIMEOUT_SECONDS = 30;
    // How often a quiet stream gets a comment, so that it is seen alive.
    static constexpr int KEEP_ALIVE_MS = 10000;
    // A stream's client gets at most one event in this time: the changes
    // meanwhile come together in the next, so that a unit's every memory
    // does not cost each client an event.
    static constexpr int EVENT_INTERVAL_MS = 250;

    explicit StationServer(StationBoard &board);
    ~StationServer();
    StationServer(const StationServer &) = delete;
    StationServer &operator=(const StationServer &) = delete;

    // Listens on address; false and the reason in *error when it cannot.
    bool Start(const ServeAddress &address, QString *error);
    // The port it listens on (the one the system chose for port 0).
    int Port() const;
    // Closes the board's streams and stops serving.
    void Stop();

private:
    StationBoard &board;
    MHD_Daemon *daemon = nullptr;
    int port = 0;
};
