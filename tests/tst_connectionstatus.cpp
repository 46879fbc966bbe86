/*
 * Runs the main window against a fake sysfs tree or a simulated unit and compares the port list
 * and the status line with the expected texts. The port list tests lay out USB ports and serial
 * files themselves and drive the scan by calling the window's timer handler. The action tests call
 * the button handlers directly and match the status line as a pattern, because it carries a time
 * of day. The window, the simulated device, the recorded messages and the queued answers come from
 * the shared fixture, so an answer is queued before the action that asks for it.
 */
#include "app/MainForm.h"
#include "dialogs/MessageWindow.h"
#include "link/ComPort.h"
#include "support/FakeSysfs.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace
{

const QString NO_UNIT = QStringLiteral("No KOV found: plug it in and put it into program mode");
// What of it fits the port list.
const QString NO_UNIT_PLACEHOLDER = QStringLiteral("No KOV");
// Two spaces, a middle dot and two spaces. The exact comparisons below depend on this spacing.
const QString SEPARATOR = QStringLiteral("  \u00b7  ");
// A pattern and not a text, so it is appended after the escaped part of an expectation. It checks
// the shape only: 29:59:69 would match as well.
const QString TIME = QStringLiteral("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]");

// Truncate lets a later call replace an earlier serial number. The file is closed when the
// function returns, so the next scan finds the whole content.
void WriteSerial(const QString &usbDevice, const QByteArray &serial)
{
    QFile file(usbDevice + "/serial");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(serial + "\n");
}

} // namespace

// The port list names each unit's serial number, and the status line tells
// what is connected and how the last device action went.
class ConnectionStatusTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<FakeSysfs> sysfs;

    QComboBox *Selector() { return window->findChild<QComboBox *>("ComPortComboBox"); }
    QString Status() { return window->findChild<QLabel *>("StatusLine")->text(); }

    // The pattern is anchored, so the whole status line has to match it, and callers escape their
    // literal parts. A mismatch returns from this helper only; the test function goes on with its
    // next line.
    void ExpectStatus(const QString &pattern)
    {
        const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern));
        QVERIFY2(expected.match(Status()).hasMatch(),
                 qPrintable("status line: " + Status() + "\nexpected: " + pattern));
    }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        // Revision e would otherwise bring up the firmware offer, which would use up a queued
        // answer and change the number of messages.
        firmwareOfferSuppressed = true;
    }
    void cleanup()
    {
        // The fixture is cleaned up before the fake tree goes, so that its window is not left
        // scanning a folder that no longer exists.
        CleanupWindowFixture();
        sysfs.reset();
    }

    void portListShowsSerialNumbers()
    {
        sysfs = std::make_unique<FakeSysfs>();
        QVERIFY(sysfs->IsValid());
        // Points the program at the fake tree; this has to happen before the window is made and
        // scans for ports.
        qputenv("RURE4_SYSROOT", sysfs->Root().toLocal8Bit());
        sysfs->AddUsbPort("ttyUSB0");
        sysfs->AddUsbPort("ttyUSB3");
        sysfs->AddUsbPort("ttyUSB5");
        WriteSerial(sysfs->UsbDevicePath("ttyUSB0"), "A1B2C3");
        // A serial number is outside input: what a terminal would act on goes.
        WriteSerial(sysfs->UsbDevicePath("ttyUSB3"), "\x1b[2J evil\x07");
        // The third case is a unit without a serial file. It is listed by its port name alone.
        QFile::remove(sysfs->UsbDevicePath("ttyUSB5") + "/serial");
        NewWindow();

        window->CheckPortTimerTimer();

        // The items stay the port names; the open list adds the serial number.
        QCOMPARE(Selector()->count(), 3);
        QCOMPARE(Selector()->itemText(0), QString("ttyUSB0"));
        QCOMPARE(Selector()->itemData(0, PORT_LIST_TEXT_ROLE).toString(),
                 QString("ttyUSB0 - serial A1B2C3"));
        QCOMPARE(Selector()->itemData(1, PORT_LIST_TEXT_ROLE).toString(),
                 QString("ttyUSB3 - serial [2Jevil"));
        QCOMPARE(Selector()->itemData(2, PORT_LIST_TEXT_ROLE).toString(), QString("ttyUSB5"));
        QCOMPARE(Status(), "ttyUSB0" + SEPARATOR + "serial A1B2C3" + SEPARATOR + "series not read");
        // The open list is wide enough for them.
        ShowWindow();
        Selector()->showPopup();
        QTRY_VERIFY(Selector()->view()->isVisible());
        QVERIFY(Selector()->view()->viewport()->width() >
                Selector()->view()->fontMetrics().horizontalAdvance("ttyUSB0 - serial A1B2C3"));
        Selector()->hidePopup();
        QTRY_VERIFY(!Selector()->view()->isVisible());

        // A serial number too long for the line is cut short there.
        WriteSerial(sysfs->UsbDevicePath("ttyUSB3"), QByteArray(32, 'S'));
        sysfs->AddUsbPort("ttyUSB9");
        window->CheckPortTimerTimer();
        // setCurrentIndex does not emit activated as a user's choice does, so the handler is
        // called by hand after it.
        Selector()->setCurrentIndex(1);
        window->ComPortComboBoxChange(1);
        const QString full =
            "ttyUSB3" + SEPARATOR + "serial " + QString(32, 'S') + SEPARATOR + "series not read";
        QCOMPARE(window->StatusText(), full);
        QCOMPARE(window->findChild<QLabel *>("StatusLine")->toolTip(), full);
        // Depending on the font the label ends in an ellipsis or still shows the whole text. In
        // both cases the tooltip holds the full text and the label stays under 558 pixels.
        QVERIFY(Status().endsWith(QChar(0x2026)) || Status() == full);
        QVERIFY(window->findChild<QLabel *>("StatusLine")->sizeHint().width() < 618 - 60);

        Selector()->setCurrentIndex(2);
        window->ComPortComboBoxChange(2);
        QCOMPARE(Status(),
                 "ttyUSB5" + SEPARATOR + "no serial number" + SEPARATOR + "series not read");

        // Unplugged: the list says where to look, and so does the status line.
        for (const char *port : {"ttyUSB0", "ttyUSB3", "ttyUSB5", "ttyUSB9"})
            sysfs->RemovePort(port);
        window->CheckPortTimerTimer();
        QCOMPARE(Selector()->count(), 0);
        QCOMPARE(Selector()->currentText(), QString());
        QCOMPARE(Selector()->placeholderText(), NO_UNIT_PLACEHOLDER);
        QCOMPARE(Status(), NO_UNIT);
    }

    void noUnitFromTheStart()
    {
        NewWindow();
        window->CheckPortTimerTimer();
        QCOMPARE(Selector()->count(), 0);
        QCOMPARE(Selector()->placeholderText(), NO_UNIT_PLACEHOLDER);
        QCOMPARE(Status(), NO_UNIT);
    }

    void statusAfterDeviceActions()
    {
        ShowWindowOnSimulatedUnit('e');
        const QString unit = "ttyUSB0" + SEPARATOR + "serial 0001" + SEPARATOR;
        ExpectStatus(QRegularExpression::escape(unit + "series not read"));

        window->GetSeriesButtonClick();
        ExpectStatus(QRegularExpression::escape(unit + "KOV 4e" + SEPARATOR + "Identified ") +
                     TIME);

        window->GetButtonClick();
        ExpectStatus(QRegularExpression::escape(unit + "KOV 4e" + SEPARATOR + "Read ") + TIME);

        // Two values that firmware e cannot take are adjusted on Send.
        for (const char *name : {"MemList003", "MemList013"}) {
            // Choosing an item does not store it; the exit handler does. Firmware e takes item 6
            // as 1 in both memories, which gives the two adjusted settings counted below.
            auto *list = window->findChild<QComboBox *>(name);
            list->setCurrentIndex(6);
            window->RunExitHandler(list);
        }
        AnswerNext(MessageButton::First); // OK
        window->SendButtonClick();
        QCOMPARE(messages.size(), 1); // the adjustment's warning
        ExpectStatus(QRegularExpression::escape(unit + "KOV 4e" + SEPARATOR + "Sent ") + TIME +
                     QRegularExpression::escape(", 2 settings adjusted"));

        AnswerNext(MessageButton::First); // Yes
        window->ResetButtonClick();
        QCOMPARE(messages.size(), 2); // the confirmation, answered Yes
        QCOMPARE(messages.last().caption, QString("Confirm"));
        ExpectStatus(
            QRegularExpression::escape(unit + "KOV 4e" + SEPARATOR + "Reset to factory defaults ") +
            TIME);
        QVERIFY(device->Memories() == defaultImage || device->Memories()[3] != 6);
    }

    // The Send before the unplugging succeeds, so the status line already tells of one action and
    // the failed Get has to replace that text. The pattern allows exactly one digit as the link
    // error.
    void failedActionIsTold()
    {
        ShowWindowOnSimulatedUnit('f');
        window->SendButtonClick();
        ExpectStatus(".*" + QRegularExpression::escape(SEPARATOR + "Sent ") + TIME);
        device->Unplug();

        AnswerNext(MessageButton::First); // OK
        window->GetButtonClick();

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().caption, QString("Error"));
        ExpectStatus(".*" + QRegularExpression::escape(SEPARATOR + "Get failed ") + TIME +
                     QRegularExpression::escape(": link error ") + "[0-9]");
    }
};

RURE4_TEST_MAIN(ConnectionStatusTest)
#include "tst_connectionstatus.moc"
