/*
 * Runs the requests, the opening of the port and the error messages of a KOV link against a
 * simulated device instead of real hardware. Typically a test opens the port with Connect, gives
 * the device a memory value or a fault, runs one exchange, and then compares both the returned
 * LinkError and the frames the device recorded. The tests of the port cycle skip Connect, because
 * the cycle opens and closes the port itself. Message windows are recorded in place of being
 * shown, so their texts can be compared too. Faults and settings belong to one device object, and
 * a new one is made for each test.
 */
#include "app/WindowPortCycle.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/LinkError.h"
#include "link/PortCycle.h"
#include "support/HangGuard.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <climits>
#include <functional>
#include <memory>

namespace
{

// The tail shared by the messages for RequestNotSent and ReplyFailed; it brings its own two
// carriage returns, so the sentence before it ends at the full stop.
const QString CHECK_MODE = QStringLiteral(
    "\r\rEnsure the KOV Series 4 is in program mode and correct COM port is selected.");
// One text for two errors: NotIdentified and OtherSeries are told apart in the code, but the user
// reads the same message.
const QString NOT_A_KOV =
    QStringLiteral("The connected device is not a KOV Series 4.\r\rEnsure a KOV Series 4 is in "
                   "program mode and correct COM port is selected.");

// Long enough that a read which waits its whole time-out instead of
// returning fails the test by the test's own time limit.
constexpr int FOREVER = INT_MAX;

// One exchange with the device, as a test table names it.
using Exchange = std::function<LinkError(TComPort &port)>;

} // namespace

class LinkTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;
    // Declared after the device, so it is also destroyed before it should cleanup not have run.
    std::unique_ptr<TComPort> port;

    // A port on the simulated device, open.
    void Connect()
    {
        // A simulator that did not start is reported with its own error here, before it could pass
        // for a fault of the port.
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        port->SetPort(SimulatedDevice::PortName());
        QString reason;
        QVERIFY2(port->Open(&reason), qPrintable(reason));
        QVERIFY(port->Connected());
    }

private slots:
    // QTest calls this before each test function and again before each row of a table, so
    // memories, faults and recorded frames do not carry over from one row to the next.
    void init()
    {
        // With Record, a message lands in the fixture's messages list, where the tests read it.
        InitWindowFixture(MessageWindows::Record);
        device = std::make_unique<SimulatedDevice>();
        port = std::make_unique<TComPort>();
    }
    void cleanup()
    {
        CleanupWindowFixture();
        // The port goes first, because a test may leave it open on the device's node.
        port.reset();
        device.reset();
    }

    // A port that does not open at once is tried again at the interval
    // until the wait has passed: it opens once its device node is there, and
    // the last failure is kept when it never is. The clock is the test's.
    void aPortIsTriedAgainUntilTheWaitHasPassed_data()
    {
        // The expected figures follow from an interval of 100 ms. With a wait of 3000 and a device
        // back after the third pause, 3 pauses make 300 ms; with a wait of 1000 and no device, 10
        // pauses make 1000 ms.
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("appearsAfterPauses"); // -1: never
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<qint64>("waited");
        QTest::newRow("appears within the wait") << 3000 << 3 << true << 3 << qint64(300);
        QTest::newRow("never appears") << 1000 << -1 << false << 10 << qint64(1000);
        // The device would come back after one pause, but with a wait of 0 there is no pause, so
        // the single try fails.
        QTest::newRow("no wait: one try") << 0 << 1 << false << 0 << qint64(0);
        // The last pause is cut to what is left of the wait: 100 + 100 + 50 = 250, not 300.
        QTest::newRow("a wait that is no whole number of intervals")
            << 250 << -1 << false << 3 << qint64(250);
    }
    void aPortIsTriedAgainUntilTheWaitHasPassed()
    {
        QFETCH(int, waitMs);
        QFETCH(int, appearsAfterPauses);
        QFETCH(bool, opened);
        QFETCH(int, pauses);
        QFETCH(qint64, waited);
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        // Unplugged before the first try, so that try is bound to fail and the outcome rests on
        // the pauses.
        device->Unplug();
        port->SetPort(SimulatedDevice::PortName());
        // An arbitrary start other than 0: the wait has to be measured from the moment the trying
        // begins, not from the clock's zero.
        qint64 now = 5000;
        int paused = 0;
        OpenPatience patience;
        patience.waitMs = waitMs;
        patience.intervalMs = 100;
        patience.now = [&] { return now; };
        int told = 0;
        patience.tryingAgain = [&] { ++told; };
        // Time passes here alone, so the test takes no real waiting. The count is raised before it
        // is compared, so it runs from 1 and a row with -1 is never matched.
        patience.pause = [&](int ms) {
            now += ms;
            if (++paused == appearsAfterPauses)
                QVERIFY(device->Replug());
        };

        QCOMPARE(OpenWithin(*port, patience), opened);
        QCOMPARE(port->Connected(), opened);
        QCOMPARE(paused, pauses);
        QCOMPARE(now - 5000, waited);
        // The notice comes once for the whole wait, however many pauses follow, and not at all
        // when there is just one try.
        QCOMPARE(told, pauses > 0 ? 1 : 0);
        if (!opened)
            QCOMPARE(int(port->OpenFailure()), int(PortOpenFailure::Unavailable));
    }

    // Asked to stop, the trying ends at once.
    void aStopEndsTheTrying()
    {
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        device->Unplug();
        port->SetPort(SimulatedDevice::PortName());
        int paused = 0;
        OpenPatience patience;
        // A wait of a minute that the test must not use up: the pause returns at once, and the
        // stop turns true after the second one.
        patience.waitMs = 60000;
        patience.pause = [&](int) { ++paused; };
        patience.stopped = [&] { return paused == 2; };
        QVERIFY(!OpenWithin(*port, patience));
        // Exactly two: the stop is asked about before a third pause could begin.
        QCOMPARE(paused, 2);
    }

    void readsMemories_data()
    {
        // The rows take the first and the last memory, 0 and 159, and the smallest and largest
        // byte, 0 and 255.
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("value");
        QTest::newRow("memory 0 value 0") << 0 << 0;
        QTest::newRow("memory 42 value 171") << 42 << 171;
        // The value equals the terminator of the reply, which then reads 13 13. The value has to
        // be taken by its place; a search for the first CR would find it empty.
        QTest::newRow("value CR") << 7 << 13;
        QTest::newRow("value LF") << 8 << 10;
        QTest::newRow("memory 159 value 255") << 159 << 255;
    }
    void readsMemories()
    {
        QFETCH(int, memory);
        QFETCH(int, value);
        Connect();
        // Set inside the device, past the link, so the read is tested without relying on a write.
        device->SetMemory(memory, std::uint8_t(value));
        std::uint8_t received = 0;
        QCOMPARE(ReadMemory(*port, memory, &received), LinkError::None);
        QCOMPARE(int(received), value);
        // The whole list is compared, so a second request for the same memory would fail the test
        // as well.
        QCOMPARE(device->Frames(), QList<QByteArray>{MemoryReadRequest(memory)});
    }

    void readReturnsAsSoonAsTheReplyIsThere()
    {
        Connect();
        // The time-out is changed on a port that is already open and counts from the next read on.
        port->Timeouts.ReadTotalConstant = FOREVER;
        // Steps of 53 give memories 0, 53, 106 and 159, which takes in both ends of the range.
        for (int memory = 0; memory < 160; memory += 53) {
            std::uint8_t value = 0;
            QCOMPARE(ReadMemory(*port, memory, &value), LinkError::None);
            QCOMPARE(int(value), int(defaultImage[memory]));
        }
    }

    void writesMemories()
    {
        Connect();
        QCOMPARE(WriteMemory(*port, 7, 12), LinkError::None);
        QCOMPARE(WriteMemory(*port, 120, 7), LinkError::None);
        QCOMPARE(int(device->Memories()[7]), 12);
        QCOMPARE(int(device->Memories()[120]), 7);
        // The frames are compared as well as the memories, which pins the bytes on the wire and
        // their order, not just their effect.
        QCOMPARE(device->Frames(), (QList<QByteArray>{QByteArray::fromHex("2A3030373031320D"),
                                                      QByteArray::fromHex("2A3132303030370D")}));
    }

    void factoryResetRestoresTheDeviceDefaults()
    {
        Connect();
        // Changes a memory first, so that the comparison with the default image does not rest on a
        // device nobody has touched.
        QCOMPARE(WriteMemory(*port, 3, 9), LinkError::None);
        QCOMPARE(FactoryReset(*port), LinkError::None);
        QVERIFY(device->Memories() == defaultImage);
        // The write above left a frame of its own, so the reset's is the last one.
        QCOMPARE(device->Frames().last(), QByteArray("*200300\r"));
    }

    void identifiesTheDevice_data()
    {
        QTest::addColumn<char>("revision");
        QTest::newRow("revision e") << 'e';
        QTest::newRow("revision f") << 'f';
    }
    void identifiesTheDevice()
    {
        QFETCH(char, revision);
        Connect();
        device->SetRevision(revision);
        const Identification result = IdentifyDevice(*port);
        QCOMPARE(result.error, LinkError::None);
        // Series and revision are characters, so this is the digit '4' and not the number 4.
        QCOMPARE(result.identity.series, '4');
        QCOMPARE(result.identity.revision, revision);
        // An identification is two requests: a read of memory 0, then "R". The frame counts of the
        // failure tests below build on this order.
        QCOMPARE(device->Frames(), (QList<QByteArray>{"?000", "R"}));
    }

    void identificationDiscardsLeftoverBytes()
    {
        Connect();
        // A reply nobody read is waiting in the input queue.
        QCOMPARE(port->Write("R", 1), 1);
        // Waits for the complete reply of seven bytes. Were part of it still on its way, it could
        // arrive after the flush and the test would no longer check what it means to.
        QTRY_COMPARE(port->InputCount(), 7);
        const Identification result = IdentifyDevice(*port);
        QCOMPARE(result.error, LinkError::None);
        QCOMPARE(result.identity.revision, 'f');
        // The old reply was dropped and the new one read to its end, so the queue is empty.
        QCOMPARE(port->InputCount(), 0);
    }

    // A device that keeps sending: the flush before the identification ends,
    // whether it finds the line silent for a moment (and the reply then drowns
    // in the noise) or gives up after a second of bytes, and the action fails
    // with a reply error.
    void aLineThatWillNotFallSilentFailsTheIdentification()
    {
        sim::Faults faults;
        faults.chatter = true;
        device->SetFaults(faults);
        Connect();
        // Any byte wakes the device; from then on it keeps sending.
        QCOMPARE(port->Write("R", 1), 1);
        // The identification must start with the noise already coming in, or its flush would meet
        // a line that is still quiet.
        QTRY_VERIFY(port->InputCount() > 0);
        Identification result;
        {
            // The guard covers the identification alone; the inner block ends it before the result
            // is compared.
            HangGuard guard("the flush of a line that keeps bringing bytes");
            result = IdentifyDevice(*port);
        }
        QCOMPARE(result.error, LinkError::ReplyFailed);
    }

    void identificationFailures_data()
    {
        QTest::addColumn<QStringList>("options"); // rure4-sim's
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<int>("frames"); // requests the device received
        // The memory read comes first, so its failure ends the identification before "R" is sent:
        // one frame. In the other rows the memory read succeeds and the reply to "R" is at fault:
        // two frames.
        QTest::newRow("memory 0 silent")
            << QStringList{"--silent-at", "0"} << LinkError::ReplyFailed << 1;
        // One byte short of the seven expected is a failed read, not a wrong device.
        QTest::newRow("identify reply of six bytes")
            << QStringList{"--short-identify"} << LinkError::ReplyFailed << 2;
        QTest::newRow("not a KOV")
            << QStringList{"--identify-prefix", "RIRa"} << LinkError::NotIdentified << 2;
        // A well-formed reply from another series has an error of its own, apart from
        // NotIdentified.
        QTest::newRow("series 5") << QStringList{"--series", "5"} << LinkError::OtherSeries << 2;
    }
    void identificationFailures()
    {
        QFETCH(QStringList, options);
        QFETCH(LinkError, error);
        QFETCH(int, frames);
        Connect();
        // An empty text means the options were accepted; otherwise it holds the reason for the
        // refusal.
        const QString refused = device->ApplyOptions(options);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QCOMPARE(IdentifyDevice(*port).error, error);
        // Nothing follows a failed memory read. A request that got no
        // answer may still be on its way to the device.
        QTRY_COMPARE(device->Frames().size(), frames);
    }

    // The memory read has its own terminator check; identify alone here.
    void identifyReplyWithoutCrIsNotAKov()
    {
        Connect();
        sim::Faults faults;
        faults.terminator = '\n';
        device->SetFaults(faults);
        DeviceIdentity identity;
        // The reply came in full length with a wrong last byte, so it counts as an unknown device
        // and not as a failed read.
        QCOMPARE(Identify(*port, &identity), LinkError::NotIdentified);
    }

    void wrongTerminatorIsAReplyError_data()
    {
        // The column holds a function, so one test body can run three exchanges whose parameters
        // differ.
        QTest::addColumn<Exchange>("exchange");
        QTest::newRow("memory read") << Exchange([](TComPort &port) {
            std::uint8_t value = 0;
            return ReadMemory(port, 5, &value);
        });
        // That a write fails on a wrong terminator shows that it waits for an answer and checks
        // it; the same goes for the reset.
        QTest::newRow("memory write")
            << Exchange([](TComPort &port) { return WriteMemory(port, 5, 1); });
        QTest::newRow("factory reset")
            << Exchange([](TComPort &port) { return FactoryReset(port); });
    }
    void wrongTerminatorIsAReplyError()
    {
        QFETCH(Exchange, exchange);
        Connect();
        sim::Faults faults;
        faults.terminator = '\n';
        device->SetFaults(faults);
        QCOMPARE(exchange(*port), LinkError::ReplyFailed);
    }

    void silentMemoryCostsOneReadAndNothingLingers()
    {
        Connect();
        sim::Faults faults;
        faults.silentMemory = 42;
        device->SetFaults(faults);
        // A marker that the first successful read replaces.
        std::uint8_t value = 0x99;
        QCOMPARE(ReadMemory(*port, 41, &value), LinkError::None);
        QCOMPARE(ReadMemory(*port, 42, &value), LinkError::ReplyFailed);
        // The failed read left the variable alone: it still holds the value of memory 41.
        QCOMPARE(int(value), int(defaultImage[41]));
        // One "?042" and no more: a silent memory is not asked for again.
        QTRY_COMPARE(device->Frames(), (QList<QByteArray>{"?041", "?042"}));
        QCOMPARE(port->InputCount(), 0);
        // The next exchange is still in step, with no late byte taken for its reply.
        QCOMPARE(ReadMemory(*port, 43, &value), LinkError::None);
        QCOMPARE(int(value), int(defaultImage[43]));
    }

    void unpluggedDeviceCannotBeSentTo()
    {
        Connect();
        device->Unplug();
        std::uint8_t value = 0;
        // The loss shows when the request is written, hence RequestNotSent; ReplyFailed would mean
        // that the request had gone out.
        QCOMPARE(ReadMemory(*port, 0, &value), LinkError::RequestNotSent);
        QCOMPARE(WriteMemory(*port, 0, 1), LinkError::RequestNotSent);
        // Closing has to work although the device behind the port is gone.
        port->Close();
        QVERIFY(!port->Connected());
    }

    void unplugDuringAReadEndsItWithoutWaiting()
    {
        Connect();
        sim::Faults faults;
        // The request for memory 10 is what pulls the plug, so the port is lost while the read
        // waits for its reply.
        faults.unplugAtMemory = 10;
        device->SetFaults(faults);
        // With no time-out to end it, the read of memory 10 can return soon only because it
        // notices that the line is gone.
        port->Timeouts.ReadTotalConstant = FOREVER;
        std::uint8_t value = 0;
        QCOMPARE(ReadMemory(*port, 9, &value), LinkError::None);
        QCOMPARE(ReadMemory(*port, 10, &value), LinkError::ReplyFailed);
        QVERIFY(!device->Plugged());
        port->Close();
        QVERIFY(!port->Connected());
        // The same port object refuses to open while the device is away and opens again below,
        // once it is back.
        QVERIFY(!port->Open());

        QVERIFY(device->Replug());
        QVERIFY(port->Open());
        // The fault has to go before memory 10 is read again, or that request would unplug the
        // device once more.
        device->SetFaults({});
        QCOMPARE(ReadMemory(*port, 10, &value), LinkError::None);
        QCOMPARE(int(value), int(defaultImage[10]));
    }

    void inputCountSeesBytesThatArrived()
    {
        Connect();
        QCOMPARE(port->InputCount(), 0);
        QCOMPARE(port->Write("?001", 4), 4);
        // The reply to a memory read is two bytes, the value and a CR. They come some time after
        // the write, so the count is polled.
        QTRY_COMPARE(port->InputCount(), 2);
        char reply[2];
        QCOMPARE(port->Read(reply, 2), 2);
        QCOMPARE(QByteArray(reply, 2), QByteArray(1, char(defaultImage[1])) + '\r');
        // Reading takes the bytes out of the queue, where counting them did not.
        QCOMPARE(port->InputCount(), 0);
    }

    void readReturnsWhatArrivedWithinTheTimeout()
    {
        Connect();
        QCOMPARE(port->Write("?001", 4), 4);
        // The read counts from its start: it finds the reply there already.
        QTRY_COMPARE(port->InputCount(), 2);
        char reply[5] = {};
        // Five bytes are asked for and two are there: the read gives back the two when its time is
        // up, and a short count is no error.
        QCOMPARE(port->Read(reply, 5), 2);
        QCOMPARE(QByteArray(reply, 2), QByteArray(1, char(defaultImage[1])) + '\r');
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no name") << QString();
        // The simulated device is on ttyUSB0, so nothing answers to this name.
        QTest::newRow("no such port") << QStringLiteral("ttyUSB7");
    }
    void openFailures()
    {
        QFETCH(QString, name);
        port->SetPort(name);
        QString reason;
        QVERIFY(!port->Open(&reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(!port->Connected());
        char byte = 0;
        // A port that is not open takes and gives 0 bytes, so callers see a short count instead of
        // a crash or a wait.
        QCOMPARE(port->Write("R", 1), 0);
        QCOMPARE(port->Read(&byte, 1), 0);
        QCOMPARE(port->InputCount(), 0);
    }

    void renamingAnOpenPortOpensTheNewOne()
    {
        Connect();
        const QString other = QStringLiteral("ttyS7");
        // The second name links to the same target as ttyUSB0, so the one simulator can be reached
        // under both.
        QVERIFY(QFile::link(QFile::symLinkTarget(device->Root() + "/dev/ttyUSB0"),
                            device->Root() + "/dev/" + other));
        // Setting a name on an open port closes it and opens the new one; no call to Open is
        // needed.
        port->SetPort(other);
        QVERIFY(port->Connected());
        QCOMPARE(port->Port(), other);
        std::uint8_t value = 0;
        QCOMPARE(ReadMemory(*port, 2, &value), LinkError::None);

        // When the new name cannot be opened, the port ends up closed and does not fall back to
        // the former one.
        port->SetPort(QStringLiteral("ttyUSB7"));
        QVERIFY(!port->Connected());
    }

    void pacedLineCarriesTheSameExchanges()
    {
        SimulatedDevice::Settings settings;
        settings.paced = true;
        settings.revision = 'c';
        device.reset(); // one device at a time
        device = std::make_unique<SimulatedDevice>(settings);
        Connect();
        const Identification identification = IdentifyDevice(*port);
        QCOMPARE(identification.error, LinkError::None);
        QCOMPARE(identification.identity.revision, 'c');
        QCOMPARE(WriteMemory(*port, 44, 1), LinkError::None);
        // Starts at 0, so the 1 compared below must have come from the device.
        std::uint8_t value = 0;
        QCOMPARE(ReadMemory(*port, 44, &value), LinkError::None);
        QCOMPARE(int(value), 1);
        QCOMPARE(FactoryReset(*port), LinkError::None);
        QVERIFY(device->Memories() == defaultImage);
    }

    // A slow bridge: the reply comes when the read waits long enough for it,
    // and never sooner than the bridge lets it.
    void aDelayedReplyIsReadWithinTheTimeOut()
    {
        SimulatedDevice::Settings settings;
        // Longer than the 100 ms read time-out: the first read gives up at 100 ms, the reply comes
        // at about 150 ms.
        settings.replyDelayMs = 150;
        device.reset(); // one device at a time
        device = std::make_unique<SimulatedDevice>(settings);
        Connect();
        QCOMPARE(port->Write("?000", 4), 4);
        char reply[2] = {};
        QCOMPARE(port->Read(reply, 2), 0); // the read time-out of 100 ms passes first
        port->Timeouts.ReadTotalConstant = FOREVER;
        // No second request is sent: the late reply to the first one is still delivered to this
        // read.
        QCOMPARE(port->Read(reply, 2), 2);
        const char expected[] = {char(defaultImage[0]), '\r'};
        QCOMPARE(QByteArray(reply, 2), QByteArray(expected, 2));
    }

    void reportLinkError_data()
    {
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("message");
        // A null text stands for no message at all; the test branches on it.
        QTest::newRow("0") << LinkError::None << "ttyUSB0" << QString();
        QTest::newRow("1 ttyUSB0")
            << LinkError::PortNotOpened << "ttyUSB0"
            << "Unable to open ttyUSB0.\n\nPort may be in use by another program.";
        QTest::newRow("1 COM12")
            << LinkError::PortNotOpened << "COM12"
            << "Unable to open COM12.\n\nPort may be in use by another program.";
        QTest::newRow("2") << LinkError::RequestNotSent << "ttyUSB0"
                           << "Could not send request to KOV." + CHECK_MODE;
        QTest::newRow("3") << LinkError::ReplyFailed << "ttyUSB0"
                           << "Could not read data from KOV." + CHECK_MODE;
        QTest::newRow("4") << LinkError::NotIdentified << "ttyUSB0" << NOT_A_KOV;
        QTest::newRow("5") << LinkError::OtherSeries << "ttyUSB0" << NOT_A_KOV;
        QTest::newRow("6 updated, not back")
            << LinkError::UpdatedNotBack << "ttyUSB0"
            << QStringLiteral("The new firmware has been written into the KOV, but the KOV did "
                              "not answer afterwards.\r\rPut the KOV back into program mode and "
                              "try again.");
        // 7 and -1 lie outside the named errors and must pass without a message.
        QTest::newRow("7") << LinkError(7) << "ttyUSB0" << QString();
        QTest::newRow("-1") << LinkError(-1) << "ttyUSB0" << QString();
    }
    void reportLinkError()
    {
        QFETCH(LinkError, error);
        QFETCH(QString, portName);
        QFETCH(QString, message);
        // The port is named but not opened: the report needs just its name for the text.
        port->SetPort(portName);
        ReportLinkError(error, *port);
        if (message.isNull()) {
            QVERIFY(messages.isEmpty());
            return;
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Error"));
        QCOMPARE(messages[0].message, message);
        QCOMPARE(messages[0].buttons, QStringLiteral("OK"));
        QCOMPARE(messages[0].iconKind, MessageIcon::Error);
        QCOMPARE(messages[0].defaultButton, MessageButton::First);
        QVERIFY(!messages[0].hasCheckBox);
    }

    void portCycleOpenFailure()
    {
        port->SetPort(QStringLiteral("ttyUSB7"));
        bool ran = false;
        // The port cycle opens the port itself. When that fails, the function is not run, so the
        // flag stays false and the device receives nothing.
        const LinkError error = RunPortCycle(*port, [&] {
            ran = true;
            return LinkError::None;
        });
        QCOMPARE(error, LinkError::PortNotOpened);
        QVERIFY(!ran);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(
            messages[0].message,
            QStringLiteral("Unable to open ttyUSB7.\n\nPort may be in use by another program."));
        QCOMPARE(device->Frames(), QList<QByteArray>());
    }

    void portCycleRunsExchangesOnTheOpenPortAndClosesIt()
    {
        port->SetPort(SimulatedDevice::PortName());
        bool busyMeanwhile = false;
        Identification result;
        const LinkError error = RunPortCycle(
            *port,
            [&] {
                // Looked at from inside the exchange, because the cursor is already restored when
                // RunPortCycle returns.
                busyMeanwhile = QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                result = IdentifyDevice(*port);
                return result.error;
            },
            PortCycleCursor::Busy);
        QCOMPARE(error, LinkError::None);
        QVERIFY(busyMeanwhile);
        QCOMPARE(result.identity.revision, 'f');
        QVERIFY(!port->Connected());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(messages.isEmpty());
    }

    void portCycleReportsAfterClosingAndRestoringTheCursor()
    {
        port->SetPort(SimulatedDevice::PortName());
        sim::Faults faults;
        faults.unplugAtMemory = 42;
        device->SetFaults(faults);
        // Both flags start as true, the wrong answer, so the test also fails if the message never
        // appears and the handler does not run.
        bool connectedAtReport = true;
        bool busyAtReport = true;
        // The handler runs while the message is up and so catches the state at that moment: the
        // user must not face a message with a wait cursor or a port still held.
        AnswerNext([&](const MessageWindowCall &, bool *) {
            connectedAtReport = port->Connected();
            busyAtReport = QApplication::overrideCursor() != nullptr;
            return MessageButton::First;
        });
        int memoriesRead = 0;
        const LinkError error = RunPortCycle(
            *port,
            [&] {
                std::uint8_t value = 0;
                for (int memory = 0; memory < 160; ++memory) {
                    // The first failure is passed out of the function, and RunPortCycle returns it
                    // after reporting it.
                    if (const LinkError failed = ReadMemory(*port, memory, &value);
                        failed != LinkError::None)
                        return failed;
                    ++memoriesRead;
                }
                return LinkError::None;
            },
            PortCycleCursor::Busy);
        QCOMPARE(error, LinkError::ReplyFailed);
        // Memories 0 to 41 were read, which makes 42, before the request for memory 42 unplugged
        // the device.
        QCOMPARE(memoriesRead, 42);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].message, "Could not read data from KOV." + CHECK_MODE);
        QVERIFY(!connectedAtReport);
        QVERIFY(!busyAtReport);
        QVERIFY(!port->Connected());
    }
};

// Supplies the program's main. The moc output is included after it because the class with Q_OBJECT
// is defined in this source file and not in a header.
RURE4_TEST_MAIN(LinkTest)
#include "tst_link.moc"
