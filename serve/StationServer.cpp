/*
 * Runs the HTTP daemon that shows a StationBoard to browsers and metric scrapers. Start hands the
 * library the board and the Answer callback, which then runs on the library's threads and picks
 * each reply through ServedFor. Status and metrics are rendered from a fresh snapshot, while an
 * event stream gets a StreamClient that ReadStream feeds message by message, blocking on the board
 * in between. The board is what these threads share with the station.
 */
#include "serve/StationServer.h"

#include "serve/StationPages.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include <pthread.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("StationServer", text);
}

// Marks a request whose headers have been seen.
int REQUEST_SEEN = 0;

// One client of the event stream: what it is still to be sent of the
// latest event, and which board it showed.
struct StreamClient {
    StationBoard *board = nullptr;
    QByteArray pending;
    // Bytes of pending already handed over; once this equals its size, the next message is due.
    qsizetype sent = 0;
    quint64 shown = 0;
    bool started = false;
    std::chrono::steady_clock::time_point lastEvent;
};

// The library calls this whenever it can send more. A message longer than max goes out over
// several calls: 20000 bytes with a max of 16384 go as 16384 and 3616, and only then is the next
// one prepared.
ssize_t ReadStream(void *cls, uint64_t, char *buffer, size_t max)
{
    auto *client = static_cast<StreamClient *>(cls);
    if (client->sent == client->pending.size()) {
        client->sent = 0;
        if (!client->started) {
            client->started = true;
            const StationSnapshot snapshot = client->board->Snapshot();
            client->shown = snapshot.generation;
            // The browser's wait before it connects again, then the board.
            client->pending = "retry: 2000\n\n" + StatusEvent(snapshot);
            client->lastEvent = std::chrono::steady_clock::now();
        } else if (client->board->WaitForChange(client->shown, StationServer::KEEP_ALIVE_MS)) {
            const auto next =
                client->lastEvent + std::chrono::milliseconds(StationServer::EVENT_INTERVAL_MS);
            const auto now = std::chrono::steady_clock::now();
            // If a change comes 100 ms after the last event, 150 ms are left to wait. The cast
            // drops fractions of a millisecond, so one is added to keep the wait from ending
            // early.
            if (now < next &&
                client->board->WaitForClose(
                    int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) +
                    1))
                return MHD_CONTENT_READER_END_OF_STREAM;
            client->lastEvent = std::chrono::steady_clock::now();
            // Taken after the wait, so that changes made during it are in this event. shown comes
            // from the same snapshot, so that the next wait starts from what was really sent.
            const StationSnapshot snapshot = client->board->Snapshot();
            client->shown = snapshot.generation;
            client->pending = StatusEvent(snapshot);
        } else if (client->board->Closed()) {
            return MHD_CONTENT_READER_END_OF_STREAM;
        } else {
            // Browsers ignore a line that starts with a colon. lastEvent stays as it is, because
            // this is no event.
            client->pending = ": still here\n\n";
        }
    }
    const size_t count = std::min(max, size_t(client->pending.size() - client->sent));
    std::memcpy(buffer, client->pending.constData() + client->sent, count);
    client->sent += qsizetype(count);
    return ssize_t(count);
}

// The library calls this when it releases the response, also when the browser has left in
// mid-stream.
void FreeStream(void *cls)
{
    delete static_cast<StreamClient *>(cls);
}

// Runs several times for one GET or HEAD: first with the headers alone, then for each piece of a
// body, and at last with no data, when the reply is queued. Another method is refused on the first
// call.
MHD_Result Answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *, size_t *uploadSize, void **requestState)
{
    auto *board = static_cast<StationBoard *>(cls);
    const Served served = ServedFor(QByteArray(method), QByteArray(url));
    // A request with a body is answered once the body has been read away.
    if (*requestState == nullptr && served != Served::NotAllowed) {
        *requestState = &REQUEST_SEEN;
        return MHD_YES;
    }
    // Zero tells the library that this piece has been taken.
    if (*uploadSize != 0 && served != Served::NotAllowed) {
        *uploadSize = 0;
        return MHD_YES;
    }
    MHD_Response *response = nullptr;
    QByteArray body;
    switch (served) {
    case Served::Page:
        body = StationPage();
        break;
    case Served::Script:
        body = StationScript();
        break;
    case Served::Style:
        body = StationStyle();
        break;
    case Served::Status:
        body = StatusJson(board->Snapshot());
        break;
    case Served::Metrics:
        body = MetricsText(board->Snapshot());
        break;
    case Served::Events: {
        auto *client = new StreamClient;
        client->board = board;
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &ReadStream,
                                                     client, &FreeStream);
        break;
    }
    case Served::NotFound:
        body = "Not found\n";
        break;
    case Served::NotAllowed:
        body = "Only GET and HEAD\n";
        break;
    }
    // The body is local to this call, while sending goes on after it returns, so the library must
    // copy it.
    if (!response)
        response = MHD_create_response_from_buffer(size_t(body.size()), body.data(),
                                                   MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            ContentTypeOf(served).constData());
    for (const auto &[name, value] : SecurityHeaders())
        MHD_add_response_header(response, name.constData(), value.constData());
    if (served == Served::NotAllowed)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result queued =
        MHD_queue_response(connection, unsigned(StatusCodeOf(served)), response);
    // Queueing takes a reference of its own, so this one is dropped whether or not queueing
    // worked.
    MHD_destroy_response(response);
    return queued;
}

} // namespace

// Only a reference is kept: the board must outlive the server, whose destructor may still close
// it.
StationServer::StationServer(StationBoard &board) : board(board) {}

StationServer::~StationServer()
{
    Stop();
}

bool StationServer::Start(const ServeAddress &address, QString *error)
{
    sockaddr_storage socketAddress{};
    if (address.ipv6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&socketAddress);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(uint16_t(address.port));
        inet_pton(AF_INET6, address.host.toLatin1().constData(), &in6->sin6_addr);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&socketAddress);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(uint16_t(address.port));
        inet_pton(AF_INET, address.host.toLatin1().constData(), &in4->sin_addr);
    }
    // A thread per connection is what lets ReadStream block without holding up the other clients.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD;
    if (address.ipv6)
        flags |= MHD_USE_IPv6;
    // The server's threads, and the clients' threads they start, take no
    // signal: the station takes its interrupts on its own thread.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // New threads inherit the mask of the thread that starts them, so it is set just around the
    // start and then put back.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    // Cleared so that an older error is not given as the reason; if it is still 0 after a failure,
    // the general text is used.
    errno = 0;
    daemon =
        MHD_start_daemon(flags, uint16_t(address.port), nullptr, nullptr, &Answer, &board,
                         MHD_OPTION_SOCK_ADDR, &socketAddress, MHD_OPTION_CONNECTION_LIMIT,
                         MAXIMUM_CLIENTS, MHD_OPTION_CONNECTION_TIMEOUT, CLIENT_TIMEOUT_SECONDS,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(64 * 1024), MHD_OPTION_END);
    // Saved at once, before later calls can change errno.
    const int startError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!daemon) {
        *error = Tr("cannot serve on %1: %2")
                     .arg(ServeAddressText(address, address.port),
                          startError ? QString::fromLocal8Bit(std::strerror(startError))
                                     : Tr("the address cannot be used"));
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    port = info ? info->port : address.port;
    return true;
}

// 0 until Start has succeeded; the last port is kept after Stop.
int StationServer::Port() const
{
    return port;
}

// Can be called again or without a Start: with no daemon it does nothing and leaves the board
// open.
void StationServer::Stop()
{
    if (!daemon)
        return;
    // Must come first: stopping the daemon waits for its connection threads, and a quiet stream
    // may be waiting on the board for up to KEEP_ALIVE_MS.
    board.Close();
    MHD_stop_daemon(daemon);
    daemon = nullptr;
}
