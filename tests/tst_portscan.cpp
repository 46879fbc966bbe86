/*
 * Checks how the main window keeps its port selector, its port name and its device buttons in step
 * with the serial ports the system lists. Each test builds a fake /sys tree, points RURE4_SYSROOT
 * at it before the window is made, and then either calls the timer handler directly for one scan
 * or lets the running timer do it. The tests then compare three views of the result: the items of
 * the selector, the name held by the port object and the enabled state of the buttons. Changes to
 * the tree between two scans show when the selector is rebuilt, when it is left alone and which
 * choice survives.
 */
#include "app/MainForm.h"
#include "link/ComPort.h"
#include "support/FakeSysfs.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Attachment = FakeSysfs::Attachment;

namespace
{

// The two descriptions are compared exactly, upper and lower case included: "KOV series 4" is
// listed, while "KOV Series 4" is refused in otherDevicesNotListed.
const QString BRIDGE = QStringLiteral("CP2102N USB to UART Bridge Controller");
const QString KOV = QStringLiteral("VARNO Tavrin KOV series 4");
// One value for each button, in the order in which DeviceButtonsEnabled collects them.
const QList<bool> ALL_ENABLED{true, true, true, true};
const QList<bool> ALL_DISABLED{false, false, false, false};

} // namespace

// Drives the window's real port-check timer handler against fake /sys trees.
class PortScanTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<FakeSysfs> sysfs;

    // Looked up anew on each call, because init makes a new window for each test and a kept
    // pointer would outlive its window.
    QComboBox *Selector() { return window->findChild<QComboBox *>("ComPortComboBox"); }

    QStringList Items()
    {
        QStringList items;
        for (int index = 0; index < Selector()->count(); ++index)
            items << Selector()->itemText(index);
        return items;
    }

    // GetSeriesButton, GetButton, SendButton, ResetButton.
    QList<bool> DeviceButtonsEnabled()
    {
        QList<bool> enabled;
        for (const char *name : {"GetSeriesButton", "GetButton", "SendButton", "ResetButton"})
            enabled << window->findChild<QPushButton *>(name)->isEnabled();
        return enabled;
    }

    // Taken from the port object and not from the selector, so that comparing it with the current
    // item shows whether the two agree.
    QString PortName() { return window->ComPort->Port(); }

    // The user picks the item with the keyboard, as on the real window.
    void ChooseWithKeys(const QString &port)
    {
        // Key events need a shown window and a selector with the focus.
        ShowWindow();
        Selector()->setFocus();
        QTRY_VERIFY(Selector()->hasFocus());
        // Home gives a known start at index 0, and then one Down for each place follows: ttyUSB9
        // behind ttyUSB4 has index 1 and takes one Down.
        QTest::keyClick(Selector(), Qt::Key_Home);
        for (int step = 0; step < Selector()->findText(port); ++step)
            QTest::keyClick(Selector(), Qt::Key_Down);
    }

private slots:
    void init()
    {
        InitWindowFixture();
        sysfs = std::make_unique<FakeSysfs>();
        QVERIFY(sysfs->IsValid());
        // Set before the window exists, so that its timer cannot scan the ports of the real
        // machine.
        qputenv("RURE4_SYSROOT", sysfs->Root().toLocal8Bit());
        NewWindow();
    }
    void cleanup()
    {
        // The fixture is cleaned up first, while the tree that the window's timer reads is still
        // there.
        CleanupWindowFixture();
        sysfs.reset();
    }

    void timerScansFirstAfter100MsThenEverySecond()
    {
        // The port is there from the start, yet the buttons are still disabled below: no event
        // loop has run since the window was made, so the timer could not fire.
        sysfs->AddUsbPort("ttyUSB0");
        QCOMPARE(window->CheckPortTimer->interval(), 100);
        QVERIFY(window->CheckPortTimer->isActive());
        QCOMPARE(DeviceButtonsEnabled(), ALL_DISABLED);

        // Waiting runs the event loop, and with it the timer's own first tick; no handler is
        // called by hand in this test.
        QTRY_COMPARE(Items(), QStringList{"ttyUSB0"});
        QCOMPARE(window->CheckPortTimer->interval(), 1000);
        QVERIFY(window->CheckPortTimer->isActive());
        QCOMPARE(PortName(), QString("ttyUSB0"));
        QCOMPARE(Selector()->currentIndex(), 0);
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
    }

    void noPortsAtAll_data()
    {
        QTest::addColumn<bool>("sysfsPresent");
        QTest::addColumn<QStringList>("consoles");
        QTest::newRow("no /sys") << false << QStringList{};
        QTest::newRow("no tty entries") << true << QStringList{};
        QTest::newRow("consoles only") << true << QStringList{"console", "tty0", "tty1"};
    }
    void noPortsAtAll()
    {
        QFETCH(bool, sysfsPresent);
        QFETCH(QStringList, consoles);
        // Declared outside the condition so that the directory lasts until the scans are done.
        QTemporaryDir emptyRoot;
        if (!sysfsPresent)
            qputenv("RURE4_SYSROOT", emptyRoot.path().toLocal8Bit());
        for (const QString &console : consoles)
            sysfs->AddPort(console, Attachment::Virtual);
        // A cleared model may announce itself as a reset or as removed rows, so both are counted.
        // An empty selector that stays empty must cause neither.
        QSignalSpy reset(Selector()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(Selector()->model(), &QAbstractItemModel::rowsRemoved);

        // Calling the handler directly gives exactly one scan at a known moment, without waiting
        // for the timer.
        window->CheckPortTimerTimer();

        QCOMPARE(reset.count() + removed.count(), 0);
        QVERIFY(Items().isEmpty());
        QCOMPARE(Selector()->currentIndex(), -1);
        QCOMPARE(PortName(), QString());
        QCOMPARE(DeviceButtonsEnabled(), ALL_DISABLED);
        QCOMPARE(window->CheckPortTimer->interval(), 1000);
        QVERIFY(window->CheckPortTimer->isActive());
        // ScanPorts tells whether the system's port list differs from the one seen last. The
        // handler has just seen this list, so there is nothing new.
        QVERIFY(!window->ScanPorts());
    }

    void matchingDevicesInListedOrder()
    {
        // Added out of order and with a platform port in between; the selector must drop ttyS0 and
        // put ttyUSB4 first, which then becomes the port.
        sysfs->AddUsbPort("ttyUSB9");
        sysfs->AddPort("ttyS0", Attachment::Platform);
        sysfs->AddUsbPort("ttyUSB4", 0x10C4, 0xEA60, KOV);

        window->CheckPortTimerTimer();

        QCOMPARE(Items(), (QStringList{"ttyUSB4", "ttyUSB9"}));
        QCOMPARE(Selector()->currentIndex(), 0);
        QCOMPARE(Selector()->currentText(), QString("ttyUSB4"));
        QCOMPARE(PortName(), QString("ttyUSB4"));
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
    }

    // The system lists ttyUSB10 before ttyUSB2 (text order); the selector
    // goes by the numbers, as COM2 comes before COM10.
    void linuxNamesInNumberOrder()
    {
        // Compared as text, "ttyUSB10" comes before "ttyUSB2"; by number the order is 1, 2, 10,
        // and the first item also decides the port name.
        sysfs->AddUsbPort("ttyUSB10");
        sysfs->AddUsbPort("ttyUSB2");
        sysfs->AddUsbPort("ttyUSB1");
        window->CheckPortTimerTimer();
        QCOMPARE(Items(), (QStringList{"ttyUSB1", "ttyUSB2", "ttyUSB10"}));
        QCOMPARE(PortName(), QString("ttyUSB1"));
    }

    void acmDeviceOneLevelBelowItsUsbDevice()
    {
        // On Linux an ACM terminal hangs directly on its USB interface, while a USB serial
        // terminal has a level of its own in between, so the search for the vendor and product
        // numbers has one step less to climb here.
        sysfs->AddUsbPort("ttyACM0", 0x10C4, 0xEA60, KOV, Attachment::UsbAcm);
        window->CheckPortTimerTimer();
        QCOMPARE(Items(), QStringList{"ttyACM0"});
        QCOMPARE(PortName(), QString("ttyACM0"));
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
    }

    void otherDevicesNotListed_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<QString>("description");
        // Each row departs in one respect from a device that would be listed: 0x10C5 instead of
        // 0x10C4, 0xEA70 instead of 0xEA60, or another description.
        QTest::newRow("other vendor") << 0x10C5 << 0xEA60 << BRIDGE;
        QTest::newRow("other product") << 0x10C4 << 0xEA70 << BRIDGE;
        QTest::newRow("bridge description in other case")
            << 0x10C4 << 0xEA60 << "CP2102N USB to UART bridge controller";
        QTest::newRow("device description in other case")
            << 0x10C4 << 0xEA60 << "VARNO Tavrin KOV Series 4";
        QTest::newRow("other description") << 0x10C4 << 0xEA60 << "CP2102 USB to UART Bridge";
    }
    void otherDevicesNotListed()
    {
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(QString, description);
        sysfs->AddUsbPort("ttyUSB0", vendor, product, description);
        sysfs->AddPort("ttyS0", Attachment::Platform);

        // True although nothing gets listed: the result is about the system's ports, and two were
        // added, not about the items of the selector.
        QVERIFY(window->ScanPorts());
        QVERIFY(Items().isEmpty());
        // The handler now meets a list that has already been scanned; the selector, port name and
        // buttons must still show that no device is there.
        window->CheckPortTimerTimer();
        QVERIFY(Items().isEmpty());
        QCOMPARE(PortName(), QString());
        QCOMPARE(DeviceButtonsEnabled(), ALL_DISABLED);
    }

    // A change of the system's ports that touches no listed device rebuilds
    // the selector; the items and the selection come back as they were.
    void choiceSurvivesAnUnrelatedPort_data()
    {
        QTest::addColumn<QString>("choice"); // "": the first port, as chosen by the scan
        QTest::addColumn<bool>("withKeys");
        QTest::addColumn<int>("unrelated");
        QTest::newRow("first port, platform port added")
            << "" << false << int(Attachment::Platform);
        QTest::newRow("chosen with keys, platform port added")
            << "ttyUSB9" << true << int(Attachment::Platform);
        QTest::newRow("chosen by handler, other USB port added")
            << "ttyUSB9" << false << int(Attachment::UsbSerial);
    }
    void choiceSurvivesAnUnrelatedPort()
    {
        QFETCH(QString, choice);
        QFETCH(bool, withKeys);
        QFETCH(int, unrelated);
        sysfs->AddUsbPort("ttyUSB4");
        sysfs->AddUsbPort("ttyUSB9");
        window->CheckPortTimerTimer();
        if (withKeys) {
            ChooseWithKeys(choice);
        } else if (!choice.isEmpty()) {
            // Setting the index from code does not emit activated(), which Qt keeps for choices
            // made by the user, so the window's handler is called by hand.
            Selector()->setCurrentIndex(Selector()->findText(choice));
            window->ComPortComboBoxChange(Selector()->currentIndex());
        }
        const QString chosen = choice.isEmpty() ? QString("ttyUSB4") : choice;
        QCOMPARE(PortName(), chosen);

        // Either way the system's list changes and the selector's does not: ttyS1 is no USB port,
        // and ttyUSB5, which falls between the two listed ones, has other numbers and another
        // description.
        if (unrelated == int(Attachment::Platform))
            sysfs->AddPort("ttyS1", Attachment::Platform);
        else
            sysfs->AddUsbPort("ttyUSB5", 0x0403, 0x6001, "FT232R USB UART");
        QSignalSpy inserted(Selector()->model(), &QAbstractItemModel::rowsInserted);
        window->CheckPortTimerTimer();

        // Proves that the selector was really rebuilt. Without this the checks below would also
        // pass if the scan had done nothing, and the return of the choice would go untested.
        QVERIFY(!inserted.isEmpty());
        QCOMPARE(Items(), (QStringList{"ttyUSB4", "ttyUSB9"}));
        QCOMPARE(Selector()->currentText(), chosen);
        QCOMPARE(PortName(), chosen);
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
    }

    void unchangedPortListLeavesTheSelectorAlone()
    {
        sysfs->AddUsbPort("ttyUSB0");
        window->CheckPortTimerTimer();
        // The device now tells another description; without a change of the
        // port list nobody looks.
        QFile product(sysfs->UsbDevicePath("ttyUSB0") + "/product");
        QVERIFY(product.open(QIODevice::WriteOnly));
        product.write("something else\n");
        product.close();
        QSignalSpy reset(Selector()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(Selector()->model(), &QAbstractItemModel::rowsRemoved);

        window->CheckPortTimerTimer();

        // The new description would take the device out of the selector if it were read, so an
        // untouched model and an unchanged item show that it was not.
        QCOMPARE(reset.count() + removed.count(), 0);
        QCOMPARE(Items(), QStringList{"ttyUSB0"});
        QCOMPARE(PortName(), QString("ttyUSB0"));
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
        QVERIFY(!window->ScanPorts());
    }

    void deviceUnplugged_data()
    {
        QTest::addColumn<QStringList>("plugged");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("unplugged");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("portName");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");

        // With no item left the index is -1, the port name is empty and the buttons are disabled.
        QTest::newRow("the only device") << QStringList{"ttyUSB0"} << "ttyUSB0"
                                         << "ttyUSB0" << QStringList{} << "" << -1 << false;
        // When the chosen device goes, the first remaining one is taken.
        QTest::newRow("the chosen one of two")
            << QStringList{"ttyUSB4", "ttyUSB9"} << "ttyUSB9"
            << "ttyUSB9" << QStringList{"ttyUSB4"} << "ttyUSB4" << 0 << true;
        // The choice follows the name and not the place: ttyUSB9 moves from index 1 to index 0 and
        // stays selected.
        QTest::newRow("the other one of two")
            << QStringList{"ttyUSB4", "ttyUSB9"} << "ttyUSB9"
            << "ttyUSB4" << QStringList{"ttyUSB9"} << "ttyUSB9" << 0 << true;
    }
    void deviceUnplugged()
    {
        QFETCH(QStringList, plugged);
        QFETCH(QString, choice);
        QFETCH(QString, unplugged);
        QFETCH(QStringList, items);
        QFETCH(QString, portName);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        for (const QString &port : plugged)
            sysfs->AddUsbPort(port);
        window->CheckPortTimerTimer();
        Selector()->setCurrentIndex(Selector()->findText(choice));
        window->ComPortComboBoxChange(Selector()->currentIndex());
        QCOMPARE(PortName(), choice);

        sysfs->RemovePort(unplugged);
        window->CheckPortTimerTimer();

        QCOMPARE(Items(), items);
        QCOMPARE(PortName(), portName);
        QCOMPARE(Selector()->currentIndex(), selected);
        QCOMPARE(DeviceButtonsEnabled(), enabled ? ALL_ENABLED : ALL_DISABLED);
    }

    // While a device action holds the port open (inside a message window or
    // between firmware blocks) the port name must not move; the first tick
    // after the port is closed catches up.
    void scanWaitsWhileThePortIsOpen()
    {
        sysfs->AddUsbPort("ttyUSB0");
        // Gives the listed port a terminal behind it, which the Open below needs.
        sysfs->AddTerminal("ttyUSB0");
        window->CheckPortTimerTimer();
        QCOMPARE(PortName(), QString("ttyUSB0"));
        QString reason;
        QVERIFY2(window->ComPort->Open(&reason), qPrintable(reason));

        // One port goes and another comes, so a scan that did not wait would change both the items
        // and the port name.
        sysfs->RemovePort("ttyUSB0");
        sysfs->AddUsbPort("ttyUSB1");
        window->CheckPortTimerTimer();

        QVERIFY(window->ComPort->Connected());
        QCOMPARE(PortName(), QString("ttyUSB0"));
        QCOMPARE(Items(), QStringList{"ttyUSB0"});
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
        // The timer has to keep running while the scan waits, or nothing would catch up after the
        // port is closed.
        QCOMPARE(window->CheckPortTimer->interval(), 1000);
        QVERIFY(window->CheckPortTimer->isActive());

        window->ComPort->Close();
        window->CheckPortTimerTimer();

        QCOMPARE(Items(), QStringList{"ttyUSB1"});
        QCOMPARE(PortName(), QString("ttyUSB1"));
        QCOMPARE(Selector()->currentIndex(), 0);
    }

    // A rebuild under the open list would put ttyUSB1 where the user is about
    // to click ttyUSB5; it waits until the list has closed.
    void rebuildWaitsWhileTheListIsOpen()
    {
        sysfs->AddUsbPort("ttyUSB5");
        window->CheckPortTimerTimer();
        ShowWindow();
        Selector()->showPopup();
        QTRY_VERIFY(Selector()->view()->isVisible());

        sysfs->AddUsbPort("ttyUSB1");
        // This tick sees the new port but must leave the items, the selection and the open list as
        // they are.
        window->CheckPortTimerTimer();
        QCOMPARE(Items(), QStringList{"ttyUSB5"});
        QCOMPARE(Selector()->currentText(), QString("ttyUSB5"));
        QVERIFY(Selector()->view()->isVisible());
        QCOMPARE(window->CheckPortTimer->interval(), 1000);
        QVERIFY(window->CheckPortTimer->isActive());

        Selector()->hidePopup();
        QTRY_VERIFY(!Selector()->view()->isVisible());
        // The change was put off and not lost: the first tick after closing still finds it.
        window->CheckPortTimerTimer();
        QCOMPARE(Items(), (QStringList{"ttyUSB1", "ttyUSB5"}));
        // The rebuild moves ttyUSB5 from index 0 to index 1, and the port stays with it.
        QCOMPARE(PortName(), QString("ttyUSB5"));
        QCOMPARE(Selector()->currentText(), QString("ttyUSB5"));
    }

    // The simulated device in its own system root, found by the running
    // timer alone.
    void simulatedDeviceComesAndGoes()
    {
        // The window already exists and its timer is active; from here on it must find this device
        // instead of looking at the empty tree made by init.
        SimulatedDevice device;
        QVERIFY2(device.Started(), qPrintable(device.StartError()));
        ShowWindow();

        QTRY_COMPARE(Items(), QStringList{SimulatedDevice::PortName()});
        QCOMPARE(PortName(), SimulatedDevice::PortName());
        QCOMPARE(Selector()->currentText(), SimulatedDevice::PortName());
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);

        device.Unplug();
        // The wait is for one sign alone. The items, port name and index are then checked without
        // waiting, since they must have changed in the same tick.
        QTRY_COMPARE(DeviceButtonsEnabled(), ALL_DISABLED);
        QVERIFY(Items().isEmpty());
        QCOMPARE(PortName(), QString());
        QCOMPARE(Selector()->currentIndex(), -1);

        QVERIFY(device.Replug());
        // The device comes back under its old name, and after being removed it must be taken up
        // like a new one.
        QTRY_COMPARE(Items(), QStringList{SimulatedDevice::PortName()});
        QCOMPARE(PortName(), SimulatedDevice::PortName());
        QCOMPARE(DeviceButtonsEnabled(), ALL_ENABLED);
    }
};

RURE4_TEST_MAIN(PortScanTest)
#include "tst_portscan.moc"
