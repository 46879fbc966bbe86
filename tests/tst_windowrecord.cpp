/*
 * Turns window actions into record entries and checks what is kept, resolves a stored setting into
 * a record target, overlays last held memories on current values, and closes a recorder while its
 * server is stalled. Small builders supply a fixed context, a finished action and a numbered
 * memory image, and the tests change only the fields they are about. The stall test depends on its
 * order: append until the server has seen a login, finish within a bound, read the local file,
 * then stop the server and wait for the thread.
 */
#include "app/WindowRecord.h"
#include "app/WindowRecorder.h"
#include "link/FirmwareCheck.h"
#include "record/LineRecord.h"
#include "record/RecordTarget.h"
#include "support/StalledPostgres.h"

#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace
{

// The values go in by position: station, operator, session, tool version, as the get test reads
// them back.
RecordContext Context()
{
    return RecordContext{"bench-2", "alice", "session-1", "1.2.3"};
}

// Sets no error, so an unchanged action is recorded as "ok" with code 0. Both firmware texts are
// equal; the update test overrides the later one.
WindowAction Done(const QString &command)
{
    WindowAction action;
    action.command = command;
    action.unit.portName = "ttyUSB1";
    action.unit.serialNumber = "K4-0042";
    action.unit.usbPath = "1-2.3";
    // A fixed time in UTC keeps the comparison independent of the clock and time zone of the
    // machine.
    action.started = QDateTime(QDate(2026, 12, 18), QTime(1, 2, 3), QTimeZone::utc());
    action.durationMs = 250;
    action.firmwareBefore = "4e";
    action.firmwareAfter = "4e";
    return action;
}

// Each memory holds its own number plus one, so memory 13 holds 14. A value that lands in the
// wrong place shows up, and no memory holds the 0 that an unfilled image would have.
MemoryImage Counting()
{
    MemoryImage image{};
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        image[std::size_t(memory)] = std::uint8_t(memory + 1);
    return image;
}

} // namespace

// What the window keeps of a device action, where it keeps it, and what the
// settings a unit last held make of the window's values.
class WindowRecordTest : public QObject
{
    Q_OBJECT

private slots:
    // Must run before any path is asked for: from here on QStandardPaths gives test locations
    // instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aGetKeepsWhoWhereAndTheMemoriesItRead()
    {
        WindowAction action = Done("get");
        action.memoriesHeld = MemoriesRead(Counting(), 'a');
        const RecordedAction recorded = RecordedWindowAction(action, Context());
        // Neither the action nor the context supplies an id, so only its presence can be checked.
        QVERIFY(!recorded.id.isNull());
        QCOMPARE(recorded.serial, QString("K4-0042"));
        QCOMPARE(recorded.usbPath, QString("1-2.3"));
        QCOMPARE(recorded.port, QString("ttyUSB1"));
        QCOMPARE(recorded.station, QString("bench-2"));
        QCOMPARE(recorded.operatorName, QString("alice"));
        QCOMPARE(recorded.session, QString("session-1"));
        QCOMPARE(recorded.toolVersion, QString("1.2.3"));
        QCOMPARE(recorded.command, QString("get"));
        QCOMPARE(recorded.started, action.started);
        QCOMPARE(recorded.durationMs, 250);
        QCOMPARE(recorded.result, QString("ok"));
        QCOMPARE(recorded.code, 0);
        QCOMPARE(recorded.firmwareBefore, QString("4e"));
        QCOMPARE(recorded.firmwareAfter, QString("4e"));
        QCOMPARE(recorded.memories.size(), RECORDED_MEMORY_COUNT);
        // The memories revision a has were read; the others are not known.
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            QCOMPARE(recorded.memories.at(memory), Supported(memory, 'a') ? memory + 1 : -1);
        // Guards the loop above: if revision a supported every memory, the -1 case would pass
        // without being tried.
        QVERIFY(recorded.memories.contains(-1));
    }

    void resultsAndCodes_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("update");
        QTest::addColumn<QList<int>>("adjusted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        QTest::newRow("sent") << 0 << 0 << QList<int>{} << "ok" << 0 << "";
        // Adjusted memories are named with three digits, 3 as 003, and the code stays 0: an
        // adjusted send still counts as a success.
        QTest::newRow("sent, adjusted")
            << 0 << 0 << QList<int>{3, 13} << "ok: adjusted 003, 013" << 0 << "";
        // The number in the text is the link error's own, while the code is 3 for a failed update
        // as well. The doubled line break of the error text is down to one here, and the test
        // turns that one into a space.
        QTest::newRow("link error")
            << int(LinkError::ReplyFailed) << 0 << QList<int>{}
            << "link error 3: The KOV did not answer.\rCheck it. Sent in part." << 3
            << "link error 3";
        QTest::newRow("update error")
            << 0 << int(BootloaderError::NotAcknowledged) << QList<int>{}
            << "update error 1: The update failed. Sent in part." << 3 << "update error 1";
    }
    void resultsAndCodes()
    {
        QFETCH(int, error);
        QFETCH(int, update);
        QFETCH(QList<int>, adjusted);
        QFETCH(QString, result);
        QFETCH(int, code);
        QFETCH(QString, detail);
        WindowAction action = Done("send");
        action.error = LinkError(error);
        // Both failure texts are set in every row, so the error values alone must decide which one
        // reaches the result, and a successful row must show neither.
        action.errorText = "The KOV did not answer.\r\rCheck it.";
        action.updateResult = BootloaderError(update);
        action.updateText = "The update failed.";
        action.adjusted = adjusted;
        action.note = code != 0 ? "Sent\r\rin part." : "";
        action.memoriesHeld = MemoriesRead(Counting(), 'f');
        action.settingsFile = "k4.rure4";
        action.settingsSha256 = QString(64, 'a');
        const RecordedAction recorded = RecordedWindowAction(action, Context());
        // One line each: the record's texts go into tables and reports.
        QCOMPARE(recorded.result, QString(result).replace("\r", " "));
        QCOMPARE(recorded.code, code);
        QCOMPARE(recorded.detail, detail);
        QCOMPARE(recorded.settingsFile, QString("k4.rure4"));
        QCOMPARE(recorded.settingsSha256, QString(64, 'a'));
        // What the unit holds is what the action says.
        QCOMPARE(recorded.memories, action.memoriesHeld);
    }

    // No memories are given to the action, and the record then has an empty list, not a full one
    // of -1 as for memories that a get could not read.
    void anUpdateKeepsTheImageAndBothFirmwares()
    {
        WindowAction action = Done("update-firmware");
        action.firmwareAfter = CarriedFirmwareText();
        action.imageSha256 = CarriedImageSha256();
        const RecordedAction recorded = RecordedWindowAction(action, Context());
        QCOMPARE(recorded.command, QString("update-firmware"));
        QCOMPARE(recorded.firmwareBefore, QString("4e"));
        QCOMPARE(recorded.firmwareAfter, CarriedFirmwareText());
        QCOMPARE(recorded.imageSha256.size(), 64);
        // Equal to its own lower-case form means that the hash has no upper-case digits; 64 is the
        // length of a SHA-256 in hexadecimal.
        QCOMPARE(recorded.imageSha256, recorded.imageSha256.toLower());
        QVERIFY(recorded.memories.isEmpty());
    }

    void whereTheWindowRecords_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        // An invalid QVariant stands for a setting never stored and gives the default file, unlike
        // the stored word "none", which turns recording off without an error.
        QTest::newRow("not set") << QVariant() << int(RecordTarget::Engine::SQLite)
                                 << "sqlite:" + DefaultRecordPath() << false;
        QTest::newRow("none") << QVariant("none") << int(RecordTarget::Engine::None) << "none"
                              << false;
        QTest::newRow("a file") << QVariant("sqlite:/srv/line.sqlite")
                                << int(RecordTarget::Engine::SQLite) << "sqlite:/srv/line.sqlite"
                                << false;
        QTest::newRow("shared") << QVariant("postgresql://db.line/production")
                                << int(RecordTarget::Engine::PostgreSQL)
                                << "postgresql://db.line/production" << false;
        QTest::newRow("another engine")
            << QVariant("mysql://db/line") << int(RecordTarget::Engine::None) << "none" << true;
        QTest::newRow("a password") << QVariant("postgresql://u:secret@db/line")
                                    << int(RecordTarget::Engine::None) << "none" << true;
        // The port is not a number, so the URL cannot be taken apart properly; the error must
        // still not repeat the password.
        QTest::newRow("a password in a malformed URL")
            << QVariant("postgresql://u:secret@db:5432x/line") << int(RecordTarget::Engine::None)
            << "none" << true;
        QTest::newRow("a password before an unclosed bracket")
            << QVariant("postgresql://u:secret@[db/line") << int(RecordTarget::Engine::None)
            << "none" << true;
        QTest::newRow("a list") << QVariant(QStringList{"sqlite:a", "sqlite:b"})
                                << int(RecordTarget::Engine::None) << "none" << true;
    }
    void whereTheWindowRecords()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, engine);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        QString error;
        const RecordTarget target = WindowRecordTarget(stored, &error);
        QCOMPARE(int(target.engine), engine);
        QCOMPARE(target.Shown(), shown);
        // A refused setting and a chosen "none" give the same target, so the error text is what
        // tells them apart.
        QCOMPARE(!error.isEmpty(), refused);
        QVERIFY(!error.contains("secret"));
    }

    // Closing the window waits a bounded time for a shared record that lets
    // it log in and then answers nothing: the actions given to the record
    // are kept in the local file, to be sent later, and the record's thread
    // is left to end with the program, which does not wait for it.
    void closingWaitsForNoStalledRecord()
    {
        StalledPostgres stalled;
        QVERIFY(stalled.Listening());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString local = folder.filePath(QStringLiteral("local.sqlite"));
        QString error;
        const RecordTarget target = ParseRecordTarget(stalled.Url(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QList<QUuid> ids;
        {
            // The recorder has its own scope, so it is gone before the local file is examined,
            // while the server outlives it and stays stalled.
            WindowRecorder recorder(target, local);
            for (const QString &serial : {QStringLiteral("K4-0001"), QStringLiteral("K4-0002")}) {
                RecordedAction action = NewRecordedAction(Context(), QStringLiteral("get"));
                action.serial = serial;
                // The size is read before the id is added, so the actions start at 01:02:00 and
                // 01:02:01, which gives them a definite order.
                action.started =
                    QDateTime(QDate(2026, 12, 18), QTime(1, 2, int(ids.size())), QTimeZone::utc());
                ids << action.id;
                recorder.Append(action);
                // The first holds the record's thread at the server.
                QTRY_VERIFY_WITH_TIMEOUT(stalled.LoggedIn() > 0, 60000);
            }
            recorder.Finish(1000);
            QVERIFY(WindowRecorder::ThreadLeft());
        }
        {
            // Both wait to be sent, each once.
            LineRecord spool(target, local);
            // The server is still silent here, so opening and counting must work from the local
            // file.
            QVERIFY2(spool.Open(&error), qPrintable(error));
            QCOMPARE(spool.Waiting(&error), 2);
            // The same file opened as a plain SQLite record, to read the actions themselves and
            // not just their number.
            LineRecord file(ParseRecordTarget(QStringLiteral("sqlite:") + local, &error), {});
            QVERIFY2(file.Open(&error), qPrintable(error));
            QList<QUuid> kept;
            for (const RecordedAction &action : file.Actions({}, {}, &error))
                kept << action.id;
            // Comparing whole lists checks the order too, and that no action is missing or
            // doubled.
            QCOMPARE(kept, ids);
        }
        // The server goes, and with it the thread's wait; it ends, and its
        // connections with it.
        stalled.Stop();
        // The list covers the whole process, so it empties only when spool and file, closed with
        // the block above, have let go of their connections as well.
        QTRY_VERIFY_WITH_TIMEOUT(QSqlDatabase::connectionNames().isEmpty(), 60000);
        // The thread left behind is gone too, once it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!WindowRecorder::ThreadLeft(), 60000);
    }

    void lastHeldTakesTheKnownMemoriesOnly()
    {
        MemoryImage current{};
        current.fill(7);
        QList<int> lastHeld(RECORDED_MEMORY_COUNT, -1);
        lastHeld[0] = 3;
        lastHeld[6] = 30;
        // Zero is a value the unit held, not a gap; only -1 means unknown. So 3 memories are
        // loaded here, and the rest keep the 7 of the current image.
        lastHeld[159] = 0;
        const LastHeldValues held = WithLastHeld(current, lastHeld);
        QCOMPARE(held.loaded, 3);
        QCOMPARE(held.unknown, MEMORY_COUNT - 3);
        QCOMPARE(held.values[0], 3);
        QCOMPARE(held.values[6], 30);
        QCOMPARE(held.values[159], 0);
        QCOMPARE(held.values[1], 7);
        QCOMPARE(held.values[158], 7);

        // An empty list is accepted like one full of -1: nothing is loaded and the current values
        // come back unchanged.
        const LastHeldValues none = WithLastHeld(current, {});
        QCOMPARE(none.loaded, 0);
        QCOMPARE(none.unknown, MEMORY_COUNT);
        QVERIFY(none.values == current);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(WindowRecordTest)
#include "tst_windowrecord.moc"
