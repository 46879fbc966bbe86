// The station's server without a station: where it listens, which requests
// it answers and how, the status as JSON and as Prometheus metrics, and a
// real server on loopback facing malformed, refused and stalled clients.

#include "serve/ServeAddress.h"
#include "serve/StationBoard.h"
#include "serve/StationPages.h"
#include "serve/StationServer.h"
#include "support/TestApplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace
{

// How long a loopback answer may take on a loaded machine.
constexpr int ANSWER_TIMEOUT = 30000;

// Builds a finished unit with its port and end time fixed, so that two units differ only in what
// the test passes. The defaults of code and result describe a pass; a failed unit has to be given
// both, or it would read "ok" and carry no code.
FinishedUnit Finished(const QString &socket, const QString &serial, bool passed, double seconds,
                      const QString &code = {}, const QString &result = QStringLiteral("ok"))
{
    FinishedUnit unit;
    unit.socket = socket;
    unit.serial = serial;
    unit.port = QStringLiteral("ttyUSB0");
    // These tests name a socket by its USB path, such as 1-1, so both fields get the same text.
    unit.usbPath = socket;
    unit.passed = passed;
    unit.code = code;
    unit.result = result;
    unit.seconds = seconds;
    // A fixed instant in UTC keeps the unit the same on each run and in each time zone.
    unit.ended = QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
    return unit;
}

// What the server answers to bytes sent on a connection of their own: all
// of it, once the server has closed the connection.
QByteArray Exchange(int port, const QByteArray &request)
{
    // The waits below block without running an event loop for other objects, so the server has to
    // answer from a thread of its own. A request should lead the server to close the connection,
    // for instance with Connection: close, or the read loop runs on to its time-out.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Without a connection the answer is empty, which then fails the caller's comparison of the
    // status line.
    if (!socket.waitForConnected(ANSWER_TIMEOUT))
        return {};
    socket.write(request);
    QByteArray answer;
    // Each turn waits for bytes and drains them. The loop ends when the server closes the
    // connection or when a wait brings nothing within the time-out.
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(ANSWER_TIMEOUT))
        answer += socket.readAll();
    // Bytes that came together with the close are still in the socket's buffer when the loop ends,
    // so the buffer is read once more.
    return answer + socket.readAll();
}

QByteArray StatusLine(const QByteArray &answer)
{
    // Cuts before the first CRLF: an answer that begins "HTTP/1.1 200 OK" and goes on with its
    // headers gives just those words, without the line end.
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

// The first tests call the parser, the routing and the renderers directly, on a board's snapshot
// where one is needed, and open no socket. The later ones start a StationServer over a board and
// talk to it as a client would. In those the board is declared before the server, so that it is
// destroyed after it.
class StationServeTest : public QObject
{
    Q_OBJECT

private slots:
    void serveAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("port") << "8080"
                              << "127.0.0.1:8080"
                              << "";
        QTest::newRow("any") << "0.0.0.0:9100"
                             << "0.0.0.0:9100"
                             << "";
        // The brackets part the address's own colons from the one before the port, and they are
        // written back with the address.
        QTest::newRow("ipv6") << "[::1]:8080"
                              << "[::1]:8080"
                              << "";
        // Port 0 is accepted, and is kept as 0 in the text; on binding, the system picks a free
        // port for it.
        QTest::newRow("chosen") << "0"
                                << "127.0.0.1:0"
                                << "";
        // A host name is not looked up. It is refused with the message about the form, not with
        // one about a bad address.
        QTest::newRow("name") << "localhost:80"
                              << ""
                              << "takes [ADDRESS:]PORT, such as 8080, 0.0.0.0:8080 or "
                                 "[::1]:8080; not 'localhost:80'.";
        // Cut to 16 bits, 70000 would become 4464, so the range has to be checked before the
        // number is narrowed to a port.
        QTest::newRow("big") << "70000"
                             << ""
                             << "the port is a number from 0 to 65535; not '70000'.";
        // This has the form of an IPv4 address but a part above 255, so the message quotes the
        // address alone, without the port.
        QTest::newRow("ipv4") << "1.2.3.999:80"
                              << ""
                              << "'1.2.3.999' is no IPv4 address.";
        // The message quotes what stood between the brackets, without the brackets and the port.
        QTest::newRow("ipv6 bad") << "[1:::2:::3]:80"
                                  << ""
                                  << "'1:::2:::3' is no IPv6 address.";
        QTest::newRow("empty") << ""
                               << ""
                               << "takes [ADDRESS:]PORT, such as 8080, 0.0.0.0:8080 or "
                                  "[::1]:8080; not ''.";
    }
    void serveAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(QString, error);
        QString said;
        const std::optional<ServeAddress> parsed = ParseServeAddress(text, &said);
        // Writing the parsed address back makes this a round trip. A refused text compares as the
        // empty string, which is what its row holds.
        QCOMPARE(parsed ? ServeAddressText(*parsed, parsed->port) : QString(), address);
        // Compared for accepted texts too: the parser must leave the message empty when it
        // succeeds.
        QCOMPARE(said, error);
    }

    // Routing depends on the method and the path alone, so these rows need neither a board nor a
    // socket.
    void served_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << 200;
        QTest::newRow("head") << QByteArray("HEAD") << QByteArray("/metrics") << 200;
        // The query is left out of the match: /status.json?x=1 is served as /status.json.
        QTest::newRow("query") << QByteArray("GET") << QByteArray("/status.json?x=1") << 200;
        QTest::newRow("script") << QByteArray("GET") << QByteArray("/station.js") << 200;
        QTest::newRow("events") << QByteArray("GET") << QByteArray("/events") << 200;
        // A path that is served, asked for with another method, is 405 and not 404.
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/") << 405;
        QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/status.json") << 405;
        QTest::newRow("outside") << QByteArray("GET") << QByteArray("/../etc/passwd") << 404;
        QTest::newRow("file") << QByteArray("GET") << QByteArray("/etc/passwd") << 404;
        // Paths are matched as they stand. A doubled slash or a slash at the end makes another
        // path, and nothing tidies it into one that is served.
        QTest::newRow("twice") << QByteArray("GET") << QByteArray("//status.json") << 404;
        QTest::newRow("folder") << QByteArray("GET") << QByteArray("/metrics/") << 404;
    }
    void served()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QCOMPARE(StatusCodeOf(ServedFor(method, path)), status);
    }

    // The counts, the failures by code, the durations' histogram, the units
    // in progress and the record's backlog, as Prometheus reads them; a
    // label's value quoted as the format asks.
    void metrics()
    {
        // The station's name holds quotes and a line break. In the label both must come out
        // escaped, or the break would split the metric's line in two.
        StationBoard board(QStringLiteral("send"), QStringLiteral("line \"4\"\nleft"), {});
        // The backlog is given as a function for the board to ask; its 3 has to show up as
        // rure4_record_actions_waiting 3.
        board.SetRecordWaiting([] { return 3; });
        board.Begin(QStringLiteral("1-1"), QStringLiteral("A1"), QStringLiteral("ttyUSB0"),
                    QStringLiteral("1-1"));
        board.Done(Finished(QStringLiteral("1-1"), QStringLiteral("A1"), true, 1.5));
        // A2 is done without a Begin before it and still counts. A3 below is begun and not done,
        // which leaves one unit in progress.
        board.Done(Finished(QStringLiteral("1-2"), QStringLiteral("A2"), false, 0.25,
                            QStringLiteral("link error 3"), QStringLiteral("link error 3: ...")));
        board.Begin(QStringLiteral("1-3"), QStringLiteral("A3"), QStringLiteral("ttyUSB2"),
                    QStringLiteral("1-3"));
        // Split into lines so that each expected text has to match a whole line: a count of 2 is
        // not found in a count of 20.
        const QStringList lines = QString::fromUtf8(MetricsText(board.Snapshot())).split('\n');
        // The buckets are cumulative. Of the durations 0.25 and 1.5, one is at most 0.5, still one
        // is at most 1, and both are at most 2 and +Inf; their sum is 1.75.
        for (const char *line :
             {"rure4_units_total{result=\"pass\"} 1", "rure4_units_total{result=\"fail\"} 1",
              "# TYPE rure4_unit_failures_total counter",
              "rure4_unit_failures_total{code=\"link error 3\"} 1",
              "# TYPE rure4_unit_duration_seconds histogram",
              "rure4_unit_duration_seconds_bucket{le=\"0.5\"} 1",
              "rure4_unit_duration_seconds_bucket{le=\"1\"} 1",
              "rure4_unit_duration_seconds_bucket{le=\"2\"} 2",
              "rure4_unit_duration_seconds_bucket{le=\"+Inf\"} 2",
              "rure4_unit_duration_seconds_sum 1.75", "rure4_unit_duration_seconds_count 2",
              "# TYPE rure4_units_in_progress gauge", "rure4_units_in_progress 1",
              "rure4_record_actions_waiting 3", "# TYPE rure4_station_start_time_seconds gauge",
              "rure4_station_info{version=\"" RURE4_FILE_VERSION
              "\",command=\"send\",station=\"line \\\"4\\\"\\nleft\"} 1"})
            QVERIFY2(lines.contains(QLatin1String(line)), line);
    }

    // The status as JSON: a tile per socket of the list from the start, each
    // text as the device gave it, the session's counts and yield.
    void statusJson()
    {
        // A serial number with markup and quotes in it. The JSON has to give it back unchanged, as
        // it carries the device's text and not HTML.
        const QString hostile = QStringLiteral("<img src=x onerror=alert(1)>\"'&");
        StationBoard board(QStringLiteral("get"), {},
                           {QStringLiteral("1-1"), QStringLiteral("1-2")});
        board.Begin(QStringLiteral("1-1"), hostile, QStringLiteral("ttyUSB0"),
                    QStringLiteral("1-1"));
        // Progress names the unit by its port, ttyUSB0, the one Begin was given for socket 1-1.
        board.Progress(QStringLiteral("ttyUSB0"), QStringLiteral("read 3 of 71 memories"), 3, 71);
        QJsonObject status = QJsonDocument::fromJson(StatusJson(board.Snapshot())).object();
        QJsonArray tiles = status.value(QStringLiteral("tiles")).toArray();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles.at(0)[QStringLiteral("state")], QJsonValue(QStringLiteral("working")));
        QCOMPARE(tiles.at(0)[QStringLiteral("serial")], QJsonValue(hostile));
        QCOMPARE(tiles.at(0)[QStringLiteral("activity")],
                 QJsonValue(QStringLiteral("read 3 of 71 memories")));
        QCOMPARE(tiles.at(1)[QStringLiteral("state")], QJsonValue(QStringLiteral("idle")));
        // With no unit done there is no yield to work out, so it is null and not 0. A missing key
        // would read as undefined and fail here.
        QCOMPARE(status[QStringLiteral("session")][QStringLiteral("yield")], QJsonValue());

        board.Done(Finished(QStringLiteral("1-1"), hostile, false, 2,
                            QStringLiteral("exit status 1"),
                            QStringLiteral("Memory004: file 12, unit 13")));
        status = QJsonDocument::fromJson(StatusJson(board.Snapshot())).object();
        tiles = status.value(QStringLiteral("tiles")).toArray();
        QCOMPARE(tiles.at(0)[QStringLiteral("state")], QJsonValue(QStringLiteral("fail")));
        QCOMPARE(tiles.at(0)[QStringLiteral("result")],
                 QJsonValue(QStringLiteral("Memory004: file 12, unit 13")));
        const QJsonObject session = status.value(QStringLiteral("session")).toObject();
        QCOMPARE(session[QStringLiteral("done")], QJsonValue(1));
        QCOMPARE(session[QStringLiteral("failed")], QJsonValue(1));
        // Now none of one unit passed, so the yield is the number 0, unlike the null before the
        // first unit.
        QCOMPARE(session[QStringLiteral("yield")], QJsonValue(0));
        QCOMPARE(session[QStringLiteral("in_progress")], QJsonValue(0));
        QCOMPARE(status[QStringLiteral("last_units")][0][QStringLiteral("verdict")],
                 QJsonValue(QStringLiteral("FAIL")));
        // An event is one data line, whatever the texts hold.
        const QByteArray event = StatusEvent(board.Snapshot());
        QVERIFY(event.startsWith("event: status\ndata: {"));
        // The three line ends are the one after the event's name, the one after the data and the
        // blank line that closes the event. The JSON itself must add none, or the data would be
        // cut short.
        QCOMPARE(event.count('\n'), 3);
    }

    // The page carries no script of its own, and its script writes no markup.
    void pageRunsOnlyItsOwnScript()
    {
        QVERIFY(StationPage().contains("<script src=\"/station.js\" defer></script>"));
        // Counted without the closing bracket, so that a script tag with other attributes would be
        // found as well.
        QCOMPARE(StationPage().count("<script"), 1);
        QVERIFY(!StationScript().contains("innerHTML"));
        QVERIFY(!StationScript().contains("insertAdjacentHTML"));
        QVERIFY(!StationScript().contains("document.write"));
        // Text set through textContent is shown as it is and not parsed as markup, which matters
        // for serial numbers like the one in statusJson.
        QVERIFY(StationScript().contains("textContent"));
    }

    // A real server: what it answers, with which headers, to good, refused
    // and malformed requests.
    void answers_data()
    {
        // The requests are written out byte by byte, since a client library would tidy paths and
        // headers before sending. An empty "contains" is met by whatever answer comes.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("contains");
        QTest::newRow("page") << QByteArray(
                                     "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                              << QByteArray("HTTP/1.1 200 OK")
                              << QByteArray("Content-Security-Policy: default-src 'none'; "
                                            "script-src 'self';");
        QTest::newRow("nosniff")
            << QByteArray("GET /status.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK") << QByteArray("X-Content-Type-Options: nosniff");
        QTest::newRow("metrics")
            << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK") << QByteArray("rure4_units_total{result=\"pass\"} 0");
        // The body has the four bytes that Content-Length announces. The refusal has to name the
        // methods that are allowed.
        QTest::newRow("post")
            << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nConnection: "
                          "close\r\n\r\nabcd")
            << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray("Allow: GET, HEAD");
        QTest::newRow("outside")
            << QByteArray("GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("Not found");
        // This row and the next do not ask for the connection to be closed. The server has to
        // close it after its 400, or Exchange waits out its full time-out.
        QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\r\n\r\n")
                                 << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
        QTest::newRow("header") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nno colon\r\n\r\n")
                                 << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, contains);
        StationBoard board(QStringLiteral("send"), {}, {});
        StationServer server(board);
        QString error;
        // Start returns false and fills the error when it cannot listen, so the reason is shown if
        // this fails.
        QVERIFY2(server.Start(ServeAddress(), &error), qPrintable(error));
        QVERIFY(server.Port() > 0);
        const QByteArray answer = Exchange(server.Port(), request);
        QCOMPARE(StatusLine(answer), status);
        QVERIFY2(answer.contains(contains), answer.constData());
    }

    // The event stream starts with the board, and brings each change.
    void eventsBringEachChange()
    {
        StationBoard board(QStringLiteral("send"), {}, {QStringLiteral("1-1")});
        StationServer server(board);
        QString error;
        QVERIFY2(server.Start(ServeAddress(), &error), qPrintable(error));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(server.Port()));
        QVERIFY(client.waitForConnected(ANSWER_TIMEOUT));
        // The stream stays open after the first event, so Exchange, which waits for the close,
        // cannot be used here.
        client.write("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray stream;
        // The expression is run again at each try and adds what has come since, so a text split
        // over two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((stream += client.readAll()).contains("\"state\":\"idle\""),
                                 ANSWER_TIMEOUT);
        QVERIFY(stream.contains("Content-Type: text/event-stream"));
        // No second request is sent: the change has to reach the client over the stream that is
        // already open.
        board.Done(Finished(QStringLiteral("1-1"), QStringLiteral("SIM0001"), true, 1));
        QTRY_VERIFY_WITH_TIMEOUT((stream += client.readAll()).contains("\"state\":\"pass\""),
                                 ANSWER_TIMEOUT);
    }

    // Clients that connect and send nothing, or read nothing, hold no change
    // of the board up, take at most the server's places, and leave the
    // server free to stop.
    void stalledClientsHoldNothingUp()
    {
        StationBoard board(QStringLiteral("send"), {}, {});
        // Held by a pointer so that the server can be destroyed while the clients are still
        // connected.
        auto server = std::make_unique<StationServer>(board);
        QString error;
        QVERIFY2(server->Start(ServeAddress(), &error), qPrintable(error));
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        // Eight clients more than the server has places for.
        for (unsigned i = 0; i < StationServer::MAXIMUM_CLIENTS + 8; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            // With a buffer of one byte the socket takes almost nothing in, so what the server
            // sends piles up on the way and its writes stall.
            client->setReadBufferSize(1);
            client->connectToHost(QHostAddress::LocalHost, quint16(server->Port()));
            QVERIFY(client->waitForConnected(ANSWER_TIMEOUT));
            // Half of them ask for the stream and then read nothing more.
            if (i % 2 == 0)
                client->write("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
            // Sends the request now, as no event loop runs here to do it later.
            client->flush();
            clients.push_back(std::move(client));
        }
        // Written out in full, the serial numbers alone would come to 2000 times 4000, or 8
        // million characters for each stream. A board that waited for its readers would hang in
        // this loop.
        for (int unit = 0; unit < 2000; ++unit)
            board.Done(Finished(QStringLiteral("1-1"), QString(4000, QLatin1Char('x')), true, 1));
        QCOMPARE(board.Snapshot().done, 2000);
        // Has to return although the clients are connected and do not read.
        server->Stop();
        server.reset();
        // The port is free again for the next station.
        StationBoard next(QStringLiteral("send"), {}, {});
        StationServer again(next);
        QVERIFY2(again.Start(ServeAddress(), &error), qPrintable(error));
        QCOMPARE(StatusLine(Exchange(again.Port(),
                                     "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
                 QByteArray("HTTP/1.1 200 OK"));
    }

    // A second server on the port of the first is refused, and says why.
    void aPortInUseIsSaid()
    {
        StationBoard board(QStringLiteral("send"), {}, {});
        StationServer first(board);
        QString error;
        QVERIFY2(first.Start(ServeAddress(), &error), qPrintable(error));
        StationServer second(board);
        ServeAddress same;
        same.port = first.Port();
        // The port is the one the first server really listens on, so the second has to be refused
        // while the first is alive.
        QVERIFY(!second.Start(same, &error));
        // The message joins the address, the port and the system's own reason, here in the words
        // Linux uses.
        QCOMPARE(error, QStringLiteral("cannot serve on 127.0.0.1:%1: Address already in use")
                            .arg(first.Port()));
    }
};

// The class is declared in a .cpp file, so the code moc makes for Q_OBJECT has to be included
// after it.
RURE4_TEST_MAIN(StationServeTest)
#include "tst_stationserve.moc"
