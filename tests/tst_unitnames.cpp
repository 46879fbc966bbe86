/*
 * Checks three functions on the names of units with hand-built port descriptions, so no device is
 * needed. UnitsNamed() turns what a user typed into positions in a list of units,
 * IsPlainFileName() decides whether a text can serve as a file name, and UnitFileNames() picks one
 * file name for each unit. The tests are tables of rows, and each row gives the input and the
 * exact result.
 */
#include "link/UnitNames.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

// Fills in the bridge's vendor and product for every unit, so the units in a test differ only in
// port, serial number and USB path.
SerialPortDevice Unit(const QString &port, const QString &serial, const QString &usbPath)
{
    SerialPortDevice unit;
    unit.portName = port;
    unit.onUsb = true;
    unit.vendor = KOV_BRIDGE_VENDOR;
    unit.product = KOV_BRIDGE_PRODUCT;
    unit.description = QStringLiteral("CP2102N USB to UART Bridge Controller");
    unit.serialNumber = serial;
    unit.usbPath = usbPath;
    return unit;
}

using Positions = QList<qsizetype>;

} // namespace

class UnitNamesTest : public QObject
{
    Q_OBJECT

private slots:
    // The positions index the list in the test body: 0 and 1 share serial number 0001, 2 has A7X2,
    // 3 has the port name of 0 as its serial number, and 4 has neither serial number nor USB path.
    void aNameStandsForTheUnitsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pathPort");
        QTest::addColumn<Positions>("named");
        QTest::newRow("port name") << "ttyUSB1"
                                   << "" << Positions{1};
        QTest::newRow("serial number") << "A7X2"
                                       << "" << Positions{2};
        QTest::newRow("USB path") << "1-2.3"
                                  << "" << Positions{1};
        // The match is on the whole path, so 1-2 does not also take in 1-2.3 behind it.
        QTest::newRow("USB path of a hub's port") << "1-2"
                                                  << "" << Positions{0};
        QTest::newRow("a shared serial number is ambiguous") << "0001"
                                                             << "" << Positions{0, 1};
        QTest::newRow("the letter case counts") << "a7x2"
                                                << "" << Positions{};
        QTest::newRow("part of a name is none") << "ttyUSB"
                                                << "" << Positions{};
        QTest::newRow("unknown") << "ttyUSB9"
                                 << "" << Positions{};
        // Unit 4 has an empty serial number and USB path, which an empty name must not match.
        QTest::newRow("empty") << ""
                               << "" << Positions{};
        // The caller passes the port a device path leads to, and that port decides the match, not
        // the path's own text.
        QTest::newRow("device path") << "/dev/serial/by-id/x"
                                     << "ttyUSB2" << Positions{2};
        QTest::newRow("device path leading to no port") << "/dev/ttyUSB9"
                                                        << "" << Positions{};
        // A path is never read as a serial number.
        QTest::newRow("device path spelling a serial number") << "A/B"
                                                              << "" << Positions{};
        // Both readings count, so the result is ambiguous instead of one silently winning.
        QTest::newRow("a name that is one unit's port and another's serial number")
            << "ttyUSB0"
            << "" << Positions{0, 3};
    }
    void aNameStandsForTheUnitsItIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, pathPort);
        QFETCH(Positions, named);
        const QList<SerialPortDevice> units = {
            Unit("ttyUSB0", "0001", "1-2"), Unit("ttyUSB1", "0001", "1-2.3"),
            Unit("ttyUSB2", "A7X2", "3-1"), Unit("ttyACM0", "ttyUSB0", "3-2"),
            Unit("ttyS4", "", "")};
        QCOMPARE(UnitsNamed(units, name, pathPort), named);
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("letters and digits") << "SIM0001" << true;
        QTest::newRow("dots, dashes, plus and underscore") << "a.b-c+d_e" << true;
        // The longest name accepted; one character more is refused.
        QTest::newRow("64 characters") << QString(64, 'x') << true;
        QTest::newRow("65 characters") << QString(65, 'x') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a slash") << "../etc/passwd" << false;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("hidden") << ".profile" << false;
        QTest::newRow("an option") << "-rf" << false;
        QTest::newRow("a space") << "A 1" << false;
        // The escape ends at the bracket, which is no hex digit, so the text holds a real escape
        // character.
        QTest::newRow("a control character") << "A\x1b[2J" << false;
        QTest::newRow("a backslash") << "A\\B" << false;
        QTest::newRow("a colon") << "C:" << false;
        QTest::newRow("a letter beyond ASCII") << QString::fromUtf8("Ä1") << false;
    }
    void plainFileNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainFileName(text), plain);
    }

    // The serial number is used when it is a plain file name and clashes with no other unit;
    // otherwise the port name stands in.
    void filesAreNamedAfterTheSerialNumberOrThePort_data()
    {
        QTest::addColumn<QList<SerialPortDevice>>("units");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("serial numbers")
            << QList{Unit("ttyUSB0", "SIM0001", "1-1"), Unit("ttyUSB1", "SIM0002", "1-2")}
            << QStringList{"SIM0001", "SIM0002"};
        QTest::newRow("no serial number")
            << QList{Unit("ttyUSB0", "", "1-1"), Unit("ttyUSB1", "SIM0002", "1-2")}
            << QStringList{"ttyUSB0", "SIM0002"};
        QTest::newRow("a serial number that is no plain name")
            << QList{Unit("ttyUSB0", "../../x", "1-1"), Unit("ttyUSB1", "S\x1b]0", "1-2")}
            << QStringList{"ttyUSB0", "ttyUSB1"};
        // Both sharers fall back to their ports, not just the second, while the third unit keeps
        // B.
        QTest::newRow("a serial number two units share")
            << QList{Unit("ttyUSB0", "0001", "1-1"), Unit("ttyUSB1", "0001", "1-2"),
                     Unit("ttyUSB2", "B", "1-3")}
            << QStringList{"ttyUSB0", "ttyUSB1", "B"};
        // On a file system that ignores letter case, ab and AB would be the same file.
        QTest::newRow("serial numbers that differ in letter case only")
            << QList{Unit("ttyUSB0", "ab", "1-1"), Unit("ttyUSB1", "AB", "1-2")}
            << QStringList{"ttyUSB0", "ttyUSB1"};
        // The second unit has no serial number and becomes ttyUSB1. Had the first kept its serial
        // number, both would have had that name.
        QTest::newRow("a serial number that is another unit's port")
            << QList{Unit("ttyUSB0", "ttyUSB1", "1-1"), Unit("ttyUSB1", "", "1-2")}
            << QStringList{"ttyUSB0", "ttyUSB1"};
        QTest::newRow("a serial number that is the unit's own port")
            << QList{Unit("ttyUSB0", "ttyUSB0", "1-1")} << QStringList{"ttyUSB0"};
    }
    void filesAreNamedAfterTheSerialNumberOrThePort()
    {
        QFETCH(QList<SerialPortDevice>, units);
        QFETCH(QStringList, names);
        QCOMPARE(UnitFileNames(units), names);
    }
};

RURE4_TEST_MAIN(UnitNamesTest)
#include "tst_unitnames.moc"
