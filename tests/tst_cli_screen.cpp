// The station's screen (rure4-cli --watch --serve) in a real browser, and its
// metrics scraped by a real Prometheus: Debian's chromium, headless, and
// Debian's prometheus, each started by the test with a folder of its own.

#include "support/CliProcess.h"
#include "support/HeadlessBrowser.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <memory>

namespace
{

// What a slow machine may take for a browser's page or a scrape to show a change.
constexpr int SHOW_TIMEOUT = 90000;

// Read as markup this text would add an img element to the page and run its handler. The first
// test therefore looks for it as plain text in the tile and also counts the page's img elements.
const QString HOSTILE_SERIAL = QStringLiteral("<img src=x onerror=alert(1)>");

// The address the station says it serves its screen on.
QString ServedAddress(const RunningCli &station)
{
    // Group 1 takes the host and port without the scheme or the closing slash, so the result fits
    // a URL, a scrape target or a later --serve argument alike.
    static const QRegularExpression said(
        QStringLiteral("screen is served on http://([0-9.]+:[0-9]+)/"));
    // Without a match captured(1) is empty. Callers poll until it is not, since the station prints
    // the line some time after it starts.
    return said.match(station.err).captured(1);
}

// A loopback port no one listens on now.
int FreePort()
{
    // Port 0 lets the system choose. The listening socket closes when this function returns, which
    // frees the port for the program started next; the number is held by nobody in between, so ask
    // for it just before use. A failed listen gives 0, which the caller must check for.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The body of a GET, waited for at most a generous bound; empty on failure.
QByteArray Get(const QUrl &url)
{
    // The manager lives only for this call and owns the reply, so nothing of the request outlasts
    // the function.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, the finished signal or these 30 seconds, ends the loop; the lines
    // below then tell the two apart.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // After a timeout the reply is not finished, and after a refused connection or an HTTP error
    // status error() is set. Both give an empty body, so a caller can poll a server that is still
    // starting.
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                ? reply->readAll()
                                : QByteArray();
    // Ends the request if the timeout cut the wait short; a reply that has finished is not
    // affected.
    reply->abort();
    reply->deleteLater();
    return body;
}

// The text of the tile for socket on the page, through textContent.
QString TileText(HeadlessBrowser &browser, const QString &socket, const QString &part)
{
    // The script goes through the tiles until one has exactly the socket's name, then reads the
    // part inside it. A missing tile or part gives '', so a test can poll before the page has
    // drawn it. Both strings enter the script as JSON literals: socket 1-1 becomes ["1-1"], and
    // cutting the first and last character leaves "1-1" with its quotes and escapes. Both go into
    // one arg call, so a %2 within the first would not be replaced.
    return browser
        .Evaluate(QStringLiteral("(() => { for (const tile of document.querySelectorAll('.tile'))"
                                 " if (tile.querySelector('.socket').textContent === %1) {"
                                 " const part = tile.querySelector(%2);"
                                 " return part ? part.textContent : ''; } return ''; })()")
                      .arg(QString::fromUtf8(
                               QJsonDocument(QJsonArray{socket}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1),
                           QString::fromUtf8(
                               QJsonDocument(QJsonArray{part}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1)))
        .toString();
}

QString ConnectionText(HeadlessBrowser &browser)
{
    return browser
        .Evaluate(QStringLiteral("document.getElementById('connection-text').textContent"))
        .toString();
}

// Where the pictures of the screen go, when asked for (scripts/take-screenshots).
void KeepScreenshot(HeadlessBrowser &browser, const QString &name)
{
    // Unset or empty means no pictures are kept, and the test runs the same otherwise.
    const QString folder = qEnvironmentVariable("RURE4_STATION_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).filePath(name));
    // The folder must exist already, as opening a file does not create it. In this helper a
    // failing QVERIFY marks the test as failed but returns from the helper only, so the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(browser.Screenshot());
}

} // namespace

// The tests run the real command with --watch --serve on simulated devices. Its output, the page
// and the metrics change in their own time, so the tests poll for one decisive state and then
// compare the rest at once.
class CliScreenTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }

private slots:
    // Runs before each test. The folder belongs to the test object and is shared by its tests; two
    // of them write screen.rure4 there, each writing it anew before its station starts.
    void init() { QVERIFY(folder.isValid()); }

    // The operator's screen follows the station: a unit that does not answer
    // yet is working, one that fails shows FAIL with its reason, and once the
    // first answers it shows PASS with its serial number as the characters
    // the device gave, run as nothing. When the station ends the screen says
    // so, and it is live again by itself once the station runs again.
    void theScreenFollowsTheStation()
    {
        HeadlessBrowser browser;
        QString error;
        QVERIFY2(browser.Start(1920, 1080, &error), qPrintable(error));
        SimulatedDevices::Unit hostile;
        hostile.serial = HOSTILE_SERIAL;
        // The order gives the sockets: the first unit is seen at 1-1 and index 0, the second, with
        // its default serial number, at 1-2 and index 1.
        SimulatedDevices devices(Units{hostile, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // This comes before the station starts, so that 1-1 stays at WORKING until the test
        // releases it and the state cannot pass by unseen.
        devices.LeaveProgramMode(0);
        // ApplyOptions returns the error's text, so an empty string means the fault is set. It is
        // what makes 1-2 fail with a link error below.
        QCOMPARE(
            devices.ApplyOptions(1, {QStringLiteral("--silent-once-at"), QStringLiteral("60")}),
            QString());
        const QString file = Path(QStringLiteral("screen.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        // Both runs of the station share these arguments and differ in --serve alone. Naming the
        // ports gives the second run its tile for 1-1 even while no unit is plugged in there.
        const QStringList arguments = {QStringLiteral("send"),        QStringLiteral("--watch"),
                                       QStringLiteral("--port"),      QStringLiteral("1-1"),
                                       QStringLiteral("--port"),      QStringLiteral("1-2"),
                                       QStringLiteral("--no-record"), file};

        // Held by pointer because a second station takes its place later. With --serve 0 the test
        // does not know the port beforehand and reads it from the station's output.
        auto station = std::make_unique<RunningCli>(
            arguments + QStringList{QStringLiteral("--serve"), QStringLiteral("0")});
        QTRY_VERIFY_WITH_TIMEOUT(!ServedAddress(*station).isEmpty(), FINISH_TIMEOUT);
        // Kept because the second station must serve on the same address for the page already open
        // to find it again.
        const QString address = ServedAddress(*station);
        QVERIFY(browser.Open(QStringLiteral("http://%1/").arg(address)));

        QTRY_COMPARE_WITH_TIMEOUT(TileText(browser, QStringLiteral("1-1"), QStringLiteral(".word")),
                                  QStringLiteral("WORKING"), SHOW_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(
            TileText(browser, QStringLiteral("1-1"), QStringLiteral(".activity")),
            QStringLiteral("waiting for program mode"), SHOW_TIMEOUT);
        // The failure is waited for while 1-1 is still held back, which shows that one unit's wait
        // does not hold up the other. The reason and serial number are then read without polling.
        QTRY_COMPARE_WITH_TIMEOUT(TileText(browser, QStringLiteral("1-2"), QStringLiteral(".word")),
                                  QStringLiteral("FAIL"), SHOW_TIMEOUT);
        QVERIFY2(TileText(browser, QStringLiteral("1-2"), QStringLiteral(".reason"))
                     .contains(QStringLiteral("link error")),
                 qPrintable(TileText(browser, QStringLiteral("1-2"), QStringLiteral(".reason"))));
        QCOMPARE(TileText(browser, QStringLiteral("1-2"), QStringLiteral(".serial")),
                 QStringLiteral("SIM0002"));
        QCOMPARE(ConnectionText(browser), QStringLiteral("Live"));
        KeepScreenshot(browser, QStringLiteral("station-screen-working.png"));

        // Only now may 1-1 go on: its waiting state has been seen and the picture of it taken.
        devices.BackToProgramMode(0);
        QTRY_COMPARE_WITH_TIMEOUT(TileText(browser, QStringLiteral("1-1"), QStringLiteral(".word")),
                                  QStringLiteral("PASS"), SHOW_TIMEOUT);
        QCOMPARE(TileText(browser, QStringLiteral("1-1"), QStringLiteral(".serial")),
                 HOSTILE_SERIAL);
        // A serial number inserted as markup would make this count 1, even if the text compared
        // above looked right.
        QCOMPARE(browser.Evaluate(QStringLiteral("document.querySelectorAll('img').length")),
                 QJsonValue(0));
        QCOMPARE(browser.Evaluate(QStringLiteral("document.getElementById('passed').textContent")),
                 QJsonValue(QStringLiteral("1")));
        // One unit passed and one failed, so 1 of 2 gives 50.0 %.
        QCOMPARE(browser.Evaluate(QStringLiteral("document.getElementById('yield').textContent")),
                 QJsonValue(QStringLiteral("50.0 %")));
        KeepScreenshot(browser, QStringLiteral("station-screen-pass.png"));

        // The first station has to end before the page can report it gone, and before the second
        // can listen on the same address.
        station->Signal(SIGINT);
        QVERIFY2(station->Finish(), qPrintable(station->Text()));
        // Only the start of the text is compared; what follows it is left open.
        QTRY_VERIFY_WITH_TIMEOUT(ConnectionText(browser).startsWith(QStringLiteral("Station gone")),
                                 SHOW_TIMEOUT);
        QCOMPARE(browser.Evaluate(QStringLiteral("document.body.className")),
                 QJsonValue(QStringLiteral("gone")));
        KeepScreenshot(browser, QStringLiteral("station-screen-gone.png"));

        // The units are taken away meanwhile: the new session's tiles wait
        // for the next.
        devices.Unplug(0);
        devices.Unplug(1);
        // The new process is constructed before the assignment destroys the old object. That works
        // because the old one has already finished and no longer holds the address.
        station = std::make_unique<RunningCli>(arguments +
                                               QStringList{QStringLiteral("--serve"), address});
        // The browser is not told to open the page again, so Live can come only from the page's
        // own reconnection.
        QTRY_COMPARE_WITH_TIMEOUT(ConnectionText(browser), QStringLiteral("Live"), SHOW_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(TileText(browser, QStringLiteral("1-1"), QStringLiteral(".word")),
                                  QStringLiteral("IDLE"), SHOW_TIMEOUT);
        // The count starts from 0 in a new session; the two units done in the first one are not
        // carried over.
        QCOMPARE(browser.Evaluate(QStringLiteral("document.getElementById('done').textContent")),
                 QJsonValue(QStringLiteral("0")));
        station->Signal(SIGINT);
        QVERIFY2(station->Finish(), qPrintable(station->Text()));
    }

    // A unit that fails fills its tile with FAIL and the reason, large, for
    // the operator two metres away.
    void aFailureReadsFromAfar()
    {
        HeadlessBrowser browser;
        QString error;
        QVERIFY2(browser.Start(1920, 1080, &error), qPrintable(error));
        SimulatedDevices devices(Units{{}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Index 2 is the third unit, the one at socket 1-3. The other two have no fault set.
        QCOMPARE(
            devices.ApplyOptions(2, {QStringLiteral("--silent-once-at"), QStringLiteral("60")}),
            QString());
        const QString file = Path(QStringLiteral("screen.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--no-record"), QStringLiteral("--serve"),
                            QStringLiteral("0"), file});
        QTRY_VERIFY_WITH_TIMEOUT(!ServedAddress(station).isEmpty(), FINISH_TIMEOUT);
        QVERIFY(browser.Open(QStringLiteral("http://%1/").arg(ServedAddress(station))));
        // A failed unit counts as done too, so 3 means that both good units and the faulty one
        // have their verdict and the tiles have settled.
        QTRY_COMPARE_WITH_TIMEOUT(
            browser.Evaluate(QStringLiteral("document.getElementById('done').textContent")),
            QJsonValue(QStringLiteral("3")), SHOW_TIMEOUT);
        QCOMPARE(TileText(browser, QStringLiteral("1-3"), QStringLiteral(".word")),
                 QStringLiteral("FAIL"));
        // The verdict's word is at least 60 pixels high on a 1920 x 1080 screen.
        QVERIFY(browser
                    .Evaluate(QStringLiteral(
                        "parseFloat(getComputedStyle(document.querySelector('.tile.fail .word'))"
                        ".fontSize) >= 60"))
                    .toBool());
        KeepScreenshot(browser, QStringLiteral("station-screen-fail.png"));
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
    }

    // Prometheus scrapes the station every second, and answers a query for
    // the units passed.
    void prometheusScrapesTheStation()
    {
        // An empty path means the program was not found in PATH. The test then fails with the hint
        // below instead of being skipped.
        const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
        QVERIFY2(!prometheus.isEmpty(), "prometheus is not installed (Debian's package "
                                        "prometheus; scripts/install-deps installs it)");
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("scraped.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--no-record"), QStringLiteral("--serve"),
                            QStringLiteral("0"), file});
        QTRY_VERIFY_WITH_TIMEOUT(!ServedAddress(station).isEmpty(), FINISH_TIMEOUT);
        // Two units are plugged in, and two lines of output are awaited before Prometheus starts.
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);

        // Holds the configuration, the log and the database. It is declared before the process, so
        // on an early return the process is destroyed, and with that killed, before its folder is
        // removed.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString config = QDir(data.path()).filePath(QStringLiteral("prometheus.yml"));
        // Prometheus would scrape once a minute by default, which leaves little room within
        // SHOW_TIMEOUT; one second gives many tries.
        WriteFile(config, QStringLiteral("global:\n"
                                         "  scrape_interval: 1s\n"
                                         "scrape_configs:\n"
                                         "  - job_name: station\n"
                                         "    static_configs:\n"
                                         "      - targets: ['%1']\n")
                              .arg(ServedAddress(station))
                              .toUtf8());
        const int port = FreePort();
        QVERIFY(port > 0);
        QProcess server;
        // Standard error joins standard output and both go to a file, so there is no pipe for the
        // test to keep reading.
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(QDir(data.path()).filePath(QStringLiteral("prometheus.log")));
        server.start(prometheus, {QStringLiteral("--config.file=") + config,
                                  QStringLiteral("--storage.tsdb.path=") +
                                      QDir(data.path()).filePath(QStringLiteral("tsdb")),
                                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
        QVERIFY(server.waitForStarted());
        // The escapes decode to rure4_units_total{result="pass"}. arg replaces only the lowest
        // numbered marker, here %1, and so leaves %3D, %7B and %22 as they are. A second arg call
        // would take %3 for a marker and spoil the query.
        const QUrl query(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query="
                                        "rure4_units_total%7Bresult%3D%22pass%22%7D")
                             .arg(port));
        // Follows data, result, first element, value in the answer. The value is a pair of time
        // and text, so index 1 holds the count, such as "2". While Prometheus is starting or has
        // no sample yet, the body or the result list is empty and this gives an empty string,
        // which keeps the poll going.
        const auto passed = [&query] {
            const QJsonArray results = QJsonDocument::fromJson(Get(query))
                                           .object()
                                           .value(QStringLiteral("data"))
                                           .toObject()
                                           .value(QStringLiteral("result"))
                                           .toArray();
            return results.isEmpty() ? QString()
                                     : results.first()
                                           .toObject()
                                           .value(QStringLiteral("value"))
                                           .toArray()
                                           .at(1)
                                           .toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(passed(), QStringLiteral("2"), SHOW_TIMEOUT);
        // Prometheus is asked to end and waited for, so that it no longer writes to its folder
        // when that is removed, and it stops scraping before the station ends.
        server.terminate();
        QVERIFY(server.waitForFinished(FINISH_TIMEOUT));
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
    }
};

RURE4_TEST_MAIN(CliScreenTest)
#include "tst_cli_screen.moc"
