#include "model/Differences.h"
#include "model/MemoryControls.h"
#include "support/SettingCounts.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

int IndexOf(const QString &name)
{
    const QList<MemoryControl> &controls = MainWindowMemoryControls();
    for (int index = 0; index < controls.size(); ++index)
        if (controls.at(index).name == name)
            return index;
    return -1;
}

QStringList Names(const QList<int> &controls)
{
    QStringList names;
    for (int control : controls)
        names << MainWindowMemoryControls().at(control).name;
    return names;
}

MemoryImage With(MemoryImage image, std::initializer_list<std::pair<int, int>> values)
{
    for (auto [memory, value] : values)
        image[memory] = std::uint8_t(value);
    return image;
}

} // namespace

// Which memory controls differ between two images, and taking chosen
// controls' values from another image.
class DifferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void differingControls_data()
    {
        QTest::addColumn<QList<int>>("changes"); // memory, value pairs
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QList<int>{} << QStringList{};
        QTest::newRow("a list") << QList<int>{0, 5} << QStringList{"MemList000"};
        QTest::newRow("an edit") << QList<int>{6, 9} << QStringList{"MemEdit006"};
        // An edit over several memories differs when any one of them does.
        QTest::newRow("last memory of a range")
            << QList<int>{128, 7} << QStringList{"MemEdit125_128"};
        QTest::newRow("inside the hexadecimal edit")
            << QList<int>{147, 0x12} << QStringList{"MemEdit140_155h"};
        // Memory 030 belongs to no control: nothing shows it.
        QTest::newRow("a memory without a control") << QList<int>{30, 1, 159, 0} << QStringList{};
        QTest::newRow("several, in window order")
            << QList<int>{135, 1, 0, 1, 42, 1, 43, 2}
            << QStringList{"MemList000", "MemEdit042_043", "MemEdit135"};
    }
    void differingControls()
    {
        QFETCH(QList<int>, changes);
        QFETCH(QStringList, expected);
        MemoryImage changed = defaultImage;
        for (int index = 0; index + 1 < changes.size(); index += 2)
            changed[changes.at(index)] = std::uint8_t(changes.at(index + 1));
        QCOMPARE(Names(DifferingControls(defaultImage, changed)), expected);
        QCOMPARE(Names(DifferingControls(changed, defaultImage)), expected);
        for (int control = 0; control < MainWindowMemoryControls().size(); ++control)
            QCOMPARE(ControlDiffers(control, changed, defaultImage),
                     expected.contains(MainWindowMemoryControls().at(control).name));
    }

    void takingChosenControls()
    {
        const MemoryImage source =
            With(defaultImage, {{0, 5}, {6, 9}, {125, 1}, {128, 2}, {30, 4}});
        const MemoryImage taken = WithControlsTaken(
            defaultImage, source, {IndexOf("MemEdit125_128"), IndexOf("MemList000")});
        QCOMPARE(taken, With(defaultImage, {{0, 5}, {125, 1}, {128, 2}}));
        // Nothing chosen, or a control that does not exist: nothing taken.
        QCOMPARE(WithControlsTaken(defaultImage, source, {}), defaultImage);
        QCOMPARE(WithControlsTaken(defaultImage, source, {-1, MemoryControlCount(), 1000}),
                 defaultImage);
    }

    // The marks against the unit are against the values of the unit itself,
    // known by its serial number wherever it is plugged in.
    void marksBelongToTheUnit()
    {
        const MemoryImage first = With(defaultImage, {{0, 5}});
        const MemoryImage second = With(defaultImage, {{14, 7}});
        UnitReadings readings;
        readings.Remember(UnitIdentity("A1", "ttyUSB0"), first);
        readings.Remember(UnitIdentity("B2", "ttyUSB1"), second);
        readings.Remember(UnitIdentity("", "ttyUSB2"), defaultImage);
        const MemoryImage window = With(defaultImage, {{6, 9}});

        QCOMPARE(UnitMarkedControls(window, readings.Find(UnitIdentity("A1", "ttyUSB3"))),
                 (QList<int>{IndexOf("MemList000"), IndexOf("MemEdit006")}));
        QCOMPARE(UnitMarkedControls(window, readings.Find(UnitIdentity("B2", "ttyUSB0"))),
                 (QList<int>{IndexOf("MemEdit006"), IndexOf("MemEdit014")}));
        // Without a serial number a unit is known by its port.
        QCOMPARE(UnitMarkedControls(window, readings.Find(UnitIdentity("", "ttyUSB2"))),
                 QList<int>{IndexOf("MemEdit006")});
        QCOMPARE(readings.Find(UnitIdentity("", "ttyUSB0")), nullptr);
        // A unit not read in this run, or no unit: no marks.
        QCOMPARE(UnitMarkedControls(window, readings.Find(UnitIdentity("C3", "ttyUSB0"))),
                 QList<int>());
        QCOMPARE(UnitIdentity("A1", ""), QString());
        QCOMPARE(readings.Find(UnitIdentity("A1", "")), nullptr);
        // The last read counts.
        readings.Remember(UnitIdentity("A1", "ttyUSB0"), window);
        QCOMPARE(UnitMarkedControls(window, readings.Find(UnitIdentity("A1", "ttyUSB0"))),
                 QList<int>());
    }
};

RURE4_TEST_MAIN(DifferencesTest)
#include "tst_differences.moc"
