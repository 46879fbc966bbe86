// rure4-cli end to end: the built program run as a process against simulated
// devices, its exit status, output, error output and the files it writes
// asserted, and the devices' memories and frames looked at afterwards.

#include "link/FirmwareImage.h"
#include "support/CliProcess.h"
#include "support/SettingCounts.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

class CliTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }

private slots:
    void init() { QVERIFY(folder.isValid()); }

    void getWritesWhatTheWindowSavesAndDiffWithTheDeviceFindsItEqual()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 0, 200); // no such item: the list shows its last
        devices.SetMemory(0, 4, 12);
        devices.SetMemory(0, 21, 'A');
        devices.SetMemory(0, 42, 1);
        devices.SetMemory(0, 43, 2);
        for (int memory = 140; memory <= 155; ++memory)
            devices.SetMemory(0, memory, std::uint8_t(memory));

        const QString file = Path(QStringLiteral("unit.rure4"));
        Result result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        const QByteArray saved = ReadAll(file);
        QVERIFY(saved.startsWith(HEADER + "Memory000 = 7\nMemory001 = 2\n"));
        QVERIFY(saved.contains("\nMemory004 = 12\n"));
        QVERIFY(saved.contains("\nMemory021 = 65\n"));
        QVERIFY(saved.contains("\nMemory042-043 = 258\n"));
        QVERIFY(saved.endsWith("\nMemory140-155 = 8C8D8E8F909192939495969798999A9B\n"));
        QCOMPARE(saved.count('\n'), 2 + MemoryControlCount());

        result = RunCli({QStringLiteral("get")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, saved);

        result = RunCli({QStringLiteral("diff"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray());

        devices.SetMemory(0, 4, 13);
        devices.SetMemory(0, 22, 'C');
        result = RunCli({QStringLiteral("diff"), file});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray("Memory004: 12 -> 13\nMemory022: 66 -> 67\n"));
    }

    void diffComparesTwoFilesInWindowOrder()
    {
        const QString a = Path(QStringLiteral("a.rure4"));
        const QString b = Path(QStringLiteral("b.rira3"));
        WriteFile(a, HEADER + "Memory140-155 = 1\nMemory004 = 9\n");
        // The previous series counts its baud rates from two lower rates.
        WriteFile(b, "[RIRa3 SETTINGS FILES]\n\nMemory000 = 7\nMemory004 = 9\n");
        const Result result = RunCli({QStringLiteral("diff"), a, b});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray("Memory000: 3 -> 5\n"
                                        "Memory140-155: 00000000000000000000000000000001 -> "
                                        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n"));
        QCOMPARE(RunCli({QStringLiteral("diff"), a, a}).exitCode, 0);
    }

    void sendWritesTheFileWithTheWindowsAdjustments_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<int>("sentMemory003");
        QTest::addColumn<QString>("adjusted");
        QTest::newRow("4f takes every value") << 'f' << 6 << QString();
        QTest::newRow("4e cannot take 6 in memory 003")
            << 'e' << 1
            << QStringLiteral("rure4-cli: ttyUSB0: The value chosen for memory \"003\" was not "
                              "compatible with the firmware version of the attached KOV Series 4. "
                              "The value for this memory has been adjusted.\n");
    }
    void sendWritesTheFileWithTheWindowsAdjustments()
    {
        QFETCH(char, revision);
        QFETCH(int, sentMemory003);
        QFETCH(QString, adjusted);
        SimulatedDevices devices(Units{{revision}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        for (int memory = 0; memory < 160; ++memory)
            devices.SetMemory(0, memory, 0x55);
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory003 = 6\nMemory004 = 12\nMemory021 = 73\n"
                                 "Memory042-043 = 1000\nMemory041 = 65\n");

        const Result result = RunCli({QStringLiteral("send"), QStringLiteral("--verify"),
                                      QStringLiteral("--allow-adjusted"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray());
        if (!adjusted.isEmpty())
            QVERIFY2(result.err.contains(adjusted), qPrintable(result.err));
        else
            QVERIFY2(!result.err.contains(QStringLiteral("adjusted")), qPrintable(result.err));

        const MemoryImage memories = devices.Memories(0);
        QCOMPARE(int(memories[3]), sentMemory003);
        QCOMPARE(int(memories[4]), 12);
        QCOMPARE(int(memories[21]), int('I'));
        QCOMPARE(int(memories[42]), 3);
        QCOMPARE(int(memories[43]), 232);
        // Refused by the loader: the factory default stays.
        QCOMPARE(int(memories[41]), int(defaultImage[41]));
        // No control shows them; they go out as a fresh window holds them.
        for (int memory : {30, 31, 32})
            QCOMPARE(int(memories[memory]), int(defaultImage[memory]));
        // Never transferred.
        QCOMPARE(int(memories[10]), 0x55);
    }

    void verifyNamesTheMemoriesTheDeviceChanged()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults faults;
        faults.changeOnWrite = 41;
        devices.SetFaults(0, faults);
        const QString file = Path(QStringLiteral("site.rure4"));
        WriteFile(file, HEADER + "Memory041 = 20\n");

        Result result = RunCli({QStringLiteral("send"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));

        result = RunCli({QStringLiteral("send"), QStringLiteral("--verify"), file});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(
                     QStringLiteral("rure4-cli: ttyUSB0: memory 041: sent 20, read back 21.\n")),
                 qPrintable(result.err));
        QCOMPARE(int(devices.Memories(0)[41]), 21);
    }

    void batchProvisionsEveryDeviceAndRecordsEachUnit()
    {
        SimulatedDevices devices(Units{{}, {}, {'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(1);
        const QString file = Path(QStringLiteral("line4.rure4"));
        const QByteArray contents = HEADER + "Memory003 = 6\nMemory004 = 12\n";
        WriteFile(file, contents);
        const QString log = Path(QStringLiteral("line4.csv"));

        Result result = RunCli(
            {QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--log"), log, file});
        QCOMPARE(result.exitCode, 3);
        const QStringList table = QString::fromLocal8Bit(result.out).split(QLatin1Char('\n'));
        QCOMPARE(table.value(0), QStringLiteral("PORT     SERIAL   RESULT"));
        QCOMPARE(table.value(1), QStringLiteral("ttyUSB0  SIM0001  ok"));
        QCOMPARE(table.value(2), QStringLiteral("ttyUSB1  SIM0002  ") + NOT_IN_PROGRAM_MODE);
        QCOMPARE(table.value(3), QStringLiteral("ttyUSB2  SIM0003  ok: adjusted 003"));
        QCOMPARE(table.value(4), QStringLiteral("1 of 3 failed."));
        QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: ttyUSB1: ") + NOT_IN_PROGRAM_MODE),
                 qPrintable(result.err));
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        QCOMPARE(int(devices.Memories(1)[4]), int(defaultImage[4]));
        QCOMPARE(int(devices.Memories(2)[4]), 12);

        // Each run appends its rows; the header is written once.
        devices.BackToProgramMode(1);
        result = RunCli(
            {QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--log"), log, file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(QString::fromLocal8Bit(result.out).split(QLatin1Char('\n')).value(4),
                 QStringLiteral("All 3 succeeded."));

        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex());
        const QStringList rows = QString::fromUtf8(ReadAll(log)).split(QLatin1Char('\n'));
        QCOMPARE(rows.size(), 1 + 6 + 1);
        QCOMPARE(rows.at(0), LOG_HEADER);
        // The result as the table shows it, and the program's version.
        const QStringList expected = {
            QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,,ok,%2").arg(sha, VERSION),
            QStringLiteral("send,ttyUSB1,SIM0002,,,%1,,%2,%3")
                .arg(sha, NOT_IN_PROGRAM_MODE, VERSION),
            QStringLiteral("send,ttyUSB2,SIM0003,4,e,%1,,ok: adjusted 003,%2").arg(sha, VERSION),
            QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,,ok,%2").arg(sha, VERSION),
            QStringLiteral("send,ttyUSB1,SIM0002,4,f,%1,,ok,%2").arg(sha, VERSION),
            QStringLiteral("send,ttyUSB2,SIM0003,4,e,%1,,ok: adjusted 003,%2").arg(sha, VERSION),
        };
        for (int row = 0; row < expected.size(); ++row) {
            const QString line = rows.at(row + 1);
            const QString time = line.section(QLatin1Char(','), 0, 0);
            QVERIFY2(QDateTime::fromString(time, Qt::ISODateWithMs).isValid() &&
                         time.endsWith(QLatin1Char('Z')),
                     qPrintable(line));
            QCOMPARE(CsvLine(CsvFields(line).mid(1, FIRST_LOG_COLUMNS - 1)), expected.at(row));
        }
        QCOMPARE(rows.last(), QString());
    }

    void getAllWritesOneFilePerUnit()
    {
        SimulatedDevices::Unit withoutSerial;
        withoutSerial.serial = QStringLiteral("");
        SimulatedDevices devices(Units{{}, {}, {}, withoutSerial});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 10);
        devices.SetMemory(2, 4, 30);
        devices.SetMemory(3, 4, 40);
        devices.LeaveProgramMode(1);
        const QString target = Path(QStringLiteral("units"));

        const Result result =
            RunCli({QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"), target});
        QCOMPARE(result.exitCode, 3);
        // After the USB serial number; after the port without one.
        QCOMPARE(QDir(target).entryList(QDir::Files),
                 QStringList({QStringLiteral("SIM0001.rure4"), QStringLiteral("SIM0003.rure4"),
                              QStringLiteral("ttyUSB3.rure4")}));
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0001.rure4")).contains("\nMemory004 = 10\n"));
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0003.rure4")).contains("\nMemory004 = 30\n"));
        QVERIFY(ReadAll(target + QStringLiteral("/ttyUSB3.rure4")).contains("\nMemory004 = 40\n"));
        QVERIFY2(result.out.contains("ttyUSB2  SIM0003  ok: " + QFile::encodeName(target) +
                                     "/SIM0003.rure4\n"),
                 result.out.constData());
    }

    // A second run over the same folder overwrites nothing unless told to,
    // and does not read a unit whose file is there.
    void getAllRefusesToOverwriteWithoutForce()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString target = Path(QStringLiteral("shipped"));
        QVERIFY(QDir().mkpath(target));
        const QString kept = target + QStringLiteral("/SIM0002.rure4");
        WriteFile(kept, "kept\n");

        Result result =
            RunCli({QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"), target});
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(ReadAll(kept), QByteArray("kept\n"));
        QVERIFY(devices.Frames(1).isEmpty());
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0001.rure4")).startsWith(HEADER));
        const QString refusal =
            QStringLiteral("%1 is there already; --force overwrites it").arg(kept);
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral("PORT     SERIAL   RESULT\n"
                                "ttyUSB0  SIM0001  ok: %1/SIM0001.rure4\n"
                                "ttyUSB1  SIM0002  %2\n"
                                "1 of 2 failed.\n")
                     .arg(target, refusal));
        QCOMPARE(result.err, QStringLiteral("rure4-cli: ttyUSB1: %1\n").arg(refusal));

        devices.SetMemory(1, 4, 12);
        result = RunCli({QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"),
                         target, QStringLiteral("--force")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QVERIFY(ReadAll(kept).contains("\nMemory004 = 12\n"));
    }

    // A serial number that cannot be a file's name, or that two units
    // share, gives way to the port; nothing is written outside the folder.
    void getAllNamesAFileAfterThePortWhenTheSerialNumberWillNotDo()
    {
        SimulatedDevices::Unit escaping;
        escaping.serial = QStringLiteral("../../escaped");
        SimulatedDevices::Unit clone;
        clone.serial = QStringLiteral("0001");
        SimulatedDevices devices(Units{escaping, clone, clone});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString target = Path(QStringLiteral("a/b"));

        const Result result =
            RunCli({QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"), target});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(QDir(target).entryList(QDir::Files),
                 QStringList({QStringLiteral("ttyUSB0.rure4"), QStringLiteral("ttyUSB1.rure4"),
                              QStringLiteral("ttyUSB2.rure4")}));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("escaped.rure4"))));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("a/escaped.rure4"))));
    }

    void portChoice_data()
    {
        QTest::addColumn<QList<SimulatedDevices::Unit>>("units");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("identified"); // the unit that was asked, -1 for none

        const SimulatedDevices::Unit kov;
        SimulatedDevices::Unit other;
        other.vendor = QStringLiteral("0403");
        other.productText = QStringLiteral("FT232R USB UART");
        QTest::newRow("no device")
            << QList<SimulatedDevices::Unit>{} << QStringList() << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 found (no serial ports found). Plug it "
                              "in and put it into program mode.\n")
            << -1;
        QTest::newRow("another device only")
            << QList<SimulatedDevices::Unit>{other} << QStringList() << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 found (serial ports found, none a KOV "
                              "Series 4: ttyUSB0). Plug it in and put it into program mode.\n")
            << -1;
        QTest::newRow("the one KOV beside another device")
            << QList<SimulatedDevices::Unit>{other, kov} << QStringList() << 0 << QString() << 1;
        QTest::newRow("two, none named")
            << QList<SimulatedDevices::Unit>{kov, kov} << QStringList() << 2
            << QStringLiteral("rure4-cli: 2 KOV Series 4 found: ttyUSB0 (serial SIM0001, USB path "
                              "1-1), ttyUSB1 (serial SIM0002, USB path 1-2). Choose one with "
                              "--port NAME, or act on each with --all.\n")
            << -1;
        QTest::newRow("two, one named")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("--port"), QStringLiteral("ttyUSB1")} << 0 << QString()
            << 1;
        QTest::newRow("two, one named by its device node")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("-p"), QStringLiteral("/dev/ttyUSB0")} << 0 << QString()
            << 0;
        QTest::newRow("a port without a KOV named")
            << QList<SimulatedDevices::Unit>{kov, other}
            << QStringList{QStringLiteral("--port"), QStringLiteral("ttyUSB1")} << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 on ttyUSB1; found: ttyUSB0 (serial "
                              "SIM0001, USB path 1-1).\n")
            << -1;
        QTest::newRow("two, one named by its serial number")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("--port"), QStringLiteral("SIM0002")} << 0 << QString()
            << 1;
        QTest::newRow("two, one named by its USB path")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("-p"), QStringLiteral("1-1")} << 0 << QString() << 0;
        QTest::newRow("two, one named by its stable name")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("-p"),
                           QStringLiteral("/dev/serial/by-id/usb-RURe4_simulator_CP2102N_USB_to_"
                                          "UART_Bridge_Controller_SIM0002-if00-port0")}
            << 0 << QString() << 1;
        QTest::newRow("two, one named by its socket")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("-p"), QStringLiteral("/dev/serial/by-path/"
                                                                "pci-0000:00:14.0-usb-0:1:1.0-"
                                                                "port0")}
            << 0 << QString() << 0;
        QTest::newRow("a name that is none")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("-p"), QStringLiteral("SIM0003")} << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 named SIM0003; found: ttyUSB0 (serial "
                              "SIM0001, USB path 1-1), ttyUSB1 (serial SIM0002, USB path 1-2).\n")
            << -1;
        QTest::newRow("a stable name that leads nowhere")
            << QList<SimulatedDevices::Unit>{kov}
            << QStringList{QStringLiteral("-p"), QStringLiteral("/dev/serial/by-id/usb-gone")} << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 named /dev/serial/by-id/usb-gone; found: "
                              "ttyUSB0 (serial SIM0001, USB path 1-1).\n")
            << -1;
        SimulatedDevices::Unit clone;
        clone.serial = QStringLiteral("0001");
        QTest::newRow("a serial number two units share")
            << QList<SimulatedDevices::Unit>{clone, clone}
            << QStringList{QStringLiteral("-p"), QStringLiteral("0001")} << 2
            << QStringLiteral("rure4-cli: 0001 names 2 KOV Series 4: ttyUSB0 (serial 0001, USB "
                              "path 1-1), ttyUSB1 (serial 0001, USB path 1-2). Name one by its "
                              "port or USB path.\n")
            << -1;
        QTest::newRow("RURE4_PORT names the unit")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("env"), QStringLiteral("SIM0002")} << 0 << QString() << 1;
        QTest::newRow("--port before RURE4_PORT")
            << QList<SimulatedDevices::Unit>{kov, kov}
            << QStringList{QStringLiteral("env"), QStringLiteral("SIM0002"), QStringLiteral("-p"),
                           QStringLiteral("ttyUSB0")}
            << 0 << QString() << 0;
        QTest::newRow("RURE4_PORT names none")
            << QList<SimulatedDevices::Unit>{kov}
            << QStringList{QStringLiteral("env"), QStringLiteral("ttyUSB7")} << 3
            << QStringLiteral("rure4-cli: no KOV Series 4 named ttyUSB7 (from RURE4_PORT); found: "
                              "ttyUSB0 (serial SIM0001, USB path 1-1).\n")
            << -1;
    }
    void portChoice()
    {
        QFETCH(QList<SimulatedDevices::Unit>, units);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(int, identified);
        SimulatedDevices devices(units);
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // "env NAME" first: RURE4_PORT holds NAME.
        QByteArray fromEnvironment;
        if (options.value(0) == QLatin1String("env")) {
            fromEnvironment = options.at(1).toUtf8();
            options = options.mid(2);
        }
        const EnvironmentScope environment("RURE4_PORT", fromEnvironment);

        const Result result = RunCli(QStringList{QStringLiteral("identify")} + options);
        QVERIFY2(result.exitCode == exitCode, qPrintable(Text(result)));
        if (!message.isEmpty())
            QCOMPARE(result.err, message);
        else
            QCOMPARE(result.out, QByteArray("4f\n"));
        for (int unit = 0; unit < units.size(); ++unit)
            QCOMPARE(devices.Frames(unit).isEmpty(), unit != identified);
    }

    void listShowsTheMatchingPorts()
    {
        SimulatedDevices::Unit other;
        other.vendor = QStringLiteral("0403");
        other.productText = QStringLiteral("FT232R USB UART");
        SimulatedDevices devices(Units{{}, other});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        Result result = RunCli({QStringLiteral("list")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("ttyUSB0  10c4:ea60  SIM0001  1-1  CP2102N USB to UART "
                                        "Bridge Controller\n"));
        result = RunCli({QStringLiteral("list"), QStringLiteral("--all-ports")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out,
                 QByteArray("ttyUSB0  10c4:ea60  SIM0001  1-1  CP2102N USB to UART Bridge "
                            "Controller\n"
                            "ttyUSB1  0403:ea60  SIM0002  1-2  FT232R USB UART                 "
                            "       (not matching)\n"));
        QVERIFY(devices.Frames(0).isEmpty());
    }

    void identifyNotesAnOutdatedFirmwareAndUpdatesNothing()
    {
        SimulatedDevices devices(Units{{'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli({QStringLiteral("identify")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray("4e (older than 4f)\n"));
        QCOMPARE(result.err,
                 QStringLiteral("rure4-cli: ttyUSB0: the KOV has firmware 4e, older than 4f, which "
                                "this program carries; 'rure4-cli update-firmware' updates it.\n"));
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
    }

    // A real device (one without the simulator's mark) is never sent the
    // stand-in image; identify still says that it is outdated.
    void identifyOfARealDeviceWithTheStandIn()
    {
        if (!CarriedImageIsStandIn())
            QSKIP("this build carries the maker's image");
        SimulatedDevices::Unit unit;
        unit.revision = 'e';
        unit.manufacturer = QStringLiteral("Silicon Labs");
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli({QStringLiteral("identify")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray("4e (older than 4f)\n"));
        QCOMPARE(result.err,
                 QStringLiteral("rure4-cli: ttyUSB0: the KOV has firmware 4e, older than 4f; this "
                                "copy of rure4-cli carries only the stand-in image, which is sent "
                                "to the RURe4 simulator only, and cannot update it.\n"));
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
    }

    void updateFirmwareSendsTheStandInToTheSimulatorOnly_data()
    {
        QTest::addColumn<QString>("image"); // carried, stand-in or maker
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("carried image, real bridge") << "carried"
                                                    << "Silicon Labs" << true;
        QTest::newRow("carried image, no manufacturer") << "carried"
                                                        << "" << true;
        QTest::newRow("stand-in named, real bridge") << "stand-in"
                                                     << "Silicon Labs" << true;
        QTest::newRow("stand-in named, simulator") << "stand-in"
                                                   << "RURe4 simulator" << false;
        QTest::newRow("maker's image named, real bridge") << "maker"
                                                          << "Silicon Labs" << false;
    }
    void updateFirmwareSendsTheStandInToTheSimulatorOnly()
    {
        QFETCH(QString, image);
        QFETCH(QString, manufacturer);
        QFETCH(bool, refused);
        if (image == QLatin1String("carried") && !CarriedImageIsStandIn())
            QSKIP("this build carries the maker's image");
        QFile standInFile(QStringLiteral(RURE4_SOURCE_DIR "/resources/firmware/stand-in.bin"));
        QVERIFY(standInFile.open(QIODevice::ReadOnly));
        QByteArray bytes = standInFile.readAll();
        // Other bytes than the stand-in's from its first byte on.
        if (image == QLatin1String("maker"))
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char(bytes[i] ^ 0x55);
        QStringList arguments{QStringLiteral("update-firmware")};
        if (image != QLatin1String("carried")) {
            const QString path = Path(QStringLiteral("copy.bin"));
            WriteFile(path, bytes);
            arguments << QStringLiteral("--image") << path;
        }
        SimulatedDevices::Unit unit;
        unit.revision = 'e';
        unit.returnToProgramMode = true;
        unit.manufacturer = manufacturer;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli(arguments);

        if (refused) {
            QCOMPARE(result.exitCode, 4);
            QCOMPARE(result.out, QByteArray());
            QCOMPARE(result.err, STAND_IN_REFUSAL);
            QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
            QCOMPARE(devices.Mode(0), sim::Device::Mode::Program);
            QCOMPARE(devices.Revision(0), 'e');
            return;
        }
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, QByteArray("4f\n"));
        QCOMPARE(devices.Revision(0), 'f');
        const QByteArray received = devices.With(0, [](sim::Device &device) {
            QByteArray all;
            for (const auto &[address, data] : device.Rows())
                all += QByteArray(data.data(), qsizetype(data.size()));
            return all;
        });
        QCOMPARE(received, bytes);
    }

    void linkErrorsGiveTheirNumberAndText_data()
    {
        QTest::addColumn<char>("series");
        QTest::addColumn<bool>("inProgramMode");
        QTest::addColumn<QString>("message");
        QTest::newRow("out of program mode") << '4' << false << NOT_IN_PROGRAM_MODE;
        QTest::newRow("another series")
            << '3' << true
            << QStringLiteral("link error 5: The connected device is not a KOV Series 4. Ensure a "
                              "KOV Series 4 is in program mode and correct COM port is selected.");
    }
    void linkErrorsGiveTheirNumberAndText()
    {
        QFETCH(char, series);
        QFETCH(bool, inProgramMode);
        QFETCH(QString, message);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.With(0, [&](sim::Device &device) { device.series = series; });
        if (!inProgramMode)
            devices.LeaveProgramMode(0);
        const Result result = RunCli({QStringLiteral("get")});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QStringLiteral("rure4-cli: ttyUSB0: ") + message + QLatin1Char('\n'));
        QVERIFY(OnlyReadsAndIdentify(devices.Frames(0)));
    }

    void checkNamesEveryLineLoadingIgnoresOrChanges()
    {
        const QString file = Path(QStringLiteral("hand-edited.rure4"));
        WriteFile(file, "; written by hand\r\n"
                        "[RURe4 SETTINGS FILES]\r\n"
                        "\r\n"
                        "Memory004 = 12\r\n"
                        "# the front door\r\n"
                        "Memory008 = 1\r\n"
                        "Memory041 = 65\r\n"
                        "Memory000 = 8\r\n"
                        "Memory021 = 200\r\n"
                        "Memory021 = 300\r\n"
                        "Memory005 = 12 ms\r\n"
                        "Memory006 =\r\n"
                        "Memory00\r\n"
                        "Memory004 = 13\r\n"
                        "Memory042-043 = 99999999999999999999\r\n"
                        "Memory140-155 = 00FF\r\n"
                        "Memory042 = 1000\r\n");
        const Result result = RunCli({QStringLiteral("check"), file});
        QCOMPARE(result.exitCode, 1);
        const QString expected =
            QStringLiteral(
                "%1:1: ; written by hand: before the header; ignored\n"
                "%1:4: Memory004 = 12: set again on line 14; this line has no effect\n"
                "%1:5: # the front door: not a memory line; ignored\n"
                "%1:6: Memory008 = 1: no setting has the key 008; ignored\n"
                "%1:7: Memory041 = 65: 65 is outside the limits 8 to 64; ignored\n"
                "%1:8: Memory000 = 8: 8 is not an item of the list (0 to 7); ignored\n"
                "%1:9: Memory021 = 200: 200 is not one of the tone codes; read as 66\n"
                "%1:10: Memory021 = 300: 300 is not a tone code (0 to 255); ignored\n"
                "%1:11: Memory005 = 12 ms: not a plain number; read as 12\n"
                "%1:12: Memory006 =: no number; read as 0\n"
                "%1:13: Memory00: no whole memory number after \"Memory\"; ignored\n"
                "%1:15: Memory042-043 = 99999999999999999999: too large a number; read as 0\n"
                "%1:15: Memory042-043 = 99999999999999999999: set again on line 17; this line has "
                "no effect\n")
                .arg(file);
        QCOMPARE(QString::fromLocal8Bit(result.out), expected);

        // A file as the window saves it loads as it stands.
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString saved = Path(QStringLiteral("saved.rure4"));
        QCOMPARE(RunCli({QStringLiteral("get"), QStringLiteral("-o"), saved}).exitCode, 0);
        const Result clean = RunCli({QStringLiteral("check"), saved});
        QVERIFY2(clean.exitCode == 0, qPrintable(Text(clean)));
        QCOMPARE(clean.out, QByteArray());
    }

    void checkTellsWhereThePreviousSeriesBaudRateIsLost()
    {
        const QString file = Path(QStringLiteral("old.rira3"));
        WriteFile(file, "[RIRa3 SETTINGS FILES]\n\nMemory000 = 5\nMemory001 = 1\nMemory000 = 1\n");
        const Result result = RunCli({QStringLiteral("check"), file});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(
            QString::fromLocal8Bit(result.out),
            QStringLiteral("%1:3: Memory000 = 5: set again on line 5; this line has no effect\n"
                           "%1:5: Memory000 = 1: the previous series' baud rate 1 has no "
                           "counterpart; read as 0\n")
                .arg(file));
    }

    void updateFirmwareEndsAtTheCarriedRevision()
    {
        SimulatedDevices devices(Units{{'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        QProcess process;
        QString errors;
        connect(&process, &QProcess::readyReadStandardError, this,
                [&] { errors += QString::fromLocal8Bit(process.readAllStandardError()); });
        const QString log = Path(QStringLiteral("update.csv"));
        process.start(CliProgram(),
                      {QStringLiteral("update-firmware"), QStringLiteral("--log"), log});
        // The device leaves its bootloader out of program mode; the user puts
        // it back when asked.
        QTRY_VERIFY_WITH_TIMEOUT(errors.contains(QStringLiteral("back into program mode")),
                                 FINISH_TIMEOUT);
        // The simulator takes "!X" on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(devices.Mode(0), sim::Device::Mode::Running, FINISH_TIMEOUT);
        devices.BackToProgramMode(0);
        QVERIFY(process.waitForFinished(FINISH_TIMEOUT));
        errors += QString::fromLocal8Bit(process.readAllStandardError());

        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("4f\n"));
        QCOMPARE(devices.Revision(0), 'f');
        QStringList expected{QStringLiteral("rure4-cli: ttyUSB0: updating firmware 4e to 4f.")};
        for (int percent = 0; percent <= 100; percent += 10)
            expected << QStringLiteral("rure4-cli: ttyUSB0: %1%").arg(percent);
        expected << QStringLiteral("rure4-cli: ttyUSB0: firmware 4f sent. Put the KOV back into "
                                   "program mode; waiting up to 120 s.")
                 << QString();
        QCOMPARE(errors.split(QLatin1Char('\n')), expected);
        // Every row of the carried image reached the device.
        const QByteArray image = OpenFirmwareImage()->readAll();
        const QMap<int, QByteArray> rows = devices.With(0, [](sim::Device &device) {
            QMap<int, QByteArray> received;
            for (const auto &[address, data] : device.Rows())
                received.insert(address, QByteArray(data.data(), qsizetype(data.size())));
            return received;
        });
        QCOMPARE(rows.size(), int(image.size() / 64));
        for (auto row = rows.cbegin(); row != rows.cend(); ++row)
            QCOMPARE(row.value(), image.mid(row.key(), 64));
        // The record names the image sent.
        QCOMPARE(LogRows(log),
                 QStringList{QStringLiteral("update-firmware,ttyUSB0,SIM0001,4,f,,%1,ok: 4f,%2")
                                 .arg(Sha256(image), VERSION)});
    }

    void updateFirmwareGivesUpWhenTheDeviceDoesNotComeBack()
    {
        SimulatedDevices devices(Units{{'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli(
            {QStringLiteral("update-firmware"), QStringLiteral("--wait"), QStringLiteral("1")});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.endsWith(QStringLiteral(
                     "rure4-cli: ttyUSB0: firmware 4f sent. Put the KOV back into program mode; "
                     "waiting up to 1 s.\nrure4-cli: ttyUSB0: firmware 4f written, not "
                     "confirmed: the KOV was not back in program mode within 1 s. Put it back "
                     "into program mode; 'rure4-cli identify' then shows its firmware.\n")),
                 qPrintable(result.err));
        // The firmware itself is in, once the simulator has taken "!X".
        QTRY_COMPARE_WITH_TIMEOUT(devices.Revision(0), 'f', FINISH_TIMEOUT);
    }

    // Every unit is written first; then the written ones are waited for
    // together. One written but not back is not confirmed, which is no link
    // failure.
    void updateFirmwareAllWritesEveryUnitThenWaitsForThemTogether()
    {
        SimulatedDevices::Unit comesBack;
        comesBack.revision = 'e';
        comesBack.returnToProgramMode = true;
        SimulatedDevices::Unit staysOut;
        staysOut.revision = 'e';
        SimulatedDevices devices(Units{comesBack, staysOut, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result = RunCli({QStringLiteral("update-firmware"), QStringLiteral("--all"),
                                      QStringLiteral("--wait"), QStringLiteral("1")});

        QCOMPARE(result.exitCode, 3);
        const QString notConfirmed =
            QStringLiteral("firmware 4f written, not confirmed: the KOV was not back in program "
                           "mode within 1 s. Put it back into program mode; 'rure4-cli "
                           "identify' then shows its firmware.");
        QCOMPARE(QString::fromLocal8Bit(result.out),
                 QStringLiteral("PORT     SERIAL   RESULT\n"
                                "ttyUSB0  SIM0001  ok: 4f\n"
                                "ttyUSB1  SIM0002  %1\n"
                                "ttyUSB2  SIM0003  ok: 4f, nothing to update\n"
                                "1 of 3 failed.\n")
                     .arg(notConfirmed));
        QStringList told;
        for (const QString &line : result.err.split(QLatin1Char('\n')))
            if (!line.endsWith(QLatin1Char('%')))
                told << line;
        // The units are written at the same time, each telling its own
        // lines; the wait begins once all are written.
        QStringList written = told.mid(0, 3);
        written.sort();
        QCOMPARE(written,
                 (QStringList{
                     "rure4-cli: ttyUSB0: updating firmware 4e to 4f.",
                     "rure4-cli: ttyUSB1: updating firmware 4e to 4f.",
                     "rure4-cli: ttyUSB2: the KOV has firmware 4f already; nothing to update.",
                 }));
        QCOMPARE(told.mid(3),
                 (QStringList{
                     "rure4-cli: ttyUSB0: firmware 4f sent. Put the KOV back into program mode; "
                     "waiting up to 1 s.",
                     "rure4-cli: ttyUSB1: firmware 4f sent. Put the KOV back into program mode; "
                     "waiting up to 1 s.",
                     "rure4-cli: ttyUSB1: " + notConfirmed,
                     QString(),
                 }));
        QCOMPARE(devices.Revision(1), 'f');
    }

    // A failure part-way says what the device may now hold and what to do.
    void failuresPartWayTellWhatToDo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("faults"); // rure4-sim's options
        QTest::addColumn<QString>("told");
        QTest::newRow("send") << "send" << QStringList{"--silent-at", "60"}
                              << NOT_IN_PROGRAM_MODE +
                                     " The KOV may now hold part of the new settings. Send them "
                                     "again once it is back in program mode.";
        QTest::newRow("update-firmware, a row refused")
            << "update-firmware" << QStringList{"--nak-row", "5"}
            << "update error 1: Error updating KOV. The KOV may now hold part of the new "
               "firmware. Put it back into program mode and update it again.";
        QTest::newRow("update-firmware, another bootloader")
            << "update-firmware" << QStringList{"--product-reply", "KOV"}
            << "update error 2: Error updating KOV. Its bootloader did not answer as a KOV's. "
               "Nothing was written.";
    }
    void failuresPartWayTellWhatToDo()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, faults);
        QFETCH(QString, told);
        SimulatedDevices devices(Units{{'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString refused = devices.ApplyOptions(0, faults);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QStringList arguments{command};
        if (command == QLatin1String("send")) {
            const QString file = Path(QStringLiteral("part.rure4"));
            WriteFile(file, HEADER + "Memory004 = 12\n");
            arguments << file;
        }

        const Result result = RunCli(arguments);

        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.endsWith(QStringLiteral("rure4-cli: ttyUSB0: ") + told + "\n"),
                 qPrintable(result.err));
    }

    void resetAsksFirstAndRefusesWithoutATerminal()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 99);

        Result result = RunCli({QStringLiteral("reset")});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, QStringLiteral("rure4-cli: not resetting: standard input is no "
                                            "terminal to ask on; give --yes to reset without "
                                            "asking.\n"));
        QVERIFY(devices.Frames(0).isEmpty());
        QCOMPARE(int(devices.Memories(0)[4]), 99);

        result = RunCli({QStringLiteral("reset"), QStringLiteral("--yes")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(devices.Memories(0), defaultImage);
    }

    void reportPrintsTheReportsLines()
    {
        Result result = RunCli({QStringLiteral("report")});
        QCOMPARE(result.exitCode, 0);
        QStringList lines = QString::fromLocal8Bit(result.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2 + MemoryControlCount() + 1);
        QCOMPARE(lines.mid(0, 4),
                 QStringList({QStringLiteral("RURe4 Settings"), QString(),
                              QStringLiteral("Memory 000 = 3"), QStringLiteral("Memory 001 = 2")}));
        QVERIFY(lines.contains(QStringLiteral("Memory 021 = 69")));
        QCOMPARE(lines.at(2 + MemoryControlCount() - 1),
                 QStringLiteral("Memory 140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));

        const QString file = Path(QStringLiteral("site.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\nMemory021 = 65\n");
        result = RunCli({QStringLiteral("report"), file});
        QCOMPARE(result.exitCode, 0);
        lines = QString::fromLocal8Bit(result.out).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2 + MemoryControlCount() + 1);
        QVERIFY(lines.contains(QStringLiteral("Memory 004 = 12")));
        QVERIFY(lines.contains(QStringLiteral("Memory 021 = 65")));
    }

    void verboseLogsEveryFrame()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli({QStringLiteral("identify"), QStringLiteral("-v")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression time(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        QStringList withoutTimes;
        for (const QString &line : lines) {
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
            withoutTimes << line.mid(24);
        }
        QCOMPARE(withoutTimes, QStringList({
                                   QStringLiteral("ttyUSB0 opened"),
                                   QStringLiteral("ttyUSB0 > 3F 30 30 30  \"?000\""),
                                   QStringLiteral("ttyUSB0 < 03 0D  \"\\x03\\r\""),
                                   QStringLiteral("ttyUSB0 > 52  \"R\""),
                                   QStringLiteral("ttyUSB0 < 4B 4F 56 73 34 66 0D  \"KOVs4f\\r\""),
                                   QStringLiteral("ttyUSB0 closed"),
                               }));
    }

    void filesThatCannotBeReadOrWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // %1: the test's folder
        QTest::newRow("send a missing file")
            << QStringList{QStringLiteral("send"), QStringLiteral("%1/missing.rure4")}
            << QStringLiteral(
                   "rure4-cli: cannot read %1/missing.rure4: No such file or directory\n");
        QTest::newRow("check a folder")
            << QStringList{QStringLiteral("check"), QStringLiteral("%1")}
            << QStringLiteral("rure4-cli: cannot read %1: Is a directory\n");
        QTest::newRow("diff with a missing file")
            << QStringList{QStringLiteral("diff"), QStringLiteral("%1/notes.txt"),
                           QStringLiteral("%1/missing.rure4")}
            << QStringLiteral("rure4-cli: %1/notes.txt is not a RURe4 settings file: it has no "
                              "[RURe4 SETTINGS FILES] header, so nothing would load.\n");
        QTest::newRow("send a file that is no settings file")
            << QStringList{QStringLiteral("send"), QStringLiteral("%1/notes.txt")}
            << QStringLiteral("rure4-cli: %1/notes.txt is not a RURe4 settings file: it has no "
                              "[RURe4 SETTINGS FILES] header, so nothing would load.\n");
        QTest::newRow("report of a missing file")
            << QStringList{QStringLiteral("report"), QStringLiteral("%1/missing.rure4")}
            << QStringLiteral(
                   "rure4-cli: cannot read %1/missing.rure4: No such file or directory\n");
        QTest::newRow("get into a missing folder")
            << QStringList{QStringLiteral("get"), QStringLiteral("-o"),
                           QStringLiteral("%1/missing/unit.rure4")}
            << QString();
        QTest::newRow("a log that is a folder")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--log"),
                           QStringLiteral("%1")}
            << QStringLiteral("rure4-cli: cannot open the log %1: Is a directory\n");
        QTest::newRow("a log of an earlier version")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--log"),
                           QStringLiteral("%1/old.csv")}
            << QStringLiteral("rure4-cli: cannot open the log %1/old.csv: its first line is not "
                              "the header that this version writes (") +
                   LOG_HEADER + QStringLiteral("); give a new file\n");
        QTest::newRow("get into a socket")
            << QStringList{QStringLiteral("get"), QStringLiteral("-o"), QStringLiteral("%1/socket")}
            << QStringLiteral(
                   "rure4-cli: cannot write %1/socket: A socket cannot be opened as a file\n");
    }
    void filesThatCannotBeReadOrWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        WriteFile(Path(QStringLiteral("notes.txt")), "Memory004 = 12\n");
        const QByteArray oldLog =
            "time,command,port,serial,series,revision,settings_sha256,result\n"
            "2026-01-05T08:00:00.000Z,identify,ttyUSB0,SIM0001,4,f,,ok\n";
        WriteFile(Path(QStringLiteral("old.csv")), oldLog);
        const QByteArray socketPath = QFile::encodeName(Path(QStringLiteral("socket")));
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        ::unlink(socketPath.constData());
        QVERIFY(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        auto closeServer = qScopeGuard([server] { ::close(server); });
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), folder.path());

        const Result result = RunCli(arguments);
        QVERIFY2(result.exitCode == 4, qPrintable(Text(result)));
        if (!message.isEmpty())
            QCOMPARE(result.err, message.arg(folder.path()));
        else
            QVERIFY2(result.err.startsWith(QStringLiteral("rure4-cli: cannot write ")),
                     qPrintable(result.err));
        QCOMPARE(result.out, QByteArray());
        // Nothing reached the device before a file it needed was refused.
        if (arguments.first() != QLatin1String("get"))
            QVERIFY(devices.Frames(0).isEmpty());
        QCOMPARE(ReadAll(Path(QStringLiteral("old.csv"))), oldLog);
        struct stat status {
        };
        QVERIFY(::lstat(socketPath.constData(), &status) == 0 && S_ISSOCK(status.st_mode));
    }

    // -o names where the bytes go: standard output, a pipe or a device gets
    // them as it is; nothing is put in its place.
    void getWritesIntoWhatItIsGiven()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result plain = RunCli({QStringLiteral("get")});
        QCOMPARE(plain.exitCode, 0);
        QVERIFY(plain.out.startsWith(HEADER));

        for (const QString &output : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
            const Result result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), output});
            QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
            QCOMPARE(result.out, plain.out);
        }

        const QByteArray fifo = QFile::encodeName(Path(QStringLiteral("pipe.rure4")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        Result result =
            RunCli({QStringLiteral("get"), QStringLiteral("-o"), QFile::decodeName(fifo)});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QByteArray received(plain.out.size() + 1, '\0');
        QCOMPARE(::read(reader, received.data(), size_t(received.size())),
                 ssize_t(plain.out.size()));
        ::close(reader);
        QCOMPARE(received.left(plain.out.size()), plain.out);
        struct stat status {
        };
        QVERIFY(::lstat(fifo.constData(), &status) == 0 && S_ISFIFO(status.st_mode));

        // A device of the test's own that works as /dev/null does.
        const QByteArray device = QFile::encodeName(Path(QStringLiteral("null")));
        if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this system does not let the test make a device");
        const int probe = ::open(device.constData(), O_WRONLY);
        if (probe < 0)
            QSKIP("devices cannot be opened in the temporary folder");
        ::close(probe);
        result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), QFile::decodeName(device)});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QVERIFY(::lstat(device.constData(), &status) == 0 && S_ISCHR(status.st_mode));
        QCOMPARE(status.st_rdev, makedev(1, 3));
        QVERIFY(::lstat("/dev/null", &status) == 0 && S_ISCHR(status.st_mode));
    }

    // Someone's link in a folder like /tmp, named as the file to write: it
    // leads nowhere, for a settings file and for the log.
    void aLinkInASharedFolderIsNotWrittenThrough_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1: the link
        QTest::addColumn<QString>("message");
        const QString reason = QStringLiteral(
            "A symbolic link in a folder that everyone may write to (such as /tmp) is not "
            "followed\n");
        QTest::newRow("get -o") << QStringList{QStringLiteral("get"), QStringLiteral("-o"),
                                               QStringLiteral("%1")}
                                << QStringLiteral("rure4-cli: cannot write %1: ") + reason;
        QTest::newRow("--log") << QStringList{QStringLiteral("identify"), QStringLiteral("--log"),
                                              QStringLiteral("%1")}
                               << QStringLiteral("rure4-cli: cannot open the log %1: ") + reason;
    }
    void aLinkInASharedFolderIsNotWrittenThrough()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString shared = Path(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString victim = Path(QStringLiteral("victim.conf"));
        WriteFile(victim, "precious\n");
        const QString link = shared + QStringLiteral("/planted");
        QFile::remove(link);
        QVERIFY(QFile::link(victim, link));
        if (::geteuid() == 0)
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), link);

        const Result result = RunCli(arguments);
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, message.arg(link));
        QCOMPARE(ReadAll(victim), QByteArray("precious\n"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // A serial number is a device's text: a spreadsheet shows it, never
    // computes it, and a terminal shows its control characters as escapes.
    void logCellsAreNeverFormulas_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("cell");  // in the log
        QTest::addColumn<QString>("shown"); // in the table
        QTest::newRow("=") << QStringLiteral("=1+2") << QStringLiteral("'=1+2")
                           << QStringLiteral("=1+2");
        QTest::newRow("+") << QStringLiteral("+SUM(A1)") << QStringLiteral("'+SUM(A1)")
                           << QStringLiteral("+SUM(A1)");
        QTest::newRow("-") << QStringLiteral("-2+3") << QStringLiteral("'-2+3")
                           << QStringLiteral("-2+3");
        QTest::newRow("@") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)")
                           << QStringLiteral("@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\\t=1")
                             << QStringLiteral("\\t=1");
        QTest::newRow("CR") << QStringLiteral("\r=1") << QStringLiteral("'\\r=1")
                            << QStringLiteral("\\r=1");
        QTest::newRow("comma") << QStringLiteral("A,=1") << QStringLiteral("\"A,=1\"")
                               << QStringLiteral("A,=1");
        QTest::newRow("escape sequence")
            << QStringLiteral("AB\x1b[2J\x07") << QStringLiteral("AB\\x1b[2J\\x07")
            << QStringLiteral("AB\\x1b[2J\\x07");
    }
    void logCellsAreNeverFormulas()
    {
        QFETCH(QString, serial);
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        SimulatedDevices::Unit unit;
        unit.serial = serial;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("cells.csv"));
        QFile::remove(log);

        const Result result = RunCli(
            {QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--log"), log});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(
            LogRows(log),
            QStringList{QStringLiteral("identify,ttyUSB0,%1,4,f,,,ok: 4f,%2").arg(cell, VERSION)});
        const QStringList table = QString::fromUtf8(result.out).split(QLatin1Char('\n'));
        QCOMPARE(table.value(1), QStringLiteral("ttyUSB0  %1  ok: 4f").arg(shown.leftJustified(6)));
    }

    // A device's texts with control characters in them reach no terminal as
    // they are: not in the listing, the table or a message.
    void deviceTextsAreEscapedInEveryOutput()
    {
        SimulatedDevices::Unit kov;
        kov.serial = QStringLiteral("S\x1b]0;owned\x07N\x1b[2J");
        SimulatedDevices::Unit other;
        other.vendor = QStringLiteral("0403");
        other.productText = QStringLiteral("FT232R\x1b[31m\rUART\x9b");
        SimulatedDevices devices(Units{kov, other});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(0);

        Result result = RunCli({QStringLiteral("list"), QStringLiteral("--all-ports")});
        QCOMPARE(result.exitCode, 0);
        // Measured as shown, escapes and all.
        const QString serial = QStringLiteral("S\\x1b]0;owned\\x07N\\x1b[2J");
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral("ttyUSB0  10c4:ea60  %1  1-1  CP2102N USB to UART Bridge "
                                "Controller\n"
                                "ttyUSB1  0403:ea60  %2  1-2  ")
                         .arg(serial, QStringLiteral("SIM0002").leftJustified(serial.size())) +
                     QStringLiteral("FT232R\\x1b[31m\\rUART\\x9b").leftJustified(37) +
                     QStringLiteral("  (not matching)\n"));

        result = RunCli({QStringLiteral("identify"), QStringLiteral("--all")});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(QString::fromUtf8(result.out).split(QLatin1Char('\n')).value(1),
                 QStringLiteral("ttyUSB0  S\\x1b]0;owned\\x07N\\x1b[2J  ") + NOT_IN_PROGRAM_MODE);
        for (const QByteArray &output : {result.out, result.err.toUtf8()})
            for (char control : {'\x1b', '\x07', '\r'})
                QVERIFY2(!output.contains(control), output.constData());
    }

    // The disk takes only part of a row: the log is cut back to its last
    // whole row, and the units whose rows are missing count as failed.
    void aRowThatCannotBeWrittenIsNotLeftTorn()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("full.csv"));
        const QByteArray before = (LOG_HEADER + QStringLiteral("\n2026-01-05T08:00:00.000Z,"
                                                               "identify,ttyUSB0,SIM0001,4,f,,,"
                                                               "ok: 4f,%1\n")
                                                    .arg(VERSION))
                                      .toUtf8();
        WriteFile(log, before);
        const rlim_t limit = rlim_t(before.size()) + 40; // a part of the next row
        const Result result = RunCli(
            {QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--log"), log},
            [limit] {
                rlimit small{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(ReadAll(log), before);
        const QString notRecorded =
            QStringLiteral("ok: 4f, but not recorded in the log: File too large");
        QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("PORT     SERIAL   RESULT\n"
                                                               "ttyUSB0  SIM0001  %1\n"
                                                               "ttyUSB1  SIM0002  %1\n"
                                                               "2 of 2 failed.\n")
                                                    .arg(notRecorded));
        QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: ttyUSB0: cannot append to the log "
                                                    "%1: File too large\n")
                                         .arg(log)),
                 qPrintable(result.err));
    }

    void aWrongCommandLineTouchesNoDevice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList()
                                    << QStringLiteral("rure4-cli: no command given.\nTry "
                                                      "'rure4-cli --help' for more information.\n");
        QTest::newRow("an option of another command")
            << QStringList{QStringLiteral("reset"), QStringLiteral("--verify")}
            << QStringLiteral("rure4-cli: Unknown option 'verify'.\nTry 'rure4-cli reset --help' "
                              "for more information.\n");
        QTest::newRow("--all with --port")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--all"),
                           QStringLiteral("--port"), QStringLiteral("ttyUSB0")}
            << QStringLiteral("rure4-cli: --all and --port exclude each other.\nTry 'rure4-cli "
                              "identify --help' for more information.\n");
        QTest::newRow("get --all without a folder")
            << QStringList{QStringLiteral("get"), QStringLiteral("--all")}
            << QStringLiteral("rure4-cli: get --all needs -o FOLDER.\nTry 'rure4-cli get --help' "
                              "for more information.\n");
        QTest::newRow("get with several --port without a folder")
            << QStringList{QStringLiteral("get"), QStringLiteral("-p"), QStringLiteral("ttyUSB0"),
                           QStringLiteral("-p"), QStringLiteral("SIM0002")}
            << QStringLiteral("rure4-cli: get with several --port needs -o FOLDER.\nTry 'rure4-cli "
                              "get --help' for more information.\n");
        QTest::newRow("diff with several --port")
            << QStringList{QStringLiteral("diff"),    QStringLiteral("-p"),
                           QStringLiteral("ttyUSB0"), QStringLiteral("-p"),
                           QStringLiteral("SIM0002"), QStringLiteral("a")}
            << QStringLiteral("rure4-cli: diff acts on one device: give --port once.\nTry "
                              "'rure4-cli diff --help' for more information.\n");
        QTest::newRow("standard input twice")
            << QStringList{QStringLiteral("diff"), QStringLiteral("-"), QStringLiteral("-")}
            << QStringLiteral("rure4-cli: standard input (\"-\") can be read once only.\nTry "
                              "'rure4-cli diff --help' for more information.\n");
        QTest::newRow("--quiet with --verbose")
            << QStringList{QStringLiteral("identify"), QStringLiteral("-q"), QStringLiteral("-v")}
            << QStringLiteral("rure4-cli: --verbose and --quiet exclude each other.\nTry "
                              "'rure4-cli identify --help' for more information.\n");
        QTest::newRow("--watch with --all")
            << QStringList{QStringLiteral("send"), QStringLiteral("--watch"),
                           QStringLiteral("--all"), QStringLiteral("file.rure4")}
            << QStringLiteral("rure4-cli: --watch acts on each device as it is plugged in, or on "
                              "those --port names; it takes no --all.\nTry 'rure4-cli send "
                              "--help' for more information.\n");
        QTest::newRow("get --watch without a folder")
            << QStringList{QStringLiteral("get"), QStringLiteral("--watch")}
            << QStringLiteral("rure4-cli: get --watch needs -o FOLDER.\nTry 'rure4-cli get "
                              "--help' for more information.\n");
        // A value typed or pasted with control characters is shown, never
        // acted on by the terminal.
        QTest::newRow("a wrong value with control characters")
            << QStringList{QStringLiteral("send"), QStringLiteral("--min-firmware"),
                           QStringLiteral("4\x1b[2J\nf"), QStringLiteral("file.rure4")}
            << QStringLiteral("rure4-cli: --min-firmware takes a firmware such as 4f (the "
                              "series 4 and a revision letter); not '4\\x1b[2J\\nf'.\nTry "
                              "'rure4-cli send --help' for more information.\n");
        QTest::newRow("an unknown command with control characters")
            << QStringList{QStringLiteral("s\x07"
                                          "end")}
            << QStringLiteral("rure4-cli: unknown command 's\\x07end'.\nTry 'rure4-cli --help' "
                              "for more information.\n");
        QTest::newRow("--record with --no-record")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--record"),
                           QStringLiteral("sqlite:line.sqlite"), QStringLiteral("--no-record")}
            << QStringLiteral("rure4-cli: --record and --no-record exclude each other.\nTry "
                              "'rure4-cli identify --help' for more information.\n");
        QTest::newRow("a record that is no database")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--record"),
                           QStringLiteral("ftp://line/record")}
            << QStringLiteral("rure4-cli: --record: not sqlite:PATH, postgresql://HOST/DATABASE "
                              "or none\nTry 'rure4-cli identify --help' for more information.\n");
        QTest::newRow("a password on the command line")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--record"),
                           QStringLiteral("postgresql://station:secret@line/record")}
            << QStringLiteral("rure4-cli: --record: the URL holds a password; put it in libpq's "
                              "password file (~/.pgpass) or PGPASSWORD instead\nTry 'rure4-cli "
                              "identify --help' for more information.\n");
        QTest::newRow("a station that only reads")
            << QStringList{QStringLiteral("identify"), QStringLiteral("--watch")}
            << QStringLiteral("rure4-cli: Unknown option 'watch'.\nTry 'rure4-cli identify "
                              "--help' for more information.\n");
    }
    void aWrongCommandLineTouchesNoDevice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, message);
        QVERIFY(devices.Frames(0).isEmpty());
    }

    // Two units whose ports swap between runs (plugged in the other way
    // round, or found by the system in another order): the serial number
    // and the stable by-id name still find the same unit, the USB path and
    // the by-path name the same socket.
    void unitsWhosePortsSwapAreFoundByWhatDoesNotChange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("followsTheUnit"); // else the socket
        QTest::newRow("serial number") << "KOV-B" << true;
        QTest::newRow("by-id") << "/dev/serial/by-id/usb-RURe4_simulator_CP2102N_USB_to_UART_"
                                  "Bridge_Controller_KOV-B-if00-port0"
                               << true;
        QTest::newRow("USB path") << "1-4.2" << false;
        QTest::newRow("by-path") << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:4.2:1.0-port0"
                                 << false;
    }
    void unitsWhosePortsSwapAreFoundByWhatDoesNotChange()
    {
        QFETCH(QString, name);
        QFETCH(bool, followsTheUnit);
        const QString file = Path(QStringLiteral("b.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        QFile::remove(Path(QStringLiteral("log.csv")));
        for (bool swapped : {false, true}) {
            SimulatedDevices::Unit a;
            a.serial = QStringLiteral("KOV-A");
            a.portName = QString::fromLatin1(swapped ? "ttyUSB1" : "ttyUSB0");
            a.usbPath = QString::fromLatin1(swapped ? "1-4.2" : "1-4.1");
            SimulatedDevices::Unit b = a;
            b.serial = QStringLiteral("KOV-B");
            b.portName = QString::fromLatin1(swapped ? "ttyUSB0" : "ttyUSB1");
            b.usbPath = QString::fromLatin1(swapped ? "1-4.1" : "1-4.2");
            SimulatedDevices devices(Units{a, b});
            QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

            const Result result =
                RunCli({QStringLiteral("send"), QStringLiteral("--port"), name,
                        QStringLiteral("--log"), Path(QStringLiteral("log.csv")), file});
            QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
            // Unit b is at index 1; in the swapped run, a is in b's socket.
            const int written = followsTheUnit || !swapped ? 1 : 0;
            QCOMPARE(int(devices.Memories(written)[4]), 12);
            QCOMPARE(int(devices.Memories(1 - written)[4]), int(defaultImage[4]));
            QVERIFY(devices.Frames(1 - written).isEmpty());
        }
        const QStringList rows = LogRows(Path(QStringLiteral("log.csv")));
        QCOMPARE(rows.size(), 2);
        if (followsTheUnit) {
            QVERIFY2(rows.at(0).startsWith(QStringLiteral("send,ttyUSB1,KOV-B,")),
                     qPrintable(rows.at(0)));
            QVERIFY2(rows.at(1).startsWith(QStringLiteral("send,ttyUSB0,KOV-B,")),
                     qPrintable(rows.at(1)));
        } else {
            QVERIFY2(rows.at(0).startsWith(QStringLiteral("send,ttyUSB1,KOV-B,")),
                     qPrintable(rows.at(0)));
            QVERIFY2(rows.at(1).startsWith(QStringLiteral("send,ttyUSB1,KOV-A,")),
                     qPrintable(rows.at(1)));
        }
    }

    // --port given more than once acts on those units as --all acts on
    // every one: in port order, each once, going on past a failure, and
    // ending with the table.
    void severalPortsActOnThoseUnitsOnly()
    {
        SimulatedDevices devices(Units{{}, {}, {}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(3);
        const QString file = Path(QStringLiteral("line.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");

        const Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("-p"), QStringLiteral("SIM0004"),
                    QStringLiteral("-p"), QStringLiteral("1-1"), QStringLiteral("--port"),
                    QStringLiteral("/dev/ttyUSB2"), QStringLiteral("-p"), QStringLiteral("ttyUSB0"),
                    file});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("PORT     SERIAL   RESULT\n"
                                                               "ttyUSB0  SIM0001  ok\n"
                                                               "ttyUSB2  SIM0003  ok\n"
                                                               "ttyUSB3  SIM0004  %1\n"
                                                               "1 of 3 failed.\n")
                                                    .arg(NOT_IN_PROGRAM_MODE));
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        QVERIFY(devices.Frames(1).isEmpty());
        QCOMPARE(int(devices.Memories(2)[4]), 12);
        QCOMPARE(devices.Frames(0).count("R"), 1);
    }

    // One name that stands for no unit or for several: no unit is touched.
    void oneWrongNameAmongSeveralTouchesNoUnit()
    {
        SimulatedDevices::Unit clone;
        clone.serial = QStringLiteral("0001");
        SimulatedDevices devices(Units{{}, clone, clone});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("-p"), QStringLiteral("ttyUSB0"),
                    QStringLiteral("-p"), QStringLiteral("ttyUSB9"), QStringLiteral("-p"),
                    QStringLiteral("0001")});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.out, QByteArray());
        const QString found = QStringLiteral(
            "ttyUSB0 (serial SIM0001, USB path 1-1), ttyUSB1 (serial 0001, USB path 1-2), "
            "ttyUSB2 (serial 0001, USB path 1-3)");
        QCOMPARE(result.err,
                 QStringLiteral("rure4-cli: no KOV Series 4 named ttyUSB9; found: %1.\n"
                                "rure4-cli: 0001 names 2 KOV Series 4: ttyUSB1 (serial 0001, USB "
                                "path 1-2), ttyUSB2 (serial 0001, USB path 1-3). Name one by its "
                                "port or USB path.\n")
                     .arg(found));
        for (int unit = 0; unit < 3; ++unit)
            QVERIFY(devices.Frames(unit).isEmpty());
    }

    // "-" reads the settings from standard input.
    void standardInputInPlaceOfAFile()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QByteArray contents = HEADER + "Memory004 = 12\nMemory999 = 1\n";
        const QString log = Path(QStringLiteral("stdin.csv"));

        Result result = RunCliWithInput(
            {QStringLiteral("send"), QStringLiteral("--log"), log, QStringLiteral("-")}, contents);
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        QVERIFY2(LogRows(log).value(0).contains(Sha256(contents)),
                 qPrintable(LogRows(log).value(0)));

        result = RunCliWithInput({QStringLiteral("diff"), QStringLiteral("-")},
                                 HEADER + "Memory004 = 13\n");
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray("Memory004: 13 -> 12\n"));

        const QString file = Path(QStringLiteral("b.rure4"));
        WriteFile(file, HEADER + "Memory004 = 14\n");
        result = RunCliWithInput({QStringLiteral("diff"), file, QStringLiteral("-")}, contents);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray("Memory004: 14 -> 12\n"));

        result = RunCliWithInput({QStringLiteral("check"), QStringLiteral("-")}, contents);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out,
                 QByteArray("(standard input):4: Memory999 = 1: no setting has the key 999; "
                            "ignored\n"));

        result = RunCliWithInput({QStringLiteral("send"), QStringLiteral("-")}, "Memory004 = 1\n");
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, QStringLiteral("rure4-cli: (standard input) is not a RURe4 settings "
                                            "file: it has no [RURe4 SETTINGS FILES] header, so "
                                            "nothing would load.\n"));
        QCOMPARE(int(devices.Memories(0)[4]), 12);
    }

    // -q: errors and results only.
    void quietSaysOnlyErrorsAndResults()
    {
        SimulatedDevices devices(Units{{'e'}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(1);
        const QString file = Path(QStringLiteral("a.rure4"));
        WriteFile(file, HEADER + "Memory003 = 6\n");

        Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("-p"), QStringLiteral("ttyUSB0"), file});
        QVERIFY2(result.exitCode == 0 && result.err.count(QLatin1Char('\n')) == 2,
                 qPrintable(Text(result)));
        result = RunCli({QStringLiteral("send"), QStringLiteral("-q"), QStringLiteral("-p"),
                         QStringLiteral("ttyUSB0"), file});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QByteArray());

        result = RunCli({QStringLiteral("identify"), QStringLiteral("--quiet"),
                         QStringLiteral("-p"), QStringLiteral("ttyUSB0")});
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QByteArray("4e (older than 4f)\n"));

        result =
            RunCli({QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("-q"), file});
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.err, QStringLiteral("rure4-cli: ttyUSB1: %1\n").arg(NOT_IN_PROGRAM_MODE));
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral("PORT     SERIAL   RESULT\n"
                                "ttyUSB0  SIM0001  ok: adjusted 003\n"
                                "ttyUSB1  SIM0002  %1\n"
                                "1 of 2 failed.\n")
                     .arg(NOT_IN_PROGRAM_MODE));
    }

    void quietUpdateShowsNoProgress()
    {
        SimulatedDevices::Unit old;
        old.revision = 'e';
        old.returnToProgramMode = true;
        SimulatedDevices devices(Units{old});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const Result result = RunCli({QStringLiteral("update-firmware"), QStringLiteral("-q")});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, QByteArray("4f\n"));
    }

    // The bash completion offers the commands, and for each command exactly
    // the options its help names.
    void completionOffersEveryCommandAndItsOptions()
    {
        const Result help = RunCli({QStringLiteral("--help")});
        const QString programHelp = QString::fromUtf8(help.out);
        const QString commandsSection = programHelp.section(QStringLiteral("Commands:\n"), 1)
                                            .section(QStringLiteral("\n\n"), 0, 0);
        QStringList commands;
        static const QRegularExpression commandLine(QStringLiteral("^  (\\S+)  "),
                                                    QRegularExpression::MultilineOption);
        for (const auto &match : commandLine.globalMatch(commandsSection))
            commands << match.captured(1);
        QVERIFY(commands.contains(QStringLiteral("update-firmware")));
        QCOMPARE(Sorted(Complete({QString()})), Sorted(commands));
        QCOMPARE(Complete({QStringLiteral("up")}), QStringList{QStringLiteral("update-firmware")});
        QCOMPARE(Sorted(Complete({QStringLiteral("help"), QString()})), Sorted(commands));

        static const QRegularExpression optionLine(
            QStringLiteral("^  (?:-(\\w), |    )--([\\w-]+)"), QRegularExpression::MultilineOption);
        for (const QString &command : commands) {
            if (command == QLatin1String("help"))
                continue;
            const Result commandHelp = RunCli({command, QStringLiteral("--help")});
            const QString options = QString::fromUtf8(commandHelp.out)
                                        .section(QStringLiteral("Options:\n"), 1)
                                        .section(QStringLiteral("\n\n"), 0, 0);
            QStringList expected;
            for (const auto &match : optionLine.globalMatch(options)) {
                if (!match.captured(1).isEmpty())
                    expected << QLatin1Char('-') + match.captured(1);
                expected << QStringLiteral("--") + match.captured(2);
            }
            QVERIFY(expected.contains(QStringLiteral("--help")));
            QVERIFY2(Sorted(Complete({command, QStringLiteral("-")})) == Sorted(expected),
                     qPrintable(command + QStringLiteral(": ") +
                                Complete({command, QStringLiteral("-")}).join(QLatin1Char(' ')) +
                                QStringLiteral(" / ") + expected.join(QLatin1Char(' '))));
        }
    }

    // --port completes the ports, serial numbers and USB paths of the units
    // attached; a device's text is never run as shell words.
    void completionOffersTheAttachedUnits()
    {
        SimulatedDevices::Unit hostile;
        hostile.serial = QStringLiteral("$(echo${IFS}ran)");
        SimulatedDevices devices(Units{{}, hostile});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        QCOMPARE(
            Sorted(Complete({QStringLiteral("identify"), QStringLiteral("--port"), QString()})),
            Sorted({QStringLiteral("ttyUSB0"), QStringLiteral("SIM0001"), QStringLiteral("1-1"),
                    QStringLiteral("ttyUSB1"), QStringLiteral("1-2")}));
        QCOMPARE(Complete({QStringLiteral("-p"), QStringLiteral("SIM")}),
                 QStringList{QStringLiteral("SIM0001")});
        // A path is left to file completion.
        QCOMPARE(Complete({QStringLiteral("get"), QStringLiteral("-p"), QStringLiteral("/dev/")}),
                 QStringList());
    }

    // --all acts on every unit at the same time; the table, the log and each
    // unit's messages stay whole and in port order, and a failing unit stops
    // none of the others.
    void allGoesOnPastAFailingUnitAndKeepsThePortOrder()
    {
        SimulatedDevices devices(Units{{}, {'e'}, {}, {'e'}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults silent;
        silent.silentMemory = 60;
        devices.SetFaults(2, silent);
        const QString file = Path(QStringLiteral("line5.rure4"));
        WriteFile(file, HEADER + "Memory003 = 6\nMemory004 = 12\n");
        const QString log = Path(QStringLiteral("line5.csv"));

        const Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--verify"),
                    QStringLiteral("--allow-adjusted"), QStringLiteral("--log"), log, file});

        QCOMPARE(result.exitCode, 3);
        const QString silentFailure =
            NOT_IN_PROGRAM_MODE + QStringLiteral(" The KOV may now hold part of the new "
                                                 "settings. Send them again once it is back in "
                                                 "program mode.");
        QCOMPARE(QString::fromLocal8Bit(result.out),
                 QStringLiteral("PORT     SERIAL   RESULT\n"
                                "ttyUSB0  SIM0001  ok\n"
                                "ttyUSB1  SIM0002  ok: adjusted 003\n"
                                "ttyUSB2  SIM0003  %1\n"
                                "ttyUSB3  SIM0004  ok: adjusted 003\n"
                                "ttyUSB4  SIM0005  ok\n"
                                "1 of 5 failed.\n")
                     .arg(silentFailure));
        QStringList told = result.err.split(QLatin1Char('\n'));
        QCOMPARE(told.takeLast(), QString());
        told.sort();
        const QString outdated = QStringLiteral(
            "the KOV has firmware 4e, older than 4f, which this program carries; 'rure4-cli "
            "update-firmware' updates it.");
        const QString adjusted = QStringLiteral(
            "The value chosen for memory \"003\" was not compatible with the firmware version of "
            "the attached KOV Series 4. The value for this memory has been adjusted.");
        QCOMPARE(told, (QStringList{
                           "rure4-cli: ttyUSB1: " + adjusted,
                           "rure4-cli: ttyUSB1: " + outdated,
                           "rure4-cli: ttyUSB2: " + silentFailure,
                           "rure4-cli: ttyUSB3: " + adjusted,
                           "rure4-cli: ttyUSB3: " + outdated,
                       }));
        const QString sha = Sha256(HEADER + "Memory003 = 6\nMemory004 = 12\n");
        QCOMPARE(LogRows(log),
                 (QStringList{
                     QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,,ok,%2").arg(sha, VERSION),
                     QStringLiteral("send,ttyUSB1,SIM0002,4,e,%1,,ok: adjusted 003,%2")
                         .arg(sha, VERSION),
                     QStringLiteral("send,ttyUSB2,SIM0003,4,f,%1,,%2,%3")
                         .arg(sha, silentFailure, VERSION),
                     QStringLiteral("send,ttyUSB3,SIM0004,4,e,%1,,ok: adjusted 003,%2")
                         .arg(sha, VERSION),
                     QStringLiteral("send,ttyUSB4,SIM0005,4,f,%1,,ok,%2").arg(sha, VERSION),
                 }));
        for (int unit : {0, 1, 3, 4})
            QCOMPARE(int(devices.Memories(unit)[4]), 12);
        QCOMPARE(int(devices.Memories(2)[60]), int(defaultImage[60]));
    }

    // The station: a unit is done once when it is plugged in, and again only
    // once it has been unplugged; one after another or several at once.
    void stationDoesEachUnitOnceEachTimeItIsPluggedIn()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.Unplug(0);
        devices.Unplug(1);
        const QString file = Path(QStringLiteral("station.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const QString log = Path(QStringLiteral("station.csv"));

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--verify"), QStringLiteral("--log"), log, file});
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral(
                "rure4-cli: waiting for KOV units in program mode; each is done once until it is "
                "unplugged. Ctrl+C ends the session once the units in progress are done.\n")),
            FINISH_TIMEOUT);
        const QString first = QStringLiteral("PASS  SIM0001  ttyUSB0  ok");
        const QString second = QStringLiteral("PASS  SIM0002  ttyUSB1  ok");

        // One after another.
        QVERIFY(devices.Replug(0));
        QTRY_COMPARE_WITH_TIMEOUT(station.Verdicts(), QStringList{first}, FINISH_TIMEOUT);
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        QVERIFY(devices.Replug(1));
        QTRY_COMPARE_WITH_TIMEOUT(station.Verdicts(), (QStringList{first, second}), FINISH_TIMEOUT);
        QCOMPARE(int(devices.Memories(1)[4]), 12);

        // Both unplugged, then plugged in again at once.
        devices.Unplug(0);
        devices.Unplug(1);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 unplugged.\n")) &&
                station.err.contains(QStringLiteral("rure4-cli: ttyUSB1: SIM0002 unplugged.\n")),
            FINISH_TIMEOUT);
        QVERIFY(devices.Replug(0));
        QVERIFY(devices.Replug(1));
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 4, FINISH_TIMEOUT);

        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));
        QStringList lines = station.Verdicts();
        QCOMPARE(lines.mid(0, 2), (QStringList{first, second}));
        QCOMPARE(lines.value(4), QStringLiteral("4 passed, 0 failed."));
        QVERIFY2(
            IsSessionLine(lines.value(5),
                          QStringLiteral("4 unit(s) done, 4 passed, 0 failed, yield 100.0 %.")),
            qPrintable(station.Text()));
        QCOMPARE(lines.size(), 6);
        lines = lines.mid(2, 2);
        lines.sort();
        QCOMPARE(lines, (QStringList{first, second}));
        QVERIFY2(!station.err.contains(QLatin1Char('\a')), qPrintable(station.err));
        // Each plug-in wrote the file once and read it back once.
        for (int unit : {0, 1}) {
            QCOMPARE(Count(devices.Frames(unit), "*004012\r"), 2);
            QCOMPARE(Count(devices.Frames(unit), "?004"), 2);
        }
        const QString sha = Sha256(HEADER + "Memory004 = 12\n");
        const QString row1 = QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,,ok,%2").arg(sha, VERSION);
        const QString row2 = QStringLiteral("send,ttyUSB1,SIM0002,4,f,%1,,ok,%2").arg(sha, VERSION);
        QStringList rows = LogRows(log);
        QCOMPARE(rows.mid(0, 2), (QStringList{row1, row2}));
        rows = rows.mid(2);
        rows.sort();
        QCOMPARE(rows, (QStringList{row1, row2}));
    }

    // Units are done beside each other: one is finished while another waits
    // to be put back into program mode after its update. A unit that does
    // not answer is waited for until it is in program mode.
    void stationDoesUnitsBesideEachOtherInProgramMode()
    {
        SimulatedDevices::Unit staysOut;
        staysOut.revision = 'e';
        SimulatedDevices::Unit comesBack;
        comesBack.revision = 'e';
        comesBack.returnToProgramMode = true;
        SimulatedDevices devices(Units{staysOut, comesBack, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(2);
        const QString log = Path(QStringLiteral("station-updates.csv"));

        RunningCli station({QStringLiteral("update-firmware"), QStringLiteral("--watch"),
                            QStringLiteral("--log"), log});
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB2: SIM0003 does not answer as "
                                                "a KOV in program mode; waiting for it.\n")),
            FINISH_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(station.Verdicts(),
                                  QStringList{QStringLiteral("PASS  SIM0002  ttyUSB1  ok: 4f")},
                                  FINISH_TIMEOUT);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: firmware 4f sent. Put the "
                                                "KOV back into program mode; waiting up to 120 "
                                                "s.\n")),
            FINISH_TIMEOUT);
        QCOMPARE(Count(devices.Frames(2), "R"), 0);

        devices.BackToProgramMode(2);
        QTRY_COMPARE_WITH_TIMEOUT(
            station.Verdicts().value(1),
            QStringLiteral("PASS  SIM0003  ttyUSB2  ok: 4f, nothing to update"), FINISH_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(devices.Mode(0), sim::Device::Mode::Running, FINISH_TIMEOUT);
        QCOMPARE(station.Lines().size(), 2);
        devices.BackToProgramMode(0);
        QTRY_COMPARE_WITH_TIMEOUT(station.Verdicts().value(2),
                                  QStringLiteral("PASS  SIM0001  ttyUSB0  ok: 4f"), FINISH_TIMEOUT);

        station.Signal(SIGTERM);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));
        QCOMPARE(station.Lines().mid(3, 1), QStringList{QStringLiteral("3 passed, 0 failed.")});
        QVERIFY2(
            IsSessionLine(station.Lines().value(4),
                          QStringLiteral("3 unit(s) done, 3 passed, 0 failed, yield 100.0 %.")),
            qPrintable(station.Text()));
        QCOMPARE(station.Lines().size(), 5);
        QCOMPARE(devices.Revision(0), 'f');
        QCOMPARE(devices.Revision(1), 'f');
        const QString image = Sha256(OpenFirmwareImage()->readAll());
        QCOMPARE(LogRows(log),
                 (QStringList{
                     QStringLiteral("update-firmware,ttyUSB1,SIM0002,4,f,,%1,ok: 4f,%2")
                         .arg(image, VERSION),
                     QStringLiteral("update-firmware,ttyUSB2,SIM0003,4,f,,,\"ok: 4f, nothing "
                                    "to update\",%1")
                         .arg(VERSION),
                     QStringLiteral("update-firmware,ttyUSB0,SIM0001,4,f,,%1,ok: 4f,%2")
                         .arg(image, VERSION),
                 }));
    }

    // An interrupt ends the session once the units in progress are done,
    // with the totals; the status tells whether any failed.
    void stationInterruptedFinishesTheUnitsInProgress_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stationInterruptedFinishesTheUnitsInProgress()
    {
        QFETCH(int, signal);
        SimulatedDevices devices(Units{{'e'}, {'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults nak;
        nak.nakRow = 3;
        devices.SetFaults(1, nak);

        RunningCli station({QStringLiteral("update-firmware"), QStringLiteral("--watch")});
        QTRY_VERIFY_WITH_TIMEOUT(station.Verdicts().value(0).startsWith(
                                     QStringLiteral("FAIL  SIM0002  ttyUSB1  update error ")),
                                 FINISH_TIMEOUT);
        QTRY_COMPARE_WITH_TIMEOUT(devices.Mode(0), sim::Device::Mode::Running, FINISH_TIMEOUT);
        station.Signal(signal);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ending the session once the 1 "
                                                "unit(s) in progress are done.\n")),
            FINISH_TIMEOUT);
        QCOMPARE(station.process.state(), QProcess::Running);
        QCOMPARE(station.Lines().size(), 1);

        devices.BackToProgramMode(0);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 3, qPrintable(station.Text()));
        QCOMPARE(station.Verdicts().mid(1, 2),
                 (QStringList{QStringLiteral("PASS  SIM0001  ttyUSB0  ok: 4f"),
                              QStringLiteral("1 passed, 1 failed.")}));
        QVERIFY2(IsSessionLine(station.Lines().value(3),
                               QStringLiteral("2 unit(s) done, 1 passed, 1 failed, yield 50.0 %.")),
                 qPrintable(station.Text()));
        QCOMPARE(station.Lines().mid(4),
                 QStringList{QStringLiteral("Failures by code: exit status 3: 1.")});
        // No bell: standard error is no terminal.
        QVERIFY2(!station.err.contains(QLatin1Char('\a')), qPrintable(station.err));
    }

    // get --watch writes each unit's settings into the folder as it comes.
    void stationGetsEachUnitIntoTheFolder()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 10);
        devices.SetMemory(1, 4, 20);
        const QString target = Path(QStringLiteral("station-got"));

        RunningCli station(
            {QStringLiteral("get"), QStringLiteral("--watch"), QStringLiteral("-o"), target});
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));

        QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));
        QStringList lines = station.Verdicts();
        QVERIFY2(
            IsSessionLine(lines.takeLast(),
                          QStringLiteral("2 unit(s) done, 2 passed, 0 failed, yield 100.0 %.")),
            qPrintable(station.Text()));
        QCOMPARE(lines.takeLast(), QStringLiteral("2 passed, 0 failed."));
        lines.sort();
        QCOMPARE(lines,
                 (QStringList{
                     QStringLiteral("PASS  SIM0001  ttyUSB0  ok: %1/SIM0001.rure4").arg(target),
                     QStringLiteral("PASS  SIM0002  ttyUSB1  ok: %1/SIM0002.rure4").arg(target),
                 }));
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0001.rure4")).contains("\nMemory004 = 10\n"));
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0002.rure4")).contains("\nMemory004 = 20\n"));
    }

    // With --json a station prints JSON Lines: one object per unit done, as
    // it is done; the verdicts and the totals go to standard error.
    void stationWithJsonPrintsOneObjectPerUnit()
    {
        SimulatedDevices devices(Units{{}, {}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults silent;
        silent.silentMemory = 60;
        devices.SetFaults(1, silent);
        const QString file = Path(QStringLiteral("station-json.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");

        RunningCli station(
            {QStringLiteral("send"), QStringLiteral("--watch"), QStringLiteral("--json"), file});
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 3, qPrintable(station.Text()));

        QStringList lines = station.Lines();
        QCOMPARE(lines.size(), 3);
        // The session's summary comes last.
        const QJsonObject summary = QJsonDocument::fromJson(lines.takeLast().toUtf8()).object();
        QCOMPARE(summary.value(QStringLiteral("status")), 3);
        QCOMPARE(summary.value(QStringLiteral("summary")).toObject().value(QStringLiteral("done")),
                 2);
        QMap<QString, QJsonObject> bySerial;
        for (const QString &line : lines) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(),
                     qPrintable(line));
            const QJsonObject unit = document.object();
            QCOMPARE(unit.value(QStringLiteral("schema")).toInt(), 1);
            QCOMPARE(unit.value(QStringLiteral("command")).toString(), QStringLiteral("send"));
            bySerial.insert(unit.value(QStringLiteral("serial")).toString(), unit);
        }
        QCOMPARE(bySerial.keys(),
                 (QStringList{QStringLiteral("SIM0001"), QStringLiteral("SIM0002")}));
        QCOMPARE(bySerial[QStringLiteral("SIM0001")].value(QStringLiteral("passed")), true);
        QCOMPARE(bySerial[QStringLiteral("SIM0001")].value(QStringLiteral("port")),
                 QStringLiteral("ttyUSB0"));
        QCOMPARE(bySerial[QStringLiteral("SIM0002")].value(QStringLiteral("passed")), false);
        QCOMPARE(bySerial[QStringLiteral("SIM0002")].value(QStringLiteral("status")), 3);
        const QString told = TextWithoutSocketAndTimes(station.err);
        QVERIFY2(told.contains(QStringLiteral("PASS  SIM0001  ttyUSB0  ok")),
                 qPrintable(station.Text()));
        QVERIFY2(told.contains(QStringLiteral("FAIL  SIM0002  ttyUSB1  link error 3")),
                 qPrintable(station.Text()));
        QVERIFY2(station.err.contains(QStringLiteral("1 passed, 1 failed.")),
                 qPrintable(station.Text()));
    }

    // On a terminal, a unit that fails rings the bell.
    void stationRingsTheBellOnAFailureOnATerminal()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        sim::Faults silent;
        silent.silentMemory = 60;
        devices.SetFaults(0, silent);
        const QString file = Path(QStringLiteral("bell.rure4"));
        WriteFile(file, HEADER + "Memory004 = 12\n");
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        const auto closeMaster = qScopeGuard([master] { ::close(master); });
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(terminal >= 0);

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"), file},
                           [terminal] { ::dup2(terminal, STDERR_FILENO); });
        ::close(terminal);
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown += ReadAvailable(master)).contains('\a'), FINISH_TIMEOUT);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.Verdicts().value(0).startsWith(QStringLiteral("FAIL  SIM0001  ttyUSB0  ")),
            FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QCOMPARE(station.process.exitCode(), 3);
        QCOMPARE(station.Lines().mid(1, 1), QStringList{QStringLiteral("0 passed, 1 failed.")});
    }

    // The README's station, with the simulator as a user runs it: its signal
    // unplugs every unit and plugs them in again, all at once.
    void stationOnTheSimulatorProgram()
    {
        QProcess simulator;
        simulator.start(SimulatorProgram(),
                        {QStringLiteral("--devices"), QStringLiteral("2"), QStringLiteral("--unit"),
                         QStringLiteral("2"), QStringLiteral("--silent-at"), QStringLiteral("60")});
        QVERIFY(simulator.waitForStarted());
        const auto stopSimulator = qScopeGuard([&] {
            simulator.terminate();
            simulator.waitForFinished(FINISH_TIMEOUT);
        });
        QByteArray announced;
        QTRY_VERIFY_WITH_TIMEOUT((announced += simulator.readAllStandardOutput()).contains('\n'),
                                 FINISH_TIMEOUT);
        const QByteArray firstLine = announced.left(announced.indexOf('\n'));
        QVERIFY2(firstLine.startsWith("RURE4_SYSROOT="), firstLine.constData());
        const QByteArray previousRoot = qgetenv("RURE4_SYSROOT");
        qputenv("RURE4_SYSROOT", firstLine.mid(14));
        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory003 = 6\nMemory004 = 12\n");
        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"), file});
        qputenv("RURE4_SYSROOT", previousRoot);

        const QString failure =
            QStringLiteral("FAIL  SIM0002  ttyUSB1  ") + NOT_IN_PROGRAM_MODE +
            QStringLiteral(" The KOV may now hold part of the new settings. Send them again once "
                           "it is back in program mode.");
        const QStringList both{failure, QStringLiteral("PASS  SIM0001  ttyUSB0  ok")}; // sorted
        auto sorted = [](QStringList lines) {
            lines.sort();
            return lines;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(station.Verdicts()), both, FINISH_TIMEOUT);
        ::kill(pid_t(simulator.processId()), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 unplugged.\n")) &&
                station.err.contains(QStringLiteral("rure4-cli: ttyUSB1: SIM0002 unplugged.\n")),
            FINISH_TIMEOUT);
        QCOMPARE(station.Lines().size(), 2);
        ::kill(pid_t(simulator.processId()), SIGUSR1);
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 4, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));

        QVERIFY2(station.process.exitCode() == 3, qPrintable(station.Text()));
        const QStringList lines = station.Verdicts();
        QCOMPARE(sorted(lines.mid(0, 2)), both);
        QCOMPARE(sorted(lines.mid(2, 2)), both);
        QCOMPARE(lines.mid(4, 1), QStringList{QStringLiteral("2 passed, 2 failed.")});
        QVERIFY2(IsSessionLine(lines.value(5),
                               QStringLiteral("4 unit(s) done, 2 passed, 2 failed, yield 50.0 %.")),
                 qPrintable(station.Text()));
        QCOMPARE(lines.mid(6), QStringList{QStringLiteral("Failures by code: link error 3: 2.")});
    }

    // The README's batch example, with the simulator as a user runs it.
    void jsonListsThePorts()
    {
        SimulatedDevices::Unit other;
        other.vendor = QStringLiteral("0403");
        other.productText = QStringLiteral("FT232R USB UART");
        SimulatedDevices devices(Units{{}, other});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        Result result = RunCli({QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        QJsonObject document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("list"), 0));
        // The schema's version comes first, where a reader looks.
        QVERIFY2(result.out.startsWith("{\n    \"schema\": 1,\n    \"command\": \"list\",\n"),
                 result.out.constData());
        const QJsonObject kov{{QStringLiteral("port"), QStringLiteral("ttyUSB0")},
                              {QStringLiteral("matching"), true},
                              {QStringLiteral("vendor"), QStringLiteral("10c4")},
                              {QStringLiteral("product"), QStringLiteral("ea60")},
                              {QStringLiteral("description"),
                               QStringLiteral("CP2102N USB to UART Bridge Controller")},
                              {QStringLiteral("serial"), QStringLiteral("SIM0001")},
                              {QStringLiteral("usb_path"), QStringLiteral("1-1")},
                              {QStringLiteral("manufacturer"), QStringLiteral("RURe4 simulator")}};
        QCOMPARE(document.value(QStringLiteral("ports")).toArray(), QJsonArray{kov});
        QCOMPARE(result.err, QString());

        result = RunCli(
            {QStringLiteral("list"), QStringLiteral("--all-ports"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray ports = JsonOf(result).value(QStringLiteral("ports")).toArray();
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports.at(0).toObject(), kov);
        QCOMPARE(ports.at(1)[QStringLiteral("port")], QStringLiteral("ttyUSB1"));
        QCOMPARE(ports.at(1)[QStringLiteral("matching")], false);
        QCOMPARE(ports.at(1)[QStringLiteral("vendor")], QStringLiteral("0403"));
        QCOMPARE(ports.at(1)[QStringLiteral("description")], QStringLiteral("FT232R USB UART"));
        QCOMPARE(ports.at(1)[QStringLiteral("usb_path")], QStringLiteral("1-2"));
    }

    // Every unit of an --all run in port order, a failing one included; the
    // messages stay on standard error and the status is the table's.
    void jsonGivesEveryUnitOfARun()
    {
        SimulatedDevices devices(Units{{}, {}, {'e'}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.LeaveProgramMode(1);

        Result result =
            RunCli({QStringLiteral("identify"), QStringLiteral("--all"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 3);
        QJsonObject document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("identify"), 3));
        QCOMPARE(document.value(QStringLiteral("passed")), 2);
        QCOMPARE(document.value(QStringLiteral("failed")), 1);
        const QJsonValue null(QJsonValue::Null);
        const QJsonObject first{{QStringLiteral("port"), QStringLiteral("ttyUSB0")},
                                {QStringLiteral("serial"), QStringLiteral("SIM0001")},
                                {QStringLiteral("passed"), true},
                                {QStringLiteral("status"), 0},
                                {QStringLiteral("detail"), QStringLiteral("4f")},
                                {QStringLiteral("error"), null},
                                {QStringLiteral("series"), QStringLiteral("4")},
                                {QStringLiteral("revision"), QStringLiteral("f")},
                                {QStringLiteral("outdated"), false},
                                {QStringLiteral("settings_sha256"), null},
                                {QStringLiteral("image_sha256"), null},
                                {QStringLiteral("usb_path"), QStringLiteral("1-1")},
                                {QStringLiteral("link_error"), null},
                                {QStringLiteral("firmware_before"), null},
                                {QStringLiteral("firmware_after"), null}};
        QJsonObject second = first;
        second[QStringLiteral("port")] = QStringLiteral("ttyUSB1");
        second[QStringLiteral("serial")] = QStringLiteral("SIM0002");
        second[QStringLiteral("passed")] = false;
        second[QStringLiteral("status")] = 3;
        second[QStringLiteral("detail")] = QString();
        second[QStringLiteral("error")] = NOT_IN_PROGRAM_MODE;
        second[QStringLiteral("series")] = null;
        second[QStringLiteral("revision")] = null;
        second[QStringLiteral("outdated")] = null;
        second[QStringLiteral("usb_path")] = QStringLiteral("1-2");
        second[QStringLiteral("link_error")] = 3;
        QJsonObject third = first;
        third[QStringLiteral("port")] = QStringLiteral("ttyUSB2");
        third[QStringLiteral("usb_path")] = QStringLiteral("1-3");
        third[QStringLiteral("serial")] = QStringLiteral("SIM0003");
        third[QStringLiteral("detail")] = QStringLiteral("4e (older than 4f)");
        third[QStringLiteral("revision")] = QStringLiteral("e");
        third[QStringLiteral("outdated")] = true;
        // The units without their start and duration, once they are there.
        auto untimed = [](const QJsonValue &units) {
            QJsonArray array = units.toArray();
            for (QJsonValueRef unit : array) {
                QJsonObject object = unit.toObject();
                const bool timed =
                    QDateTime::fromString(object.take(QStringLiteral("started")).toString(),
                                          Qt::ISODateWithMs)
                        .isValid() &&
                    object.take(QStringLiteral("duration_ms")).toInteger(-1) >= 0;
                unit = timed ? QJsonValue(object) : QJsonValue(QStringLiteral("not timed"));
            }
            return array;
        };
        QCOMPARE(untimed(document.value(QStringLiteral("units"))),
                 (QJsonArray{first, second, third}));
        QVERIFY2(result.err.contains(QStringLiteral("rure4-cli: ttyUSB1: ") + NOT_IN_PROGRAM_MODE),
                 qPrintable(result.err));

        // One unit without --all is a run of one.
        result = RunCli({QStringLiteral("identify"), QStringLiteral("--port"),
                         QStringLiteral("ttyUSB0"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("identify"), 0));
        QCOMPARE(untimed(document.value(QStringLiteral("units"))), QJsonArray{first});

        // send's units carry the file's SHA-256.
        const QString file = Path(QStringLiteral("line4.rure4"));
        const QByteArray contents = HEADER + "Memory003 = 6\n";
        WriteFile(file, contents);
        result = RunCli(
            {QStringLiteral("send"), QStringLiteral("--all"), QStringLiteral("--json"), file});
        QCOMPARE(result.exitCode, 3);
        document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("send"), 3));
        const QJsonArray units = document.value(QStringLiteral("units")).toArray();
        QCOMPARE(units.size(), 3);
        QCOMPARE(units.at(0)[QStringLiteral("settings_sha256")], Sha256(contents));
        QCOMPARE(units.at(1)[QStringLiteral("error")], NOT_IN_PROGRAM_MODE);
        QCOMPARE(units.at(2)[QStringLiteral("detail")], QStringLiteral("adjusted 003"));
        QCOMPARE(int(devices.Memories(0)[3]), 6);
    }

    void jsonGetGivesTheSettingsAsNameMemoryValue()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 12);
        devices.SetMemory(0, 42, 1);
        devices.SetMemory(0, 43, 2);

        Result result = RunCli({QStringLiteral("get"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        QJsonObject document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("get"), 0));
        QJsonObject unit = document.value(QStringLiteral("units"))[0].toObject();
        const QJsonArray settings = unit.value(QStringLiteral("settings")).toArray();
        // Every line of the settings file that get writes, in its order.
        QCOMPARE(settings.size(), MemoryControlCount());
        QCOMPARE(settings.at(0).toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("Memory000")},
                              {QStringLiteral("memory"), QStringLiteral("000")},
                              {QStringLiteral("value"), QStringLiteral("3")}}));
        QVERIFY(settings.contains(QJsonObject{{QStringLiteral("name"), QStringLiteral("Memory004")},
                                              {QStringLiteral("memory"), QStringLiteral("004")},
                                              {QStringLiteral("value"), QStringLiteral("12")}}));
        QVERIFY(
            settings.contains(QJsonObject{{QStringLiteral("name"), QStringLiteral("Memory042-043")},
                                          {QStringLiteral("memory"), QStringLiteral("042-043")},
                                          {QStringLiteral("value"), QStringLiteral("258")}}));
        QCOMPARE(unit.value(QStringLiteral("file")), QJsonValue(QJsonValue::Null));

        // With -o the file is written as well, the same as without --json.
        const QString file = Path(QStringLiteral("unit.rure4"));
        result =
            RunCli({QStringLiteral("get"), QStringLiteral("--json"), QStringLiteral("-o"), file});
        QCOMPARE(result.exitCode, 0);
        unit = JsonOf(result).value(QStringLiteral("units"))[0].toObject();
        QCOMPARE(unit.value(QStringLiteral("file")), file);
        QCOMPARE(unit.value(QStringLiteral("settings_sha256")), Sha256(ReadAll(file)));
        QCOMPARE(unit.value(QStringLiteral("settings")).toArray(), settings);
        QCOMPARE(RunCli({QStringLiteral("get")}).out, ReadAll(file));

        // The document and the file cannot both be standard output.
        const qsizetype frames = devices.Frames(0).size();
        result = RunCli({QStringLiteral("get"), QStringLiteral("--json"), QStringLiteral("-o"),
                         QStringLiteral("-")});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QByteArray());
        QVERIFY(result.err.contains(QStringLiteral("--json and -o -")));
        QCOMPARE(devices.Frames(0).size(), frames);
    }

    void jsonDiffAndCheck()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 13);
        const QString a = Path(QStringLiteral("a.rure4"));
        const QString b = Path(QStringLiteral("b.rure4"));
        WriteFile(a, HEADER + "Memory004 = 12\nno memory line\n");
        WriteFile(b, HEADER + "Memory004 = 13\n");
        const QJsonArray differences{
            QJsonObject{{QStringLiteral("name"), QStringLiteral("Memory004")},
                        {QStringLiteral("memory"), QStringLiteral("004")},
                        {QStringLiteral("a"), QStringLiteral("12")},
                        {QStringLiteral("b"), QStringLiteral("13")}}};

        Result result = RunCli({QStringLiteral("diff"), QStringLiteral("--json"), a, b});
        QCOMPARE(result.exitCode, 1);
        QJsonObject document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("diff"), 1));
        QCOMPARE(document.value(QStringLiteral("a")), a);
        QCOMPARE(document.value(QStringLiteral("b")), b);
        QCOMPARE(document.value(QStringLiteral("differences")).toArray(), differences);
        result = RunCli({QStringLiteral("diff"), QStringLiteral("--json"), b, b});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(JsonOf(result).value(QStringLiteral("differences")).toArray(), QJsonArray());

        // With the device: b is the device.
        result = RunCli({QStringLiteral("diff"), QStringLiteral("--json"), a});
        QCOMPARE(result.exitCode, 1);
        document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("diff"), 1));
        const QJsonObject unit = document.value(QStringLiteral("units"))[0].toObject();
        QCOMPARE(unit.value(QStringLiteral("differences")).toArray(), differences);
        QCOMPARE(unit.value(QStringLiteral("passed")), false);

        result = RunCli({QStringLiteral("check"), QStringLiteral("--json"), a});
        QCOMPARE(result.exitCode, 1);
        document = JsonOf(result);
        QVERIFY(StartsAs(document, QStringLiteral("check"), 1));
        QCOMPARE(document.value(QStringLiteral("file")), a);
        QCOMPARE(document.value(QStringLiteral("series")), QStringLiteral("RURe4"));
        const QJsonArray findings = document.value(QStringLiteral("findings")).toArray();
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.at(0)[QStringLiteral("line")], 4);
        QCOMPARE(findings.at(0)[QStringLiteral("text")], QStringLiteral("no memory line"));
        QVERIFY(!findings.at(0)[QStringLiteral("message")].toString().isEmpty());
        result = RunCli({QStringLiteral("check"), QStringLiteral("--json"), b});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(JsonOf(result).value(QStringLiteral("findings")).toArray(), QJsonArray());
    }

    // A device's texts reach the output only as JSON escapes, which give
    // them back exactly.
    void jsonEscapesDeviceTexts()
    {
        SimulatedDevices::Unit kov;
        kov.serial = QStringLiteral("S\x1b]0;owned\x07N\x1b[2J\x7f") + QChar(0x9b) + QChar(0x202e) +
                     QStringLiteral("\"\\");
        SimulatedDevices devices(Units{kov});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        for (const QStringList &arguments :
             {QStringList{QStringLiteral("list"), QStringLiteral("--json")},
              QStringList{QStringLiteral("identify"), QStringLiteral("--json")}}) {
            const Result result = RunCli(arguments);
            QCOMPARE(result.exitCode, 0);
            for (const QByteArray &raw :
                 {QByteArray("\x1b"), QByteArray("\x07"), QByteArray("\x7f"),
                  QByteArray("\xc2\x9b"), QByteArray("\xe2\x80\xae")})
                QVERIFY2(!result.out.contains(raw), result.out.constData());
            QVERIFY2(
                result.out.contains(R"(S\u001b]0;owned\u0007N\u001b[2J\u007f\u009b\u202e\"\\)"),
                result.out.constData());
            const QJsonObject document = JsonOf(result);
            const QJsonValue item = document.contains(QStringLiteral("ports"))
                                        ? document.value(QStringLiteral("ports"))[0]
                                        : document.value(QStringLiteral("units"))[0];
            QCOMPARE(item[QStringLiteral("serial")].toString(), kov.serial);
        }
    }

    void threeSimulatedDevicesProvisionedWithOneCommand()
    {
        QProcess simulator;
        simulator.start(SimulatorProgram(), {QStringLiteral("--devices"), QStringLiteral("3"),
                                             QStringLiteral("--revision"), QStringLiteral("e,f"),
                                             QStringLiteral("--unit"), QStringLiteral("2"),
                                             QStringLiteral("--out-of-program-mode")});
        QVERIFY(simulator.waitForStarted());
        QByteArray announced;
        QTRY_VERIFY_WITH_TIMEOUT((announced += simulator.readAllStandardOutput()).contains('\n'),
                                 FINISH_TIMEOUT);
        const QByteArray firstLine = announced.left(announced.indexOf('\n'));
        QVERIFY2(firstLine.startsWith("RURE4_SYSROOT="), firstLine.constData());
        const QByteArray previousRoot = qgetenv("RURE4_SYSROOT");
        qputenv("RURE4_SYSROOT", firstLine.mid(14));

        const QString file = Path(QStringLiteral("front-door.rure4"));
        WriteFile(file, HEADER + "Memory003 = 6\nMemory004 = 12\n");
        const Result result = RunCli({QStringLiteral("send"), QStringLiteral("--all"), file});
        qputenv("RURE4_SYSROOT", previousRoot);
        simulator.terminate();
        QVERIFY(simulator.waitForFinished(FINISH_TIMEOUT));
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(firstLine.mid(14))));

        QVERIFY2(result.exitCode == 3 && QString::fromLocal8Bit(result.out) ==
                                             QStringLiteral("PORT     SERIAL   RESULT\n"
                                                            "ttyUSB0  SIM0001  ok: adjusted 003\n"
                                                            "ttyUSB1  SIM0002  %1\n"
                                                            "ttyUSB2  SIM0003  ok\n"
                                                            "1 of 3 failed.\n")
                                                 .arg(NOT_IN_PROGRAM_MODE),
                 qPrintable(Text(result)));
    }
};

RURE4_TEST_MAIN(CliTest)
#include "tst_cli.moc"
