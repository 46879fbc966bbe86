#include "link/BootloaderProtocol.h"
#include "link/FirmwareCheck.h"
#include "link/FirmwareImage.h"
#include "link/SettingsTransfer.h"
#include "link/StandInRule.h"
#include "support/FirmwareImages.h"
#include "support/SettingCounts.h"
#include "support/TestApplication.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <span>

namespace
{

// Each byte is read as unsigned, since a plain char may be signed and 0xFF would then count as -1.
// A whole row frame of 69 bytes adds up to 17595 at most, far inside an int.
int Sum(const QByteArray &bytes)
{
    int sum = 0;
    for (char byte : bytes)
        sum += static_cast<std::uint8_t>(byte);
    return sum;
}

QByteArray StandIn()
{
    // Read from the source tree, so the tests compare with the file itself and not with a copy
    // built into the program. qFatal() ends the run when it cannot be opened, so callers need no
    // check.
    QFile file(QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware/stand-in.bin"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the stand-in image is missing");
    return file.readAll();
}

// The bytes with mask applied to count bytes from offset on.
QByteArray Flipped(QByteArray bytes, int offset, char mask, int count = 1)
{
    // The array came by value, so the caller's bytes stay as they were. The range from offset to
    // offset + count has to lie inside the array; nothing here makes it longer.
    for (int i = offset; i < offset + count; ++i)
        bytes[i] = char(bytes[i] ^ mask);
    return bytes;
}

// Bytes that look like an enciphered image.
QByteArray Enciphered(int size)
{
    QByteArray bytes;
    // Each round adds the 32 bytes of a SHA-256 digest of the counter's decimal text, and the
    // surplus is cut off at the end: 15360 bytes take 480 rounds, 16 bytes take one.
    for (int counter = 0; bytes.size() < size; ++counter)
        bytes += QCryptographicHash::hash(QByteArray::number(counter), QCryptographicHash::Sha256);
    return bytes.left(size);
}

// The span only points into the array and does not own it. A temporary array lasts to the end of
// the full expression, so it may be passed straight into a call, but its span must not be kept.
std::span<const std::uint8_t> Bytes(const QByteArray &bytes)
{
    return std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                     std::size_t(bytes.size()));
}

// The step 37 is odd, so the 64 bytes of a row all differ and a shifted or swapped byte shows in
// the comparison. Seed 1 gives 1, 38, 75 and so on.
QByteArray Pattern(int seed)
{
    QByteArray row;
    for (int i = 0; i < FIRMWARE_ROW_SIZE; ++i)
        row.append(char((seed + i * 37) & 0xFF));
    return row;
}

} // namespace

// The bootloader's frames and reply rules, the firmware offer's rule and
// the adjusted-memory list, as plain functions.
class BootloaderProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void commandFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("enter") << EnterBootloaderFrame()
                               << QByteArray::fromHex("424F4F544C4F41440D0000000000");
        QTest::newRow("product query") << ProductQueryFrame() << QByteArray::fromHex("3F70");
        QTest::newRow("B") << CommandBFrame() << QByteArray::fromHex("2142");
        // The last byte brings the sum of the frame to a multiple of 256: 0x21 + 0x46 = 0x67, and
        // 0x100 - 0x67 = 0x99.
        QTest::newRow("F") << CommandFFrame() << QByteArray::fromHex("2146000099");
        QTest::newRow("E for revision f")
            << CommandEFrame('f') << QByteArray::fromHex("2145FE6636");
        // A revision one higher makes the checksum one lower, 0x35 after 0x36.
        QTest::newRow("E for revision g")
            << CommandEFrame('g') << QByteArray::fromHex("2145FE6735");
        QTest::newRow("leave") << LeaveBootloaderFrame() << QByteArray::fromHex("2158");
    }
    void commandFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, bytes);
        // Compared as spaced hex text, so that a failure prints bytes that can be read.
        QCOMPARE(frame.toHex(' '), bytes.toHex(' '));
    }

    void rowFrames_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("row 0") << 0 << Pattern(1) << QByteArray::fromHex("21520000");
        QTest::newRow("row 1") << 64 << Pattern(2) << QByteArray::fromHex("21520040");
        // The address is the row's offset in bytes, not its number, with the high byte first: 100
        // * 64 = 6400 = 0x1900.
        QTest::newRow("row 100") << 6400 << Pattern(3) << QByteArray::fromHex("21521900");
        QTest::newRow("last row of 15360 bytes")
            << 15296 << Pattern(4) << QByteArray::fromHex("21523BC0");
        QTest::newRow("zeros") << 128 << QByteArray(64, '\0') << QByteArray::fromHex("21520080");
        // 65472 is 0xFFC0, the last row start that two address bytes can hold.
        QTest::newRow("all FF") << 65472 << QByteArray(64, '\xFF')
                                << QByteArray::fromHex("2152FFC0");
    }
    void rowFrames()
    {
        QFETCH(int, address);
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, head);
        const QByteArray frame = RowFrame(address, row);
        // Four bytes of head, 64 of row and one checksum.
        QCOMPARE(frame.size(), 69);
        QCOMPARE(frame.left(4).toHex(' '), head.toHex(' '));
        QCOMPARE(frame.mid(4, 64), row);
        QCOMPARE(Sum(frame) % 256, 0);
        // The outer remainder is for a sum that is already a multiple of 256, where the
        // subtraction alone would give 256 and not 0. The row of zeros at 128 has a head that sums
        // to 0xF3, so its checksum is 0x0D.
        QCOMPARE(int(std::uint8_t(frame[68])), (256 - Sum(frame.left(68)) % 256) % 256);
    }

    void checksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("checksum");
        QTest::newRow("nothing") << QByteArray() << 0;
        // The length is given because the text holds zero bytes, and a C string would end at the
        // first of them.
        QTest::newRow("F") << QByteArray("!F\0\0", 4) << 0x99;
        QTest::newRow("E") << QByteArray::fromHex("2145FE66") << 0x36;
        // 0xFF + 0x01 is 256, which leaves nothing to make up.
        QTest::newRow("sum 256") << QByteArray::fromHex("FF01") << 0;
        QTest::newRow("sum 1") << QByteArray::fromHex("01") << 0xFF;
    }
    void checksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, checksum);
        QCOMPARE(int(FrameChecksum(bytes)), checksum);
    }

    void progressSteps_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("steps");
        QTest::newRow("15360 bytes") << qint64(15360) << 242;
        // The steps are the whole rows and two more: 15423 / 64 is cut to 240, which gives 242, so
        // the 63 bytes left over add no step.
        QTest::newRow("15360 and a part row") << qint64(15360 + 63) << 242;
        QTest::newRow("one row") << qint64(64) << 3;
        QTest::newRow("65536 bytes") << qint64(65536) << 1026;
    }
    void progressSteps()
    {
        QFETCH(qint64, size);
        QFETCH(int, steps);
        QCOMPARE(FirmwareUpdateSteps(size), steps);
    }

    // What arrives after the enter frame, and what the wait makes of it
    // after each byte: the result after the last byte, and how many bytes
    // were taken before the wait ended.
    void bootloaderSign_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("taken");
        QTest::newRow("BL") << QByteArray("BL") << int(BootloaderSignWatch::Found) << 2;
        // The z also ends the hex escape; a B directly after \x01 would be read as one more hex
        // digit.
        QTest::newRow("noise, then BL")
            << QByteArray("\x01zBL") << int(BootloaderSignWatch::Found) << 4;
        // The second B has to count as a new start, or the L after it would be missed.
        QTest::newRow("BBL") << QByteArray("BBL") << int(BootloaderSignWatch::Found) << 3;
        QTest::newRow("LB") << QByteArray("LB") << int(BootloaderSignWatch::Waiting) << 2;
        QTest::newRow("B only") << QByteArray("B") << int(BootloaderSignWatch::Waiting) << 1;
        // The two letters must follow each other directly.
        QTest::newRow("B x L") << QByteArray("BxL") << int(BootloaderSignWatch::Waiting) << 3;
        // A sign completed by the very last byte allowed is still found: the limit is applied
        // after the match.
        QTest::newRow("BL ends on the last byte allowed")
            << QByteArray(BOOTLOADER_SIGN_LIMIT - 2, 'x') + "BL" << int(BootloaderSignWatch::Found)
            << BOOTLOADER_SIGN_LIMIT;
        // The B is the last byte allowed and completes nothing, so the watch gives up there and
        // the L is not taken.
        QTest::newRow("BL one byte too late")
            << QByteArray(BOOTLOADER_SIGN_LIMIT - 1, 'x') + "BL"
            << int(BootloaderSignWatch::TooManyBytes) << BOOTLOADER_SIGN_LIMIT;
        QTest::newRow("endless noise")
            << QByteArray(5000, 'x') << int(BootloaderSignWatch::TooManyBytes)
            << BOOTLOADER_SIGN_LIMIT;
    }
    void bootloaderSign()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QFETCH(int, taken);
        BootloaderSignWatch watch;
        // The loop stops at the first answer other than Waiting, so count tells how many bytes the
        // watch needed. An array that runs out first leaves the result at Waiting.
        BootloaderSignWatch::State result = BootloaderSignWatch::Waiting;
        int count = 0;
        for (char byte : bytes) {
            result = watch.Take(byte);
            ++count;
            if (result != BootloaderSignWatch::Waiting)
                break;
        }
        QCOMPARE(int(result), state);
        QCOMPARE(count, taken);
    }

    void firmwareOffer_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<bool>("outdated");
        QTest::newRow("a") << 'a' << true;
        QTest::newRow("e") << 'e' << true;
        QTest::newRow("f") << 'f' << false;
        QTest::newRow("g") << 'g' << false;
        QTest::newRow("z") << 'z' << false;
        // Letters compare by character code: F is 0x46, below f at 0x66, and so counts as older.
        QTest::newRow("upper-case F") << 'F' << true;
        QTest::newRow("code 200") << char(200) << true; // a negative signed character
    }
    void firmwareOffer()
    {
        QFETCH(char, revision);
        QFETCH(bool, outdated);
        // The rows above are written for revision f. This fails first when the constant changes,
        // and shows that the rows have to change with it.
        QCOMPARE(FIRMWARE_REVISION, 'f');
        QCOMPARE(FirmwareOutdated(revision), outdated);
    }

    // The stand-in goes to our simulator only; the maker's image anywhere.
    void firmwareMayGoTo_data()
    {
        QTest::addColumn<bool>("standIn");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("mayGo");
        QTest::newRow("stand-in, simulator") << true << "RURe4 simulator" << true;
        QTest::newRow("stand-in, real bridge") << true << "Silicon Labs" << false;
        QTest::newRow("stand-in, no manufacturer") << true << "" << false;
        QTest::newRow("stand-in, other letter case") << true << "rure4 simulator" << false;
        QTest::newRow("stand-in, mark with a space") << true << "RURe4 simulator " << false;
        QTest::newRow("stand-in, mark inside") << true << "Not the RURe4 simulator" << false;
        QTest::newRow("maker's image, simulator") << false << "RURe4 simulator" << true;
        QTest::newRow("maker's image, real bridge") << false << "Silicon Labs" << true;
        QTest::newRow("maker's image, no manufacturer") << false << "" << true;
    }
    void firmwareMayGoTo()
    {
        QFETCH(bool, standIn);
        QFETCH(QString, manufacturer);
        QFETCH(bool, mayGo);
        QCOMPARE(FirmwareMayGoTo(standIn, manufacturer), mayGo);
    }

    // The stand-in is known by its content, wherever its file was copied and
    // however a copy of it was changed; other images, with blocks that say
    // nothing (erased rows, zeros) or none at all, are not taken for it.
    void standInIsKnownByItsBytes_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("standIn");
        const QByteArray standIn = StandIn();
        // Leaves out bytes 6400 to 6463, row 100, so each later row moves up by 64 bytes and the
        // image is 15296 bytes long.
        const QByteArray withoutRow100 = standIn.left(6400) + standIn.mid(6464);
        QTest::newRow("the stand-in") << standIn << true;
        QTest::newRow("a bit flipped after the mark") << Flipped(standIn, 100, 0x01) << true;
        QTest::newRow("a bit flipped in the last row") << Flipped(standIn, 15359, 0x80) << true;
        QTest::newRow("a bit flipped in the mark") << Flipped(standIn, 3, 0x04) << true;
        QTest::newRow("two bits flipped in the mark")
            << Flipped(Flipped(standIn, 0, 0x10), 22, 0x01) << true;
        QTest::newRow("a byte added") << standIn + 'x' << true;
        QTest::newRow("a row removed") << withoutRow100 << true;
        QTest::newRow("a row removed, zeros in its place at the end")
            << withoutRow100 + QByteArray(64, '\0') << true;
        QTest::newRow("its first row alone") << standIn.left(64) << true;
        // Its first line is no longer its mark, and it is still the stand-in.
        QTest::newRow("the stand-in with its mark inverted")
            << Flipped(standIn, 0, 0xFF, 23) << true;
        QTest::newRow("its first row zeroed") << Overwritten(standIn, 0, '\0', 64) << true;
        QTest::newRow("its first row erased") << Overwritten(standIn, 0, '\xFF', 64) << true;
        QTest::newRow("its first line replaced") << HeaderReplaced(standIn) << true;
        // After a move by one byte no block lies at its old offset or on a multiple of the block
        // size, so comparing only equal offsets would not recognise the image.
        QTest::newRow("moved a byte on") << 'x' + standIn.left(15359) << true;
        QTest::newRow("moved a byte back") << standIn.mid(1) + '\xFF' << true;
        QTest::newRow("moved seven bytes on") << QByteArray(7, '\0') + standIn.left(15353) << true;
        QTest::newRow("a handful of bytes edited") << EditedHereAndThere(standIn) << true;
        // One byte in each of the 240 rows is inverted, which leaves 63 bytes of each row as they
        // were. The lambda is called on the spot and works on a copy.
        QTest::newRow("every row's first byte edited") << [&] {
            QByteArray bytes = standIn;
            for (int row = 0; row < 240; ++row)
                bytes[row * 64] = char(~bytes[row * 64]);
            return bytes;
        }() << true;
        QTest::newRow("its second half after other bytes")
            << RandomImage().left(7680) + standIn.mid(7680) << true;
        // Each row stays whole and only the order changes, so the rule cannot rest on the order of
        // the rows.
        QTest::newRow("its rows in reverse order") << [&] {
            QByteArray bytes;
            for (int row = 239; row >= 0; --row)
                bytes += standIn.mid(row * 64, 64);
            return bytes;
        }() << true;
        QTest::newRow("other bytes of the image's size") << Enciphered(15360) << false;
        QTest::newRow("random bytes") << RandomImage() << false;
        QTest::newRow("program code, tables and erased flash") << StructuredImage() << false;
        QTest::newRow("zeros") << QByteArray(15360, '\0') << false;
        QTest::newRow("ones") << QByteArray(15360, '\xFF') << false;
        QTest::newRow("spaces") << QByteArray(15360, ' ') << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void standInIsKnownByItsBytes()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, standIn);
        QCOMPARE(IsStandInImage(image), standIn);
    }

    // The build's check is the same rule as a program of its own: it says
    // of every image what the program says.
    void buildCheckSaysWhatTheProgramSays_data() { standInIsKnownByItsBytes_data(); }
    void buildCheckSaysWhatTheProgramSays()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, standIn);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("image.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(image), image.size());
        // Closed before the process starts, so that all the bytes are in the file when the check
        // reads it.
        file.close();

        QProcess check;
        check.start(QStringLiteral(RURE4_STAND_IN_CHECK),
                    {QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware/stand-in.bin"), path});
        // Waits without a time limit, so a slow machine does not fail the test.
        QVERIFY(check.waitForFinished(-1));

        // The exit code means something only after a normal exit, so that is checked first. It is
        // 0 for either answer; the answer itself is the line on the standard output.
        QCOMPARE(check.exitStatus(), QProcess::NormalExit);
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(check.readAllStandardOutput(),
                 standIn ? QByteArray("stand-in\n") : QByteArray("other\n"));
        QCOMPARE(check.readAllStandardError(), QByteArray());
    }

    void buildCheckRefusesAFileItCannotRead()
    {
        QProcess check;
        // A folder is given where an image file is expected, which cannot be read as one.
        check.start(QStringLiteral(RURE4_STAND_IN_CHECK),
                    {QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware/stand-in.bin"),
                     QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware")});
        QVERIFY(check.waitForFinished(-1));

        // A failure has an exit code of its own and leaves the standard output empty, so it cannot
        // be mistaken for either answer.
        QCOMPARE(check.exitCode(), 2);
        QCOMPARE(check.readAllStandardOutput(), QByteArray());
        QCOMPARE(check.readAllStandardError(),
                 QByteArray("rure4-standin-check: cannot read " RURE4_SOURCE_DIR
                            "/resources/firmware (or it holds more than 1048576 bytes)\n"));
    }

    // Blocks of few byte values stand in any image and count for nothing.
    void blocksThatTell_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("tells");
        QTest::newRow("erased") << QByteArray(16, '\xFF') << false;
        QTest::newRow("zeros") << QByteArray(16, '\0') << false;
        // Four different byte values are the least that tell: two or three repeated through the
        // block do not, and "abcd" repeated does.
        QTest::newRow("two values in turn") << QByteArray("\x00\xFF", 2).repeated(8) << false;
        QTest::newRow("three values") << QByteArray("abc").repeated(6).left(16) << false;
        QTest::newRow("four values") << QByteArray("abcd").repeated(4) << true;
        QTest::newRow("text") << QByteArray("RURe4 FIRMWARE S") << true;
        QTest::newRow("a digest's bytes") << Enciphered(16) << true;
    }
    void blocksThatTell()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, tells);
        // Guards the table itself: a row of the wrong length would test something other than a
        // block.
        QCOMPARE(block.size(), qsizetype(STAND_IN_BLOCK_SIZE));
        QCOMPARE(StandInBlockTells(Bytes(block)), tells);
    }

    // The rule takes the stand-in it is given: an image made from one is
    // not taken for another.
    void standInIsTheOneGiven()
    {
        const QByteArray standIn = StandIn();
        const QByteArray other = RandomImage();
        QVERIFY(MadeFromStandIn(Bytes(other.mid(1) + 'x'), Bytes(other)));
        QVERIFY(!MadeFromStandIn(Bytes(standIn), Bytes(other)));
        QVERIFY(!MadeFromStandIn(Bytes(standIn), Bytes(QByteArray())));
    }

    void carriedImageIsTheStandInWhenItsBytesAre()
    {
        // Holds for whichever image was built in: the two ways of asking have to agree. The opened
        // device lasts to the end of the expression, long enough to be read.
        QCOMPARE(CarriedImageIsStandIn(), IsStandInImage(OpenFirmwareImage()->readAll()));
    }

    // The build marked itself as the program knows its image.
    void buildMarksTheCarriedImageAsTheProgramKnowsIt()
    {
        QCOMPARE(CarriedImageIsStandIn(), RURE4_FIRMWARE_IS_STAND_IN != 0);
    }

    // The stand-in the program knows is the file the project ships.
    void programKnowsTheShippedStandIn() { QCOMPARE(StandInImage(), StandIn()); }

    // The device's bootloader takes 240 rows.
    void firmwareImageSizeFits_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("none") << qint64(0) << false;
        QTest::newRow("one row") << qint64(64) << false;
        QTest::newRow("239 rows") << qint64(15296) << false;
        QTest::newRow("a byte short") << qint64(15359) << false;
        // Exactly 240 * 64 = 15360 bytes fit; whole rows alone are not enough, as 239 and 241 rows
        // show.
        QTest::newRow("240 rows") << qint64(15360) << true;
        QTest::newRow("a byte more") << qint64(15361) << false;
        QTest::newRow("241 rows") << qint64(15424) << false;
        QTest::newRow("16-bit addresses' worth") << qint64(65536) << false;
    }
    void firmwareImageSizeFits()
    {
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        QCOMPARE(FirmwareImageSizeFits(size), fits);
    }

    void carriedImageIsEmbedded()
    {
        const std::unique_ptr<QIODevice> image = OpenFirmwareImage();
        QVERIFY(image->isOpen());
        // A device that is not sequential has a fixed size and can be read from any position.
        QVERIFY(!image->isSequential());
        QCOMPARE(image->size(), qint64(RURE4_FIRMWARE_SIZE));
    }

    void adjustedMemoryList_data()
    {
        QTest::addColumn<QList<int>>("memories");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << QString();
        QTest::newRow("one") << QList<int>{3} << "003";
        QTest::newRow("two") << QList<int>{3, 13} << "003, 013";
        // Memories are listed as they come: a repeated one is not dropped, and each is padded to
        // three digits.
        QTest::newRow("one twice") << QList<int>{13, 13} << "013, 013";
        QTest::newRow("three digits") << QList<int>{0, 42, 159} << "000, 042, 159";
    }
    void adjustedMemoryList()
    {
        QFETCH(QList<int>, memories);
        QFETCH(QString, text);
        QCOMPARE(FormatMemoryList(memories), text);
    }

    void transferredMemories_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<int>("count");
        // The count expected is taken from the list itself, so the rows stay right when memories
        // are added to it.
        QTest::newRow("a") << 'a' << int(TransferredMemories().size());
        QTest::newRow("f") << 'f' << int(TransferredMemories().size());
        // The character just before a in ASCII is below the lowest revision tried here, and
        // nothing is transferred for it.
        QTest::newRow("below a") << '`' << 0;
    }
    void transferredMemories()
    {
        QFETCH(char, revision);
        QFETCH(int, count);
        QCOMPARE(TransferredMemoryCount(revision), count);
    }
};

RURE4_TEST_MAIN(BootloaderProtocolTest)
#include "tst_bootloaderprotocol.moc"
