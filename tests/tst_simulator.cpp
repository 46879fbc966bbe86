/*
 * Drives the simulated device byte by byte and compares its replies, memories, mode, stored
 * firmware rows and frame log with what is expected. Feed carries bytes in and collects the
 * reactions, while Frame, RowFrame and UpdateSequence build the bootloader's messages with their
 * checksums. A device starts in Program mode, the enter frame takes it to Bootloader, and !X ends
 * the update in Running or, if so configured, back in Program. Options and fault fields bend
 * single replies so that failures can be staged. The last tests build a fake Linux device tree and
 * read it through the same functions that look for serial ports.
 */
#include "link/FirmwareImage.h"
#include "link/SysfsPorts.h"
#include "model/MemoryMap.h"
#include "sim/Device.h"
#include "sim/FakeSystemRoot.h"
#include "support/SimulatorOptions.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace
{

using Mode = sim::Device::Mode;

const QByteArray ACK("\x06");
const QByteArray NAK("\x15");
// The length is given because the text holds zero bytes. Without it the array would end after the
// CR, at 9 bytes, and a frame of that size does not enter the bootloader.
const QByteArray ENTER_FRAME("BOOTLOAD\r\0\0\0\0\0", 14);

// Sums up a run of bytes: replies are joined in order, and unplugged stays true once a byte has
// caused it.
struct Result {
    QByteArray reply;
    bool unplugged = false;
};

// Feeds each byte in turn, even after an unplug, so a test that cares where the unplug happens
// must split its input.
Result Feed(sim::Device &device, const QByteArray &bytes)
{
    Result result;
    for (char byte : bytes) {
        const sim::Reaction reaction = device.Receive(static_cast<std::uint8_t>(byte));
        // The size is passed along because a reply may contain a zero byte, as with the NUL
        // revision below.
        result.reply += QByteArray(reaction.reply.data(), qsizetype(reaction.reply.size()));
        result.unplugged = result.unplugged || reaction.unplug;
    }
    return result;
}

// Appends the byte that brings the frame's sum to zero modulo 256. The conversion to std::string
// keeps zero bytes, so they do not cut the sum short.
QByteArray Frame(const QByteArray &withoutChecksum)
{
    return withoutChecksum + char(sim::Checksum(withoutChecksum.toStdString()));
}

QByteArray Image(int rows)
{
    QByteArray image;
    // The i / 64 term keeps rows apart. Without it row starts would repeat every 4 rows, as 64 * 7
    // is 192 modulo 256. With it row r starts with 193 * r modulo 256, which differs for each of
    // 240 rows, so a row stored at the wrong address shows up.
    for (int i = 0; i < rows * 64; ++i)
        image.append(char((i * 7 + i / 64) & 0xFF));
    return image;
}

// Builds a frame of 69 bytes: !R, the address with its high byte first, 64 data bytes and the
// checksum. Address 6400 is sent as 0x19 0x00. The image must reach to address + 64, since mid
// returns fewer bytes near the end without complaint.
QByteArray RowFrame(const QByteArray &image, int address)
{
    QByteArray frame("!R");
    frame.append(char(address >> 8)).append(char(address & 0xFF)).append(image.mid(address, 64));
    return Frame(frame);
}

// The tool's update sequence: enter, product query, B, F, rows 64.. then 0, E, X.
QByteArray UpdateSequence(const QByteArray &image, char newRevision)
{
    // The product query and !B carry no checksum. The F frame does, and with it becomes 21 46 00
    // 00 99.
    QByteArray bytes = ENTER_FRAME + "?p!B" + Frame(QByteArray("!F\0\0", 4));
    // Starts at the second row, leaving row 0 for last. A tail shorter than 64 bytes is not sent.
    for (int address = 64; address + 64 <= image.size(); address += 64)
        bytes += RowFrame(image, address);
    bytes += RowFrame(image, 0);
    // The new revision travels inside the E frame and is covered by its checksum: for f the frame
    // is 21 45 FE 66 36.
    bytes += Frame(QByteArray("!E\xFE", 3) + newRevision);
    return bytes + "!X";
}

// Joins the stored rows into one image for comparison. Each address must equal the bytes gathered
// so far, otherwise a text naming the address after the gap is returned. With row 0 missing that
// is gap at 64, and the comparison fails with a readable reason.
QByteArray Rows(const sim::Device &device)
{
    QByteArray all;
    for (const auto &[address, data] : device.Rows()) {
        if (address != all.size())
            return "gap at " + QByteArray::number(address);
        all += QByteArray(data.data(), qsizetype(data.size()));
    }
    return all;
}

} // namespace

class SimulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheFactoryDefaults()
    {
        sim::Device device(defaultImage);
        QVERIFY(device.memories == defaultImage);
        QCOMPARE(device.revision, 'f');
        QCOMPARE(device.series, '4');
        QCOMPARE(device.CurrentMode(), Mode::Program);
    }

    void programModeRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // A read is answered with the memory as one raw byte and a CR, not as decimal digits.
        QTest::newRow("read memory 0")
            << QByteArray("?000") << QByteArray(1, char(defaultImage[0])) + '\r';
        QTest::newRow("read memory 159")
            << QByteArray("?159") << QByteArray(1, char(defaultImage[159])) + '\r';
        QTest::newRow("identify") << QByteArray("R") << QByteArray("KOVs4f\r");
        QTest::newRow("write") << QByteArray("*007012\r") << QByteArray("OK\r");
        // Memories run from 0 to 159 and values from 0 to 255. A request beyond either gets
        // silence, not an error reply.
        QTest::newRow("read memory 160") << QByteArray("?160") << QByteArray();
        QTest::newRow("write memory 160") << QByteArray("*160000\r") << QByteArray();
        QTest::newRow("write value 256") << QByteArray("*007256\r") << QByteArray();
        // The eighth character must be a CR. A digit in its place drops the write.
        QTest::newRow("write without CR") << QByteArray("*0070120") << QByteArray();
        // Unknown bytes are skipped, and the second question mark abandons the unfinished ?0 and
        // starts a new read.
        QTest::newRow("noise then read")
            << QByteArray("\xFF\n x?0") + "?001" << QByteArray(1, char(defaultImage[1])) + '\r';
        QTest::newRow("identify cuts a read short") << QByteArray("?0R") << QByteArray("KOVs4f\r");
        QTest::newRow("enter frame of 9 bytes") << QByteArray("BOOTLOAD\r") << QByteArray();
        QTest::newRow("lower-case identify") << QByteArray("r") << QByteArray();
    }
    void programModeRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        sim::Device device(defaultImage);
        QCOMPARE(Feed(device, request).reply, reply);
        // Matters most for the 9-byte enter frame: it must leave the mode alone as well as stay
        // unanswered.
        QCOMPARE(device.CurrentMode(), Mode::Program);
    }

    void writeStoresTheByteAndReadReturnsIt()
    {
        sim::Device device(defaultImage);
        // Three digits name the memory and three give the value, so this stores 7 in memory 120.
        QCOMPARE(Feed(device, "*120007\r").reply, QByteArray("OK\r"));
        QCOMPARE(Feed(device, "*000255\r").reply, QByteArray("OK\r"));
        QCOMPARE(int(device.memories[120]), 7);
        QCOMPARE(int(device.memories[0]), 255);
        QCOMPARE(Feed(device, "?120").reply, QByteArray("\x07\r"));
        QCOMPARE(Feed(device, "?000").reply, QByteArray("\xFF\r"));
    }

    void rejectedWritesChangeNothing()
    {
        sim::Device device(defaultImage);
        // One value too large, one memory just past the end and one far past it. Silence alone
        // would not prove that nothing was stored.
        Feed(device, "*007256\r*160001\r*999999\r");
        QVERIFY(device.memories == defaultImage);
    }

    void factoryResetRestoresTheDefaults()
    {
        sim::Device device(defaultImage);
        Feed(device, "*007012\r*150033\r");
        // Makes sure the writes took effect, since the reset would otherwise have nothing to undo.
        QVERIFY(device.memories != defaultImage);
        // The reset has the shape of a write to memory 200, which lies outside 0 to 159 and so
        // cannot clash with a real one.
        QCOMPARE(Feed(device, "*200300\r").reply, QByteArray("OK\r"));
        QVERIFY(device.memories == defaultImage);
    }

    void resetReplyFaultStillResets()
    {
        sim::Device device(defaultImage);
        // The fault replaces the whole reply, terminator included, but the reset itself must still
        // happen.
        device.faults.resetReply = "OK\n";
        Feed(device, "*007012\r");
        QCOMPARE(Feed(device, "*200300\r").reply, QByteArray("OK\n"));
        QVERIFY(device.memories == defaultImage);
        // Other replies keep their terminator.
        QCOMPARE(Feed(device, "*007012\r").reply, QByteArray("OK\r"));
    }

    void identifyReportsTheConfiguredRevisionAndSeries()
    {
        sim::Device device(defaultImage, 'c');
        QCOMPARE(Feed(device, "R").reply, QByteArray("KOVs4c\r"));
        // Both fields are read when the identify request arrives, so a change shows in the next
        // reply without a new device.
        device.series = '5';
        device.revision = 'a';
        QCOMPARE(Feed(device, "R").reply, QByteArray("KOVs5a\r"));
    }

    void framesAreLogged()
    {
        sim::Device device(defaultImage);
        // The space between the requests belongs to no frame and must not appear in the log.
        Feed(device, "?042 R*007012\r");
        const std::vector<std::string> expected = {"?042", "R", "*007012\r"};
        QVERIFY(device.Frames() == expected);
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("unplugged");
        // Two faults are set together so that the rows also show them leaving each other and the
        // neighbouring memories alone.
        const QStringList silent42unplug10{"--silent-at", "42", "--unplug-at-memory", "10"};
        // The terminator is given in hexadecimal, so 0a means LF.
        const QStringList terminatorLF = silent42unplug10 + QStringList{"--terminator", "0a"};
        QTest::newRow("silent memory read")
            << silent42unplug10 << QByteArray("?042") << QByteArray() << false;
        QTest::newRow("silent memory write")
            << silent42unplug10 << QByteArray("*042001\r") << QByteArray() << false;
        QTest::newRow("neighbour answered")
            << silent42unplug10 << QByteArray("?041")
            << QByteArray(1, char(defaultImage[41])) + '\r' << false;
        QTest::newRow("terminator read")
            << terminatorLF << QByteArray("?005") << QByteArray(1, char(defaultImage[5])) + '\n'
            << false;
        QTest::newRow("terminator write")
            << terminatorLF << QByteArray("*005001\r") << QByteArray("OK\n") << false;
        QTest::newRow("terminator identify")
            << terminatorLF << QByteArray("R") << QByteArray("KOVs4f\n") << false;
        // The general terminator reaches the reset reply too, when no reset reply of its own is
        // set.
        QTest::newRow("terminator reset")
            << terminatorLF << QByteArray("*200300\r") << QByteArray("OK\n") << false;
        QTest::newRow("unplug at memory")
            << silent42unplug10 << QByteArray("?010") << QByteArray() << true;
    }
    void faults()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(bool, unplugged);
        sim::Device device(defaultImage);
        QCOMPARE(ApplySimulatorOptions(device, options), QString());
        const Result result = Feed(device, request);
        QCOMPARE(result.reply, reply);
        QCOMPARE(result.unplugged, unplugged);
        // A silent write must not be stored either: the device ignores the request instead of
        // obeying it without a word.
        QCOMPARE(int(device.memories[42]), int(defaultImage[42]));
    }

    void identifyFaults_data()
    {
        QTest::addColumn<bool>("shortReply");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("reply");
        // The short reply lacks its CR, so a reader waiting for the end of the line does not get
        // one.
        QTest::newRow("short reply") << true << "KOVs" << QByteArray("KOVs4f");
        QTest::newRow("other device") << false << "RIRa" << QByteArray("RIRa4f\r");
    }
    void identifyFaults()
    {
        QFETCH(bool, shortReply);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, reply);
        sim::Device device(defaultImage);
        device.faults.shortIdentify = shortReply;
        device.faults.identifyPrefix = prefix.toStdString();
        QCOMPARE(Feed(device, "R").reply, reply);
    }

    // rure4-sim's device options, as its command line and the tests' tables
    // give them.
    void deviceOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("silent memory")
            << QStringList{"--silent-at", "42"} << QByteArray("?042") << QByteArray();
        // Three reads bring two replies, because just the first is swallowed.
        QTest::newRow("silent once")
            << QStringList{"--silent-once-at", "42"} << QByteArray("?042?042?042")
            << (QByteArray(1, char(defaultImage[42])) + "\r").repeated(2);
        QTest::newRow("terminator")
            << QStringList{"--terminator", "0a"} << QByteArray("R") << QByteArray("KOVs4f\n");
        QTest::newRow("short identify, another prefix")
            << QStringList{"--short-identify", "--identify-prefix", "RIRa"} << QByteArray("R")
            << QByteArray("RIRa4f");
        QTest::newRow("series and revision") << QStringList{"--series", "5", "--revision", "c"}
                                             << QByteArray("R") << QByteArray("KOVs5c\r");
        // The doubled backslash hands the option the four characters \x1b, which are decoded into
        // one byte.
        QTest::newRow("a revision that is no letter, as an escape")
            << QStringList{"--revision", "\\x1b"} << QByteArray("R") << QByteArray("KOVs4\x1b\r");
        // The zero byte needs the explicit length of 7, or the expected reply would end after the
        // 4.
        QTest::newRow("revision NUL")
            << QStringList{"--revision", "\\x00"} << QByteArray("R") << QByteArray("KOVs4\0\r", 7);
        QTest::newRow("reset reply with an escape")
            << QStringList{"--reset-reply", "OK\\n"} << QByteArray("*200300\r")
            << QByteArray("OK\n");
        // The write is confirmed as usual, but the stored value is not the one sent: 12 goes in
        // and 13, 0x0D, is read back.
        QTest::newRow("change on write") << QStringList{"--change-on-write", "7"}
                                         << QByteArray("*007012\r?007") << QByteArray("OK\r\x0D\r");
        QTest::newRow("bootloader announcement and product reply")
            << QStringList{"--announce", "\\x01zBL", "--product-reply", "KOX\\r"}
            << ENTER_FRAME + "?p"
            << "\x01zBL" + ACK + "KOX\r";
    }
    void deviceOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, requests);
        QFETCH(QByteArray, reply);
        sim::Device device(defaultImage);
        // An empty text means that the options were accepted. A problem comes back as a message,
        // which the next test compares word for word.
        QCOMPARE(ApplySimulatorOptions(device, options), QString());
        QCOMPARE(Feed(device, requests).reply, reply);
    }

    void deviceOptionProblems_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not a number")
            << QStringList{"--silent-at", "x"} << "--silent-at: not a number: x";
        // 65535 is the largest 16-bit number. One more is refused with the same message as a text.
        QTest::newRow("number too large")
            << QStringList{"--nak-row", "65536"} << "--nak-row: not a number: 65536";
        // Read as hexadecimal this is 256, one more than a byte holds.
        QTest::newRow("not a byte")
            << QStringList{"--terminator", "100"} << "--terminator: not a byte in hexadecimal: 100";
        QTest::newRow("two characters")
            << QStringList{"--series", "45"} << "--series takes one character";
        // The escape takes two hexadecimal digits, 1b, so the f is a second character.
        QTest::newRow("two bytes as escapes")
            << QStringList{"--revision", "\\x1bf"} << "--revision takes one character";
        QTest::newRow("no value") << QStringList{"--unplug-at-row"}
                                  << "--unplug-at-row needs a value";
        QTest::newRow("an option of the line, not the device")
            << QStringList{"--paced"} << "not a device option: --paced";
    }
    void deviceOptionProblems()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, problem);
        sim::Device device(defaultImage);
        QCOMPARE(ApplySimulatorOptions(device, options), problem);
    }

    void checksumMakesTheFrameSumToZero()
    {
        // 0x21 + 0x46 is 0x67, and 0x99 more makes 0x100, which is zero in one byte. In the next
        // line the sum is 0x1CA, so 0x36 is needed.
        QCOMPARE(int(sim::Checksum(std::string("!F\0\0", 4))), 0x99);
        QCOMPARE(int(sim::Checksum(std::string("!E\xFE\x66", 4))), 0x36);
        QCOMPARE(int(sim::Checksum("")), 0);
    }

    void bootloaderCommands_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("product query") << QByteArray("?p") << ACK + "KOV\r";
        QTest::newRow("B") << QByteArray("!B") << ACK;
        QTest::newRow("F") << QByteArray::fromHex("2146000099") << ACK;
        QTest::newRow("F with a wrong checksum") << QByteArray::fromHex("2146000098") << NAK;
        // The E frame is acknowledged although no row has been sent. The reply confirms the frame,
        // not that the update is complete.
        QTest::newRow("E") << QByteArray::fromHex("2145FE6636") << ACK;
        QTest::newRow("E with a wrong checksum") << QByteArray::fromHex("2145FE6637") << NAK;
        QTest::newRow("row") << RowFrame(Image(2), 64) << ACK;
        QByteArray badRow = RowFrame(Image(2), 64);
        // Index 68 is the last of the frame's 69 bytes, the checksum, so the data stays intact and
        // just the sum is off.
        badRow[68] = char(badRow[68] + 1);
        QTest::newRow("row with a wrong checksum") << badRow << NAK;
        // The bootloader ignores the requests of program mode, and they do not take the device out
        // of it.
        QTest::newRow("program-mode request") << QByteArray("?000R") << QByteArray();
    }
    void bootloaderCommands()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        sim::Device device(defaultImage);
        // Each table row starts with a fresh device that has just entered the bootloader, so the
        // rows do not rely on one another.
        QCOMPARE(Feed(device, ENTER_FRAME).reply, QByteArray("BL"));
        QCOMPARE(device.CurrentMode(), Mode::Bootloader);
        QCOMPARE(Feed(device, request).reply, reply);
        QCOMPARE(device.CurrentMode(), Mode::Bootloader);
    }

    void completeUpdateChangesTheRevisionAndLeavesProgramMode()
    {
        sim::Device device(defaultImage, 'c');
        const QByteArray image = Image(sim::FIRMWARE_ROWS);
        const Result result = Feed(device, UpdateSequence(image, 'f'));
        // BL, product reply, B, F, 240 rows, E; nothing for X.
        QCOMPARE(result.reply, "BL" + ACK + "KOV\r" + ACK.repeated(2 + 240 + 1));
        QVERIFY(device.UpdateComplete());
        QCOMPARE(device.revision, 'f');
        // Row 0 arrives last, so this also shows that rows are placed by address and not by
        // arrival.
        QCOMPARE(Rows(device), image);
        QCOMPARE(device.CurrentMode(), Mode::Running);
        // In Running mode neither identify nor a read is answered, until EnterProgramMode is
        // called.
        QCOMPARE(Feed(device, "R?000").reply, QByteArray());

        device.EnterProgramMode();
        QCOMPARE(Feed(device, "R").reply, QByteArray("KOVs4f\r"));
    }

    void returnsToProgramModeWhenSoConfigured()
    {
        sim::Device device(defaultImage, 'c');
        // With this set, !X leads straight back to Program mode, and the new revision can be asked
        // for at once.
        device.returnToProgramMode = true;
        Feed(device, UpdateSequence(Image(sim::FIRMWARE_ROWS), 'g'));
        QCOMPARE(device.CurrentMode(), Mode::Program);
        QCOMPARE(Feed(device, "R").reply, QByteArray("KOVs4g\r"));
    }

    void incompleteUpdateKeepsTheRevision_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("nakRow");
        // The first case sends one row too few. The second sends the full image, but the hundredth
        // row is refused, and UpdateSequence does not look at replies or send a row again.
        QTest::newRow("a row missing") << sim::FIRMWARE_ROWS - 1 << 0;
        QTest::newRow("a row refused") << sim::FIRMWARE_ROWS << 100;
    }
    void incompleteUpdateKeepsTheRevision()
    {
        QFETCH(int, rows);
        QFETCH(int, nakRow);
        sim::Device device(defaultImage, 'c');
        device.faults.nakRow = nakRow;
        Feed(device, UpdateSequence(Image(rows), 'f'));
        QVERIFY(!device.UpdateComplete());
        QCOMPARE(device.revision, 'c');
        // !X leaves the bootloader even when the update is incomplete. What it withholds is the
        // new revision.
        QCOMPARE(device.CurrentMode(), Mode::Running);
    }

    void nakOnTheNthRow()
    {
        sim::Device device(defaultImage);
        device.faults.nakRow = 100;
        const QByteArray image = Image(sim::FIRMWARE_ROWS);
        Feed(device, ENTER_FRAME);
        // Counting starts at 1 with address 64, so the hundredth row frame has address 6400. Row
        // 101 is sent to show that the refusal hits one frame and does not last.
        for (int row = 1; row <= 101; ++row) {
            const int address = row * 64;
            QCOMPARE(Feed(device, RowFrame(image, address)).reply, row == 100 ? NAK : ACK);
        }
        // The refused row must not be stored, while the one before it, 99 * 64 = 6336, must be.
        QVERIFY(!device.Rows().contains(6400));
        QVERIFY(device.Rows().contains(6336));
    }

    void unplugOnTheNthRow()
    {
        sim::Device device(defaultImage);
        device.faults.unplugAtRow = 3;
        const QByteArray image = Image(4);
        Feed(device, ENTER_FRAME);
        // The first two rows go in one call and the third in another, so the test can tell that
        // the unplug comes at the third and no sooner.
        QVERIFY(!Feed(device, RowFrame(image, 64) + RowFrame(image, 128)).unplugged);
        const Result third = Feed(device, RowFrame(image, 192));
        QVERIFY(third.unplugged);
        // The device vanishes without a last ACK or NAK.
        QCOMPARE(third.reply, QByteArray());
    }

    void bootloaderFaults_data()
    {
        QTest::addColumn<QString>("announcement");
        QTest::addColumn<QString>("productReply");
        QTest::addColumn<QByteArray>("reply");
        // The announcement and the product reply are sent exactly as set, with nothing added. The
        // ACK before the product reply is not part of either.
        QTest::newRow("B only") << "B"
                                << "KOV\r"
                                << "B" + ACK + "KOV\r";
        QTest::newRow("bytes before BL") << "\x01zBL"
                                         << "KOV\r"
                                         << "\x01zBL" + ACK + "KOV\r";
        QTest::newRow("other product") << "BL"
                                       << "KOX\r"
                                       << "BL" + ACK + "KOX\r";
        // Without the CR the product reply stays unfinished from a reader's point of view.
        QTest::newRow("three bytes") << "BL"
                                     << "KOV"
                                     << "BL" + ACK + "KOV";
    }
    void bootloaderFaults()
    {
        QFETCH(QString, announcement);
        QFETCH(QString, productReply);
        QFETCH(QByteArray, reply);
        sim::Device device(defaultImage);
        device.faults.announcement = announcement.toStdString();
        device.faults.productReply = productReply.toStdString();
        QCOMPARE(Feed(device, ENTER_FRAME + "?p").reply, reply);
    }

    void bootloaderFramesAreLogged()
    {
        sim::Device device(defaultImage);
        Feed(device, ENTER_FRAME + "?p!B" + QByteArray::fromHex("2146000099") + "!X");
        // Frames are logged whole, with zero bytes and checksum, and ?p!B is split into two. !X is
        // logged although it gets no reply.
        const std::vector<std::string> expected = {ENTER_FRAME.toStdString(), "?p", "!B",
                                                   std::string("!F\0\0\x99", 5), "!X"};
        QVERIFY(device.Frames() == expected);
    }

    void enteringTheBootloaderAgainStartsAFreshUpdate()
    {
        sim::Device device(defaultImage, 'c');
        const QByteArray image = Image(sim::FIRMWARE_ROWS);
        Feed(device, UpdateSequence(image, 'f'));
        // The finished update left the device in Running mode, so it is put back into Program
        // mode, where the enter frame is understood.
        device.EnterProgramMode();
        Feed(device, ENTER_FRAME + RowFrame(image, 64) + "!X");
        // Rows of the first update are gone. Had they been kept, a single row would have made the
        // second update look complete.
        QCOMPARE(device.Rows().size(), std::size_t(1));
        QVERIFY(!device.UpdateComplete());
        // The revision set by the finished update survives the abandoned one.
        QCOMPARE(device.revision, 'f');
    }

    // Without the mark, the device stands for a real one.
    void unmarkedDevice_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::newRow("a real bridge's maker") << "Silicon Labs";
        QTest::newRow("none") << "";
    }
    void unmarkedDevice()
    {
        QFETCH(QString, manufacturer);
        sim::UsbIdentity identity;
        identity.manufacturer = manufacturer.toStdString();
        sim::FakeSystemRoot root(identity);
        std::string error;
        QVERIFY2(root.Create(&error), error.c_str());
        QVERIFY2(root.Plug("/dev/pts/77", &error), error.c_str());
        const QString path = QString::fromStdString(root.Path());
        // An empty maker means that the file is absent, not empty, and the reader must then report
        // an empty text.
        QCOMPARE(QFileInfo::exists(path + "/sys/devices/usb1/1-1/manufacturer"),
                 !manufacturer.isEmpty());
        const SerialPortDevice seen = ReadPortDevice(path, QStringLiteral("ttyUSB0"));
        // The device is still recognised as the right kind of bridge. It is the maker's text that
        // keeps firmware from it, since the same call with the simulator's text returns true in
        // the next test.
        QVERIFY(IsDeviceBridge(seen));
        QCOMPARE(seen.manufacturer, manufacturer);
        QVERIFY(!FirmwareMayGoTo(true, seen.manufacturer));
    }

    void fakeRootPresentsTheDeviceAsLinuxDoes()
    {
        sim::FakeSystemRoot root;
        std::string error;
        QVERIFY2(root.Create(&error), error.c_str());
        const QString path = QString::fromStdString(root.Path());
        QVERIFY(root.Plug("/dev/pts/77", &error));

        const QString usbDevice = path + "/sys/devices/usb1/1-1";
        // Returns a marker text when a file cannot be opened, so an absent file cannot pass for an
        // empty one.
        auto read = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
        };
        // Files in sysfs end with a newline, and the fake ones do as well. ReadPortDevice strips
        // it, as the comparison of the manufacturer below shows.
        QCOMPARE(read(usbDevice + "/idVendor"), QByteArray("10c4\n"));
        QCOMPARE(read(usbDevice + "/idProduct"), QByteArray("ea60\n"));
        QCOMPARE(read(usbDevice + "/product"),
                 QByteArray("CP2102N USB to UART Bridge Controller\n"));
        QCOMPARE(read(usbDevice + "/manufacturer"), QByteArray(SIMULATOR_MANUFACTURER) + "\n");
        const SerialPortDevice seen = ReadPortDevice(path, QStringLiteral("ttyUSB0"));
        QCOMPARE(seen.manufacturer, QStringLiteral("RURe4 simulator"));
        QVERIFY(FirmwareMayGoTo(true, seen.manufacturer));
        const QString link = path + "/sys/class/tty/ttyUSB0/device";
        QVERIFY(QFileInfo(path + "/sys/class/tty/ttyUSB0").isDir());
        // symLinkTarget gives an absolute path even for a relative link, so the test does not
        // depend on how the link is written. The isDir check after it follows the link and proves
        // that the target exists.
        QCOMPARE(QFile::symLinkTarget(link), usbDevice + "/1-1:1.0/ttyUSB0");
        QVERIFY(QFileInfo(link).isDir());
        QCOMPARE(QFile::symLinkTarget(path + "/dev/ttyUSB0"), QStringLiteral("/dev/pts/77"));
        // udev's stable names, relative links to the port as udev makes them.
        const QString byId =
            "/dev/serial/by-id/usb-RURe4_simulator_CP2102N_USB_to_UART_Bridge_Controller_0001-"
            "if00-port0";
        const QString byPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
        for (const QString &stable : {byId, byPath}) {
            QVERIFY2(QFileInfo(path + stable).isSymLink(), qPrintable(stable));
            QCOMPARE(QFile::symLinkTarget(path + stable), path + "/dev/ttyUSB0");
            // The way back: a stable name is resolved to the port it stands for, out of the list
            // of known ports.
            QCOMPARE(PortOfDevicePath(path, stable, {"ttyUSB0"}), QString("ttyUSB0"));
        }
        // The paths are returned without the fake root in front, as they would look on a real
        // system.
        QCOMPARE(QString::fromStdString(root.ByIdPath()), byId);
        QCOMPARE(QString::fromStdString(root.ByPathPath()), byPath);
        QCOMPARE(seen.usbPath, QString("1-1"));

        root.Unplug();
        // isSymLink looks at the link itself. An exists check would follow it and report a
        // dangling link as gone.
        for (const QString &stable : {byId, byPath})
            QVERIFY(!QFileInfo(path + stable).isSymLink());
        QVERIFY(!QFileInfo::exists(path + "/sys/class/tty/ttyUSB0"));
        QVERIFY(!QFileInfo(path + "/dev/ttyUSB0").isSymLink());
        QVERIFY(!QFileInfo::exists(usbDevice));
        // Unplugging takes away the device's entries but leaves the class folder, where the next
        // Plug puts its own.
        QVERIFY(QFileInfo(path + "/sys/class/tty").isDir());

        // The same root can be used again. The terminal behind the port changes, while the port
        // and its stable names stay the same.
        QVERIFY(root.Plug("/dev/pts/78", &error));
        QCOMPARE(QFile::symLinkTarget(path + "/dev/ttyUSB0"), QStringLiteral("/dev/pts/78"));
        QCOMPARE(read(usbDevice + "/idVendor"), QByteArray("10c4\n"));
        QVERIFY(QFileInfo(path + byId).isSymLink());

        // Called while a device is plugged in, so the removal must take the device's entries along
        // with the folder.
        root.Remove();
        QVERIFY(!QFileInfo::exists(path));
    }
};

RURE4_TEST_MAIN(SimulatorTest)
#include "tst_simulator.moc"
