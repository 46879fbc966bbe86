/*
 * Presses the device buttons of the real window against a simulated device and compares the frames
 * received, the device's memories, the window's images and controls, and the recorded messages. A
 * test starts the device with a firmware revision, sets memories or faults, queues answers in the
 * order the messages will come, clicks, and then checks. Start() clears the frames from the
 * window's opening, so that an expected list begins with the button's own. A click returns only
 * when the action is over; what has to be seen or done in its middle runs from an answer's
 * callback or from the watch timer.
 */
#include "app/MainForm.h"
#include "app/UpdateProgress.h"
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "support/SettingCounts.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QIODevice>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace
{

// Messages are compared character by character, so these texts keep the program's own mix of \r
// and \r\n as line breaks.
const QString OFFER_4E = QStringLiteral(
    "The attached KOV has firmware 4e\r\rIt's recommended that you upgrade it to 4f");
const QString UPDATED =
    QStringLiteral("The KOV has successfully been updated to firmware version 4f\r\rPut the KOV "
                   "back into program mode to continue using the software");
const QString CHECK_MODE = QStringLiteral(
    "\r\rEnsure the KOV Series 4 is in program mode and correct COM port is selected.");
const QString READ_FAILED = QStringLiteral("Could not read data from KOV.") + CHECK_MODE;
const QString SEND_FAILED = QStringLiteral("Could not send request to KOV.") + CHECK_MODE;
const QString NOT_A_KOV =
    QStringLiteral("The connected device is not a KOV Series 4.\r\rEnsure a KOV Series 4 is in "
                   "program mode and correct COM port is selected.");

// The expected line of the offer. It stays unticked even in tests whose answer ticks the box,
// because the message is recorded as it was put to the user.
QString Offer4e(bool checked = false)
{
    return MessageLine("Firmware Version", OFFER_4E, "Upgrade\r\nCancel", MessageIcon::Question,
                       MessageButton::First, "Don't ask me again for this session", checked);
}
const QString UPDATED_LINE = MessageLine("Firmware Update", UPDATED, "OK", MessageIcon::Warning);
const QString NO_FIRMWARE_FOR_4E_LINE = MessageLine(
    "Firmware Version",
    "The attached KOV has firmware 4e\r\rThis copy of RURe4 carries no firmware to update "
    "it: it holds a stand-in image that is sent only to the RURe4 simulator. To update the "
    "KOV, install a copy of RURe4 that carries the maker's firmware of release 4f: ask whoever "
    "provides RURe4 at your site for one.",
    "OK", MessageIcon::Warning);
// The errors of an update differ by how far it got. This one and OTHER_BOOTLOADER_LINE belong to a
// stop before the first row, PARTLY_UPDATED_LINE to a stop once rows were being sent, and
// NOT_BACK_LINE to a complete write after which the device stayed silent.
const QString UPDATE_ERROR_LINE =
    MessageLine("Error", "Error updating KOV.\r\n\r\nTry again.", "OK", MessageIcon::Error);
const QString PARTLY_UPDATED_LINE = MessageLine(
    "Error",
    "Error updating KOV.\r\n\r\nThe KOV with serial number 0001 may now hold part of the new "
    "firmware. Put it back into program mode and update it again.",
    "OK", MessageIcon::Error);
const QString OTHER_BOOTLOADER_LINE =
    MessageLine("Error",
                "Error updating KOV.\r\n\r\nIts bootloader did not answer as a KOV's. Nothing was "
                "written.",
                "OK", MessageIcon::Error);
const QString NOT_BACK_LINE =
    MessageLine("Error",
                "The new firmware has been written into the KOV, but the KOV did not answer "
                "afterwards.\r\rPut the KOV back into program mode and try again.",
                "OK", MessageIcon::Error);
// It names the unit (the simulated one's serial number) that should have it.
const QString PARTLY_SENT =
    "\r\rThe KOV may now hold part of the new settings. Send them again to the KOV with serial "
    "number 0001 once it is back in program mode.";
const QString READ_FAILED_LINE = MessageLine("Error", READ_FAILED, "OK", MessageIcon::Error);
const QString SEND_FAILED_LINE = MessageLine("Error", SEND_FAILED, "OK", MessageIcon::Error);
const QString RESET_LINE =
    MessageLine("Confirm", "Are you sure you want to reset the KOV to factory defaults?",
                "Yes\r\nNo", MessageIcon::Question);

// The length is given because the text holds NUL bytes, at the first of which it would otherwise
// end: 8 letters, the CR and 5 NULs make 14.
const QByteArray ENTER("BOOTLOAD\r\0\0\0\0\0", 14);
// The two frames with which Get, Send, Reset and Get Series open.
const QList<QByteArray> IDENTIFICATION{"?000", "R"};

// The list is made for revision a but also serves the tests with e, f and g, so it holds only as
// long as these revisions support the same memories.
QList<int> SupportedMemories()
{
    QList<int> memories;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        if (Supported(memory, 'a'))
            memories << memory;
    return memories;
}

// The number is padded to three digits, so memory 42 gives "?042". A read request has no CR at its
// end, unlike a write request.
QByteArray ReadRequest(int memory)
{
    return "?" + QByteArray::number(memory).rightJustified(3, '0');
}

// Memory and value take three digits each: value 1 for memory 3 gives "*003001\r".
QByteArray WriteRequest(int memory, int value)
{
    return "*" + QByteArray::number(memory).rightJustified(3, '0') +
           QByteArray::number(value).rightJustified(3, '0') + "\r";
}

// The last frame the device received. A frame that gets no answer may still
// be on its way to the device when the action ends.
QByteArray LastFrame(SimulatedDevice &device)
{
    const QList<QByteArray> frames = device.Frames();
    return frames.isEmpty() ? QByteArray() : frames.last();
}

QByteArray CarriedImage()
{
    return OpenFirmwareImage()->readAll();
}

// The frames of a complete update of the carried image.
QList<QByteArray> UpdateFrames()
{
    const QByteArray image = CarriedImage();
    // A row frame is "!R", the address with its high byte first, up to 64 bytes of the image and a
    // checksum. Address 6400 is 0x1900 and goes out as 19 00.
    auto row = [&](int address) {
        QByteArray frame("!R");
        frame.append(char(address >> 8))
            .append(char(address & 0xFF))
            .append(image.mid(address, 64));
        // The checksum is the negated sum of the bytes before it, so that the whole frame adds up
        // to 0 modulo 256. The fixed frames below keep the same rule: 21 + 46 + 00 + 00 + 99 is
        // 0x100.
        unsigned sum = 0;
        for (char byte : frame)
            sum += std::uint8_t(byte);
        return frame.append(char(-int(sum) & 0xFF));
    };
    QList<QByteArray> frames{ENTER, "?p", "!B", QByteArray::fromHex("2146000099")};
    // The rows start at address 64 and row 0 follows last, so an update that stops halfway has not
    // written row 0. It also makes the row at 64 times n the nth one sent, which the fault tests
    // count on.
    for (int address = 64; address < image.size(); address += 64)
        frames << row(address);
    frames << row(0) << QByteArray::fromHex("2145FE6636") << "!X";
    return frames;
}

// A QMap is walked in the order of its keys, so the rows come out sorted although row 0 arrived
// last, and the result can be compared with the image.
QByteArray Joined(const QMap<int, QByteArray> &rows)
{
    QByteArray all;
    for (const QByteArray &row : rows)
        all += row;
    return all;
}

} // namespace

// The device buttons of the real window against the simulated device: the
// bytes the device receives, its memories, the window's controls and
// images, and every message shown.
class DeviceActionsTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;

    // Watches the progress window while an update runs.
    struct UpdateWatch {
        bool seen = false;
        // Stays at -1 if the progress window was never seen, which no real bar in these tests
        // would show.
        int maximum = -1;
        // The bar's value when it was first seen, followed by each change after that.
        QList<int> values;
        QRect geometry;
        bool visible = false;
        // The main window's cursor during the update, not that of the progress window.
        Qt::CursorShape cursor = Qt::ArrowCursor;
    };
    UpdateWatch watch;
    QTimer watchTimer;
    // Called once, from inside a running update. A test's function captures its locals by
    // reference, so init() clears it before the next test could call it.
    std::function<void()> duringUpdate;

    // Brings up the device first and then the window, which has to find the port. The default
    // revision f draws no firmware offer; tests with an older one queue an answer or suppress the
    // offer. The manufacturer decides whether the device counts as the simulator.
    void Start(char revision = 'f', const QString &manufacturer = "RURe4 simulator")
    {
        SimulatedDevice::Settings settings;
        settings.revision = revision;
        settings.manufacturer = manufacturer;
        device = std::make_unique<SimulatedDevice>(settings);
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        ShowWindowOnUnit();
        QCOMPARE(window->ComPort->Port(), SimulatedDevice::PortName());
        device->ClearFrames();
    }

    QPushButton *Button(const char *name) { return window->findChild<QPushButton *>(name); }
    QLineEdit *Edit(const char *name) { return window->findChild<QLineEdit *>(name); }
    QComboBox *List(const char *name) { return window->findChild<QComboBox *>(name); }
    QString SeriesText() { return Edit("SeriesEdit")->text(); }

    // A disabled button would swallow the click and leave the test looking at an untouched window,
    // so this is checked first.
    void Click(const char *button)
    {
        QVERIFY(Button(button)->isEnabled());
        QTest::mouseClick(Button(button), Qt::LeftButton);
    }

    // The window's settings image and what its memory controls show.
    struct WindowState {
        MemoryImage settings;
        QStringList controls;
        bool operator==(const WindowState &other) const
        {
            return settings == other.settings && controls == other.controls;
        }
    };
    // Takes the image and the controls separately, because a control can show a value that is not
    // stored yet. Edits are noted by their text and lists by their index; other widgets whose
    // names start with "Mem" are passed over.
    WindowState State()
    {
        WindowState state{settingsImage, {}};
        for (QWidget *widget : window->Components()) {
            if (!widget->objectName().startsWith("Mem"))
                continue;
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                state.controls << edit->objectName() + "=" + edit->text();
            else if (auto *list = qobject_cast<QComboBox *>(widget))
                state.controls << list->objectName() + "=" + QString::number(list->currentIndex());
        }
        return state;
    }

    // Puts a list on a value as the user does: focus, choose. Leaving it
    // stores the value.
    void Choose(const char *name, int item)
    {
        // Focus may arrive late, so it is waited for: without it there would be no leaving that
        // stores the value. The caller has to move the focus on, to the next control or to a
        // button.
        QComboBox *list = List(name);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        list->setCurrentIndex(item);
    }

    // What the user does when the success message asks for it: once the
    // device has left the bootloader, put it back into program mode.
    void PutBackIntoProgramMode()
    {
        // Runs from the callback of the success message, while the click is still in progress. The
        // wait keeps events running, and after 10 seconds a failure is recorded without leaving
        // the function.
        const bool left =
            QTest::qWaitFor([this] { return device->Mode() == sim::Device::Mode::Running; }, 10000);
        if (!left)
            QTest::qFail("the device did not leave the bootloader", __FILE__, __LINE__);
        device->BackToProgramMode();
    }

    void StartWatchingUpdate()
    {
        // The timer has no delay, so it fires whenever the update lets events run. It has to be
        // started before the click, which does not return until the action is over.
        watch = UpdateWatch();
        watchTimer.setInterval(0);
        connect(&watchTimer, &QTimer::timeout, this, [this] {
            // The progress window exists only while an update runs. Setting the flag right after
            // this check makes the rest run once, even if the callback at the end lets events run
            // again.
            if (!UpdateProgressForm || watch.seen)
                return;
            watch.seen = true;
            QProgressBar *bar = UpdateProgressForm->FirmwareUpdateProgressBar();
            watch.maximum = bar->maximum();
            // The current value is noted by hand, because the signal connected below tells only of
            // later changes.
            watch.values << bar->value();
            watch.geometry = UpdateProgressForm->geometry();
            watch.visible = UpdateProgressForm->isVisible();
            watch.cursor = window->cursor().shape();
            connect(bar, &QProgressBar::valueChanged, this,
                    [this](int value) { watch.values << value; });
            if (duringUpdate)
                duringUpdate();
        });
        watchTimer.start();
    }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        duringUpdate = {};
    }
    void cleanup()
    {
        watchTimer.stop();
        // StartWatchingUpdate() connects a new function each time, so an old connection would make
        // the next test's timer run two.
        watchTimer.disconnect();
        CleanupWindowFixture();
        device.reset();
    }

    // Get

    void getReadsTheSupportedMemoriesInOrder()
    {
        Start('a');
        // Revision a is older than the carried firmware, so without this the offer would come up
        // before the reads.
        firmwareOfferSuppressed = true;
        const QList<int> supported = SupportedMemories();
        QCOMPARE(supported, TransferredMemories());
        MemoryImage values{};
        for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
            // The values differ from one memory to the next, so that a mixed-up read shows. They
            // wrap at 256: memory 37 gets 260 - 256 = 4.
            values[memory] = std::uint8_t(memory * 7 + 1);
            device->SetMemory(memory, values[memory]);
        }
        device->SetMemory(1, 1);  // "Odd"
        device->SetMemory(4, 77); // MemEdit004
        // A number spread over two memories has its high byte first: 1 * 256 + 2 = 258.
        device->SetMemory(42, 1); // MemEdit042_043: 258
        device->SetMemory(43, 2);
        // Four memories work the same way: 0, 1, 0, 4 make 65536 + 4 = 65540.
        device->SetMemory(125, 0); // MemEdit125_128: 65540
        device->SetMemory(126, 1);
        device->SetMemory(127, 0);
        device->SetMemory(128, 4);
        const MemoryImage onDevice = device->Memories();

        Click("GetButton");

        QList<QByteArray> expected = IDENTIFICATION;
        for (int memory : supported)
            expected << ReadRequest(memory);
        QCOMPARE(device->Frames(), expected);
        MemoryImage read{};
        for (int memory : supported)
            read[memory] = onDevice[memory];
        QVERIFY(deviceImage == read);
        // Memories that are never read take what deviceImage held: zero.
        QVERIFY(settingsImage == read);
        QCOMPARE(Edit("MemEdit004")->text(), QString("77"));
        QCOMPARE(Edit("MemEdit042_043")->text(), QString("258"));
        QCOMPARE(Edit("MemEdit125_128")->text(), QString("65540"));
        QCOMPARE(List("MemList001")->currentIndex(), 1);
        QCOMPARE(SeriesText(), QString("4a"));
        QVERIFY(messages.isEmpty());
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void failedGetChangesNothingTheUserSees()
    {
        Start('f');
        // Memory 41 holds 159 and memory 42 holds 158. As the device falls silent at 42, the
        // device image ends with 159 in the one and 0 in the other.
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            device->SetMemory(memory, std::uint8_t(200 - memory));
        sim::Faults faults;
        faults.silentMemory = 42;
        device->SetFaults(faults);
        const WindowState before = State();

        Click("GetButton");

        QCOMPARE(ShownMessages(), QStringList{READ_FAILED_LINE});
        // The request without an answer may reach the device only after the click has returned,
        // hence the repeated comparison.
        QTRY_COMPARE(LastFrame(*device), QByteArray("?042"));
        QVERIFY(State() == before);
        // What was read before the failure is in deviceImage only.
        for (int memory : SupportedMemories())
            QCOMPARE(int(deviceImage[memory]), memory < 42 ? 200 - memory : 0);
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void getEndsTheEditInProgressFirst()
    {
        Start('f');
        device->SetMemory(4, 9);
        QLineEdit *edit = Edit("MemEdit004");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, "300"); // limited to 255 when the edit is left

        // The handler is called directly, so that it is the handler itself that has to end the
        // edit. It moves the focus to its button; the edit stores 255 for the typed 300, and the
        // read then puts 9 in its place.
        window->GetButtonClick();

        QVERIFY(Button("GetButton")->hasFocus());
        // The edit stored its value before Get replaced it: the read wins.
        QCOMPARE(edit->text(), QString("9"));
        QCOMPARE(int(settingsImage[4]), 9);
    }

    // Send

    void sendAdjustsForOlderFirmware_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<int>("value003");
        QTest::addColumn<int>("value013");
        QTest::addColumn<int>("sent003");
        QTest::addColumn<int>("sent013");
        // The warning shown, if any.
        QTest::addColumn<QString>("adjusted");
        const QString both =
            "The values chosen for these memories \"003, 013\", were not compatible with the "
            "firmware version of the attached KOV Series 4.\r\rThe values for these memories "
            "have been adjusted.";
        const QString one = "The value chosen for memory \"003\" was not compatible with the "
                            "firmware version of the attached KOV Series 4.\r\rThe value for "
                            "this memory has been adjusted.";
        // Firmware before f gets items 5 to 9 lowered by 5: 6 becomes 1, 9 becomes 4 and 5 becomes
        // 0. Items up to 4 pass unchanged, and so does any item shown here for f and g. The
        // warning names only the memories changed, so 7 and 2 take the singular text.
        QTest::newRow("6 and 6 to e") << 'e' << 6 << 6 << 1 << 1 << both;
        QTest::newRow("9 and 5 to a") << 'a' << 9 << 5 << 4 << 0 << both;
        QTest::newRow("7 and 2 to e") << 'e' << 7 << 2 << 2 << 2 << one;
        QTest::newRow("4 and 4 to e") << 'e' << 4 << 4 << 4 << 4 << "";
        QTest::newRow("6 and 6 to f") << 'f' << 6 << 6 << 6 << 6 << "";
        QTest::newRow("9 and 9 to g") << 'g' << 9 << 9 << 9 << 9 << "";
    }
    void sendAdjustsForOlderFirmware()
    {
        QFETCH(char, revision);
        QFETCH(int, value003);
        QFETCH(int, value013);
        QFETCH(int, sent003);
        QFETCH(int, sent013);
        QFETCH(QString, adjusted);
        Start(revision);
        firmwareOfferSuppressed = true; // no update offer here
        Choose("MemList013", value013);
        Choose("MemList003", value003);
        QLineEdit *edit = Edit("MemEdit004");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, "77");

        // As the keyboard shortcut does: the focus is still in the edit.
        window->SendButtonClick();

        // The expected image is the default with the two lists as adjusted and the typed 77. The
        // frames, the device's memories and both of the window's images have to agree with it.
        MemoryImage sent = defaultImage;
        sent[3] = std::uint8_t(sent003);
        sent[13] = std::uint8_t(sent013);
        sent[4] = 77;
        QList<QByteArray> expected = IDENTIFICATION;
        for (int memory : SupportedMemories())
            expected << WriteRequest(memory, sent[memory]);
        QCOMPARE(device->Frames(), expected);
        QVERIFY(device->Memories() == sent);
        QVERIFY(settingsImage == sent);
        QVERIFY(deviceImage == sent);
        QCOMPARE(List("MemList003")->currentIndex(), sent003);
        QCOMPARE(List("MemList013")->currentIndex(), sent013);
        QCOMPARE(Edit("MemEdit004")->text(), QString("77"));
        QStringList shown;
        if (!adjusted.isEmpty())
            shown << MessageLine("Warning", adjusted, "OK", MessageIcon::Warning);
        QCOMPARE(ShownMessages(), shown);
        // Undo names what it takes back: the window's values as Send
        // adjusted them, not the write to the unit.
        if (!adjusted.isEmpty())
            QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Values Adjusted by Send"));
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void sendWithAFailedIdentificationWritesNothing()
    {
        Start('e');
        sim::Faults faults;
        faults.identifyPrefix = "RIRa";
        device->SetFaults(faults);
        Choose("MemList003", 6);
        Button("SendButton")->setFocus();
        // Moving the focus to the button stores the chosen item, possibly a little later. The
        // state must not be taken before that, or the store itself would look like a change made
        // by Send.
        QTRY_COMPARE(int(settingsImage[3]), 6);
        const WindowState before = State();
        const MemoryImage onDevice = device->Memories();

        Click("SendButton");

        QCOMPARE(ShownMessages(),
                 QStringList{MessageLine("Error", NOT_A_KOV, "OK", MessageIcon::Error)});
        // Only the identification went out. Without a known revision there is nothing to adjust
        // for either, so item 6 stays in the window and in the copy.
        QCOMPARE(device->Frames(), IDENTIFICATION);
        QVERIFY(device->Memories() == onDevice);
        QVERIFY(State() == before);
        // The copy is made all the same, unadjusted.
        QVERIFY(deviceImage == settingsImage);
    }

    void failedSendKeepsTheWindow()
    {
        Start('e');
        firmwareOfferSuppressed = true;
        sim::Faults faults;
        faults.silentMemory = 60;
        device->SetFaults(faults);
        Choose("MemList003", 6);
        Button("SendButton")->setFocus();
        QTRY_COMPARE(int(settingsImage[3]), 6);
        const WindowState before = State();

        Click("SendButton");

        // No adjustment warning: only the error, and what to do about the
        // memories already written.
        QCOMPARE(ShownMessages(), QStringList{MessageLine("Error", READ_FAILED + PARTLY_SENT, "OK",
                                                          MessageIcon::Error)});
        // The write for memory 60 does reach the device and only its answer is missing, hence the
        // read error and not the send error. Memory 3 already holds the adjusted 1 there, while
        // the window keeps showing 6.
        QTRY_COMPARE(LastFrame(*device), WriteRequest(60, defaultImage[60]));
        QVERIFY(State() == before);
        // Memories written before the failure keep their new values.
        QCOMPARE(int(device->Memories()[3]), 1);
    }

    // Reset

    void resetAnsweredNo()
    {
        Start('f');
        // Differs from the usual 100, so that the check at the end can tell a restored timeout
        // from one set to the default.
        window->ComPort->Timeouts.ReadTotalConstant = 150;
        int timeoutWhileAsking = 0;
        // Both locals start with a value the checks refuse, so a callback that never ran fails the
        // test.
        bool openWhileAsking = true;
        AnswerNext(MessageButton::Second, false, [&] {
            timeoutWhileAsking = window->ComPort->Timeouts.ReadTotalConstant;
            openWhileAsking = window->ComPort->Connected();
        });

        Click("ResetButton");

        QCOMPARE(ShownMessages(), QStringList{RESET_LINE});
        QCOMPARE(timeoutWhileAsking, 600);
        QVERIFY(!openWhileAsking);
        QCOMPARE(window->ComPort->Timeouts.ReadTotalConstant, 150);
        QVERIFY(device->Frames().isEmpty());
    }

    void resetAnsweredYes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("shown");
        // Only OK followed by CR counts as success. With LF the device has still reset its
        // memories, but the window tells of a failed read.
        QTest::newRow("OK CR") << QByteArray("OK\r") << QStringList{RESET_LINE};
        QTest::newRow("OK LF") << QByteArray("OK\n") << QStringList{RESET_LINE, READ_FAILED_LINE};
    }
    void resetAnsweredYes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, shown);
        Start('f');
        window->ComPort->Timeouts.ReadTotalConstant = 150;
        sim::Faults faults;
        faults.resetReply = reply.toStdString();
        device->SetFaults(faults);
        // These two memories differ from the factory values, so the comparison below shows that
        // the reset took place. The window's memory 5 is changed as well, to show that it is left
        // alone.
        device->SetMemory(4, 99);
        device->SetMemory(150, 1);
        settingsImage[5] = 66; // the window's values stay as they are
        const WindowState before = State();

        // No answer is queued for the question, and the frames expected below show that it then
        // counts as Yes.
        Click("ResetButton");

        QCOMPARE(ShownMessages(), shown);
        QCOMPARE(device->Frames(), IDENTIFICATION + QList<QByteArray>{"*200300\r"});
        QVERIFY(device->Memories() == defaultImage);
        QVERIFY(State() == before);
        QCOMPARE(window->ComPort->Timeouts.ReadTotalConstant, 150);
        QVERIFY(Button("SendButton")->hasFocus());
        QVERIFY(!window->ComPort->Connected());
    }

    void resetIdentifiesWithTheLongerTimeout()
    {
        Start('e');
        int timeoutWhileOffering = 0;
        // The order of the answers matters: Yes to the reset question, then Cancel to the offer
        // that the identification brings up. The reset goes on after the cancelled offer.
        AnswerNext(MessageButton::First);
        AnswerNext(MessageButton::Second, false,
                   [&] { timeoutWhileOffering = window->ComPort->Timeouts.ReadTotalConstant; });

        Click("ResetButton");

        QCOMPARE(ShownMessages(), (QStringList{RESET_LINE, Offer4e()}));
        // The longer timeout is already in force during the identification, and the usual 100 is
        // back once the reset is over.
        QCOMPARE(timeoutWhileOffering, 600);
        QCOMPARE(device->Frames(), IDENTIFICATION + QList<QByteArray>{"*200300\r"});
        QCOMPARE(window->ComPort->Timeouts.ReadTotalConstant, 100);
    }

    // Identification and the firmware offer

    void identificationShowsSeriesAndRevision_data()
    {
        QTest::addColumn<char>("revision");
        // Revision f is the one the program carries, and g and z come after it, so none of the
        // three brings up an offer.
        QTest::newRow("f") << 'f';
        QTest::newRow("g") << 'g';
        QTest::newRow("z") << 'z';
    }
    void identificationShowsSeriesAndRevision()
    {
        QFETCH(char, revision);
        Start(revision);

        Click("GetSeriesButton");

        QCOMPARE(SeriesText(), QString("4") + revision);
        QCOMPARE(deviceRevision, revision);
        QVERIFY(messages.isEmpty());
        QCOMPARE(device->Frames(), IDENTIFICATION);
    }

    // A reply whose revision is no letter is garbled: the device is not
    // taken for a KOV with older firmware, nothing is offered, and Get reads
    // no memory.
    void garbledRevisionIsNoIdentification_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<QByteArray>("button");
        // These characters all sort before 'f', so a plain comparison would take them for older
        // firmware and offer the update.
        QTest::newRow("ESC, Get Series") << '\x1b' << QByteArray("GetSeriesButton");
        QTest::newRow("CR, Get Series") << '\r' << QByteArray("GetSeriesButton");
        QTest::newRow("NUL, Get Series") << '\0' << QByteArray("GetSeriesButton");
        QTest::newRow("ESC, Get") << '\x1b' << QByteArray("GetButton");
    }
    void garbledRevisionIsNoIdentification()
    {
        QFETCH(char, revision);
        QFETCH(QByteArray, button);
        Start('f');
        device->SetRevision(revision);
        const WindowState before = State();

        Click(button.constData());

        QCOMPARE(ShownMessages(),
                 QStringList{MessageLine("Error", NOT_A_KOV, "OK", MessageIcon::Error)});
        QCOMPARE(SeriesText(), QString());
        QCOMPARE(device->Frames(), IDENTIFICATION);
        // The device is still in program mode and keeps its revision, so no update was begun.
        QCOMPARE(device->Mode(), sim::Device::Mode::Program);
        QCOMPARE(device->Revision(), revision);
        QVERIFY(State() == before);
    }

    // "Current Series" shows what the last identification found, and
    // nothing once one fails: the earlier text may be another unit's.
    void failedIdentificationClearsTheShownSeries_data()
    {
        // A device in program mode answers as series 5 and is refused as no KOV. Out of program
        // mode it does not answer, which gives the read error instead.
        QTest::addColumn<bool>("inProgramMode");
        QTest::addColumn<QString>("shown");
        QTest::newRow("another series")
            << true << MessageLine("Error", NOT_A_KOV, "OK", MessageIcon::Error);
        QTest::newRow("no answer") << false << READ_FAILED_LINE;
    }
    void failedIdentificationClearsTheShownSeries()
    {
        QFETCH(bool, inProgramMode);
        QFETCH(QString, shown);
        Start('c');
        firmwareOfferSuppressed = true;
        Click("GetSeriesButton");
        QCOMPARE(SeriesText(), QString("4c"));
        device->SetSeries('5');
        device->SetRevision('f');
        if (!inProgramMode)
            device->With([](sim::Device &d) { d.LeaveProgramMode(); });

        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), QStringList{shown});
        QCOMPARE(SeriesText(), QString());
        // Only the shown text is cleared; the variable keeps the revision of the last
        // identification that succeeded.
        QCOMPARE(deviceRevision, 'c');
    }

    void failedUpdateClearsTheShownSeries()
    {
        Start('e');
        // The first offer is cancelled, so that "4e" is on show before the second click accepts
        // the update that fails.
        AnswerNext(MessageButton::Second);
        Click("GetSeriesButton");
        QCOMPARE(SeriesText(), QString("4e"));
        sim::Faults faults;
        faults.nakRow = 3;
        device->SetFaults(faults);
        AnswerNext(MessageButton::First);

        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), Offer4e(), PARTLY_UPDATED_LINE}));
        QCOMPARE(SeriesText(), QString());
    }

    void anotherPortClearsTheShownSeries()
    {
        Start('f');
        Click("GetSeriesButton");
        QCOMPARE(SeriesText(), QString("4f"));

        window->ComPortComboBoxChange(0); // the same port again
        QCOMPARE(SeriesText(), QString("4f"));
        // The new entry is only a name with no device behind it, which is enough for the change of
        // port.
        List("ComPortComboBox")->addItem("ttyUSB7");
        window->ComPortComboBoxChange(1);

        QCOMPARE(window->ComPort->Port(), QString("ttyUSB7"));
        QCOMPARE(SeriesText(), QString());
    }

    // Cancel without the tick declines this one offer only. The action goes on with revision e,
    // and the next identification asks again.
    void offerCancelledIsMadeAgain()
    {
        Start('e');
        bool busyWhileOffering = false;
        AnswerNext(MessageButton::Second, false, [&] {
            busyWhileOffering = QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });

        Click("GetButton");

        QCOMPARE(ShownMessages(), QStringList{Offer4e()});
        QCOMPARE(SeriesText(), QString("4e"));
        QVERIFY(busyWhileOffering);
        QVERIFY(!firmwareOfferSuppressed);
        // Get goes on with the memories of revision e.
        QCOMPARE(device->Frames().size(), 2 + TransferredMemories().size());

        AnswerNext(MessageButton::Second);
        Click("GetSeriesButton");
        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), Offer4e()}));
    }

    void tickedBoxEndsTheOffers()
    {
        Start('e');
        // The tick counts even with Cancel as the answer: the later Get Series and Get still
        // identify the device but add no message.
        AnswerNext(MessageButton::Second, true);

        Click("GetSeriesButton");
        QCOMPARE(SeriesText(), QString("4e"));
        QVERIFY(firmwareOfferSuppressed);

        Click("GetSeriesButton");
        Click("GetButton");
        QCOMPARE(ShownMessages(), QStringList{Offer4e()});
        QCOMPARE(SeriesText(), QString("4e"));
    }

    // A build with the stand-in image updates the simulator only: a real
    // device is told once a run, and the action goes on as for an
    // up-to-date device.
    void standInIsNotOfferedToARealDevice_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::newRow("a real bridge's maker") << "Silicon Labs";
        QTest::newRow("none") << "";
    }
    void standInIsNotOfferedToARealDevice()
    {
        QFETCH(QString, manufacturer);
        if (!CarriedImageIsStandIn())
            QSKIP("this build carries the maker's image, which goes to every device");
        Start('e', manufacturer);

        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), QStringList{NO_FIRMWARE_FOR_4E_LINE});
        QCOMPARE(SeriesText(), QString("4e"));
        QCOMPARE(deviceRevision, 'e');
        QCOMPARE(device->Frames(), IDENTIFICATION);
        QCOMPARE(device->Revision(), 'e');
        // That the user has been told is kept apart from this flag, which stays false although the
        // message does not come again.
        QVERIFY(!firmwareOfferSuppressed);

        Click("GetButton");
        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), QStringList{NO_FIRMWARE_FOR_4E_LINE});
        // The frames were not cleared after the first click, so the list holds its identification,
        // then that of Get with the reads, and last that of the second Get Series.
        QList<QByteArray> expected = IDENTIFICATION + IDENTIFICATION;
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            if (Supported(memory, 'e'))
                expected << ReadRequest(memory);
        expected += IDENTIFICATION;
        QCOMPARE(device->Frames(), expected);
        QCOMPARE(SeriesText(), QString("4e"));
        QCOMPARE(device->Mode(), sim::Device::Mode::Program);
    }

    void upgradeWithTheDeviceBackInProgramMode()
    {
        Start('e');
        AnswerNext(MessageButton::First, true);
        // The device is put back while the success message is still open, because the window
        // identifies it again as soon as the message is closed.
        AnswerNext(MessageButton::First, false, [this] { PutBackIntoProgramMode(); });
        StartWatchingUpdate();

        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), UPDATED_LINE}));
        QVERIFY(firmwareOfferSuppressed);
        QCOMPARE(SeriesText(), QString("4f"));
        QCOMPARE(deviceRevision, 'f');
        QCOMPARE(device->Revision(), 'f');
        QCOMPARE(Joined(device->FirmwareRows()), CarriedImage());
        QCOMPARE(device->Frames(), IDENTIFICATION + UpdateFrames() + IDENTIFICATION);

        // The progress window: centred on the main window, its bar counting
        // every step up to full; the main window's cursor busy meanwhile.
        QVERIFY(watch.seen);
        QVERIFY(watch.visible);
        QCOMPARE(watch.maximum, 242);
        QList<int> steps;
        // A step left out, repeated or out of order would make the lists differ, so this covers
        // the course of the bar and not only its end.
        for (int step = 0; step <= 242; ++step)
            steps << step;
        QCOMPARE(watch.values, steps);
        const QRect main = window->frameGeometry();
        QCOMPARE(watch.geometry.size(), QSize(300, 52));
        // The window is 300 by 52 and centred on the frame of the main window, title bar included,
        // with the halves rounded as integers.
        QCOMPARE(watch.geometry.topLeft(), QPoint(main.left() + (main.width() - 300) / 2,
                                                  main.top() + (main.height() - 52) / 2));
        QCOMPARE(watch.cursor, Qt::WaitCursor);
        QCOMPARE(UpdateProgressForm, nullptr);
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(window->ComPort->Timeouts.ReadTotalConstant, 100);
    }

    void upgradeWithoutTheDeviceBackInProgramMode()
    {
        Start('e');
        AnswerNext(MessageButton::First);
        // This answer closes the success message without putting the device back, unlike in the
        // test above.
        AnswerNext(MessageButton::First);

        Click("GetSeriesButton");

        // The firmware is in; the device is only not back in program mode.
        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), UPDATED_LINE, NOT_BACK_LINE}));
        QCOMPARE(SeriesText(), QString());
        // The window still holds e although the device now runs f: the variable changes only with
        // an identification that succeeds.
        QCOMPARE(deviceRevision, 'e');
        QCOMPARE(device->Revision(), 'f');
        QTRY_COMPARE(device->Frames(), IDENTIFICATION + UpdateFrames());
        QVERIFY(!window->ComPort->Connected());
    }

    // One click on Get runs the whole chain: identification, update, second identification and
    // then the reads.
    void upgradeBeforeAGet()
    {
        Start('e');
        AnswerNext(MessageButton::First);
        AnswerNext(MessageButton::First, false, [this] { PutBackIntoProgramMode(); });

        Click("GetButton");

        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), UPDATED_LINE}));
        QCOMPARE(SeriesText(), QString("4f"));
        QList<QByteArray> expected = IDENTIFICATION + UpdateFrames() + IDENTIFICATION;
        for (int memory : SupportedMemories())
            expected << ReadRequest(memory);
        QCOMPARE(device->Frames(), expected);
    }

    // A failed update: its message says whether anything was written, and
    // the action goes on without a second identification.
    void failedUpdate_data()
    {
        QTest::addColumn<QStringList>("faults");     // rure4-sim's options
        QTest::addColumn<QList<QByteArray>>("sent"); // after the identification
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("lastStep");
        // The answers that open the bootloader are wrong in the first two rows, so no image row is
        // sent and the bar stays at 0. Even so the bootloader is left with "!X".
        QTest::newRow("B only") << QStringList{"--announce", "B"} << QList<QByteArray>{ENTER, "!X"}
                                << QStringList{Offer4e(), UPDATE_ERROR_LINE} << 0;
        QTest::newRow("three bytes to the product query")
            << QStringList{"--product-reply", "KOV"} << QList<QByteArray>{ENTER, "?p", "!X"}
            << QStringList{Offer4e(), OTHER_BOOTLOADER_LINE} << 0;
        // The row at 6400 is the 100th one sent, as 6400 / 64 = 100 and row 0 comes last. The
        // first 104 expected frames are the four opening ones and these 100 rows, and the bar ends
        // at 101.
        QTest::newRow("row at 6400 refused")
            << QStringList{"--nak-row", "100"}
            << UpdateFrames().mid(0, 4 + 100) + QList<QByteArray>{"!X"}
            << QStringList{Offer4e(), PARTLY_UPDATED_LINE} << 1 + 100;
    }
    void failedUpdate()
    {
        QFETCH(QStringList, faults);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QStringList, shown);
        QFETCH(int, lastStep);
        Start('e');
        const QString refused = device->ApplyOptions(faults);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        AnswerNext(MessageButton::First);
        StartWatchingUpdate();

        Click("GetSeriesButton");

        QCOMPARE(ShownMessages(), shown);
        // The closing "!X" gets no answer, so it may arrive after the click has returned.
        QTRY_COMPARE(device->Frames(), IDENTIFICATION + sent);
        QCOMPARE(SeriesText(), QString());
        QCOMPARE(watch.values.last(), lastStep);
        QCOMPARE(UpdateProgressForm, nullptr);
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(window->ComPort->Timeouts.ReadTotalConstant, 100);
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }

    void failedUpdateThenTheGetFails()
    {
        Start('e');
        sim::Faults faults;
        faults.nakRow = 3;
        device->SetFaults(faults);
        // Only the offer needs an answer. Get then goes on after the failed update without
        // identifying again, so its first read fails and brings the third message.
        AnswerNext(MessageButton::First);
        const WindowState before = State();

        Click("GetButton");

        // The device left the bootloader out of program mode.
        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), PARTLY_UPDATED_LINE, READ_FAILED_LINE}));
        QTRY_COMPARE(LastFrame(*device), QByteArray("!X"));
        QVERIFY(State() == before);
    }

    // While the update lets events run, nothing else reaches the port.
    void nothingInterleavesWithTheUpdate()
    {
        Start('e');
        AnswerNext(MessageButton::First);
        AnswerNext(MessageButton::First, false, [this] { PutBackIntoProgramMode(); });
        // The locals start with the opposite of what is expected, so the checks fail if the
        // callback was never called.
        bool closed = true;
        bool stillOpen = false;
        QString port;
        duringUpdate = [&] {
            // The handlers are called directly, since a click would first ask for an enabled
            // button. Each has to return without touching the port; otherwise an extra frame or
            // message would show in the comparisons below.
            window->GetSeriesButtonClick();
            window->GetButtonClick();
            window->SendButtonClick();
            window->ResetButtonClick();
            window->CheckPortTimerTimer();
            window->ComPortComboBoxChange(-1);
            closed = window->close();
            stillOpen = window->ComPort->Connected();
            port = window->ComPort->Port();
        };
        StartWatchingUpdate();

        Click("GetSeriesButton");

        QVERIFY(watch.seen);
        QVERIFY(!closed);
        QVERIFY(stillOpen);
        QCOMPARE(port, SimulatedDevice::PortName());
        QVERIFY(window->isVisible());
        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), UPDATED_LINE}));
        QCOMPARE(device->Frames(), IDENTIFICATION + UpdateFrames() + IDENTIFICATION);
        QCOMPARE(List("ComPortComboBox")->currentText(), SimulatedDevice::PortName());
        QCOMPARE(SeriesText(), QString("4f"));
        // Once the update is over, the window closes as always.
        QVERIFY(window->close());
    }

    // The device unplugged in the middle of an action.

    void unpluggedDuringATransfer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        // A Get cut off at memory 60 has changed nothing on the device. A Send has written the
        // memories before it, so its message adds the advice to send again.
        QTest::newRow("Get") << "GetButton" << READ_FAILED_LINE;
        QTest::newRow("Send") << "SendButton"
                              << MessageLine("Error", READ_FAILED + PARTLY_SENT, "OK",
                                             MessageIcon::Error);
    }
    void unpluggedDuringATransfer()
    {
        QFETCH(QString, button);
        QFETCH(QString, shown);
        Start('f');
        sim::Faults faults;
        faults.unplugAtMemory = 60;
        device->SetFaults(faults);
        const WindowState before = State();

        Click(qPrintable(button));

        QCOMPARE(ShownMessages(), QStringList{shown});
        QVERIFY(!device->Plugged());
        QVERIFY(State() == before);
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The port scan notices the device is gone.
        QTRY_VERIFY(!Button("GetButton")->isEnabled());
        QCOMPARE(List("ComPortComboBox")->count(), 0);
    }

    void unpluggedDuringAnUpdate()
    {
        Start('e');
        sim::Faults faults;
        faults.unplugAtRow = 50;
        device->SetFaults(faults);
        AnswerNext(MessageButton::First);
        StartWatchingUpdate();
        const WindowState before = State();

        Click("GetButton");

        // The port is gone when Get goes on after the failed update, so its request cannot even be
        // sent. In failedUpdateThenTheGetFails the device is still plugged in but silent, which
        // gives the read error instead.
        QCOMPARE(ShownMessages(), (QStringList{Offer4e(), PARTLY_UPDATED_LINE, SEND_FAILED_LINE}));
        // As with a refused row, the bar stops at one more than the number of the row: 51 for row
        // 50.
        QCOMPARE(watch.values.last(), 1 + 50);
        QVERIFY(!device->Plugged());
        QVERIFY(State() == before);
        QCOMPARE(UpdateProgressForm, nullptr);
        QVERIFY(!window->ComPort->Connected());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
        QTRY_VERIFY(!Button("GetButton")->isEnabled());
    }
};

RURE4_TEST_MAIN(DeviceActionsTest)
#include "tst_deviceactions.moc"
