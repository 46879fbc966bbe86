#pragma once

// A PostgreSQL server that lets every client log in and then never answers
// again: the startup exchange (an 'N' to a request for SSL or GSS
// encryption, then AuthenticationOk, a few ParameterStatus, BackendKeyData
// and ReadyForQuery), and silence after it, whatever comes. It listens on
// 127.0.0.1 on a free port, on a thread of its own, so that a client that
// waits for it in the test's own thread is answered all the same. Stop (or
// the destructor) closes every connection, which ends the clients' waits.

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class StalledPostgres
{
public:
    StalledPostgres();
    ~StalledPostgres();
    StalledPostgres(const StalledPostgres &) = delete;
    StalledPostgres &operator=(const StalledPostgres &) = delete;

    bool Listening() const { return listener >= 0; }
    int Port() const { return port; }
    // postgresql://rure4@127.0.0.1:PORT/line
    QString Url() const;
    // How many clients have logged in so far.
    int LoggedIn() const { return loggedIn.load(); }
    void Stop();

private:
    void Accept();
    void Serve(int client);

    int listener = -1;
    int port = 0;
    int stopPipe[2] = {-1, -1};
    std::atomic_int loggedIn{0};
    std::mutex mutex;
    std::vector<int> clients; // guarded by mutex
    std::vector<std::thread> threads;
    std::thread acceptor;
};
