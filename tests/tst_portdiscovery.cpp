/*
 * Checks the steps that turn a list of serial ports into one selected port, with made-up names and
 * devices instead of real hardware. Names are ordered by the number at their end and joined into a
 * signature, devices are filtered by USB numbers and description, and a port is then chosen by
 * name or by the serial number of its unit. Each step is tested by itself with literal input, so
 * the tests share no state and can run in any order.
 */
#include "link/PortDiscovery.h"
#include "support/TestApplication.h"

#include <QTest>

// Lets the struct be the type of a test column, since Qt Test stores and fetches row values
// through the metatype system. It has to stand outside the class, after the full definition of the
// struct.
Q_DECLARE_METATYPE(SerialPortDevice)

class PortDiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void comparePortNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("sign");

        QTest::newRow("COM9 before COM10") << "COM9"
                                           << "COM10" << -1;
        QTest::newRow("COM10 after COM9") << "COM10"
                                          << "COM9" << 1;
        QTest::newRow("same number") << "COM3"
                                     << "COM3" << 0;
        // A name without digits at its end counts as 0, so it comes before COM1 and ties with a
        // port numbered 0.
        QTest::newRow("no number sorts as 0") << "COMx"
                                              << "COM1" << -1;
        QTest::newRow("name of three characters") << "COM"
                                                  << "COM1" << -1;
        QTest::newRow("ttyUSB2 before ttyUSB10") << "ttyUSB2"
                                                 << "ttyUSB10" << -1;
        QTest::newRow("ttyUSB10 after ttyUSB9") << "ttyUSB10"
                                                << "ttyUSB9" << 1;
        QTest::newRow("only the number counts") << "ttyUSB1"
                                                << "ttyACM1" << 0;
        QTest::newRow("digits inside the name do not count") << "tty1x"
                                                             << "ttyS0" << 0;
        // Only the digits are read: 5 against 3 gives a positive result, where -5 would give a
        // negative one.
        QTest::newRow("a sign is no part of the number") << "COM-5"
                                                         << "COM3" << 1;
        // Both numbers differ only if they are read in full; 12345678901 does not fit in 32 bits.
        QTest::newRow("long numbers") << "COM12345678901"
                                      << "COM1234567890" << 1;
        // The number is above the qint64 maximum of 9223372036854775807. It is read as 0, not
        // clamped, so the name sorts before COM1.
        QTest::newRow("too long for a number is 0") << "COM9999999999999999999"
                                                    << "COM1" << -1;
        QTest::newRow("extremes do not overflow") << "COM999999999999999999"
                                                  << "COM0" << 1;
    }
    void comparePortNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, sign);
        const qint64 result = ComparePortNames(first, second);
        // Reduces the result to -1, 0 or 1, because the table fixes only the order. Keeping it in
        // a qint64 until here matters: narrowed to int, a large difference could change its sign.
        QCOMPARE((result > 0) - (result < 0), sign);
    }

    void comparePortNamesIsTheDifference()
    {
        // The size of the result is fixed as well: 12 - 3 = 9, not merely something positive.
        QCOMPARE(ComparePortNames("COM12", "COM3"), 9);
        QCOMPARE(ComparePortNames("COM3", "COM12"), -9);
    }

    void signature_data()
    {
        QTest::addColumn<QStringList>("listed"); // as the system lists them: sorted as text
        QTest::addColumn<QString>("signature");

        QTest::newRow("COM10 COM9 COM1")
            << QStringList{"COM1", "COM10", "COM9"} << "COM1_COM9_COM10_";
        QTest::newRow("COM1 COM3") << QStringList{"COM1", "COM3"} << "COM1_COM3_";
        // ttyACM0 and ttyS0 both end in 0 and keep their listed order, while 2 moves ahead of 10.
        QTest::newRow("Linux names by their numbers")
            << QStringList{"ttyACM0", "ttyS0", "ttyUSB10", "ttyUSB2"}
            << "ttyACM0_ttyS0_ttyUSB2_ttyUSB10_";
        QTest::newRow("no ports") << QStringList{} << "";
        // The NUL is added as a QChar because a string literal holding one would already end there
        // when made into a QString, and the junk would never reach the function.
        QTest::newRow("name cut at NUL")
            << QStringList{QString("COM4") + QChar(0) + "junk"} << "COM4_";
    }
    void signature()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, signature);
        // Sorting comes first, as the expected text follows the order of the numbers, not the
        // listed order. Each name is followed by an underscore, the last one too.
        QCOMPARE(PortSignature(SortPortNames(listed)), signature);
    }

    void sortIsStableForEqualNumbers()
    {
        // The numbers are 1, 2, 0, 0, 1, 1. Names with equal numbers must keep their order here,
        // so ttyS0 stays ahead of ttyACM0 although sorting as text would swap them.
        const QStringList names{"ttyUSB1", "COM2", "ttyS0", "ttyACM0", "COM1", "ttyS1"};
        QCOMPARE(SortPortNames(names),
                 (QStringList{"ttyS0", "ttyACM0", "ttyUSB1", "COM1", "ttyS1", "COM2"}));
    }

    void parseUsbNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");

        QTest::newRow("vendor lower case") << "10c4" << 0x10C4;
        QTest::newRow("product upper case") << "EA60" << 0xEA60;
        // One bad digit spoils the whole text: the result is 0, not the 0x10 read before it. A
        // caller can't tell this from a real number 0.
        QTest::newRow("not hexadecimal") << "10g4" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void parseUsbNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(ParseUsbNumber(text), number);
    }

    void isDeviceBridge_data()
    {
        QTest::addColumn<SerialPortDevice>("device");
        QTest::addColumn<bool>("matches");

        const QString bridge = "CP2102N USB to UART Bridge Controller";
        const QString kov = "VARNO Tavrin KOV series 4";
        // Either of two descriptions is accepted with the same pair of USB numbers. The rows after
        // these two each break a part of that match, and the description must agree as a whole, in
        // its letter case and to its last character.
        QTest::newRow("bridge description")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA60, bridge} << true;
        QTest::newRow("device description")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA60, kov} << true;
        QTest::newRow("other vendor")
            << SerialPortDevice{"ttyUSB0", true, 0x10C5, 0xEA60, bridge} << false;
        QTest::newRow("other product")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA61, bridge} << false;
        QTest::newRow("letter case differs")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA60, "VARNO Tavrin KOV Series 4"}
            << false;
        QTest::newRow("trailing space")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA60, kov + " "} << false;
        QTest::newRow("part of the description")
            << SerialPortDevice{"ttyUSB0", true, 0x10C4, 0xEA60, "CP2102N USB to UART"} << false;
        // The USB numbers and description would match, but the false flag alone rules the port
        // out.
        QTest::newRow("not on USB")
            << SerialPortDevice{"ttyS0", false, 0x10C4, 0xEA60, bridge} << false;
    }
    void isDeviceBridge()
    {
        QFETCH(SerialPortDevice, device);
        QFETCH(bool, matches);
        QCOMPARE(IsDeviceBridge(device), matches);
    }

    void matchingPortsKeepTheListedOrder()
    {
        const QString bridge = "CP2102N USB to UART Bridge Controller";
        const QList<SerialPortDevice> devices{
            {"ttyACM0", true, 0x10C4, 0xEA60, "VARNO Tavrin KOV series 4"},
            {"ttyS0", false, 0, 0, {}},
            {"ttyUSB4", true, 0x10C4, 0xEA60, bridge},
            {"ttyUSB5", true, 0x0403, 0x6001, "FT232R USB UART"},
            {"ttyUSB9", true, 0x10C4, 0xEA60, bridge},
        };
        // The result is a filter, not a sort: the second and fourth devices drop out and the rest
        // stay as listed.
        QCOMPARE(MatchingPortNames(devices), (QStringList{"ttyACM0", "ttyUSB4", "ttyUSB9"}));
    }

    void choosePort_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("selected");

        const QStringList two{"ttyUSB4", "ttyUSB9"};
        QTest::newRow("empty name takes the first") << "" << two << "ttyUSB4" << 0;
        // With nothing to select, the name is empty and the index is -1; the two go together.
        QTest::newRow("empty name, nothing listed") << "" << QStringList{} << "" << -1;
        QTest::newRow("listed name stays") << "ttyUSB9" << two << "ttyUSB9" << 1;
        // A port that has vanished is not kept: the choice falls back to index 0, as for an empty
        // name.
        QTest::newRow("gone name moves to the first") << "ttyUSB7" << two << "ttyUSB4" << 0;
        QTest::newRow("gone name, nothing listed") << "ttyUSB7" << QStringList{} << "" << -1;
        QTest::newRow("name compared in its case") << "TTYUSB9" << two << "ttyUSB4" << 0;
        QTest::newRow("first of equal items")
            << "ttyUSB9" << QStringList{"ttyUSB4", "ttyUSB9", "ttyUSB9"} << "ttyUSB9" << 1;
    }
    void choosePort()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, items);
        QFETCH(QString, portName);
        QFETCH(int, selected);
        const PortChoice choice = ChoosePort(current, items);
        QCOMPARE(choice.portName, portName);
        QCOMPARE(choice.selectedIndex, selected);
    }

    // The unit chosen last keeps the selection by its serial number.
    void chooseUnitPort_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("items");
        // Runs parallel to items: the serial number at an index belongs to the port at that index.
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("selected");

        const QStringList two{"ttyUSB0", "ttyUSB1"};
        QTest::newRow("stays on its port")
            << "ttyUSB1"
            << "B2" << two << QStringList{"A1", "B2"} << "ttyUSB1" << 1;
        // ttyUSB0 is still listed but now belongs to B2. The serial number outranks the port name,
        // so the choice moves to index 1, where A1 is.
        QTest::newRow("followed to another port")
            << "ttyUSB0"
            << "A1" << two << QStringList{"B2", "A1"} << "ttyUSB1" << 1;
        // Unlike ChoosePort, this doesn't fall back to the first item, so the user is not switched
        // to another unit unnoticed.
        QTest::newRow("away: no other unit instead")
            << "ttyUSB0"
            << "A1" << QStringList{"ttyUSB1"} << QStringList{"B2"} << "" << -1;
        // The current name is empty after the unit was away, so the wanted serial number has to be
        // kept meanwhile to find it again.
        QTest::newRow("back after being away")
            << ""
            << "A1" << two << QStringList{"B2", "A1"} << "ttyUSB1" << 1;
        // Both ports match A1. The current one wins over the first match, which would be index 0.
        QTest::newRow("the current port among equal serial numbers")
            << "ttyUSB1"
            << "A1" << two << QStringList{"A1", "A1"} << "ttyUSB1" << 1;
        QTest::newRow("none wanted: as ChoosePort")
            << ""
            << "" << two << QStringList{"A1", "B2"} << "ttyUSB0" << 0;
        // Without a wanted serial number the port name decides; ttyUSB7 is not listed, so the
        // first item is taken.
        QTest::newRow("none wanted, port gone: as ChoosePort")
            << "ttyUSB7"
            << "" << two << QStringList{"", ""} << "ttyUSB0" << 0;
    }
    void chooseUnitPort()
    {
        QFETCH(QString, current);
        QFETCH(QString, wanted);
        QFETCH(QStringList, items);
        QFETCH(QStringList, serials);
        QFETCH(QString, portName);
        QFETCH(int, selected);
        const PortChoice choice = ChooseUnitPort(current, wanted, items, serials);
        QCOMPARE(choice.portName, portName);
        QCOMPARE(choice.selectedIndex, selected);
    }
};

RURE4_TEST_MAIN(PortDiscoveryTest)
#include "tst_portdiscovery.moc"
