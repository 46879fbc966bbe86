/*
 * Runs RunFirmwareUpdate over a real TComPort against a simulated device and compares what arrived
 * there with frames that the helpers here build independently. Each test, and each data row of it,
 * gets a fresh device and an open port from init. A test first sets faults or the row count on the
 * device, then calls Update, which collects the progress steps in shared members, and then checks
 * result, frames, steps and device state. Frames are mostly compared with QTRY macros, because the
 * device may still be taking in the last ones when Update returns.
 */
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"

#include <QBuffer>
#include <QTest>

#include <memory>

namespace
{

// The length is given because the text holds zero bytes: 8 letters, the carriage return and 5
// zeros make 14. Without it the array would end at the first zero.
const QByteArray ENTER("BOOTLOAD\r\0\0\0\0\0", 14);
// The last byte of both commands is the same kind of checksum as in Row: 0x21 + 0x46 = 0x67, and
// 0x99 brings the sum to 0x100.
const QByteArray COMMAND_F = QByteArray::fromHex("2146000099");
const QByteArray COMMAND_E = QByteArray::fromHex("2145FE6636");

// Bytes that differ from row to row and from address to address.
QByteArray Image(int size)
{
    QByteArray image;
    // The second term keeps rows apart: i * 7 alone repeats every 256 bytes, so rows four apart
    // would be equal and a row sent to the wrong address could go unnoticed.
    for (int i = 0; i < size; ++i)
        image.append(char((i * 7 + i / 64 * 13) & 0xFF));
    return image;
}

// The row frame as the bootloader expects it, built here byte by byte.
QByteArray Row(const QByteArray &image, int address)
{
    QByteArray frame("!R");
    // The address goes high byte first: 6400 becomes 0x19 0x00.
    frame.append(char(address / 256)).append(char(address % 256)).append(image.mid(address, 64));
    unsigned sum = 0;
    for (char byte : frame)
        sum += std::uint8_t(byte);
    // The checksum makes all bytes of the frame, "!R" and address included, add up to a multiple
    // of 256. The outer % 256 turns 256 into 0 when the sum already is one.
    return frame.append(char((256 - sum % 256) % 256));
}

// Everything a complete update sends, frame by frame.
QList<QByteArray> CompleteUpdate(const QByteArray &image)
{
    // The row at address 0 is left out of the loop and comes after all others, so an update that
    // breaks off earlier has not sent it. For 15360 bytes the loop gives 239 rows, 64 to 15296.
    QList<QByteArray> frames{ENTER, "?p", "!B", COMMAND_F};
    for (int address = 64; address + 64 <= image.size(); address += 64)
        frames << Row(image, address);
    frames << Row(image, 0) << COMMAND_E << "!X";
    return frames;
}

QByteArray WholeRows(const QByteArray &image)
{
    return image.left(image.size() / 64 * 64);
}

// QMap goes through the rows by address, so the order of arrival does not matter. A missing row
// yields the "gap at" text instead of image bytes, which fails the comparison and names the
// address after the hole.
QByteArray Joined(const QMap<int, QByteArray> &rows)
{
    QByteArray all;
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if (row.key() != all.size())
            return "gap at " + QByteArray::number(row.key());
        all += row.value();
    }
    return all;
}

} // namespace

// The firmware update on its own, against the simulated bootloader: the
// frames on the wire, the outcome, the progress steps and the read time-out.
class FirmwareUpdateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<TComPort> port;
    QList<int> positions;
    int maximum = -1;

    // A failing QVERIFY2 leaves only this function, not init, but the test is still marked as
    // failed.
    void Connect()
    {
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        port->SetPort(SimulatedDevice::PortName());
        QString reason;
        QVERIFY2(port->Open(&reason), qPrintable(reason));
    }

    BootloaderError Update(QIODevice &image)
    {
        return RunFirmwareUpdate(*port, image, FIRMWARE_REVISION, [this](int position, int max) {
            positions << position;
            maximum = max;
        });
    }

    BootloaderError Update(const QByteArray &bytes)
    {
        QBuffer image;
        image.setData(bytes);
        image.open(QIODevice::ReadOnly);
        return Update(image);
    }

    static QList<int> Steps(int from, int to)
    {
        QList<int> steps;
        for (int step = from; step <= to; ++step)
            steps << step;
        return steps;
    }

    // To be called before Update by tests that complete with an image of another row count than
    // the carried one.
    void SetImageRows(int rows)
    {
        device->With([rows](sim::Device &d) { d.imageRows = rows; });
    }

private slots:
    void init()
    {
        SimulatedDevice::Settings settings;
        // Differs from the 'f' expected after a complete update, so the revision shows whether the
        // update took effect.
        settings.revision = 'e';
        device = std::make_unique<SimulatedDevice>(settings);
        port = std::make_unique<TComPort>();
        positions.clear();
        maximum = -1;
        Connect();
        // The tests compare with this value afterwards, so an update that changes the time-out
        // must put it back, on failure too.
        port->Timeouts.ReadTotalConstant = 250;
    }
    void cleanup()
    {
        port.reset();
        device.reset();
    }

    void sendsTheCarriedImageFrameByFrame()
    {
        // readAll leaves the image at its end, so this passes only if the update itself goes back
        // to the start.
        const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
        const QByteArray bytes = image->readAll();
        QCOMPARE(bytes.size(), 15360);

        QCOMPARE(Update(*image), BootloaderError::Completed);

        const QList<QByteArray> expected = CompleteUpdate(bytes);
        QCOMPARE(expected.size(), 4 + 239 + 1 + 2);
        QTRY_COMPARE(device->Frames().size(), expected.size());
        const QList<QByteArray> frames = device->Frames();
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(frames[i].toHex(' '), expected[i].toHex(' '));
        QCOMPARE(Joined(device->FirmwareRows()), bytes);
        QCOMPARE(device->Revision(), 'f');
        QCOMPARE(device->Mode(), sim::Device::Mode::Running);
        // 240 rows and two more steps.
        QCOMPARE(maximum, 242);
        QCOMPARE(positions, Steps(0, 242));
        QCOMPARE(port->Timeouts.ReadTotalConstant, 250);
        QVERIFY(port->Connected());
    }

    // Whether the device may hold part of the image after the update.
    void partlyWritten_data()
    {
        QTest::addColumn<QStringList>("faults"); // rure4-sim's options
        QTest::addColumn<BootloaderError>("result");
        QTest::addColumn<bool>("partly");
        QTest::newRow("completed") << QStringList() << BootloaderError::Completed << true;
        QTest::newRow("no bootloader")
            << QStringList{"--announce", "B"} << BootloaderError::NotAcknowledged << false;
        QTest::newRow("another product")
            << QStringList{"--product-reply", "KVO\\r"} << BootloaderError::OtherProduct << false;
        QTest::newRow("a row refused")
            << QStringList{"--nak-row", "7"} << BootloaderError::NotAcknowledged << true;
    }
    void partlyWritten()
    {
        QFETCH(QStringList, faults);
        QFETCH(BootloaderError, result);
        QFETCH(bool, partly);
        const QString refused = device->ApplyOptions(faults);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
        // Starts as the opposite of what is expected, so an update that never sets it fails.
        bool written = !partly;
        QCOMPARE(RunFirmwareUpdate(*port, *image, FIRMWARE_REVISION, {}, &written), result);
        QCOMPARE(written, partly);
        QCOMPARE(FirmwareUpdateFailedMessage(result, written).isEmpty(),
                 result == BootloaderError::Completed);
    }

    void partRowAtTheEndIsNotSent_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("15360 + 40") << 15360 + 40;
        // 193 bytes: three rows are sent, the last byte is not, and the maximum is 3 + 2 = 5.
        QTest::newRow("three rows + 1") << 3 * 64 + 1;
        QTest::newRow("one row + 63") << 64 + 63;
    }
    void partRowAtTheEndIsNotSent()
    {
        QFETCH(int, size);
        const QByteArray image = Image(size);
        SetImageRows(size / 64);
        QCOMPARE(Update(image), BootloaderError::Completed);
        QTRY_COMPARE(device->Frames(), CompleteUpdate(WholeRows(image)));
        QCOMPARE(Joined(device->FirmwareRows()), WholeRows(image));
        QCOMPARE(maximum, size / 64 + 2);
        QCOMPARE(positions.last(), maximum);
    }

    // The bootloader's announcement and the bounded wait for it.
    void waitForTheBootloader_data()
    {
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<BootloaderError>("result");
        QTest::newRow("BL") << QByteArray("BL") << BootloaderError::Completed;
        QTest::newRow("other bytes before BL")
            << QByteArray("\x01zB") + '\0' + "BBL" << BootloaderError::Completed;
        // The L is byte 1024, the last one that counts; in the next row it is byte 1025.
        QTest::newRow("BL within 1024 bytes")
            << QByteArray(1022, 'x') + "BL" << BootloaderError::Completed;
        QTest::newRow("BL after 1024 bytes")
            << QByteArray(1023, 'x') + "BL" << BootloaderError::NotAcknowledged;
        // Bytes keep coming here, so the limit on their number has to end the wait, not silence.
        QTest::newRow("a device that keeps talking")
            << QByteArray(20000, 'B') << BootloaderError::NotAcknowledged;
        QTest::newRow("B, then silence") << QByteArray("B") << BootloaderError::NotAcknowledged;
        QTest::newRow("silence") << QByteArray() << BootloaderError::NotAcknowledged;
        // Left over from the announcement: discarded before the product query.
        QTest::newRow("bytes after BL") << QByteArray("BLxyz") << BootloaderError::Completed;
    }
    void waitForTheBootloader()
    {
        QFETCH(QByteArray, announcement);
        QFETCH(BootloaderError, result);
        sim::Faults faults;
        faults.announcement = announcement.toStdString();
        device->SetFaults(faults);
        const QByteArray image = Image(3 * 64);
        SetImageRows(3);

        QCOMPARE(Update(image), result);

        if (result == BootloaderError::Completed) {
            QTRY_COMPARE(device->Frames(), CompleteUpdate(image));
        } else {
            // The product query is not sent, but "!X" still is. The extra parentheses keep the
            // macro from splitting the list at its comma.
            QTRY_COMPARE(device->Frames(), (QList<QByteArray>{ENTER, "!X"}));
            QCOMPARE(positions, QList<int>{0});
        }
        QCOMPARE(port->Timeouts.ReadTotalConstant, 250);
    }

    void productReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The closing carriage return is missing, which already counts as another product, as does
        // no reply at all.
        QTest::newRow("three bytes only") << QByteArray("KOV");
        QTest::newRow("another product") << QByteArray("KOX\r");
        QTest::newRow("nothing") << QByteArray();
    }
    void productReply()
    {
        QFETCH(QByteArray, reply);
        sim::Faults faults;
        faults.productReply = reply.toStdString();
        device->SetFaults(faults);

        QCOMPARE(Update(Image(15360)), BootloaderError::OtherProduct);

        // Without "!B" after the query, nothing on the device has been touched.
        QTRY_COMPARE(device->Frames(), (QList<QByteArray>{ENTER, "?p", "!X"}));
        QCOMPARE(positions, QList<int>{0});
        QCOMPARE(device->Revision(), 'e');
        QCOMPARE(port->Timeouts.ReadTotalConstant, 250);
    }

    void refusedRowEndsTheUpdate()
    {
        sim::Faults faults;
        // Rows count from 1 in the order sent, starting at address 64, so row 100 is at 100 * 64.
        faults.nakRow = 100; // the row at 6400
        device->SetFaults(faults);
        const QByteArray image = Image(15360);

        QCOMPARE(Update(image), BootloaderError::NotAcknowledged);

        QList<QByteArray> expected{ENTER, "?p", "!B", COMMAND_F};
        for (int address = 64; address <= 6400; address += 64)
            expected << Row(image, address);
        expected << "!X";
        QTRY_COMPARE(device->Frames(), expected);
        // The refused row has its step too: 0 and 1 come before the rows, then 2 to 101 for the
        // 100 rows sent.
        QCOMPARE(positions, Steps(0, 1 + 100));
        QCOMPARE(maximum, 242);
        QCOMPARE(device->Revision(), 'e');
        QCOMPARE(port->Timeouts.ReadTotalConstant, 250);
    }

    void unpluggedDuringTheRows()
    {
        sim::Faults faults;
        faults.unplugAtRow = 50;
        device->SetFaults(faults);

        QCOMPARE(Update(Image(15360)), BootloaderError::NotAcknowledged);

        QVERIFY(!device->Plugged());
        QCOMPARE(positions.last(), 1 + 50);
        QCOMPARE(port->Timeouts.ReadTotalConstant, 250);
    }

    void unusableImageSendsNothing_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("less than a row") << 63;
        // The last row would start at 65536, which does not fit the two address bytes of a row
        // frame.
        QTest::newRow("more than 16-bit addresses reach") << 65536 + 64;
    }
    void unusableImageSendsNothing()
    {
        QFETCH(int, size);
        QCOMPARE(Update(Image(size)), BootloaderError::NotAcknowledged);
        // Not even step 0 is reported, unlike when the bootloader stays silent.
        QVERIFY(positions.isEmpty());
        // Nothing reached the device: it still answers in program mode.
        QCOMPARE(port->Write("R", 1), 1);
        char reply[7];
        QCOMPARE(port->Read(reply, 7), 7);
        QCOMPARE(device->Frames(), QList<QByteArray>{"R"});
    }
};

RURE4_TEST_MAIN(FirmwareUpdateTest)
#include "tst_firmwareupdate.moc"
