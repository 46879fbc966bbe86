/*
 * Plays the server side of a PostgreSQL login over plain sockets and then only swallows input. One
 * thread accepts connections and starts a further thread for each client, which runs the startup
 * exchange and then reads until the connection ends. A pipe wakes the accepting thread for
 * stopping, and shutting down the client sockets wakes the others. Stop joins all threads before
 * it closes the sockets.
 */
#include "support/StalledPostgres.h"

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr quint32 SSL_REQUEST = 80877103;
constexpr quint32 GSS_REQUEST = 80877104;
constexpr quint32 CANCEL_REQUEST = 80877102;

// A stream read may deliver fewer bytes than asked for, so it repeats until size is reached. A
// closed connection or an error gives false.
bool ReadExactly(int socket, char *into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(socket, into, size);
        if (got <= 0)
            return false;
        into += got;
        size -= std::size_t(got);
    }
    return true;
}

bool WriteAll(int socket, const QByteArray &bytes)
{
    const char *from = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
        // test process.
        const ssize_t put = ::send(socket, from, left, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        from += put;
        left -= std::size_t(put);
    }
    return true;
}

// A message of the backend: its type, its length (itself included), its body.
QByteArray Message(char type, const QByteArray &body)
{
    QByteArray message(1, type);
    char length[4];
    // The length counts its own four bytes but not the type: a body of 4 bytes gives length 8 and
    // a message of 9 bytes.
    qToBigEndian<quint32>(quint32(body.size() + 4), length);
    message.append(length, 4);
    return message + body;
}

QByteArray Int32(quint32 value)
{
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray Parameter(const char *name, const char *value)
{
    return Message('S', QByteArray(name) + '\0' + QByteArray(value) + '\0');
}

} // namespace

StalledPostgres::StalledPostgres()
{
    // Each failure in here returns with listener still -1, so Listening is false and Stop has
    // nothing to do.
    if (::pipe(stopPipe) != 0)
        return;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(socket, 16) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(socket);
        return;
    }
    listener = socket;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { Accept(); });
}

StalledPostgres::~StalledPostgres()
{
    Stop();
    for (int end : stopPipe)
        if (end >= 0)
            ::close(end);
}

QString StalledPostgres::Url() const
{
    return QStringLiteral("postgresql://rure4@127.0.0.1:%1/line").arg(port);
}

void StalledPostgres::Stop()
{
    // Also makes a second call harmless, such as the destructor's after a test's own Stop, since
    // listener is set to -1 at the end.
    if (listener < 0)
        return;
    const char stop = 0;
    (void)!::write(stopPipe[1], &stop, 1);
    // Once the acceptor has ended, no client or thread can be added, so the lists can be walked
    // below without the lock.
    acceptor.join();
    {
        const std::lock_guard lock(mutex);
        // Shutdown ends the blocking reads in Serve. The descriptors are closed only after the
        // joins, so that a number cannot be reused while a thread still reads from it.
        for (int client : clients)
            ::shutdown(client, SHUT_RDWR);
    }
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    for (int client : clients)
        ::close(client);
    clients.clear();
    ::close(listener);
    listener = -1;
}

void StalledPostgres::Accept()
{
    for (;;) {
        pollfd waits[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
            continue;
        if (waits[1].revents != 0)
            return;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const std::lock_guard lock(mutex);
        clients.push_back(client);
        threads.emplace_back([this, client] { Serve(client); });
    }
}

void StalledPostgres::Serve(int client)
{
    for (;;) {
        char header[8];
        if (!ReadExactly(client, header, 4))
            return;
        const quint32 length = qFromBigEndian<quint32>(header);
        // The length includes itself and the four-byte code, so 8 is the least that lets the code
        // be read below; the upper limit bounds the allocation.
        if (length < 8 || length > 10000)
            return;
        QByteArray body(int(length - 4), '\0');
        if (!ReadExactly(client, body.data(), std::size_t(body.size())))
            return;
        const quint32 code = qFromBigEndian<quint32>(body.constData());
        if (code == SSL_REQUEST || code == GSS_REQUEST) {
            if (!WriteAll(client, QByteArray(1, 'N')))
                return;
            // After the refusal the client may go on unencrypted on the same connection, so the
            // next startup packet is read.
            continue;
        }
        if (code == CANCEL_REQUEST)
            return;
        break;
    }
    const QByteArray welcome =
        Message('R', Int32(0)) + Parameter("server_version", "15.0") +
        Parameter("server_encoding", "UTF8") + Parameter("client_encoding", "UTF8") +
        Parameter("DateStyle", "ISO, MDY") + Parameter("integer_datetimes", "on") +
        Parameter("standard_conforming_strings", "on") + Parameter("TimeZone", "UTC") +
        Message('K', Int32(4242) + Int32(1234567)) + Message('Z', QByteArray(1, 'I'));
    if (!WriteAll(client, welcome))
        return;
    // Counted after the welcome is sent, so a client can see its login finish slightly before
    // LoggedIn rises.
    ++loggedIn;
    // Takes whatever comes, and answers nothing, until the connection closes.
    char sink[4096];
    while (::read(client, sink, sizeof sink) > 0) {
    }
}
