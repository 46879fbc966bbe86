/*
 * Checks how a unit's memories are compared with a file after a Send. Each row describes three
 * images as small changes, one built on the other: the file from the factory defaults, the values
 * sent from the file, and the values read back from those sent. The differences found are turned
 * into text lines and compared with the expected ones, so a failing row prints readable values.
 */
#include "model/ReadBack.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

using Changes = QList<int>; // memory, value pairs

// Takes the image by value and returns the changed copy, so the image passed in stays as it was.
// The list is read in steps of two, and a last number without a partner is ignored.
MemoryImage With(MemoryImage image, const Changes &changes)
{
    for (int index = 0; index + 1 < changes.size(); index += 2)
        image[changes.at(index)] = std::uint8_t(changes.at(index + 1));
    return image;
}

// Puts every field of a difference into one line. The mark ", adjusted" shows only where
// heldAdjusted is set, so the rows check that flag too.
QStringList Lines(const QList<ReadBackDifference> &differences)
{
    QStringList lines;
    for (const ReadBackDifference &difference : differences)
        lines << QStringLiteral("%1: to hold %2, file %3, sent %4, read back %5%6")
                     .arg(difference.memory)
                     .arg(difference.expected)
                     .arg(difference.file)
                     .arg(difference.sent)
                     .arg(difference.unit)
                     .arg(difference.heldAdjusted ? QStringLiteral(", adjusted") : QString());
    return lines;
}

} // namespace

// What a unit read back after a Send is compared with: the file's values,
// or the values sent when adjusted ones are taken, over the memories its
// firmware has.
class ReadBackTest : public QObject
{
    Q_OBJECT

private slots:
    // Later columns build on earlier ones. With file {3, 9}, sent {3, 4} and an empty readBack,
    // the unit holds 4, because what is not changed carries over from the step before.
    void differences_data()
    {
        QTest::addColumn<Changes>("file");     // from the factory defaults
        QTest::addColumn<Changes>("sent");     // from the file
        QTest::addColumn<Changes>("readBack"); // from what was sent
        QTest::addColumn<bool>("allowAdjusted");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("all as sent")
            << Changes{4, 12} << Changes{} << Changes{} << false << QStringList{};
        QTest::newRow("one other value")
            << Changes{4, 12} << Changes{} << Changes{4, 13} << false
            << QStringList{"4: to hold 12, file 12, sent 12, read back 13"};
        // The changes are given as 155, 0, 42 but must be reported as 0, 42, 155. The values to
        // hold, 3, 0 and 255, are the factory defaults.
        QTest::newRow("several, ascending")
            << Changes{} << Changes{} << Changes{155, 1, 0, 2, 42, 9} << false
            << QStringList{"0: to hold 3, file 3, sent 3, read back 2",
                           "42: to hold 0, file 0, sent 0, read back 9",
                           "155: to hold 255, file 255, sent 255, read back 1"};
        // Memories 008 to 012 are in no firmware: nothing is read from them.
        QTest::newRow("a memory no firmware has")
            << Changes{} << Changes{} << Changes{10, 99, 8, 1} << false << QStringList{};
        // The file's 9 is what counts, so the 4 is a difference; it is marked adjusted because the
        // unit holds exactly what was sent.
        QTest::newRow("adjusted, held as sent, not allowed")
            << Changes{3, 9} << Changes{3, 4} << Changes{} << false
            << QStringList{"3: to hold 9, file 9, sent 4, read back 4, adjusted"};
        QTest::newRow("adjusted, held as sent, allowed")
            << Changes{3, 9} << Changes{3, 4} << Changes{} << true << QStringList{};
        // With adjusted values allowed, the sent 4 is what the unit should hold, so even the
        // file's own 9 is reported.
        QTest::newRow("adjusted, holding the file's value, allowed")
            << Changes{3, 9} << Changes{3, 4} << Changes{3, 9} << true
            << QStringList{"3: to hold 4, file 9, sent 4, read back 9"};
        // 5 is neither the file's value nor the sent one, so the line has no adjusted mark.
        QTest::newRow("adjusted, holding a third value")
            << Changes{3, 9} << Changes{3, 4} << Changes{3, 5} << false
            << QStringList{"3: to hold 9, file 9, sent 4, read back 5"};
    }

    void differences()
    {
        QFETCH(Changes, file);
        QFETCH(Changes, sent);
        QFETCH(Changes, readBack);
        QFETCH(bool, allowAdjusted);
        QFETCH(QStringList, expected);
        // The row for a memory no firmware has proves something only while revision a lacks
        // memories 8 and 10, so that is checked first.
        QVERIFY(!Supported(8, 'a') && !Supported(10, 'a'));
        const MemoryImage fileImage = With(defaultImage, file);
        const MemoryImage sentImage = With(fileImage, sent);
        const MemoryImage readBackImage = With(sentImage, readBack);
        QCOMPARE(
            Lines(ReadBackDifferences(fileImage, sentImage, readBackImage, 'a', allowAdjusted)),
            expected);
    }
};

RURE4_TEST_MAIN(ReadBackTest)
#include "tst_readback.moc"
