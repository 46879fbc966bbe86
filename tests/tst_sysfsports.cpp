/*
 * Checks how serial ports are found and described from a sysfs tree, on small trees built in
 * temporary folders. The functions tested take the tree's root as their first argument: ports are
 * listed by name, a port's device link is followed up to its USB device, and a /dev path is
 * followed through its links to a port. Trees come from FakeSysfs, or are built by hand where a
 * test needs an unusual shape. Links are tried both relative and absolute, as either has to
 * resolve below the root. What is missing, unreadable or circular gives an empty list, an empty
 * text or zero numbers.
 */
#include "link/SysfsPorts.h"
#include "support/FakeSysfs.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using Attachment = FakeSysfs::Attachment;

// Each test builds a tree of its own, so no test depends on the ports of another or on the order
// they run in.
class SysfsPortsTest : public QObject
{
    Q_OBJECT

private slots:
    void listsPortsWithADeviceSortedAsText_data()
    {
        QTest::addColumn<bool>("absoluteLinks");
        QTest::newRow("relative links") << false;
        QTest::newRow("absolute links") << true;
    }
    void listsPortsWithADeviceSortedAsText()
    {
        QFETCH(bool, absoluteLinks);
        FakeSysfs sysfs(absoluteLinks);
        // The ports are added out of order on purpose of the sorting check, and the virtual ones,
        // tty0 and console, have no device behind them and must be left out.
        sysfs.AddUsbPort("ttyUSB2");
        sysfs.AddPort("tty0", Attachment::Virtual);
        sysfs.AddUsbPort("ttyUSB10");
        sysfs.AddPort("ttyS0", Attachment::Platform);
        sysfs.AddUsbPort("ttyACM0", 0x10C4, 0xEA60, "VARNO Tavrin KOV series 4",
                         Attachment::UsbAcm);
        sysfs.AddPort("console", Attachment::Virtual);

        // Sorted as text and not by number: ttyUSB10 comes before ttyUSB2 because 1 sorts before
        // 2.
        QCOMPARE(ListSystemPorts(sysfs.Root()),
                 (QStringList{"ttyACM0", "ttyS0", "ttyUSB10", "ttyUSB2"}));
    }

    // Neither a root without /sys/class/tty nor a root that does not exist is an error; both give
    // an empty list.
    void missingDirectoryIsNoPorts()
    {
        QTemporaryDir empty;
        QVERIFY(ListSystemPorts(empty.path()).isEmpty());
        QVERIFY(ListSystemPorts(empty.path() + "/absent").isEmpty());
    }

    // Here the path exists but is a plain file, so checking that it exists would not be enough.
    void classEntryThatIsNoDirectoryIsNoPorts()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/sys/class"));
        QFile notADirectory(root.path() + "/sys/class/tty");
        QVERIFY(notADirectory.open(QIODevice::WriteOnly));
        notADirectory.close();
        QVERIFY(ListSystemPorts(root.path()).isEmpty());
    }

    void unreadableDirectoryIsNoPorts()
    {
        // The superuser reads a folder whatever its permissions are, so the case cannot be set up
        // for it.
        if (::geteuid() == 0)
            QSKIP("permissions do not stop the superuser");
        FakeSysfs sysfs;
        sysfs.AddUsbPort("ttyUSB0");
        const QString classDir = sysfs.Root() + "/sys/class/tty";
        // Without the read and execute rights the folder can be neither listed nor entered.
        QVERIFY(QFile::setPermissions(classDir, QFileDevice::WriteOwner));
        const QStringList ports = ListSystemPorts(sysfs.Root());
        // The rights are given back before the check: a failed QVERIFY leaves the function at
        // once, and the temporary folder could then not be cleared.
        QFile::setPermissions(classDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        QVERIFY(ports.isEmpty());
    }

    // On Linux a ttyUSB port lies one folder deeper below its USB device than a ttyACM port does,
    // so the walk upwards is tried from both depths.
    void readsTheUsbDevice_data()
    {
        QTest::addColumn<bool>("absoluteLinks");
        QTest::addColumn<Attachment>("attachment");
        QTest::newRow("ttyUSB, relative links") << false << Attachment::UsbSerial;
        QTest::newRow("ttyUSB, absolute links") << true << Attachment::UsbSerial;
        QTest::newRow("ttyACM, relative links") << false << Attachment::UsbAcm;
        QTest::newRow("ttyACM, absolute links") << true << Attachment::UsbAcm;
    }
    void readsTheUsbDevice()
    {
        QFETCH(bool, absoluteLinks);
        QFETCH(Attachment, attachment);
        FakeSysfs sysfs(absoluteLinks);
        // The name ttyX0 belongs to neither kind, so what is read has to come from the tree and
        // not from the port's name.
        sysfs.AddUsbPort("ttyX0", 0x10C4, 0xEA60, "VARNO Tavrin KOV series 4", attachment);

        const SerialPortDevice device = ReadPortDevice(sysfs.Root(), "ttyX0");
        QCOMPARE(device.portName, QString("ttyX0"));
        QVERIFY(device.onUsb);
        QCOMPARE(device.vendor, 0x10C4);
        QCOMPARE(device.product, 0xEA60);
        QCOMPARE(device.description, QString("VARNO Tavrin KOV series 4"));
        QCOMPARE(device.usbPath, QString("1-1"));
    }

    void theUsbPathIsTheUsbDevicesName()
    {
        FakeSysfs sysfs;
        sysfs.AddUsbPort("ttyUSB0");
        sysfs.AddUsbPort("ttyUSB1");
        sysfs.AddPort("ttyS0", Attachment::Platform);
        // The path is the name of the USB device's folder: 1-1 for the first port added, 1-2 for
        // the second. A port that is not on USB has an empty one.
        QCOMPARE(ReadPortDevice(sysfs.Root(), "ttyUSB0").usbPath, QString("1-1"));
        QCOMPARE(ReadPortDevice(sysfs.Root(), "ttyUSB1").usbPath, QString("1-2"));
        QCOMPARE(ReadPortDevice(sysfs.Root(), "ttyS0").usbPath, QString());
    }

    // Device paths lead to a port through the links on the way, below the
    // root: the device node itself, udev's stable names, a link of one's
    // own, relative or absolute.
    void aDevicePathLeadsToItsPort_data()
    {
        QTest::addColumn<bool>("absoluteLinks");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("port");
        for (bool absolute : {false, true}) {
            const char *links = absolute ? "absolute links" : "relative links";
            QTest::addRow("device node, %s", links) << absolute << "/dev/ttyUSB1"
                                                    << "ttyUSB1";
            QTest::addRow("by-id, %s", links)
                << absolute << "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_0002-if00-port0"
                << "ttyUSB1";
            QTest::addRow("by-path, %s", links)
                << absolute << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"
                << "ttyUSB0";
            // Two links in a row: /dev/door leads to the by-id name, and that to /dev/ttyUSB1.
            QTest::addRow("a link to a link, %s", links) << absolute << "/dev/door"
                                                         << "ttyUSB1";
            // The dots are worked out on the way: /dev/serial/../ttyUSB0 is /dev/ttyUSB0.
            QTest::addRow("dots on the way, %s", links) << absolute << "/dev/serial/../ttyUSB0"
                                                        << "ttyUSB0";
            QTest::addRow("a port that is not there, %s", links) << absolute << "/dev/ttyUSB7"
                                                                 << "";
            // The link itself exists, but it points to ttyUSB9, which was never added.
            QTest::addRow("a link to nothing, %s", links) << absolute << "/dev/serial/by-id/gone"
                                                          << "";
            // This path exists below the root, yet it ends at a folder that is none of the known
            // ports.
            QTest::addRow("not a device, %s", links) << absolute << "/sys/class/tty"
                                                     << "";
        }
    }
    void aDevicePathLeadsToItsPort()
    {
        QFETCH(bool, absoluteLinks);
        QFETCH(QString, path);
        QFETCH(QString, port);
        FakeSysfs sysfs(absoluteLinks);
        sysfs.AddUsbPort("ttyUSB0");
        sysfs.AddUsbPort("ttyUSB1");
        sysfs.AddTerminal("ttyUSB0");
        sysfs.AddTerminal("ttyUSB1");
        sysfs.AddLink("/dev/serial/by-id/usb-Silicon_Labs_CP2102N_0002-if00-port0", "/dev/ttyUSB1");
        sysfs.AddLink("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "/dev/ttyUSB0");
        sysfs.AddLink("/dev/serial/by-id/gone", "/dev/ttyUSB9");
        sysfs.AddLink("/dev/door", "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_0002-if00-port0");

        // The last argument lists the ports that count. The answer is one of these names, or empty
        // when the path leads elsewhere.
        QCOMPARE(PortOfDevicePath(sysfs.Root(), path, {"ttyUSB0", "ttyUSB1"}), port);
    }

    void aDevicePathLoopLeadsNowhere()
    {
        FakeSysfs sysfs;
        sysfs.AddUsbPort("ttyUSB0");
        // The two links point at each other, so following them has to be given up at some point,
        // with an empty answer.
        sysfs.AddLink("/dev/a", "/dev/b");
        sysfs.AddLink("/dev/b", "/dev/a");
        QCOMPARE(PortOfDevicePath(sysfs.Root(), "/dev/a", {"ttyUSB0"}), QString());
    }

    void descriptionIsTheWholeFirstLine()
    {
        FakeSysfs sysfs;
        // The spaces in front, in the middle and at the end belong to the description and must not
        // be trimmed.
        sysfs.AddUsbPort("ttyUSB0", 0x10C4, 0xEA60, " CP2102N  bridge ");
        QCOMPARE(ReadPortDevice(sysfs.Root(), "ttyUSB0").description, QString(" CP2102N  bridge "));
    }

    void platformPortIsNotOnUsb()
    {
        FakeSysfs sysfs;
        sysfs.AddPort("ttyS0", Attachment::Platform);
        const SerialPortDevice device = ReadPortDevice(sysfs.Root(), "ttyS0");
        QVERIFY(!device.onUsb);
        // A vendor of 0 stands for a port without USB numbers.
        QCOMPARE(device.vendor, 0);
    }

    // From d the walk goes up through c, b and a to 1-1, four steps, and finds the device. From e
    // it would take five, so the port counts as not on USB.
    void usbDeviceAtMostFourLevelsUp()
    {
        QTemporaryDir root;
        const QString usb = root.path() + "/sys/devices/usb1/1-1";
        QVERIFY(QDir().mkpath(usb + "/a/b/c/d/e"));
        QVERIFY(QDir().mkpath(root.path() + "/sys/class/tty/near"));
        QVERIFY(QDir().mkpath(root.path() + "/sys/class/tty/far"));
        // The idVendor file is what marks a folder as a USB device here; nothing else is written
        // into it.
        QFile vendor(usb + "/idVendor");
        QVERIFY(vendor.open(QIODevice::WriteOnly));
        vendor.write("10c4\n");
        vendor.close();
        // The link is relative to the folder it lies in: three steps up from /sys/class/tty/near
        // is /sys.
        QVERIFY(QFile::link("../../../devices/usb1/1-1/a/b/c/d",
                            root.path() + "/sys/class/tty/near/device"));
        QVERIFY(QFile::link("../../../devices/usb1/1-1/a/b/c/d/e",
                            root.path() + "/sys/class/tty/far/device"));

        const SerialPortDevice near = ReadPortDevice(root.path(), "near");
        QVERIFY(near.onUsb);
        QCOMPARE(near.vendor, 0x10C4);
        QVERIFY(!ReadPortDevice(root.path(), "far").onUsb);
    }

    // The device's numbers cannot be read: the walk stops at the device and
    // does not take the numbers of the hub above it instead.
    void anUnreadableUsbDeviceIsNotMatched_data()
    {
        QTest::addColumn<QString>("hubVendor");
        QTest::addColumn<QString>("hubProduct");
        QTest::addColumn<QString>("hubDescription");
        QTest::newRow("root hub") << "1d6b"
                                  << "0002"
                                  << "xHCI Host Controller";
        // The telling row: with the bridge's own numbers on the hub, a walk that went past the
        // device would report a match.
        QTest::newRow("hub with the bridge's numbers") << "10c4"
                                                       << "ea60"
                                                       << "CP2102N USB to UART Bridge Controller";
    }
    void anUnreadableUsbDeviceIsNotMatched()
    {
        QFETCH(QString, hubVendor);
        QFETCH(QString, hubProduct);
        QFETCH(QString, hubDescription);
        FakeSysfs sysfs;
        sysfs.AddUsbPort("ttyUSB0");
        const QString device = sysfs.UsbDevicePath("ttyUSB0");
        // The hub is the folder right above the device, the next one the walk would reach.
        const QString hub = QFileInfo(device).absolutePath();
        for (const auto &[name, text] :
             {std::pair{"idVendor", hubVendor}, std::pair{"idProduct", hubProduct},
              std::pair{"product", hubDescription}}) {
            QFile file(hub + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8() + "\n");
        }
        // A folder in place of the file: no one can read it, the superuser
        // neither.
        QVERIFY(QFile::remove(device + "/idVendor"));
        QVERIFY(QDir().mkdir(device + "/idVendor"));

        const SerialPortDevice read = ReadPortDevice(sysfs.Root(), "ttyUSB0");
        // Vendor, product and description all stay empty, so neither the hub's values nor a part
        // of the device's are taken.
        QCOMPARE(read.vendor, 0);
        QCOMPARE(read.product, 0);
        QCOMPARE(read.description, QString());
        QVERIFY(!IsDeviceBridge(read));
    }

    // An absolute link names a path below the system root; the machine's
    // own /sys is never consulted.
    void absoluteLinksStayBelowTheRoot()
    {
        FakeSysfs sysfs(true);
        sysfs.AddUsbPort("ttyUSB0");
        const QString resolved = ResolveInRoot(sysfs.Root(), "/sys/class/tty/ttyUSB0/device");
        // The resolved path is given as seen from the root, without the root in front; the next
        // check adds the root to find the folder on disk.
        QVERIFY2(resolved.startsWith("/sys/devices/"), qPrintable(resolved));
        QVERIFY(QFileInfo(sysfs.Root() + resolved).isDir());
    }

    void parentLinksStopAtTheRoot()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/sys/class/tty/ttyUSB0"));
        // The link goes seven steps up from a folder four levels deep. The first four reach the
        // root and the other three stay there, so the result is /etc below the root.
        QVERIFY(
            QFile::link("../../../../../../../etc", root.path() + "/sys/class/tty/ttyUSB0/device"));
        QCOMPARE(ResolveInRoot(root.path(), "/sys/class/tty/ttyUSB0/device"), QString("/etc"));
        QVERIFY(!ReadPortDevice(root.path(), "ttyUSB0").onUsb);
    }

    void linkLoopEnds()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/sys/class/tty/ttyUSB0"));
        // The device link leads to loop, and loop back to device.
        QVERIFY(QFile::link("loop", root.path() + "/sys/class/tty/ttyUSB0/device"));
        QVERIFY(QFile::link("device", root.path() + "/sys/class/tty/ttyUSB0/loop"));
        QCOMPARE(ResolveInRoot(root.path(), "/sys/class/tty/ttyUSB0/device"), QString());
        // The port is still listed although its link cannot be resolved; it just has no USB device
        // to read.
        QCOMPARE(ListSystemPorts(root.path()), QStringList{"ttyUSB0"});
        QVERIFY(!ReadPortDevice(root.path(), "ttyUSB0").onUsb);
    }
};

RURE4_TEST_MAIN(SysfsPortsTest)
#include "tst_sysfsports.moc"
