// rure4-cli end to end: where the files that get and --log write land, and
// what is said when a file cannot be written as asked.

#include "support/CliProcess.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// User and group id handed to the planted link when the tests run as root, so that the link
// belongs to someone other than the running process.
constexpr uint NOBODY = 65534;
// Exit status the tests here expect when a file or folder cannot be written as asked.
constexpr int FILE_STATUS = 4;

// Shared tail of the expected messages. It is looked for with contains, so the program may print
// more around it.
const QString LINK_REFUSED = QStringLiteral(
    "A symbolic link in a folder that everyone may write to (such as /tmp) is not followed");

// Hidden and System are needed so that dot files and broken links are listed too: a temporary file
// left behind then makes the comparisons fail instead of going unnoticed.
QStringList Entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

} // namespace

// Each test starts simulated devices, runs rure4-cli against them and then looks at the exit code,
// the messages and what is really in the folder. The last step matters most: a right message does
// not prove that no stray file was written. Short commands go through RunCli; those with --watch
// go through RunningCli, since they run on until SIGINT.
class CliFilesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    QString Path(const QString &name) const { return folder->filePath(name); }

private slots:
    void init()
    {
        // Qt Test calls init before every data row, so each row gets an empty folder of its own.
        // The assignment destroys the previous QTemporaryDir, which removes that folder with its
        // contents.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    // Another user's link in a folder like /tmp leads to the victim's folder:
    // nothing that rure4-cli writes lands there.
    void aLinkedFolderInASharedFolderIsNotWrittenIn_data()
    {
        // The real path cannot stand in the table, because Qt Test fills it before init has made
        // the row's folder. The test puts the path in later, in both the arguments and the
        // message.
        QTest::addColumn<QStringList>("arguments"); // "OUT" stands for the linked folder
        QTest::addColumn<QString>("message");
        QTest::newRow("get -o") << QStringList{QStringLiteral("get"), QStringLiteral("-o"),
                                               QStringLiteral("OUT/unit.rure4")}
                                << QStringLiteral("rure4-cli: cannot write OUT/unit.rure4: ") +
                                       LINK_REFUSED;
        // The unit's own file goes to OWN, outside the shared folder, so the log is the one thing
        // here that can be refused.
        QTest::newRow("--log") << QStringList{QStringLiteral("get"), QStringLiteral("-o"),
                                              QStringLiteral("OWN"), QStringLiteral("--log"),
                                              QStringLiteral("OUT/line.csv")}
                               << QStringLiteral("rure4-cli: cannot open the log OUT/line.csv: ") +
                                      LINK_REFUSED;
        QTest::newRow("get --all -o")
            << QStringList{QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"),
                           QStringLiteral("OUT/")}
            << QStringLiteral("rure4-cli: cannot make the folder OUT/: ") + LINK_REFUSED;
        // Here the link is a parent of the folder to be made, not the last part of the path, so
        // checking just the last part would let new/ appear in the victim's folder.
        QTest::newRow("get --all -o into a new folder")
            << QStringList{QStringLiteral("get"), QStringLiteral("--all"), QStringLiteral("-o"),
                           QStringLiteral("OUT/new/")}
            << QStringLiteral("rure4-cli: cannot make the folder OUT/new/: ") + LINK_REFUSED;
    }
    void aLinkedFolderInASharedFolderIsNotWrittenIn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString shared = Path(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        // Mode 01777 is that of /tmp: everyone may write, and the sticky bit is set. It takes a
        // chmod because the mode that mkdir gives is cut down by the umask.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString victim = Path(QStringLiteral("victim"));
        QVERIFY(QDir().mkdir(victim));
        WriteFile(victim + QStringLiteral("/important"), "precious\n");
        const QString out = shared + QStringLiteral("/out");
        QVERIFY(QFile::link(victim, out));
        // lchown changes the link itself, where chown would follow it and change the victim's
        // folder. Only root may give a file away, so for other users the link stays their own, and
        // the same refusal is expected.
        if (::geteuid() == 0)
            QCOMPARE(::lchown(QFile::encodeName(out).constData(), NOBODY, NOBODY), 0);
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("OUT"), out)
                .replace(QStringLiteral("OWN"), Path(QStringLiteral("own.rure4")));
        message.replace(QStringLiteral("OUT"), out);

        const Result result = RunCli(arguments);
        QVERIFY2(result.exitCode == FILE_STATUS, qPrintable(Text(result)));
        QVERIFY2(result.err.contains(message), qPrintable(Text(result)));
        // The victim's folder must hold its one old file and nothing else, not even an empty or
        // temporary file, and that file must be unchanged.
        QCOMPARE(Entries(victim), QStringList{QStringLiteral("important")});
        QCOMPARE(ReadAll(victim + QStringLiteral("/important")), QByteArray("precious\n"));
    }

    // Two units of one run share a serial number: the second one's file goes
    // under its port name, and both files stay, with --force as well (which
    // overwrites only what was there before the run).
    void unitsSharingASerialNumberKeepBothFiles_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("--watch") << false;
        QTest::newRow("--watch --force") << true;
    }
    void unitsSharingASerialNumberKeepBothFiles()
    {
        QFETCH(bool, force);
        SimulatedDevices::Unit unit;
        unit.serial = QStringLiteral("SAME");
        SimulatedDevices devices(Units{unit, unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Different values in the same memory tell the units apart in the saved files, as their
        // serial numbers cannot.
        devices.SetMemory(0, 4, 10);
        devices.SetMemory(1, 4, 20);
        const QString target = Path(QStringLiteral("got"));
        QVERIFY(QDir().mkdir(target));
        // With --force the first unit may replace this file, but the second must not replace the
        // first unit's. Without --force the file is left out, as it would be in the first unit's
        // way.
        if (force)
            WriteFile(target + QStringLiteral("/SAME.rure4"), "from before\n");

        QStringList arguments{QStringLiteral("get"), QStringLiteral("--watch"),
                              QStringLiteral("-o"), target};
        if (force)
            arguments << QStringLiteral("--force");
        RunningCli station(arguments);
        // Both result lines must be out before SIGINT, or the run could end with one unit unsaved.
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));
        QVERIFY2(station.process.exitCode() == 0, qPrintable(station.Text()));

        // Which unit comes first is up to the system.
        const QStringList files = Entries(target);
        QCOMPARE(files.size(), 2);
        QVERIFY2(files.contains(QStringLiteral("SAME.rure4")), qPrintable(files.join(' ')));
        // Picks the entry that is not SAME.rure4: index 1 if that one is first, else 0. The checks
        // above make sure that there are two entries and that SAME.rure4 is one of them.
        const QString byPort = files.at(files.indexOf(QStringLiteral("SAME.rure4")) == 0 ? 1 : 0);
        QVERIFY2(byPort == QStringLiteral("ttyUSB0.rure4") ||
                     byPort == QStringLiteral("ttyUSB1.rure4"),
                 qPrintable(byPort));
        // The file named by port belongs to the unit on that port, and SAME.rure4 to the other. If
        // ttyUSB0.rure4 exists, it must hold 10, from unit 0, and SAME.rure4 must hold 20. The
        // line breaks around the text make it match a whole line, so 100 does not pass for 10.
        const QByteArray portUnit =
            byPort == QStringLiteral("ttyUSB0.rure4") ? "\nMemory004 = 10\n" : "\nMemory004 = 20\n";
        const QByteArray serialUnit =
            byPort == QStringLiteral("ttyUSB0.rure4") ? "\nMemory004 = 20\n" : "\nMemory004 = 10\n";
        QVERIFY(ReadAll(target + QLatin1Char('/') + byPort).contains(portUnit));
        QVERIFY(ReadAll(target + QStringLiteral("/SAME.rure4")).contains(serialUnit));
        QVERIFY2(station.out.contains(QStringLiteral("ok: %1/%2").arg(target, byPort)),
                 qPrintable(station.Text()));
    }

    // The same unit plugged in again in one run: refused as before, or with
    // --force its own file is written again (never a second file by port).
    void theSameUnitPluggedInAgainKeepsItsFile_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("second");
        // %1 is filled in with the target folder when the lines are compared.
        QTest::newRow("--watch") << false
                                 << QStringLiteral("FAIL  SIM0001  ttyUSB0  %1/SIM0001.rure4 is "
                                                   "there already; --force overwrites it");
        QTest::newRow("--watch --force")
            << true << QStringLiteral("PASS  SIM0001  ttyUSB0  ok: %1/SIM0001.rure4");
    }
    void theSameUnitPluggedInAgainKeepsItsFile()
    {
        QFETCH(bool, force);
        QFETCH(QString, second);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        devices.SetMemory(0, 4, 10);
        const QString target = Path(QStringLiteral("again"));
        QVERIFY(QDir().mkdir(target));

        QStringList arguments{QStringLiteral("get"), QStringLiteral("--watch"),
                              QStringLiteral("-o"), target};
        if (force)
            arguments << QStringLiteral("--force");
        RunningCli station(arguments);
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 1, FINISH_TIMEOUT);
        devices.Unplug(0);
        // The program must have noticed the unplugging before the unit comes back, or the two
        // could pass for one uninterrupted connection.
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err.contains(QStringLiteral("rure4-cli: ttyUSB0: SIM0001 unplugged.\n")),
            FINISH_TIMEOUT);
        // The new value shows which reading the file holds at the end: 10 if the second was
        // refused, 20 if it was written with --force.
        devices.SetMemory(0, 4, 20);
        QVERIFY(devices.Replug(0));
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 2, FINISH_TIMEOUT);
        station.Signal(SIGINT);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));

        QCOMPARE(WithoutSocketAndTimes(station.Lines().at(1)), second.arg(target));
        // A single entry proves that no ttyUSB0.rure4 was made beside it, which is what two
        // different units with one serial number would get.
        QCOMPARE(Entries(target), QStringList{QStringLiteral("SIM0001.rure4")});
        QVERIFY(ReadAll(target + QStringLiteral("/SIM0001.rure4"))
                    .contains(force ? "\nMemory004 = 20\n" : "\nMemory004 = 10\n"));
    }

    // The longest names that a folder takes are saved, new or over an old file.
    void aLongFileNameIsSaved()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString within = Path(QStringLiteral("long"));
        QVERIFY(QDir().mkdir(within));
        // 244 letters and the 6 characters of .rure4 make 250, just under the 255 bytes that
        // common file systems allow. A temporary name made by adding more than 5 characters to
        // this one would not fit.
        const QString name = QString(244, QLatin1Char('u')) + QStringLiteral(".rure4");
        QCOMPARE(name.size(), 250);
        const QString file = within + QLatin1Char('/') + name;
        // The first run makes the file and the second replaces it, without --force, as the file is
        // named outright.
        for (int run = 0; run < 2; ++run) {
            const Result result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), file});
            QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        }
        QVERIFY(ReadAll(file).startsWith(HEADER));
        QCOMPARE(Entries(within), QStringList{name});
    }

    // A file with a second name is rewritten in place; when that fails, the
    // message names the copy that keeps its old contents.
    void aFailedRewriteNamesTheCopyOfTheOldContents()
    {
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QByteArray old = HEADER + "Memory004 = 99\n";
        const QString file = Path(QStringLiteral("door.rure4"));
        WriteFile(file, old);
        // A hard link, so both names lead to the same data. Replacing door.rure4 by renaming a new
        // file over it would part the two, hence the rewrite in place.
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(Path(QStringLiteral("second.rure4"))).constData()),
                 0);

        // Files of at most 100 bytes: the old contents fit, the new do not.
        const Result result = RunCli({QStringLiteral("get"), QStringLiteral("-o"), file}, [] {
            // By default SIGXFSZ ends a process that writes past the limit. Ignored, it lets the
            // write fail with EFBIG instead, which is the "File too large" in the message.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{};
            ::getrlimit(RLIMIT_FSIZE, &small);
            // Only the soft limit is lowered; the hard one is put back as it was read.
            small.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        QVERIFY2(result.exitCode == FILE_STATUS, qPrintable(Text(result)));
        // The path is escaped because its dots would otherwise match any character. The group
        // catches the name of the copy, which the test cannot know beforehand.
        const QRegularExpression expected(
            QStringLiteral("rure4-cli: cannot write %1: File too large; a copy of its old "
                           "contents is kept in (\\S+)\n")
                .arg(QRegularExpression::escape(file)));
        const QRegularExpressionMatch match = expected.match(result.err);
        QVERIFY2(match.hasMatch(), qPrintable(Text(result)));
        const QString copy = match.captured(1);
        // The copy must lie in the same folder as the file it was made from.
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(folder->path()).absoluteFilePath());
        QVERIFY2(QFileInfo(copy).fileName().startsWith(QStringLiteral("door.rure4.old-")),
                 qPrintable(copy));
        QCOMPARE(ReadAll(copy), old);
        // The file itself must read as before as well: no half-written settings cut off at 100
        // bytes.
        QCOMPARE(ReadAll(file), old);
    }
};

RURE4_TEST_MAIN(CliFilesTest)
#include "tst_cli_files.moc"
