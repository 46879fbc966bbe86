/*
 * Checks what the user is told, and what the port object remembers, when a device action cannot
 * open its port. A table test first maps pairs of error and failure to message texts; the other
 * tests run a real port cycle against a simulated device whose node is closed to the user, held by
 * a second port object or absent. Each of these runs goes through RunCycle, which also makes sure
 * that nothing was exchanged, and then reads the recorded message windows. Tests that depend on
 * access rights first call RanAsNobody, which under root hands the test function to an
 * unprivileged copy of the program.
 */
#include "app/WindowPortCycle.h"
#include "link/ComPort.h"
#include "link/LinkError.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

// Why a port did not open, as the user is told: a port the user has no right
// to and a port that another program holds need different remedies.

namespace
{

// Stands for an unavailable port and also for an open that failed with no known reason; see the
// rows "unavailable" and "no failure known".
const QString IN_USE =
    QStringLiteral("Unable to open ttyUSB0.\n\nPort may be in use by another program.");
const QString NOT_PERMITTED = QStringLiteral(
    "Unable to open ttyUSB0.\n\nYou do not have permission to use this port.\n\nInstall the "
    "rure4 package (its udev rule gives the logged-in user access to the KOV Series 4) or add "
    "your user to the dialout group and log in again. Then unplug the KOV Series 4 and plug it "
    "in again.");

// Permissions mean nothing to root, so a test of them runs as "nobody": the
// test executable starts a copy of itself (somewhere nobody may read it) that
// runs only the current test function. Returns true when it did so, and the
// calling test function then has nothing more to do.
bool RanAsNobody()
{
    // This also ends the recursion: the copy started below runs as nobody, gets false here and
    // goes on with the real test body.
    if (::geteuid() != 0)
        return false;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        QTest::qSkip("setpriv (util-linux) is not installed, and root may open any port", __FILE__,
                     __LINE__);
        return true;
    }
    // (A name without spaces: the sanitizers' options cannot quote one.)
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/rure4-portopen-XXXXXX"));
    // The directory is removed when this function returns. The child process object is declared
    // after it and so is destroyed first, before its program file and working directory go away.
    const QString copy = directory.filePath(QStringLiteral("tst_portopen"));
    // QTemporaryDir creates a directory that its owner alone may enter. Others need the execute
    // right to reach the copy in it and the read right to list it; they get no right to write.
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy) ||
        !QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther)) {
        QTest::qFail("cannot copy the test executable", __FILE__, __LINE__);
        return true;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables can name directories prepared for root, so the copy starts without them.
    environment.remove(QStringLiteral("RURE4_SYSROOT"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // A leak-suppression file that nobody may not read would stop the run.
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    const QString leakOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    const QRegularExpressionMatch match = suppressions.match(leakOptions);
    // The pattern captures the path up to the next colon: from
    // "suppressions=/src/a.supp:verbosity=1" it takes "/src/a.supp". That part alone is replaced
    // by the readable copy, and the other options stay as they are.
    if (match.hasMatch()) {
        const QString readable = directory.filePath(QStringLiteral("lsan.supp"));
        QFile::copy(match.captured(1), readable);
        // QString::replace changes the string in place, so it works on a copy; the positions in
        // the match still fit because the copy holds the same text.
        QString options = leakOptions;
        environment.insert(
            QStringLiteral("LSAN_OPTIONS"),
            options.replace(match.capturedStart(1), match.capturedLength(1), readable));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(directory.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Clearing the supplementary groups matters as much as the user change, since a group kept
    // from root could still open the port. The last argument limits the copy to the test function
    // that is running now.
    child.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), copy,
                          QString::fromLatin1(QTest::currentTestFunction())});
    // Two minutes instead of the 30 seconds Qt waits by default. Output and errors share one
    // channel, so a failure report shows both in order.
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A skipped or unmatched test can also end with exit code 0, so success needs the PASS line of
    // this very function in the output as well.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QTest::qFail(qPrintable("as nobody:\n" + output), __FILE__, __LINE__);
    else if (!output.contains(QStringLiteral("PASS   : PortOpenTest::") +
                              QString::fromLatin1(QTest::currentTestFunction())))
        QTest::qFail(qPrintable("the test did not run as nobody:\n" + output), __FILE__, __LINE__);
    // True after a failure too: the failure is already recorded, and the caller must not run its
    // body as root.
    return true;
}

} // namespace

// Uses the fixture for the recorded message windows; the ports and the simulated device are local
// to each test, so none stays open for the next one.
class PortOpenTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    // Opens the simulated device's port in a device action; returns its
    // error after checking that no exchange ran.
    LinkError RunCycle(TComPort &port, SimulatedDevice &device)
    {
        // The action reports no error of its own, so a PortNotOpened returned from the cycle
        // cannot come from it.
        bool ran = false;
        const LinkError error = RunPortCycle(port, [&] {
            ran = true;
            return LinkError::None;
        });
        // Two independent signs are checked: the action was called, or frames reached the device.
        // qFail marks the test as failed but does not leave it, so the error is still returned to
        // the caller.
        if (ran || !device.Frames().isEmpty())
            QTest::qFail("exchanges ran on a port that did not open", __FILE__, __LINE__);
        return error;
    }

private slots:
    // Message windows are recorded in messages, where the tests read caption, text, buttons and
    // icon.
    void init() { InitWindowFixture(MessageWindows::Record); }
    void cleanup() { CleanupWindowFixture(); }

    void messageForWhyThePortDidNotOpen_data()
    {
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<PortOpenFailure>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("not permitted")
            << LinkError::PortNotOpened << PortOpenFailure::NotPermitted << NOT_PERMITTED;
        QTest::newRow("unavailable")
            << LinkError::PortNotOpened << PortOpenFailure::Unavailable << IN_USE;
        QTest::newRow("no descriptor left")
            << LinkError::PortNotOpened << PortOpenFailure::NoDescriptor
            << QStringLiteral("Unable to open ttyUSB0.\n\nToo many open files: the program has "
                              "as many files open as it may. Raise the limit of open files "
                              "(ulimit -n) or act on fewer units at the same time.");
        QTest::newRow("no failure known")
            << LinkError::PortNotOpened << PortOpenFailure::None << IN_USE;
        // The failure counts for PortNotOpened alone: with ReplyFailed a left-over NotPermitted
        // must not change the text.
        QTest::newRow("later errors keep their text")
            << LinkError::ReplyFailed << PortOpenFailure::NotPermitted
            << QStringLiteral("Could not read data from KOV.\r\rEnsure the KOV Series 4 is in "
                              "program mode and correct COM port is selected.");
        // No error means an empty message, even with a failure still set.
        QTest::newRow("no error") << LinkError::None << PortOpenFailure::NotPermitted << QString();
    }
    void messageForWhyThePortDidNotOpen()
    {
        QFETCH(LinkError, error);
        QFETCH(PortOpenFailure, failure);
        QFETCH(QString, message);
        QCOMPARE(LinkErrorMessage(error, QStringLiteral("ttyUSB0"), failure), message);
    }

    void portWithoutPermissionSaysHowToGetAccess()
    {
        // Comes before the device is made, so that the process running as root sets up nothing it
        // will not use.
        if (RanAsNobody())
            return;
        SimulatedDevice device;
        QVERIFY2(device.Started(), qPrintable(device.StartError()));
        // Like a serial device that belongs to root and the dialout group.
        const QString node = device.Root() + QStringLiteral("/dev/") + SimulatedDevice::PortName();
        // An empty permission set takes the rights from the owner too. That stops nobody, who owns
        // the node here, but would not stop root.
        QVERIFY(QFile::setPermissions(node, QFile::Permissions()));

        TComPort port;
        port.SetPort(SimulatedDevice::PortName());
        QCOMPARE(RunCycle(port, device), LinkError::PortNotOpened);
        QCOMPARE(port.OpenFailure(), PortOpenFailure::NotPermitted);
        QVERIFY(!port.Connected());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QStringLiteral("Error"));
        QCOMPARE(messages[0].message, NOT_PERMITTED);
        QCOMPARE(messages[0].buttons, QStringLiteral("OK"));
        QCOMPARE(messages[0].iconKind, MessageIcon::Error);

        // Once the user has the right to it, the same port opens.
        QVERIFY(QFile::setPermissions(node, QFile::ReadOwner | QFile::WriteOwner));
        // The same object is opened again on purpose: a successful open must also clear the
        // failure remembered from the refused one.
        QVERIFY(port.Open());
        QCOMPARE(port.OpenFailure(), PortOpenFailure::None);
    }

    void portHeldByAnotherProgramIsInUse()
    {
        // Root could open the port although it is held, and the refusal expected below would not
        // come.
        if (RanAsNobody())
            return;
        SimulatedDevice device;
        QVERIFY2(device.Started(), qPrintable(device.StartError()));
        TComPort holder;
        holder.SetPort(SimulatedDevice::PortName());
        QString reason;
        // The holder has to open first; the cycle of the second port below then meets a port
        // already taken.
        QVERIFY2(holder.Open(&reason), qPrintable(reason));

        TComPort port;
        port.SetPort(SimulatedDevice::PortName());
        QCOMPARE(RunCycle(port, device), LinkError::PortNotOpened);
        QCOMPARE(port.OpenFailure(), PortOpenFailure::Unavailable);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].message, IN_USE);

        holder.Close();
        // With the holder closed the port opens, which shows that the holder was the reason for
        // the refusal.
        QVERIFY(port.Open());
    }

    void missingPortIsNotAPermissionProblem()
    {
        SimulatedDevice device;
        QVERIFY2(device.Started(), qPrintable(device.StartError()));
        TComPort port;
        // The simulated device is present under another name. A missing node is missing for root
        // as well, so this test needs no run as nobody.
        port.SetPort(QStringLiteral("ttyUSB7"));
        QCOMPARE(RunCycle(port, device), LinkError::PortNotOpened);
        QCOMPARE(port.OpenFailure(), PortOpenFailure::Unavailable);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(
            messages[0].message,
            QStringLiteral("Unable to open ttyUSB7.\n\nPort may be in use by another program."));
    }
};

RURE4_TEST_MAIN(PortOpenTest)
#include "tst_portopen.moc"
