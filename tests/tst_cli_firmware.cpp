// rure4-cli's update-firmware end to end: which image files it takes and
// which units it sends them to, against simulated devices.

#include "link/FirmwareImage.h"
#include "support/CliProcess.h"
#include "support/FirmwareImages.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString REAL_BRIDGE = QStringLiteral("Silicon Labs");
const QString SIMULATOR = QStringLiteral("RURe4 simulator");

QByteArray StandIn()
{
    // The macro has to be a string literal, as it is joined to the rest of the path at compile
    // time. The image is read from the source tree.
    QFile file(QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware/stand-in.bin"));
    // QVERIFY cannot be used in a function that returns a value, and without the image no row made
    // from it would mean anything, so the whole test program stops.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the stand-in image is missing");
    return file.readAll();
}

// Takes the bytes by value, so the caller's image stays whole for its next row. The offset must
// lie within the image. A mask of 0x01 turns 0x41 into 0x40: one bit changes and the size does
// not.
QByteArray Flipped(QByteArray bytes, int offset, char mask)
{
    bytes[offset] = char(bytes[offset] ^ mask);
    return bytes;
}

// Bytes that look like an enciphered image: not the stand-in.
QByteArray Enciphered(int size)
{
    // Joins the SHA-256 hashes of "image 0", "image 1" and so on, 32 bytes each, and cuts the
    // result to size. For 15361 bytes that takes 481 hashes, 15392 bytes, of which the last 31 are
    // dropped. The bytes are the same in every run, so a failure can be repeated.
    QByteArray bytes;
    for (int counter = 0; bytes.size() < size; ++counter)
        bytes += QCryptographicHash::hash("image " + QByteArray::number(counter),
                                          QCryptographicHash::Sha256);
    return bytes.left(size);
}

// A unit one revision behind: it starts at e, and a successful update leaves it at f. A test that
// finds e afterwards knows that no update took place.
SimulatedDevices::Unit Outdated(const QString &manufacturer)
{
    SimulatedDevices::Unit unit;
    unit.revision = 'e';
    unit.returnToProgramMode = true;
    unit.manufacturer = manufacturer;
    return unit;
}

QByteArray ReceivedImage(SimulatedDevices &devices)
{
    // Joins the rows in the order in which the device hands them out, without looking at their
    // addresses. A row that never arrived is not filled in, so the result comes out shorter and
    // does not equal the image sent.
    return devices.With(0, [](sim::Device &device) {
        QByteArray all;
        for (const auto &[address, data] : device.Rows())
            all += QByteArray(data.data(), qsizetype(data.size()));
        return all;
    });
}

} // namespace

// Each test writes an image or settings file, starts one outdated unit and runs a single command.
// It then checks both sides: what the program printed and returned, and what the device saw, by
// its frames, mode and revision. The frames tell how far a refused run got: none if the file was
// refused by its size, two if the unit was identified first.
class CliFirmwareTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }

    QString ImageFile(const QByteArray &bytes) const
    {
        // The folder is shared by all the tests of the class and the name is fixed, so a later
        // call uses the same path again. A test can have one image at a time.
        const QString path = Path(QStringLiteral("image.bin"));
        WriteFile(path, bytes);
        return path;
    }

private slots:
    void init() { QVERIFY(folder.isValid()); }

    // A copy of the stand-in changed in place is still the stand-in: a unit
    // without the simulator's mark is not sent it, nor left in its
    // bootloader.
    void changedStandInStaysOffARealDevice_data()
    {
        QTest::addColumn<QByteArray>("image");
        const QByteArray standIn = StandIn();
        QTest::newRow("a bit flipped") << Flipped(standIn, 9000, 0x01);
        // 15359 is the last byte of the 15360, so a comparison that stops early would miss this
        // change.
        QTest::newRow("a bit flipped in the last row") << Flipped(standIn, 15359, 0x80);
        QTest::newRow("a bit flipped in its first line") << Flipped(standIn, 5, 0x02);
        QTest::newRow("a row removed, zeros at the end")
            << standIn.left(6400) + standIn.mid(6464) + QByteArray(64, '\0');
        QTest::newRow("its first row zeroed") << Overwritten(standIn, 0, '\0', 64);
        QTest::newRow("its first line replaced") << HeaderReplaced(standIn);
        QTest::newRow("its first line inverted") << Overwritten(standIn, 0, '\xFF', 23);
        // One byte in front and one dropped at the end keep the size, but nearly all the contents
        // now lie at another offset, where comparing byte by byte at equal offsets does not
        // recognise them.
        QTest::newRow("moved a byte on") << '\0' + standIn.left(15359);
        QTest::newRow("moved a byte back") << standIn.mid(1) + '\0';
        QTest::newRow("a handful of bytes edited") << EditedHereAndThere(standIn);
    }
    void changedStandInStaysOffARealDevice()
    {
        QFETCH(QByteArray, image);
        QCOMPARE(image.size(), 15360);
        SimulatedDevices devices(Units{Outdated(REAL_BRIDGE)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli(
            {QStringLiteral("update-firmware"), QStringLiteral("--image"), ImageFile(image)});

        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, STAND_IN_REFUSAL);
        // The same two frames are all that a failed identify run sends, as the last test shows.
        // Nothing follows them here, so the refusal comes after the unit is identified and before
        // it is told to enter its bootloader.
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
        QCOMPARE(devices.Mode(0), sim::Device::Mode::Program);
        QCOMPARE(devices.Revision(0), 'e');
    }

    // send --update-if-outdated refuses such a copy as update-firmware does:
    // the unit is sent neither the image nor the settings.
    void changedStandInIsNotSentBeforeTheSettings_data()
    {
        QTest::addColumn<QByteArray>("image");
        const QByteArray standIn = StandIn();
        QTest::newRow("its first line replaced") << HeaderReplaced(standIn);
        QTest::newRow("moved a byte on") << '\0' + standIn.left(15359);
    }
    void changedStandInIsNotSentBeforeTheSettings()
    {
        QFETCH(QByteArray, image);
        SimulatedDevices devices(Units{Outdated(REAL_BRIDGE)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("door.rure4"));
        // A valid settings file, so that the image is the only reason to send nothing.
        WriteFile(file, "[RURe4 SETTINGS FILES]\r\nMemory004 = 12\r\n");

        const Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("--update-if-outdated"),
                    QStringLiteral("--image"), ImageFile(image), file});

        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, STAND_IN_REFUSAL);
        // Nothing after the identification: the refused image also holds back the settings, which
        // would otherwise reach a unit with outdated firmware.
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
        QCOMPARE(devices.Revision(0), 'e');
    }

    // The same copies go to the simulator, which takes them as sent.
    void changedStandInGoesToTheSimulator()
    {
        // The same change as in the first row that a real unit is refused. Only the manufacturer
        // differs, so it must be what decides.
        const QByteArray image = Flipped(StandIn(), 9000, 0x01);
        SimulatedDevices devices(Units{Outdated(SIMULATOR)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli(
            {QStringLiteral("update-firmware"), QStringLiteral("--image"), ImageFile(image)});

        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray("4f\n"));
        QCOMPARE(ReceivedImage(devices), image);
    }

    // An image of another size than the bootloader takes is refused before
    // any unit is looked for: no frame reaches the device.
    void imageOfAnotherSizeIsRefusedBeforeTheBootloader_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("manufacturer");
        const QByteArray standIn = StandIn();
        // The sizes lie close around 15360 as well as far from it: a byte less, a byte more, and
        // one row more, 241 times 64 being 15424. 65536 is there as well because it would wrap to
        // 0 in 16 bits. Both manufacturers occur, as the size rule does not depend on the unit.
        QTest::newRow("64 bytes") << Enciphered(64) << REAL_BRIDGE;
        QTest::newRow("64 bytes, simulator") << Enciphered(64) << SIMULATOR;
        QTest::newRow("empty") << QByteArray() << SIMULATOR;
        QTest::newRow("a byte short") << Enciphered(15359) << SIMULATOR;
        QTest::newRow("a byte more") << Enciphered(15361) << REAL_BRIDGE;
        QTest::newRow("241 rows") << Enciphered(15424) << SIMULATOR;
        QTest::newRow("65536 bytes") << Enciphered(65536) << SIMULATOR;
        QTest::newRow("stand-in, a byte added") << standIn + 'x' << REAL_BRIDGE;
        QTest::newRow("stand-in, a row removed")
            << standIn.left(6400) + standIn.mid(6464) << REAL_BRIDGE;
        QTest::newRow("stand-in, its first row removed") << standIn.mid(64) << REAL_BRIDGE;
    }
    void imageOfAnotherSizeIsRefusedBeforeTheBootloader()
    {
        QFETCH(QByteArray, image);
        QFETCH(QString, manufacturer);
        SimulatedDevices devices(Units{Outdated(manufacturer)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString path = ImageFile(image);

        const Result result =
            RunCli({QStringLiteral("update-firmware"), QStringLiteral("--image"), path});

        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.out, QByteArray());
        // The message gives the path as it was typed and the real size, such as "it holds 64
        // bytes" for the first row.
        QCOMPARE(result.err, QStringLiteral("rure4-cli: %1 is no firmware image for the KOV: it "
                                            "holds %2 bytes, and the KOV's bootloader takes "
                                            "15360.\n")
                                 .arg(path)
                                 .arg(image.size()));
        QCOMPARE(devices.Frames(0), QList<QByteArray>());
        QCOMPARE(devices.Mode(0), sim::Device::Mode::Program);
        QCOMPARE(devices.Revision(0), 'e');
    }

    // An image of the right size that is not the stand-in goes to any unit.
    void imageOfTheBootloadersSizeUpdatesARealDevice_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("enciphered") << Enciphered(15360);
        QTest::newRow("random bytes") << RandomImage();
        QTest::newRow("program code, text and erased flash") << StructuredImage();
    }
    void imageOfTheBootloadersSizeUpdatesARealDevice()
    {
        QFETCH(QByteArray, image);
        SimulatedDevices devices(Units{Outdated(REAL_BRIDGE)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli(
            {QStringLiteral("update-firmware"), QStringLiteral("--image"), ImageFile(image)});

        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray("4f\n"));
        QCOMPARE(devices.Revision(0), 'f');
        // Success and the new revision alone would not show that the bytes arrived whole and in
        // order.
        QCOMPARE(ReceivedImage(devices), image);
    }

    // An identification reply whose revision is no letter is garbled: link
    // error 4, and nothing is concluded from it or sent, even to the
    // simulator, which would take the stand-in.
    void garbledIdentificationUpdatesNothing_data()
    {
        // A plain char, so that NUL and control characters reach the unit as they are.
        QTest::addColumn<char>("revision");
        QTest::addColumn<QStringList>("arguments");
        const QStringList update{QStringLiteral("update-firmware")};
        const QStringList send{QStringLiteral("send"), QStringLiteral("--update-if-outdated")};
        const QStringList identify{QStringLiteral("identify")};
        QTest::newRow("ESC, update-firmware") << '\x1b' << update;
        QTest::newRow("CR, update-firmware") << '\r' << update;
        QTest::newRow("NUL, update-firmware") << '\0' << update;
        QTest::newRow("a digit, update-firmware") << '5' << update;
        QTest::newRow("ESC, send --update-if-outdated") << '\x1b' << send;
        QTest::newRow("NUL, send --update-if-outdated") << '\0' << send;
        QTest::newRow("ESC, identify") << '\x1b' << identify;
        QTest::newRow("space, identify") << ' ' << identify;
    }
    void garbledIdentificationUpdatesNothing()
    {
        QFETCH(char, revision);
        QFETCH(QStringList, arguments);
        SimulatedDevices::Unit unit = Outdated(SIMULATOR);
        unit.revision = revision;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // send needs a settings file to get as far as the unit; the other two commands take none.
        if (arguments.first() == QLatin1String("send")) {
            const QString file = Path(QStringLiteral("door.rure4"));
            WriteFile(file, "[RURe4 SETTINGS FILES]\r\nMemory004 = 12\r\n");
            arguments << file;
        }

        const Result result = RunCli(arguments);

        // Trouble on the link gives 3, where a refused image gives 4, so a script can tell the two
        // apart.
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err,
                 QStringLiteral("rure4-cli: ttyUSB0: link error 4: The connected device is not a "
                                "KOV Series 4. Ensure a KOV Series 4 is in program mode and "
                                "correct COM port is selected.\n"));
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
        QCOMPARE(devices.Mode(0), sim::Device::Mode::Program);
        // Compared with the garbled value itself, not with e, since that is what the unit was
        // started with.
        QCOMPARE(devices.Revision(0), revision);
    }
};

RURE4_TEST_MAIN(CliFirmwareTest)
#include "tst_cli_firmware.moc"
