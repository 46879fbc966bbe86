/*
 * Drives the main window against simulated units and checks the rows its device actions leave in
 * the line record, as well as what the Unit History dialog shows and loads from them. A typical
 * test shows the window, presses its buttons, then looks at the outcome through the dialog's
 * widgets or by closing the window and reading the record directly. Actions are queued, so the
 * window has to be gone before the record is read that way. The record's location comes from the
 * stored configuration, so a test that wants another one sets it before the window is shown.
 */
#include "app/CompareForm.h"
#include "app/MainForm.h"
#include "app/UnitHistoryForm.h"
#include "app/WindowRecord.h"
#include "app/WindowRecorder.h"
#include "link/ComPort.h"
#include "record/LineRecord.h"
#include "record/RecordContext.h"
#include "support/CliProcess.h"
#include "support/SimulatedDevices.h"
#include "support/SqliteByHand.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace
{

// QSettings cannot be copied, so the return has to stay a single expression that builds the object
// in the caller. Each call gives a short-lived object on the same store, and a value set on it is
// written out at the latest when that object is destroyed.
QSettings Configuration()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "rure4", "rure4");
}

QString Cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString("<none>");
}

} // namespace

// The window keeps each device action in the line record, and File > Unit
// History shows a unit's actions and gives the window the settings it last
// held.
class UnitHistoryTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QTemporaryDir folder;

    // Without an argument the window gets one unit with default properties, which the tests
    // address as device 0.
    void Start(const Units &units = Units{{}}) { ShowWindowOnSimulatedUnits(units); }

    // The unit's actions as the record holds them once the window has
    // closed (and so kept every action it queued).
    QList<RecordedAction> RecordedAfterClosing(const QString &serial)
    {
        window.reset();
        QString error;
        // The target is worked out from the same configuration value the window uses, so this
        // reads the record the window wrote even when a test has changed the setting.
        const RecordTarget target =
            WindowRecordTarget(Configuration().value(RECORD_TARGET_KEY), &error);
        LineRecord record(target, DefaultRecordPath());
        // QVERIFY cannot be used in a function that returns a value, so errors are only logged
        // here. Callers compare the size of the list before they take its first element.
        if (!record.Open(&error))
            qWarning() << error;
        const QList<RecordedAction> actions = record.History(serial, &error);
        if (!error.isEmpty())
            qWarning() << error;
        return actions;
    }

    // Triggers the menu item, finds the dialog among the window's children and waits until it is
    // visible and has its answer. Gives null when the dialog is missing or the wait times out, so
    // callers check the pointer before using it. The window owns the dialog.
    TUnitHistoryForm *OpenHistory()
    {
        Action("UnitHistoryMenuItem")->trigger();
        auto *form = window->findChild<TUnitHistoryForm *>("UnitHistoryForm");
        if (!form || !QTest::qWaitFor([form] { return form->isVisible() && !form->Waiting(); }))
            return nullptr;
        return form;
    }

    static QTableWidget *Table(TUnitHistoryForm *form)
    {
        return form->findChild<QTableWidget *>("HistoryTable");
    }

private slots:
    void initTestCase() { QVERIFY(folder.isValid()); }
    // Qt Test calls init() and cleanup() around each data row, not just around each test function,
    // so every row gets the fixture set up anew.
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        firmwareOfferSuppressed = true;
    }
    void cleanup() { CleanupWindowFixture(); }

    // Memory 6 starts at 30 in the device. The get row leaves it there and records 30; the send
    // row types 41 over it, and the record must hold 41, the value after the action.
    void getAndSendAreRecordedWithTheUnitsMemories_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("separator"); // memory 6 afterwards
        QTest::newRow("get") << "get" << 30;
        QTest::newRow("send") << "send" << 41;
    }
    void getAndSendAreRecordedWithTheUnitsMemories()
    {
        QFETCH(QString, command);
        QFETCH(int, separator);
        Start();
        // Set only after the window is up, so the 30 seen in the edit below must come from the Get
        // and not from an earlier read.
        devices->SetMemory(0, 6, 30);
        const QString serial = SimulatedDevices::SerialNumber(0);
        if (command == "get") {
            Click("GetButton");
            QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        } else {
            Enter("MemEdit006", "41");
            Click("SendButton");
            QCOMPARE(devices->Memories(0)[6], 41);
        }
        QCOMPARE(ShownMessages(), QStringList());

        const QList<RecordedAction> actions = RecordedAfterClosing(serial);
        QCOMPARE(actions.size(), 1);
        const RecordedAction &action = actions.first();
        QCOMPARE(action.command, command);
        QCOMPARE(action.serial, serial);
        QCOMPARE(action.port, SimulatedDevices::PortName(0));
        QCOMPARE(action.usbPath, QString("1-1"));
        QCOMPARE(action.station, DefaultStationName());
        QCOMPARE(action.operatorName, DefaultOperatorName());
        QVERIFY(!action.session.isEmpty());
        QCOMPARE(action.result, QString("ok"));
        QCOMPARE(action.code, 0);
        QCOMPARE(action.firmwareAfter, QString("4f"));
        QCOMPARE(action.toolVersion, QString(RURE4_FILE_VERSION));
        // The values were read from the unit or typed by hand, so no settings file may be named.
        QVERIFY(action.settingsFile.isEmpty());
        // The row carries the whole list of memories, not just the changed one. Memory 0, which
        // the test never sets, is therefore compared with the device as well.
        QCOMPARE(action.memories.size(), RECORDED_MEMORY_COUNT);
        QCOMPARE(action.memories.at(6), separator);
        QCOMPARE(action.memories.at(0), int(devices->Memories(0)[0]));
    }

    // Values sent from the file the window holds name the file.
    void sendFromAFileNamesTheFile()
    {
        const QByteArray contents = "[RURe4 SETTINGS FILES]\r\nMemory006 = 44\r\n";
        const QString path = folder.filePath("k4.rure4");
        {
            // The inner scope closes the file, and so flushes it, before the window reads it.
            // Opening it without the Text flag keeps the line ends as written, so the hash of the
            // contents below is also the hash of the file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        Start();
        window->LoadSettingsFromFile(path);
        QCOMPARE(Edit("MemEdit006")->text(), QString("44"));
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[6], 44);
        const QList<RecordedAction> actions =
            RecordedAfterClosing(SimulatedDevices::SerialNumber(0));
        QCOMPARE(actions.size(), 1);
        // Just the file name is kept, not the folder it was loaded from.
        QCOMPARE(actions.first().settingsFile, QString("k4.rure4"));
        QCOMPARE(actions.first().settingsSha256,
                 QString(QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex()));
    }

    void historyShowsTheUnitsActionsNewestFirst()
    {
        Start();
        Click("GetSeriesButton");
        Click("GetButton");
        Enter("MemEdit006", "41");
        Click("SendButton");
        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTableWidget *table = Table(form);
        QTRY_COMPARE(table->rowCount(), 3);
        QCOMPARE(form->findChild<QLineEdit *>("SerialEdit")->text(),
                 SimulatedDevices::SerialNumber(0));
        QStringList commands;
        for (int row = 0; row < table->rowCount(); ++row)
            commands << Cell(table, row, 3);
        // The read of the series is recorded as "identify", so three clicks give three rows, the
        // last click on top.
        QCOMPARE(commands, (QStringList{"send", "get", "identify"}));
        // The columns checked here are 1 station, 2 USB path, 4 result, 5 operator and 6 firmware
        // after the action.
        QCOMPARE(Cell(table, 0, 1), DefaultStationName());
        QCOMPARE(Cell(table, 0, 2), QString("1-1"));
        QCOMPARE(Cell(table, 0, 4), QString("ok"));
        QCOMPARE(Cell(table, 0, 5), DefaultOperatorName());
        QCOMPARE(Cell(table, 0, 6), QString("4f"));
        // Equality is allowed because actions this close together may show the same time.
        QVERIFY(Cell(table, 0, 0) >= Cell(table, 2, 0));
        QCOMPARE(ShownMessages(), QStringList());
    }

    // The settings loaded are one step: Undo takes them all back. Memories
    // that no action knew keep their values.
    void lastHeldSettingsLoadAsOneUndoStep()
    {
        // Not every memory is supported on revision 'a', so after a Get some memories have no
        // recorded value. The test needs both kinds.
        Start(Units{{.revision = 'a'}});
        devices->SetMemory(0, 6, 30);
        Click("GetButton");
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        // A new window starts from the factory defaults.
        ShowWindowOnUnit();
        const MemoryImage before = settingsImage;
        QVERIFY(before == defaultImage);
        int unsupported = -1;
        // Looks for a memory that revision 'a' lacks and whose default is neither 0 nor 255. With
        // such a default, a load that filled unknown memories with 0 or 255 would show as a
        // change. The value -1 means none was found, and the check after the loop keeps it from
        // being used as an index.
        for (int memory = 0; memory < MEMORY_COUNT && unsupported < 0; ++memory)
            if (!Supported(memory, 'a') && defaultImage[memory] != 0 && defaultImage[memory] != 255)
                unsupported = memory;
        QVERIFY(unsupported >= 0);
        const int stepsBefore = window->UndoStack->count();
        const QString separatorBefore = Edit("MemEdit006")->text();
        // If the default were already 30, seeing 30 after the load would prove nothing.
        QVERIFY(separatorBefore != QString("30"));

        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTRY_COMPARE(Table(form)->rowCount(), 1);
        auto *load = form->findChild<QPushButton *>("LoadLastHeldButton");
        QVERIFY(load->isEnabled());
        // The ampersand marks the keyboard shortcut in a button's text and is not part of the
        // words shown.
        QCOMPARE(load->text().remove('&'), QString("Load Last-Held Settings"));
        load->click();

        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        QCOMPARE(settingsImage[6], 30);
        QCOMPARE(settingsImage[unsupported], defaultImage[unsupported]);
        // Counts what the unit can have told: the supported memories are the known ones, and the
        // rest make up the second number in the message.
        int known = 0;
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            known += Supported(memory, 'a') ? 1 : 0;
        QCOMPARE(form->findChild<QLabel *>("StateLabel")->text(),
                 QString("Loaded %1 memories as the unit last held them; %2 were not known and "
                         "keep their values.")
                     .arg(known)
                     .arg(MEMORY_COUNT - known));
        // However many memories the load changed, the undo stack may grow by one entry only.
        QCOMPARE(window->UndoStack->count(), stepsBefore + 1);
        QCOMPARE(window->UndoStack->undoText(), QString("Load Last-Held Settings"));

        form->close();
        Action("UndoMenuItem")->trigger();
        // The whole image is compared, so a memory that Undo failed to restore is noticed even if
        // no other check looks at it.
        QVERIFY(settingsImage == before);
        QCOMPARE(Edit("MemEdit006")->text(), separatorBefore);
        QCOMPARE(ShownMessages(), QStringList());
    }

    // A Send cut off part-way leaves memories of the unit unknown: Load
    // Last-Held Settings refuses, names the action and says what to do, and
    // changes nothing.
    void lastHeldSettingsAreRefusedAfterACutOffSend()
    {
        Start();
        Click("GetButton");
        Enter("MemEdit006", "41");
        // The device stops answering at memory 13. Memory 6 comes before that and is still
        // written, while the state from 13 on is in doubt. ApplyOptions() returns an error text,
        // so an empty string means the option was accepted.
        QCOMPARE(devices->ApplyOptions(0, {"--silent-at", "13"}), QString());
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[6], 41);
        // Drops what the failed Send reported, so that the count below covers the refusal alone.
        messages.clear();
        // The edit now differs from the 41 the unit took. A load that applied even the known
        // memories before refusing would turn this 30 into 41.
        Enter("MemEdit006", "30");
        const MemoryImage before = settingsImage;
        const int stepsBefore = window->UndoStack->count();

        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTRY_COMPARE(Table(form)->rowCount(), 2);
        QVERIFY(Cell(Table(form), 0, 4).contains("The KOV may now hold part of the new settings"));
        auto *load = form->findChild<QPushButton *>("LoadLastHeldButton");
        // The button stays enabled after a cut-off Send; the refusal comes on the click, where it
        // can give its reason.
        QVERIFY(load->isEnabled());
        load->click();

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().caption, QString("Error"));
        const QString said = messages.first().message;
        // Only the fixed parts of the sentence are matched. The range has to begin at 013, the
        // memory at which the device fell silent.
        QVERIFY2(said.startsWith("Nothing was loaded: the send of ") &&
                     said.contains(" may have changed the memories 013-") &&
                     said.endsWith("Read the unit with \"Get Settings From RURe4\"."),
                 qPrintable(said));
        QCOMPARE(form->findChild<QLabel *>("StateLabel")->text(), said);
        QVERIFY(settingsImage == before);
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        QCOMPARE(window->UndoStack->count(), stepsBefore);
    }

    // The window and rure4-cli record the same Send, cut off at the same
    // memory, as the same row, but for who, when and for how long.
    void bothProgramsRecordACutOffSendAlike()
    {
        // The temporary folder is shared by all tests of the class, so an old file is removed
        // first; its rows would upset the count of two.
        const QString record = folder.filePath("both.sqlite");
        QFile::remove(record);
        // Has to be stored before Start(), so that the window opens this record and not the
        // default one.
        Configuration().setValue(RECORD_TARGET_KEY, "sqlite:" + record);
        const QString path = folder.filePath("k4.rure4");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One value lies on each side of the cut at memory 13: memory 4 is written and
            // recorded as 12, while memory 14 is never reached and is recorded as unknown instead
            // of 7.
            file.write("[RURe4 SETTINGS FILES]\r\nMemory004 = 12\r\nMemory014 = 7\r\n");
        }
        Start();
        QCOMPARE(devices->ApplyOptions(0, {"--silent-at", "13"}), QString());
        window->LoadSettingsFromFile(path);
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[4], 12);
        // Closing the window writes out its queued row before the command-line program sends to
        // the same unit and adds to the same file.
        window.reset();

        // The file named as the window names it.
        const QString here = QDir::currentPath();
        // The child process inherits the current folder, so it can be given the bare file name.
        // The old folder is restored before the exit code is checked, because a failed check
        // leaves the function at once.
        QVERIFY(QDir::setCurrent(folder.path()));
        const Result sent = RunCli({"send", "--record", "sqlite:" + record, "k4.rure4"});
        QVERIFY(QDir::setCurrent(here));
        QVERIFY2(sent.exitCode == 3, qPrintable(Text(sent)));

        QString error;
        LineRecord line(ParseRecordTarget("sqlite:" + record, &error), DefaultRecordPath());
        QVERIFY2(line.Open(&error), qPrintable(error));
        const QList<RecordedAction> actions =
            line.History(SimulatedDevices::SerialNumber(0), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(actions.size(), 2);
        // History is newest first, so the later run, that of the command-line program, is at 0.
        RecordedAction fromCli = actions.at(0);
        RecordedAction fromWindow = actions.at(1);
        QVERIFY(fromCli.session != fromWindow.session);
        QVERIFY(fromWindow.result.contains("The KOV may now hold part of the new settings"));
        QCOMPARE(fromWindow.memories.at(4), 12);
        QCOMPARE(fromWindow.memories.at(14), MEMORY_UNKNOWN);
        // Blanks the fields that rightly differ between two runs. The loop goes over pointers so
        // that the two rows themselves are changed and not copies.
        for (RecordedAction *action : {&fromCli, &fromWindow}) {
            action->id = QUuid();
            action->started = QDateTime();
            action->session.clear();
            action->durationMs = 0;
            action->station.clear();
            action->operatorName.clear();
        }
        // The single comparisons come first because they print the differing values on failure.
        // The comparison of whole rows at the end covers the remaining fields.
        QCOMPARE(fromWindow.result, fromCli.result);
        QCOMPARE(fromWindow.detail, fromCli.detail);
        QCOMPARE(fromWindow.memories, fromCli.memories);
        QCOMPARE(fromWindow.settingsFile, fromCli.settingsFile);
        QVERIFY(fromWindow == fromCli);
    }

    // A record that cannot be used leaves the device actions as they are and
    // is said once in the run.
    void aRecordThatCannotBeUsedIsSaidOnce_data()
    {
        QTest::addColumn<QString>("target"); // %1: a file, no folder
        QTest::addColumn<QString>("said");
        QTest::newRow("not writable") << "sqlite:%1/record.sqlite"
                                      << "cannot be written";
        QTest::newRow("no target") << "mysql://db/line"
                                   << "names no line record";
        // This row and the next carry a password in a URL that cannot be parsed. The test also
        // checks that the warning does not repeat it.
        QTest::newRow("a password in a malformed URL") << "postgresql://line:Secret@db:5432x/line"
                                                       << "names no line record";
        QTest::newRow("a password before an unclosed bracket")
            << "postgresql://line:Secret@[db/line"
            << "names no line record";
    }
    void aRecordThatCannotBeUsedIsSaidOnce()
    {
        QFETCH(QString, target);
        QFETCH(QString, said);
        const QString aFile = folder.filePath("not-a-folder");
        {
            QFile file(aFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The %1 becomes the path of a plain file, so the record would have to lie inside
        // something that is no folder. Targets without %1 pass through replace() unchanged.
        Configuration().setValue(RECORD_TARGET_KEY, QString(target).replace("%1", aFile));
        Start();
        devices->SetMemory(0, 6, 30);
        Click("GetButton");
        QCOMPARE(Edit("MemEdit006")->text(), QString("30"));
        // The warning may arrive after the Get has finished, so it is waited for rather than
        // expected at once.
        QTRY_COMPARE(ShownMessages().size(), 1);
        QVERIFY2(messages.first().caption == "Warning", qPrintable(ShownMessages().first()));
        QVERIFY2(messages.first().message.contains(said), qPrintable(ShownMessages().first()));
        QVERIFY2(!messages.first().message.contains("Secret"), qPrintable(ShownMessages().first()));

        Enter("MemEdit006", "41");
        Click("SendButton");
        QCOMPARE(devices->Memories(0)[6], 41);
        Click("GetButton");
        // Every action queued so far has been tried once the history answers.
        bool answered = false;
        // There may be no recorder at all, and then there is no queue to wait for.
        if (WindowRecorder *recorder = window->Recorder()) {
            recorder->History(SimulatedDevices::SerialNumber(0), window.get(),
                              [&answered](const RecordAnswer &) { answered = true; });
            QTRY_VERIFY(answered);
            // Handles events already posted, so that a second warning on its way would be counted
            // below.
            QCoreApplication::processEvents();
        }
        QCOMPARE(ShownMessages().size(), 1);
    }

    // A serial number is the unit's text: stored, found and shown as itself.
    void aSerialNumberIsShownAsItself_data()
    {
        QTest::addColumn<QString>("serial");
        // Each serial number would break one careless way of handling text. This one would end a
        // quoted literal if it were pasted into a statement.
        QTest::newRow("SQL") << "'); DROP TABLE actions;--";
        QTest::newRow("markup") << "<b>K4</b>&amp;";
        // Would be filled in if it passed through a second arg() call: "%1: %2" with this serial
        // number and then 5 gives "K4-5%2: %2".
        QTest::newRow("placeholders") << "K4-%1%2";
    }
    void aSerialNumberIsShownAsItself()
    {
        QFETCH(QString, serial);
        Start(Units{{.serial = serial}});
        Click("GetButton");
        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTRY_COMPARE(Table(form)->rowCount(), 1);
        QCOMPARE(form->findChild<QLineEdit *>("SerialEdit")->text(), serial);
        QCOMPARE(form->ShownSerial(), serial);
        auto *state = form->findChild<QLabel *>("StateLabel");
        // A label left to detect the format itself could render the markup row as bold text
        // instead of showing its tags.
        QCOMPARE(state->textFormat(), Qt::PlainText);
        QVERIFY2(state->text().contains(serial), qPrintable(state->text()));
        form->close();
        // Destroys the window and with it the dialog, so form must not be used from here on.
        const QList<RecordedAction> actions = RecordedAfterClosing(serial);
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().serial, serial);
    }

    // A row no action would leave is left out and said; a station's name of
    // 20 million characters is shown cut, in one cell of the table.
    void unreadableRowsAreSaidAndHugeTextsCut()
    {
        Start();
        Click("GetButton");
        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTRY_COMPARE(Table(form)->rowCount(), 1);
        QString error;
        const RecordTarget target =
            WindowRecordTarget(Configuration().value(RECORD_TARGET_KEY), &error);
        QCOMPARE(target.engine, RecordTarget::Engine::SQLite);
        // The hex text of 10,000,000 zero bytes is 20,000,000 characters of '0', each of which
        // then becomes 's'.
        QVERIFY(OnSqliteFile(target.path, {"UPDATE rure4_actions SET station = "
                                           "replace(hex(zeroblob(10000000)), '0', 's')"}));
        // Copies the row under a new id, with 'zz' between result and detail, which makes the copy
        // unreadable. No column names follow the table's name, so the SELECT has to list every
        // column in the table's own order.
        QVERIFY(OnSqliteFile(
            target.path,
            {"INSERT INTO rure4_actions SELECT '5f1c0b61-8f0e-4a4b-9d37-0c7b7f2a9e11', "
             "serial, usb_path, port, station, operator, session, command, attempt, "
             "started, duration_ms, result, 'zz', detail, firmware_before, "
             "firmware_after, image_sha256, settings_file, settings_sha256, memories, "
             "tool_version, sent FROM rure4_actions"}));

        // The rows were changed behind the dialog's back, so it has to ask the record again.
        form->ShowButtonClick();
        QTRY_VERIFY(!form->Waiting());
        QTableWidget *table = Table(form);
        QCOMPARE(table->rowCount(), 1);
        // 255 characters are kept and an ellipsis is added, which makes 256 in the cell.
        QCOMPARE(Cell(table, 0, 1), QString(255, u's') + QChar(0x2026));
        QCOMPARE(Cell(table, 0, 3), QString("get"));
        const QString state = form->findChild<QLabel *>("StateLabel")->text();
        QVERIFY2(state.startsWith("1 action on " + SimulatedDevices::SerialNumber(0)),
                 qPrintable(state));
        QVERIFY2(state.endsWith(" 1 row of the record could not be read and is left out."),
                 qPrintable(state));
        // The last column is hidden as long as no action waits to be sent to a shared record.
        QVERIFY(table->isColumnHidden(7));
        QCOMPARE(ShownMessages(), QStringList());
    }

    // Compare's read of the unit is listed in the window's own word for it.
    void compareIsListedAsCompare()
    {
        Start();
        Click("GetButton");
        window->CompareClick();
        auto *compare = window->findChild<TCompareForm *>("CompareForm");
        QVERIFY(compare);
        QVERIFY(compare->CompareWithUnit());
        compare->close();
        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QTRY_COMPARE(Table(form)->rowCount(), 2);
        // The two reads are told apart in the list: Compare's under its own name, the plain one as
        // "get".
        QCOMPARE(Cell(Table(form), 0, 3), QString("Compare"));
        QCOMPARE(Cell(Table(form), 1, 3), QString("get"));
    }

    // The actions that wait on this computer for a shared record are marked,
    // and a shared record away is said.
    void waitingActionsAreMarked_data()
    {
        QTest::addColumn<QString>("unreachable");
        QTest::addColumn<QString>("said");
        // The actions are built without memories, hence 0 of 160 known, and one of the two is
        // marked as waiting.
        QTest::newRow("shared record there")
            << QString()
            << "2 actions on K4-0042; what it last held is known for 0 of its 160 memories. "
               "Still to be sent from this computer to the shared record: 1 (marked "
               "\"waiting\").";
        QTest::newRow("shared record away")
            << "connection refused"
            << "2 actions on K4-0042; what it last held is known for 0 of its 160 memories. The "
               "shared record cannot be reached (connection refused): only the actions waiting "
               "on this computer are shown. Still to be sent from this computer to the shared "
               "record: 1 (marked \"waiting\").";
    }
    void waitingActionsAreMarked()
    {
        QFETCH(QString, unreachable);
        QFETCH(QString, said);
        RecordAnswer answer;
        for (int i = 0; i < 2; ++i) {
            RecordedAction action;
            action.id = QUuid::createUuid();
            action.serial = "K4-0042";
            action.command = i == 0 ? "send" : "get";
            // Action 0 starts at 12:00 and action 1 at 12:01, yet action 0 is expected in row 0:
            // the dialog keeps the order of the answer and does not sort by time.
            action.started = QDateTime(QDate(2026, 12, 17), QTime(12, i), Qt::UTC);
            answer.actions << action;
        }
        answer.waiting.insert(answer.actions.first().id);
        answer.unreachable = unreachable;
        TUnitHistoryForm::Inputs inputs;
        // Answers within the call instead of later. It holds a reference to answer, which is
        // declared before the form and so outlives it.
        inputs.history = [&answer](const QString &, const TUnitHistoryForm::Inputs::Answer &give) {
            give(answer);
        };
        TUnitHistoryForm form(inputs);
        form.ShowUnit("K4-0042");
        QTRY_VERIFY(!form.Waiting());
        QTableWidget *table = Table(&form);
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!table->isColumnHidden(7));
        QCOMPARE(table->horizontalHeaderItem(7)->text(), QString("Record"));
        QCOMPARE(Cell(table, 0, 7), QString("waiting"));
        QCOMPARE(Cell(table, 1, 7), QString());
        QCOMPARE(form.findChild<QLabel *>("StateLabel")->text(), said);
    }

    // With no unit chosen, the dialog asks for a serial number.
    void withoutAUnitTheDialogAsks()
    {
        // Start() is left out, so no simulated unit is set up for the window to choose.
        NewWindow();
        ShowWindow();
        TUnitHistoryForm *form = OpenHistory();
        QVERIFY(form);
        QCOMPARE(form->findChild<QLineEdit *>("SerialEdit")->text(), QString());
        QCOMPARE(Table(form)->rowCount(), 0);
        QVERIFY(!form->findChild<QPushButton *>("LoadLastHeldButton")->isEnabled());
        QVERIFY(form->findChild<QLabel *>("StateLabel")->text().contains("type the unit's USB"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it.
RURE4_TEST_MAIN(UnitHistoryTest)
#include "tst_unithistory.moc"
