// The live line of a unit in progress, as a person at the terminal reads it:
// the step and its count, the unit's texts made printable, and its length
// held to the terminal's width.

#include "cli/LiveProgress.h"
#include "link/BootloaderProtocol.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "support/TestApplication.h"

#include <QTest>

#include <memory>

namespace
{

// A unit with plain texts by default; a test passes just the ones it is about. The defaults give
// the start of line that the tables below expect.
SerialPortDevice Unit(const QString &serial = QStringLiteral("SIM0001"),
                      const QString &port = QStringLiteral("ttyUSB0"),
                      const QString &usbPath = QStringLiteral("1-1"))
{
    SerialPortDevice unit;
    unit.portName = port;
    unit.serialNumber = serial;
    unit.usbPath = usbPath;
    unit.onUsb = true;
    return unit;
}

// Far wider than the lines these tests build, so that cutting plays no part where the width is not
// the subject.
constexpr int WIDE = 200;

} // namespace

// The tests compare LiveLine and LiveLines as plain strings, with no terminal needed. The last two
// turn to where the figures come from: the rows counted during an update, and the receivers that
// progress is told to.
class LiveProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void theLineTellsTheUnitItsStepAndItsCount_data()
    {
        // The step travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("line");
        const QString unit = QStringLiteral("....  SIM0001  ttyUSB0  1-1  ");
        // With a total of 0 the step stands alone, without "0 of 0".
        QTest::newRow("open") << int(UnitStep::Open) << 0 << 0 << unit + QStringLiteral("open");
        QTest::newRow("identify") << int(UnitStep::Identify) << 0 << 0
                                  << unit + QStringLiteral("identify");
        QTest::newRow("read") << int(UnitStep::Read) << 5 << 71
                              << unit + QStringLiteral("read 5 of 71 memories");
        // A done count of 0 is still shown when there is a total, so the line says how much lies
        // ahead.
        QTest::newRow("write") << int(UnitStep::Write) << 0 << 71
                               << unit + QStringLiteral("write 0 of 71 memories");
        QTest::newRow("verify") << int(UnitStep::Verify) << 71 << 71
                                << unit + QStringLiteral("verify 71 of 71 memories");
        QTest::newRow("reset") << int(UnitStep::Reset) << 0 << 0 << unit + QStringLiteral("reset");
        // An update counts rows, where read, write and verify count memories.
        QTest::newRow("update") << int(UnitStep::Update) << 17 << 240
                                << unit + QStringLiteral("update 17 of 240 rows");
        QTest::newRow("waiting") << int(UnitStep::WaitingForProgramMode) << 0 << 0
                                 << unit + QStringLiteral("waiting for program mode");
    }
    void theLineTellsTheUnitItsStepAndItsCount()
    {
        QFETCH(int, step);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, line);
        QCOMPARE(LiveLine(Unit(), UnitProgress{UnitStep(step), done, total}, WIDE), line);
    }

    // A unit without a serial number or a USB path shows a dash for it.
    void aMissingTextIsADash()
    {
        // Empty texts keep their place as a dash, so the columns of the line do not shift.
        QCOMPARE(LiveLine(Unit(QString(), QStringLiteral("ttyS0"), QString()),
                          UnitProgress{UnitStep::Identify}, WIDE),
                 QStringLiteral("....  -  ttyS0  -  identify"));
    }

    // A serial number or a socket cannot move the cursor, set the window's
    // title or break the line.
    void theUnitsTextsCannotActOnTheTerminal()
    {
        // The serial tries to set the window's title (ESC ]0; up to BEL), and the path holds a
        // line break and the sequence that clears the screen.
        const QString line =
            LiveLine(Unit(QStringLiteral("EVIL\x1b]0;owned\x07"), QStringLiteral("ttyUSB0"),
                          QStringLiteral("1-1\n\x1b[2J")),
                     UnitProgress{UnitStep::Write, 3, 71}, WIDE);
        // Control characters come out as visible text: ESC becomes the four characters \x1b. The
        // doubled backslashes here are C++ escapes for single ones.
        QCOMPARE(line, QStringLiteral("....  EVIL\\x1b]0;owned\\x07  ttyUSB0  1-1\\n\\x1b[2J  "
                                      "write 3 of 71 memories"));
    }

    // The line never reaches the terminal's last column, so that it never
    // wraps; a character beyond ASCII may take two columns.
    void theLineIsCutToTheWidth_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("line");
        // The whole line takes 51 columns, so it stays uncut.
        QTest::newRow("80 columns")
            << QStringLiteral("SIM0001") << 80
            << QStringLiteral("....  SIM0001  ttyUSB0  1-1  update 240 of 240 rows");
        // 39 columns may be used: 29 up to the step, then the 10 of "update 240".
        QTest::newRow("40 columns") << QStringLiteral("SIM0001") << 40
                                    << QStringLiteral("....  SIM0001  ttyUSB0  1-1  update 240");
        // 29 columns may be used: 6 for the dots and spaces, which leaves 23 of the 100 digits.
        QTest::newRow("a long serial") << QStringLiteral("0123456789").repeated(10) << 30
                                       << QStringLiteral("....  01234567890123456789012");
        // 19 columns may be used: 6 and then six characters of two columns make 18. A seventh
        // would need column 20, so the line ends one short.
        QTest::newRow("wide characters")
            << QStringLiteral("\u5382\u5382\u5382\u5382\u5382\u5382\u5382\u5382\u5382") << 20
            << QStringLiteral("....  \u5382\u5382\u5382\u5382\u5382\u5382");
        // Width less one would leave nothing here, yet one character is kept.
        QTest::newRow("one column") << QStringLiteral("SIM0001") << 1 << QStringLiteral(".");
    }
    void theLineIsCutToTheWidth()
    {
        QFETCH(QString, serial);
        QFETCH(int, width);
        QFETCH(QString, line);
        QCOMPARE(LiveLine(Unit(serial), UnitProgress{UnitStep::Update, 240, 240}, width), line);
    }

    // Units beyond the terminal's rows are counted on one line, leaving a
    // row free above the lines.
    void unitsBeyondTheScreenAreCounted_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("lines");
        const auto line = [](int number) {
            // %1 stands twice and is filled by the first arg, %2 by the second: number 0 gives
            // SIM0001, ttyUSB0 and 1-1.
            return QStringLiteral("....  SIM000%1  ttyUSB%2  1-%1  identify")
                .arg(number + 1)
                .arg(number);
        };
        // Three lines and the free row make exactly four.
        QTest::newRow("all fit") << 3 << 4 << QStringList{line(0), line(1), line(2)};
        // Three lines may be used and the last is taken by the count, so two units are shown and 5
        // - 2 = 3 are counted.
        QTest::newRow("two more") << 5 << 4
                                  << QStringList{
                                         line(0), line(1),
                                         QStringLiteral("....  and 3 more units in progress")};
        // With a single row there is no room for a free one; the count takes it and covers both
        // units.
        QTest::newRow("one row") << 2 << 1
                                 << QStringList{
                                        QStringLiteral("....  and 2 more units in progress")};
    }
    void unitsBeyondTheScreenAreCounted()
    {
        QFETCH(int, units);
        QFETCH(int, height);
        QFETCH(QStringList, lines);
        QList<LiveUnit> shown;
        for (int number = 0; number < units; ++number)
            shown << LiveUnit{Unit(QStringLiteral("SIM000%1").arg(number + 1),
                                   QStringLiteral("ttyUSB%1").arg(number),
                                   QStringLiteral("1-%1").arg(number + 1)),
                              UnitProgress{UnitStep::Identify}};
        QCOMPARE(LiveLines(shown, WIDE, height), lines);
    }

    // An update's progress in rows: "!F" first, then every row of the
    // 15360-byte image, then "!E".
    void anUpdatesProgressIsCountedInRows_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("sent");
        QTest::newRow("start") << 0 << 0;
        // Position counts the steps acknowledged so far, "!F" among them, so the rows sent are one
        // fewer: 2 gives 1, and 241 gives 240.
        QTest::newRow("F acknowledged") << 1 << 0;
        QTest::newRow("first row") << 2 << 1;
        QTest::newRow("last row") << 241 << 240;
        // The closing "!E" is a step but no row, so the count stays at 240.
        QTest::newRow("E acknowledged") << 242 << 240;
    }
    void anUpdatesProgressIsCountedInRows()
    {
        QFETCH(int, position);
        QFETCH(int, sent);
        const FirmwareRows rows = RowsAtStep(position, FirmwareUpdateSteps(FIRMWARE_IMAGE_SIZE));
        QCOMPARE(rows.sent, sent);
        // 15360 bytes in 240 rows make 64 bytes a row; the total is the same at each position.
        QCOMPARE(rows.total, int(FIRMWARE_IMAGE_SIZE / FIRMWARE_ROW_SIZE));
    }

    // Every receiver in force gets the progress told (the live lines and the
    // station's screen both), and one that ends first leaves the other
    // receiving.
    void progressGoesToEveryReceiverInForce()
    {
        // Keeps each call as one short text of port, step and done count, so that order and number
        // of calls can be compared as a list.
        struct Heard : UnitProgressReceiver {
            QStringList told;
            void Progress(const QString &port, const UnitProgress &progress) override
            {
                told << QStringLiteral("%1 %2 %3")
                            .arg(port, StepText(progress.step))
                            .arg(progress.done);
            }
        };
        // Declared outside the block, so it can still be checked after its registration has ended.
        Heard second;
        {
            Heard first;
            // Held by a pointer so that it can end before the second one, although it was made
            // first; plain locals would end in reverse order.
            auto firstInForce = std::make_unique<ReceivingProgress>(&first);
            const ReceivingProgress secondInForce(&second);
            TellProgress(QStringLiteral("ttyUSB0"), UnitStep::Write, 3, 71);
            firstInForce.reset();
            // One receiver is left, so progress is still worth telling.
            QVERIFY(ProgressReceived());
            TellProgress(QStringLiteral("ttyUSB1"), UnitStep::Verify, 5, 71);
            QCOMPARE(first.told, QStringList{QStringLiteral("ttyUSB0 write 3")});
            QCOMPARE(second.told, (QStringList{QStringLiteral("ttyUSB0 write 3"),
                                               QStringLiteral("ttyUSB1 verify 5")}));
        }
        // The block's end took the second registration with it, and nobody is receiving now.
        QVERIFY(!ProgressReceived());
        // Telling with no receiver in force does no harm: the second list keeps its two entries.
        TellProgress(QStringLiteral("ttyUSB2"), UnitStep::Write, 1, 71);
        QCOMPARE(second.told.size(), 2);
    }
};

RURE4_TEST_MAIN(LiveProgressTest)
#include "tst_liveprogress.moc"
