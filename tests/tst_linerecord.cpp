// The line record against both of its engines: a SQLite file, and a
// PostgreSQL server of the test's own. Every test runs once for each.

#include "record/LineRecord.h"
#include "record/LineReport.h"
#include "record/RecordRow.h"
#include "settings/WriteTarget.h"
#include "support/PostgresCluster.h"
#include "support/SharedFolder.h"
#include "support/SqliteByHand.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace
{

// Makes a complete, successful looking action. Each call draws a new id, and the id decides
// whether two actions are the same one, so a test that needs the same action twice has to keep the
// object, not call this again with equal arguments.
RecordedAction Action(const QString &serial, const QDateTime &started,
                      const QString &station = QStringLiteral("bench-1"))
{
    RecordedAction action;
    action.id = QUuid::createUuid();
    action.serial = serial;
    action.usbPath = QStringLiteral("1-2.3");
    action.port = QStringLiteral("ttyUSB0");
    action.station = station;
    action.operatorName = QStringLiteral("tech");
    action.session = QStringLiteral("4b0c");
    action.command = QStringLiteral("send");
    action.started = started;
    action.durationMs = 1234;
    action.result = QStringLiteral("ok");
    action.firmwareBefore = QStringLiteral("4f");
    action.firmwareAfter = QStringLiteral("4f");
    action.settingsFile = QStringLiteral("front-door.rure4");
    action.settingsSha256 = QString(64, u'a');
    action.toolVersion = QStringLiteral("1.4.0.0");
    return action;
}

// The 125 milliseconds are deliberate ballast for the comparisons: an engine that dropped the
// fraction of a second would give back an action unequal to the one put in.
const QDateTime noon = QDateTime(QDate(2026, 12, 17), QTime(12, 0, 0, 125), Qt::UTC);

// What a station process does in the concurrency test: count actions into
// the record, each with an id of its own.
int WriteActions(const QString &targetText, const QString &localPath, int count,
                 const QString &station)
{
    // Runs in a child process started by eightStationsAtOnce, so the outcome travels as the exit
    // code: 1 when the record cannot be opened or an action cannot be appended, 2 when all were
    // appended but some still wait, 0 otherwise. The reason for a 1 goes to the error output.
    QString error;
    const RecordTarget target = ParseRecordTarget(targetText, &error);
    LineRecord record(target, localPath);
    if (!record.Open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        RecordedAction action =
            Action(QStringLiteral("%1-%2").arg(station).arg(i), noon.addSecs(i), station);
        if (!record.Append(action, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    // With a shared record Append also succeeds when the action is only kept locally, so success
    // of each call does not show that the server has them. The number still waiting does.
    return record.Check().waiting == 0 ? 0 : 2;
}

} // namespace

// The global column postgres, false and then true, chooses the engine for a run, and the helpers
// below hide the difference from the tests. Each run gets a new folder, and on PostgreSQL a new
// database in the one cluster, so no test meets rows of another.
class LineRecordTest : public QObject
{
    Q_OBJECT

    PostgresCluster cluster;
    // Held by pointer so that init can put a new folder in its place; the assignment destroys the
    // previous one together with its files.
    std::unique_ptr<QTemporaryDir> folder;
    // Counted up through the whole run and not set back, because the databases line1, line2 and so
    // on all stay in the same cluster and their names must differ.
    int databases = 0;
    // Set by init in the PostgreSQL runs only; use it where Postgres() is true.
    QString postgresUrl;

    bool Postgres() const
    {
        QFETCH_GLOBAL(bool, postgres);
        return postgres;
    }
    // One path with two roles: for SQLite it is the record itself, for PostgreSQL the file in
    // which actions wait until the server has them.
    QString LocalPath() const { return folder->filePath("local.sqlite"); }
    QString TargetText() const
    {
        return Postgres() ? postgresUrl : QStringLiteral("sqlite:") + LocalPath();
    }
    RecordTarget Target() const
    {
        QString error;
        return ParseRecordTarget(TargetText(), &error);
    }
    // The number of rows, and of different ids, where the record keeps them.
    std::pair<int, int> Stored()
    {
        // The server is asked directly, past the program's own reading code. Both numbers arrive
        // as one text, such as "800 800", which is split at the space. The last part of the URL
        // after a slash is the database's name, and -1 for a failed query equals no count a test
        // expects.
        if (Postgres()) {
            QString output;
            if (!cluster.Sql("SELECT COUNT(*) || ' ' || COUNT(DISTINCT id) FROM rure4_actions",
                             postgresUrl.section(u'/', -1), &output))
                return {-1, -1};
            const QStringList counts = output.trimmed().split(u' ');
            return {counts.value(0).toInt(), counts.value(1).toInt()};
        }
        // The SQLite side reads through a second LineRecord on the same file. Actions leaves
        // unreadable rows out, so this counts readable actions, while the SQL above counts all
        // rows.
        LineRecord record(Target(), LocalPath());
        QString error;
        record.Open(&error);
        const QList<RecordedAction> all = record.Actions({}, {}, &error);
        QSet<QUuid> ids;
        for (const RecordedAction &action : all)
            ids.insert(action.id);
        return {int(all.size()), int(ids.size())};
    }

    // Changes the record behind the program's back, as another program or a
    // hand may.
    bool Tamper(const QString &statement)
    {
        // Runs the statement without LineRecord, so none of its checks apply. The caller must look
        // at the result: a statement the engine refused would leave the row as it was, and the
        // test would then check nothing.
        if (Postgres()) {
            const bool done = cluster.Sql(statement, postgresUrl.section(u'/', -1));
            if (!done)
                qWarning() << cluster.Error();
            return done;
        }
        return OnSqliteFile(LocalPath(), {statement});
    }
    // A text of 20 million characters, made by the database itself.
    static QString Huge(bool postgres, char character)
    {
        // SQLite has no repeat(), so the text is built from 10,000,000 zero bytes: hex() writes
        // each as "00", which makes 20,000,000 zeros, and replace() turns them into the wanted
        // character.
        return postgres
                   ? QStringLiteral("repeat('%1', 20000000)").arg(character)
                   : QStringLiteral("replace(hex(zeroblob(10000000)), '0', '%1')").arg(character);
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }
    // Runs once for the whole table of engines, so the cluster is up during the SQLite runs as
    // well, and a machine where it cannot start runs none of the tests.
    void initTestCase() { QVERIFY2(cluster.Start(), qPrintable(cluster.Error())); }

    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        if (Postgres()) {
            // CREATE DATABASE has to be sent over a connection to a database that already exists,
            // hence "postgres" as the second argument.
            const QString name = QStringLiteral("line%1").arg(++databases);
            QVERIFY2(cluster.Sql("CREATE DATABASE " + name, "postgres"),
                     qPrintable(cluster.Error()));
            postgresUrl = cluster.Url(name);
        }
    }

    // Whatever a device or a file put into the texts comes back as it went
    // in, and the SQL stays the program's own.
    void keepsEveryFieldOfAnAction()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        // Pasted into a statement unquoted, this serial number would close its string and drop the
        // table. It must come back as plain text, and the count at the end shows that the table is
        // still there.
        RecordedAction action = Action("K4-0042'); DROP TABLE rure4_actions; --", noon);
        // Line break, quotation marks, tab, backslash and an escape character: those that a
        // careless way of storing or joining texts would change.
        action.detail = QStringLiteral("Memory003: 6 -> 1\nMemory004: \"12\" -> 2\t\\ \x1b[31m");
        action.result = QStringLiteral("link error 3: Could not read data from KOV.");
        action.code = 3;
        action.attempt = 2;
        action.operatorName = QString::fromUtf8("Zo\u00eb \u6f22");
        action.imageSha256 = QString(64, u'f');
        // The list has its full length, with a value near its start and 0xFF, the largest a byte
        // holds, at index 140, so a shift of places or a narrowing of values would show in the
        // comparison.
        action.memories = QList<int>(RECORDED_MEMORY_COUNT, -1);
        action.memories[3] = 6;
        action.memories[140] = 0xFF;
        QVERIFY2(record.Append(action, &error), qPrintable(error));

        const QList<RecordedAction> history = record.History(action.serial, &error);
        QCOMPARE(error, QString());
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0], action);
        QCOMPARE(Stored(), std::make_pair(1, 1));
    }

    void historyIsTheUnitsActionsNewestFirst()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        const RecordedAction first = Action("K4-0042", noon);
        RecordedAction other = Action("K4-0043", noon.addSecs(30));
        RecordedAction last = Action("K4-0042", noon.addDays(1));
        last.command = QStringLiteral("get");
        // Only one millisecond after the first, so an order by whole seconds could not tell the
        // two apart.
        RecordedAction middle = Action("K4-0042", noon.addMSecs(1));
        middle.station = QStringLiteral("bench-2");
        // Appended as first, other, last, middle, which is not the order of time: the answer must
        // be sorted by the start, not by when the rows came in.
        for (const RecordedAction &action : {first, other, last, middle})
            QVERIFY2(record.Append(action, &error), qPrintable(error));

        const QList<RecordedAction> history = record.History("K4-0042", &error);
        QCOMPARE(error, QString());
        QCOMPARE(history, (QList<RecordedAction>{last, middle, first}));
        // A serial number nobody recorded gives an empty list.
        QCOMPARE(record.History("K4-9999", &error), QList<RecordedAction>());
    }

    void actionsSinceATimeOfAStation()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        const RecordedAction before = Action("A", noon.addSecs(-1), "bench-1");
        // Exactly at the time asked for below, so it tests that the limit is inclusive; the action
        // one second earlier must stay out.
        const RecordedAction at = Action("B", noon, "bench-1");
        const RecordedAction elsewhere = Action("C", noon.addSecs(5), "bench-2");
        const RecordedAction after = Action("D", noon.addSecs(9), "bench-1");
        for (const RecordedAction &action : {after, before, elsewhere, at})
            QVERIFY2(record.Append(action, &error), qPrintable(error));

        // Oldest first here, the reverse of History.
        QCOMPARE(record.Actions(noon, "bench-1", &error), (QList<RecordedAction>{at, after}));
        QCOMPARE(record.Actions(noon, {}, &error), (QList<RecordedAction>{at, elsewhere, after}));
        // An empty time and an empty station each mean no restriction, so all four come back.
        QCOMPARE(record.Actions({}, {}, &error).size(), 4);
        QCOMPARE(error, QString());
    }

    // A row that holds what no action has is left out of every answer and
    // counted, and the others are read as ever; it never counts as a pass.
    void anUnreadableRowIsLeftOutAndCounted_data()
    {
        // SQLite lets a text or a fraction into an integer column, which PostgreSQL refuses; those
        // rows have an empty value for PostgreSQL and are skipped there. NULL is the other way
        // round and is left to PostgreSQL.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sqlite"); // the value put there; empty: not possible
        QTest::addColumn<QString>("postgres");
        QTest::newRow("code as text") << "code"
                                      << "'zz'"
                                      << "";
        // 1099511627776 is 2 to the power of 40, whose low 32 bits are all zero: cut to an int it
        // would read as code 0, a pass. 2147483647 is the largest value a 32-bit integer column
        // holds.
        QTest::newRow("code past an exit status") << "code"
                                                  << "1099511627776"
                                                  << "2147483647";
        // The first number past one byte. Its low eight bits are zero, so a cut to a byte would
        // again turn a bad row into a pass.
        QTest::newRow("code 256") << "code"
                                  << "256"
                                  << "256";
        QTest::newRow("negative code") << "code"
                                       << "-1"
                                       << "-1";
        // Rounded down to an integer this would be 0, so the value has to be refused before it is
        // converted.
        QTest::newRow("code a fraction") << "code"
                                         << "0.5"
                                         << "";
        QTest::newRow("attempt 0") << "attempt"
                                   << "0"
                                   << "0";
        QTest::newRow("attempt as text") << "attempt"
                                         << "'first'"
                                         << "";
        QTest::newRow("negative duration") << "duration_ms"
                                           << "-5"
                                           << "-5";
        QTest::newRow("memories") << "memories"
                                  << "'xyz'"
                                  << "'xyz'";
        QTest::newRow("memories too long") << "memories" << Huge(false, '0') << Huge(true, '0');
        // PostgreSQL checks what goes into a time column, so a word will not do there; "infinity"
        // is a value it accepts and no action can have started at.
        QTest::newRow("started") << "started"
                                 << "'yesterday'"
                                 << "'infinity'";
        QTest::newRow("id") << "id"
                            << "'not-a-uuid'"
                            << "'not-a-uuid'";
        QTest::newRow("NULL") << "station"
                              << ""
                              << "NULL";
    }
    void anUnreadableRowIsLeftOutAndCounted()
    {
        QFETCH(QString, column);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        const QString value = Postgres() ? postgres : sqlite;
        if (value.isEmpty())
            QSKIP("this engine keeps no such value");
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        // The readable action is a failure on purpose. With one failed and none passed expected in
        // the report, a bad row taken for a pass would show at once.
        RecordedAction good = Action("K4-0042", noon);
        good.code = 3;
        good.result = QStringLiteral("link error 3: no reply");
        RecordedAction bad = Action("K4-0042", noon.addSecs(60));
        // The bad row is the newer one and the only one with memories, so an empty answer from
        // LastHeldMemories further down shows that nothing was taken from it.
        bad.memories = QList<int>(RECORDED_MEMORY_COUNT, 7);
        QVERIFY2(record.Append(good, &error), qPrintable(error));
        QVERIFY2(record.Append(bad, &error), qPrintable(error));
        // The column is declared NOT NULL, so the constraint has to go before the update can put a
        // NULL there.
        if (Postgres() && value == "NULL")
            QVERIFY(Tamper("ALTER TABLE rure4_actions ALTER COLUMN station DROP NOT NULL"));
        // The id is matched in the form without braces, which is how the record writes it. In the
        // row that changes the id itself, the old one still selects the row.
        QVERIFY(Tamper(QStringLiteral("UPDATE rure4_actions SET %1 = %2 WHERE id = '%3'")
                           .arg(column, value, bad.id.toString(QUuid::WithoutBraces))));

        // The Ask methods return the error, the actions and the number of unreadable rows
        // together. An unreadable row is no error: that text stays empty and the count goes to 1.
        const RecordAnswer history = record.AskHistory("K4-0042");
        QCOMPARE(history.error, QString());
        QCOMPARE(history.actions, QList<RecordedAction>{good});
        QCOMPARE(history.unreadable, 1);
        const RecordAnswer all = record.AskActions({}, {});
        QCOMPARE(all.error, QString());
        QCOMPARE(all.actions, QList<RecordedAction>{good});
        QCOMPARE(all.unreadable, 1);
        const LineReport report = MakeLineReport(all.actions);
        QCOMPARE(report.line.done, 1);
        QCOMPARE(report.line.passed, 0);
        QCOMPARE(report.line.failed, 1);
        QCOMPARE(LastHeldMemories(history.actions), QList<int>());
        // The actions alone, as before.
        QCOMPARE(record.History("K4-0042", &error), QList<RecordedAction>{good});
        QCOMPARE(error, QString());
    }

    // A text far longer than an action writes is cut in the database, and
    // ends with a mark; one of the longest an action may have is whole.
    void longTextsAreCut()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        RecordedAction action = Action("K4-0042", noon);
        // Exactly as long as the limit, so it must come back whole; one character more would be
        // cut.
        action.operatorName = QString(RECORD_TEXT_LIMIT, u'o');
        QVERIFY2(record.Append(action, &error), qPrintable(error));
        // There is no WHERE because the table holds this one row.
        QVERIFY(
            Tamper(QStringLiteral("UPDATE rure4_actions SET station = %1, result = %2, detail = %3")
                       .arg(Huge(Postgres(), 's'), Huge(Postgres(), 'r'), Huge(Postgres(), 'd'))));

        const RecordAnswer history = record.AskHistory("K4-0042");
        QCOMPARE(history.error, QString());
        QCOMPARE(history.unreadable, 0);
        QCOMPARE(history.actions.size(), 1);
        const RecordedAction &read = history.actions.first();
        // The mark counts towards the limit: RECORD_TEXT_LIMIT - 1 letters and the ellipsis U+2026
        // make a text of exactly the limit. The detail has a limit of its own, with the same rule.
        QCOMPARE(read.station, QString(RECORD_TEXT_LIMIT - 1, u's') + QChar(0x2026));
        QCOMPARE(read.result, QString(RECORD_TEXT_LIMIT - 1, u'r') + QChar(0x2026));
        QCOMPARE(read.detail, QString(RECORD_DETAIL_LIMIT - 1, u'd') + QChar(0x2026));
        QCOMPARE(read.operatorName, action.operatorName);
        QCOMPARE(read.serial, action.serial);
        QCOMPARE(read.started, action.started);
        QCOMPARE(record.AskActions({}, {}).actions.size(), 1);
    }

    // With a shared record, a question asks the shared database and the
    // actions that wait here, never what the local file holds besides: the
    // actions already sent, and those this computer kept before it shared a
    // record. When the shared one is away, those waiting are the answer.
    void aSharedRecordIsAskedWithWhatWaitsHere()
    {
        if (!Postgres())
            QSKIP("a SQLite record is its file");
        QString error;
        // Six actions of this computer's own, before it shared a record.
        QList<RecordedAction> before;
        {
            // Target and local path are the same file here, which makes it a record of its own.
            // The braces close it before the same file serves as the waiting place of a shared
            // record.
            LineRecord standalone(ParseRecordTarget("sqlite:" + LocalPath(), &error), LocalPath());
            QVERIFY2(standalone.Open(&error), qPrintable(error));
            for (int i = 0; i < 6; ++i) {
                // Odd numbers go to K4-0042 and even ones to K4-0050, so three of the six share
                // the serial number asked for later. If the local file were read as a whole they
                // would turn up in that history.
                before << Action(
                    QStringLiteral("K4-%1").arg(i % 2 ? 42 : 50, 4, 10, QLatin1Char('0')),
                    noon.addSecs(-3600 + i), "bench-9");
                QVERIFY2(standalone.Append(before.last(), &error), qPrintable(error));
            }
        }
        // Seventeen actions of the line, three of them this computer's.
        QList<RecordedAction> line;
        {
            // Another computer of the line: the same server, but a local file of its own, so
            // nothing it sends passes through this computer's file.
            LineRecord other(Target(), folder->filePath("other.sqlite"));
            QVERIFY2(other.Open(&error), qPrintable(error));
            for (int i = 0; i < 14; ++i) {
                // The first three are for K4-0042, the other eleven for K4-0103 to K4-0113, one
                // second apart from noon on.
                line << Action(
                    QStringLiteral("K4-%1").arg(i < 3 ? 42 : 100 + i, 4, 10, QLatin1Char('0')),
                    noon.addSecs(i), "bench-2");
                QVERIFY2(other.Append(line.last(), &error), qPrintable(error));
            }
        }
        LineRecord record(Target(), LocalPath());
        QVERIFY2(record.Open(&error), qPrintable(error));
        for (int i = 0; i < 3; ++i) {
            // Starting 100 seconds after noon keeps line in the order of time, which is the order
            // AskActions is expected to answer in.
            line << Action(QStringLiteral("K4-%1").arg(200 + i, 4, 10, QLatin1Char('0')),
                           noon.addSecs(100 + i), "bench-1");
            QVERIFY2(record.Append(line.last(), &error), qPrintable(error));
        }
        // Two that wait here to be sent.
        const QList<RecordedAction> waiting = {Action("K4-0042", noon.addSecs(200), "bench-1"),
                                               Action("K4-0300", noon.addSecs(201), "bench-1")};
        {
            // Written straight into the local file, because Append would send them at once while
            // the server is up. The false leaves them marked as not yet sent, as the waiting sets
            // below confirm.
            RecordDatabase local(ParseRecordTarget("sqlite:" + LocalPath(), &error));
            QVERIFY2(local.Open(&error), qPrintable(error));
            for (const RecordedAction &action : waiting)
                QVERIFY2(local.Insert(action, false, &error), qPrintable(error));
        }

        const RecordAnswer all = record.AskActions({}, {});
        QCOMPARE(all.error, QString());
        QCOMPARE(all.unreachable, QString());
        // Seventeen shared actions and the two that wait, merged by time. The six older ones stay
        // out, although the question sets no limit of time or station, and so does a second copy
        // of what this computer has already sent.
        QCOMPARE(all.actions, line + waiting);
        QCOMPARE(all.waiting, (QSet<QUuid>{waiting[0].id, waiting[1].id}));
        const RecordAnswer history = record.AskHistory("K4-0042");
        // Newest first: the waiting action at 200 seconds, then the line's three at 2, 1 and 0.
        QCOMPARE(history.actions, (QList<RecordedAction>{waiting[0], line[2], line[1], line[0]}));
        QCOMPARE(history.waiting, QSet<QUuid>{waiting[0].id});

        // The shared record away: what waits here, and why the rest is not.
        LineRecord away(ParseRecordTarget("postgresql://rure4@127.0.0.1:1/line", &error),
                        LocalPath());
        // Opening succeeds although nothing answers at that address: the local file is enough to
        // begin with.
        QVERIFY2(away.Open(&error), qPrintable(error));
        const RecordAnswer alone = away.AskActions({}, {});
        // A server that is away is reported in unreachable, not in error, so a caller can still
        // show the actions that were found.
        QCOMPARE(alone.error, QString());
        QVERIFY2(alone.unreachable.contains("127.0.0.1"), qPrintable(alone.unreachable));
        QCOMPARE(alone.actions, waiting);
        QCOMPARE(alone.waiting, (QSet<QUuid>{waiting[0].id, waiting[1].id}));
    }

    // An action sent again (a retried sync) is there once.
    void anActionIsKeptOnce()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        const RecordedAction action = Action("K4-0042", noon);
        QVERIFY2(record.Append(action, &error), qPrintable(error));
        // The same object and so the same id. The second Append must succeed as well, since a
        // station that sends again cannot know whether its first attempt arrived.
        QVERIFY2(record.Append(action, &error), qPrintable(error));
        // Sync returns how many actions still wait, not how many it sent.
        QCOMPARE(record.Sync(&error), 0);
        QCOMPARE(Stored(), std::make_pair(1, 1));
    }

    void schemaVersionIsKeptAndANewerOneRefused()
    {
        {
            // The braces end this record, so its connection is closed before the version is
            // changed from outside.
            LineRecord record(Target(), LocalPath());
            QString error;
            QVERIFY2(record.Open(&error), qPrintable(error));
            const LineRecord::Status status = record.Check();
            QVERIFY(status.reachable);
            QCOMPARE(status.schemaVersion, 1);
            QCOMPARE(status.shared, Postgres());
        }
        if (Postgres()) {
            QVERIFY2(
                cluster.Sql("UPDATE rure4_schema SET version = 7", postgresUrl.section(u'/', -1)),
                qPrintable(cluster.Error()));
        } else {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "older");
            database.setDatabaseName(LocalPath());
            QVERIFY(database.open());
            QVERIFY(QSqlQuery(database).exec("UPDATE rure4_schema SET version = 7"));
            database.close();
            // removeDatabase wants no QSqlDatabase left that refers to the connection, so the
            // variable is emptied first.
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase("older");
        }
        LineRecord record(Target(), LocalPath());
        QString error;
        const QString refusal = "the record has schema version 7, made by a newer RURe4; this one "
                                "knows versions up to 1";
        // The same refusal has two effects. A shared record still has its local file to fall back
        // on, so Open succeeds and only Check tells why nothing is sent. A SQLite record has
        // nowhere else to write, so Open itself fails.
        if (Postgres()) {
            // The shared record is refused, and the action waits in the
            // local file.
            QVERIFY2(record.Open(&error), qPrintable(error));
            const LineRecord::Status status = record.Check();
            QVERIFY(!status.reachable);
            QCOMPARE(status.error, refusal);
            QVERIFY(record.Append(Action("K4-0042", noon), &error));
            QCOMPARE(record.Check().waiting, 1);
        } else {
            QVERIFY(!record.Open(&error));
            QCOMPARE(error, refusal);
        }
    }

    // Eight stations recording at once into one record: every action there
    // once.
    void eightStationsAtOnce()
    {
        // The stations are processes, not threads, so that they meet only in the database, with a
        // connection and locks of their own, as separate computers do.
        QList<QProcess *> stations;
        for (int i = 1; i <= 8; ++i) {
            auto *station = new QProcess(this);
            station->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each station of a shared record keeps its waiting actions in a
            // file of its own computer's.
            const QString local = Postgres()
                                      ? folder->filePath(QStringLiteral("station%1.sqlite").arg(i))
                                      : LocalPath();
            // Starts this same program again. With its own name and the five arguments given here
            // argc is 6, which is what main looks for before it takes the --write-actions way.
            station->start(QCoreApplication::applicationFilePath(),
                           {"--write-actions", TargetText(), local, "100",
                            QStringLiteral("station%1").arg(i)});
            stations << station;
        }
        for (QProcess *station : stations) {
            // All eight are already running, so waiting for them one after another does not put
            // them in a row. The limit is 240 seconds for each.
            QVERIFY(station->waitForFinished(240000));
            QCOMPARE(station->exitStatus(), QProcess::NormalExit);
            QCOMPARE(station->exitCode(), 0);
        }
        // Eight stations with 100 actions each. Equal numbers of rows and of ids show that none
        // was lost and none written twice.
        QCOMPARE(Stored(), std::make_pair(800, 800));
    }

    // The shared server stops in the middle of a session and comes back:
    // every action arrives, once, after the wait the failure started.
    void actionsWaitWhileTheServerIsAway()
    {
        if (!Postgres())
            QSKIP("a SQLite file is never away");
        qint64 now = 0;
        // The record takes its clock from this function, so the test passes the wait by raising
        // now instead of sleeping. The variable is captured by reference and has to outlive the
        // record.
        LineRecord record(Target(), LocalPath(), [&now] { return now; });
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        QVERIFY2(record.Append(Action("K4-0001", noon), &error), qPrintable(error));
        QCOMPARE(record.Check().waiting, 0);

        QVERIFY2(cluster.Stop(), qPrintable(cluster.Error()));
        // Append succeeds with the server stopped, because keeping the action in the local file is
        // enough. The failed attempt to send it starts the wait.
        QVERIFY2(record.Append(Action("K4-0002", noon.addSecs(1)), &error), qPrintable(error));
        QVERIFY2(record.Append(Action("K4-0003", noon.addSecs(2)), &error), qPrintable(error));
        const LineRecord::Status away = record.Check();
        QVERIFY(!away.reachable);
        QVERIFY(!away.error.isEmpty());
        QCOMPARE(away.waiting, 2);
        // The unit's history still shows what waits.
        QCOMPARE(record.History("K4-0003", &error).size(), 1);

        QVERIFY2(cluster.Restart(), qPrintable(cluster.Error()));
        // Not tried again before the wait is over.
        now += RECORD_RETRY_FIRST_MS - 1;
        // The server is back, but one millisecond of the wait is left, so this action only joins
        // the two that wait, which makes the 3 returned by Sync below.
        QVERIFY2(record.Append(Action("K4-0004", noon.addSecs(3)), &error), qPrintable(error));
        QCOMPARE(record.Sync(&error), 3);
        // The 1 ms that is left is told as 1 s: the message rounds up, so it does not promise a
        // try after 0 seconds.
        QVERIFY2(error.startsWith("not tried again for 1 s: "), qPrintable(error));
        // One more millisecond ends the first wait of 30 seconds. That this is enough also shows
        // that the calls made meanwhile did not count as further failures, which would have
        // doubled it.
        now += 1;
        QCOMPARE(record.Sync(&error), 0);
        QCOMPARE(record.Check().waiting, 0);
        QCOMPARE(Stored(), std::make_pair(4, 4));
        // Syncing again with nothing waiting must leave the rows as they are.
        QCOMPARE(record.Sync(&error), 0);
        QCOMPARE(Stored(), std::make_pair(4, 4));
    }

    void unreachableAtStartKeepsActions()
    {
        if (!Postgres())
            QSKIP("a SQLite file is never away");
        // A port nothing listens on.
        QString error;
        // Port 1 of this computer: the connection is refused at once instead of running into a
        // time-out.
        const RecordTarget nowhere =
            ParseRecordTarget(QStringLiteral("postgresql://rure4@127.0.0.1:1/line"), &error);
        LineRecord record(nowhere, LocalPath());
        QVERIFY2(record.Open(&error), qPrintable(error));
        QVERIFY2(record.Append(Action("K4-0042", noon), &error), qPrintable(error));
        const LineRecord::Status status = record.Check();
        QVERIFY(!status.reachable);
        QVERIFY2(status.error.contains("127.0.0.1"), qPrintable(status.error));
        QCOMPARE(status.waiting, 1);
        // The one action still waits, and the failed attempt takes nothing out of the local file.
        QCOMPARE(record.Sync(&error), 1);
    }

    // A file another connection holds locked beyond the busy time-out loses
    // the action kept meanwhile, and only that one: the next is kept (and,
    // for a shared record, sent) once the lock is released.
    void aLockedFileLosesOnlyWhatWasDoneMeanwhile()
    {
        LineRecord record(Target(), LocalPath());
        QString error;
        QVERIFY2(record.Open(&error), qPrintable(error));
        QVERIFY2(record.Append(Action("K4-0001", noon), &error), qPrintable(error));
        const QString name = QStringLiteral("holder");
        {
            // The braces matter: the connection's variable and the query on it must both be gone
            // before removeDatabase is called with the name.
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            holder.setDatabaseName(LocalPath());
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            // An exclusive transaction keeps the other connections from writing until it ends. The
            // lock is on the local file with both engines, because a shared record keeps an action
            // there too before the server has it.
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // This call takes as long as the busy time-out, since SQLite keeps trying for the lock
            // that long before it gives up.
            QVERIFY(!record.Append(Action("K4-0002", noon.addSecs(1)), &error));
            QVERIFY2(error.contains("locked"), qPrintable(error));
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);
        QVERIFY2(record.Append(Action("K4-0003", noon.addSecs(2)), &error), qPrintable(error));
        // The first and the third action. The second was reported as failed, and it must not
        // appear later behind the caller's back.
        QCOMPARE(Stored(), std::make_pair(2, 2));
        QCOMPARE(record.History("K4-0002", &error).size(), 0);
        QCOMPARE(record.History("K4-0003", &error).size(), 1);
    }

    // The waits of a shared record, each bounded: those libpq offers for the
    // connection, unless the URL sets them, and SQLite's busy time-out.
    void theWaitsAreBounded_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("postgresql")
            << QStringLiteral("postgresql://line@db/line")
            << QStringList{"connect_timeout='5'",     "keepalives='1'",
                           "keepalives_idle='5'",     "keepalives_interval='2'",
                           "keepalives_count='3'",    "tcp_user_timeout='5000'",
                           "application_name='rure4'"};
        // The URL sets two of the seven options. Only those two change, and the others keep the
        // values of the row above.
        QTest::newRow("the URL's own")
            << QStringLiteral("postgresql://line@db/line?connect_timeout=20&keepalives_idle=60")
            << QStringList{"connect_timeout='20'",    "keepalives='1'",
                           "keepalives_idle='60'",    "keepalives_interval='2'",
                           "keepalives_count='3'",    "tcp_user_timeout='5000'",
                           "application_name='rure4'"};
        QTest::newRow("sqlite") << QStringLiteral("sqlite:/srv/line.sqlite")
                                << QStringList{"QSQLITE_BUSY_TIMEOUT=5000"};
    }
    void theWaitsAreBounded()
    {
        // No database is needed here, so one of the two engine runs is enough.
        if (Postgres())
            QSKIP("the options are the same for both rows");
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        QString error;
        const RecordTarget parsed = ParseRecordTarget(target, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Both lists are sorted because the order of the options means nothing. Splitting at the
        // semicolon relies on no value containing one.
        QStringList options = RecordConnectOptions(parsed).split(u';');
        options.sort();
        expected.sort();
        QCOMPARE(options, expected);
    }

    // The wait before a failed shared record is tried again: 30 s, then
    // twice as long while it keeps failing, up to four minutes; none once
    // it has answered.
    void aFailedRecordIsTriedAgainAfterAGrowingWait_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<qint64>("wait");
        // The wait doubles with each failure in a row: 30,000, 60,000, 120,000 and 240,000 ms. A
        // fifth would give 480,000, but 240,000 is the ceiling, which the row with ten failures
        // checks.
        QTest::newRow("never failed") << 0 << false << qint64(0);
        QTest::newRow("once") << 1 << false << qint64(30000);
        QTest::newRow("twice") << 2 << false << qint64(60000);
        QTest::newRow("three times") << 3 << false << qint64(120000);
        QTest::newRow("four times") << 4 << false << qint64(240000);
        QTest::newRow("ten times") << 10 << false << qint64(240000);
        QTest::newRow("then answered") << 5 << true << qint64(0);
    }
    void aFailedRecordIsTriedAgainAfterAGrowingWait()
    {
        if (Postgres())
            QSKIP("the wait is the same for both rows");
        QFETCH(int, failures);
        QFETCH(bool, answered);
        QFETCH(qint64, wait);
        qint64 now = 1000;
        RecordBackoff backoff([&now] { return now; });
        for (int failure = 0; failure < failures; ++failure) {
            // Tried once the last wait is over, and failed.
            now += backoff.RemainingMs();
            // The clock stands exactly at the end of the wait here, and that moment already counts
            // as over.
            QVERIFY(backoff.MayTry());
            backoff.Failed();
        }
        if (answered)
            backoff.Succeeded();
        QCOMPARE(backoff.RemainingMs(), wait);
        // A try is allowed exactly when nothing remains, so the two methods must agree.
        QCOMPARE(backoff.MayTry(), wait == 0);
        // One millisecond before the end, a wait of 30,000 must still hold. With a wait of 0 this
        // sets the clock back by one, and a try has to be allowed even so, hence the comparison
        // with 1.
        now += wait - 1;
        QCOMPARE(backoff.MayTry(), wait <= 1);
        now += 1;
        QVERIFY(backoff.MayTry());
    }

    // A station's role may connect, read and add, nothing more: it records
    // into tables that their owner made, and what it recorded stays.
    void aStationsRoleMayOnlyReadAndAdd()
    {
        if (!Postgres())
            QSKIP("roles are PostgreSQL's");
        QString error;
        {
            // The tables are made by the owner first, because the station's role gets no right to
            // create them. Only then do they exist for the grants below.
            LineRecord owner(Target(), LocalPath());
            QVERIFY2(owner.Open(&error), qPrintable(error));
            QVERIFY(owner.Check().reachable);
        }
        const QString database = postgresUrl.section(u'/', -1);
        // Roles belong to the whole cluster, not to one database, so the role may already be
        // there. PostgreSQL has no IF NOT EXISTS for CREATE ROLE, so the block asks pg_roles
        // first.
        QVERIFY2(cluster.Sql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                             "'station') THEN CREATE ROLE station LOGIN; END IF; END $$",
                             database),
                 qPrintable(cluster.Error()));
        // Rights given to PUBLIC hold for every role, so they are taken away before the few a
        // station needs are granted: to connect, to use the schema, to read and add actions, and
        // to read the schema's version.
        QVERIFY2(
            cluster.Sql("REVOKE ALL ON DATABASE " + database +
                            " FROM PUBLIC; GRANT CONNECT "
                            "ON DATABASE " +
                            database +
                            " TO station; REVOKE CREATE ON SCHEMA "
                            "public FROM PUBLIC; GRANT USAGE ON SCHEMA public TO station; GRANT "
                            "SELECT, INSERT ON rure4_actions TO station; GRANT SELECT ON "
                            "rure4_schema TO station",
                        database),
            qPrintable(cluster.Error()));
        const RecordTarget station =
            ParseRecordTarget(QStringLiteral("postgresql://station@127.0.0.1:%1/%2")
                                  .arg(cluster.Port())
                                  .arg(database),
                              &error);
        LineRecord record(station, folder->filePath("station.sqlite"));
        // Open has to find the tables and leave them alone; an attempt to create them would be
        // refused for this role.
        QVERIFY2(record.Open(&error), qPrintable(error));
        QVERIFY2(record.Append(Action("K4-0042", noon), &error), qPrintable(error));
        const LineRecord::Status status = record.Check();
        QVERIFY2(status.reachable, qPrintable(status.error));
        QCOMPARE(status.schemaVersion, RECORD_SCHEMA_VERSION);
        // Nothing waits, so the action went to the server under the station's own role and did not
        // merely stay in the local file.
        QCOMPARE(status.waiting, 0);
        QCOMPARE(record.History("K4-0042", &error).size(), 1);
        QVERIFY(error.isEmpty());

        // A plain connection as the same role. It goes past LineRecord, so what is refused below
        // is refused by the server and not by the program.
        QSqlDatabase asStation =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("as-station"));
        asStation.setHostName(QStringLiteral("127.0.0.1"));
        asStation.setPort(cluster.Port());
        asStation.setDatabaseName(database);
        asStation.setUserName(QStringLiteral("station"));
        QVERIFY(asStation.open());
        // Each statement must fail by itself. They run outside a transaction, so a refused one
        // does not affect the next.
        for (const char *statement :
             {"DELETE FROM rure4_actions", "UPDATE rure4_actions SET result = 'changed'",
              "TRUNCATE rure4_actions", "DROP TABLE rure4_actions", "CREATE TABLE mine (i INT)"})
            QVERIFY2(!QSqlQuery(asStation).exec(QString::fromLatin1(statement)), statement);
        asStation.close();
        asStation = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("as-station"));
        // Counted as the owner: the action is still there after all five attempts.
        QCOMPARE(Stored(), std::make_pair(1, 1));
    }

    void aLocalFileThatCannotBeMadeIsSaid()
    {
        QString error;
        // Both engines must fail in the same way. With PostgreSQL the server is up, but a shared
        // record also needs its local file, since without one an action could not wait anywhere.
        const RecordTarget target =
            Postgres() ? Target() : ParseRecordTarget("sqlite:/proc/rure4/x.sqlite", &error);
        // /proc is made by the kernel and takes no new folders, not even from the superuser, so
        // the failure does not depend on who runs the test.
        LineRecord record(target, QStringLiteral("/proc/rure4/local.sqlite"));
        QVERIFY(!record.Open(&error));
        QCOMPARE(error, QString("cannot make the folder /proc/rure4: No such file or directory"));
    }

    // The record's file (a shared record's: the file where its actions
    // wait) named in a folder like /tmp: a link planted there under its name,
    // or under a name SQLite keeps beside it, leads nowhere, and another
    // user's file there is not written.
    void aNamePlantedInASharedFolderIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("link"); // otherwise a file of another user
        QTest::newRow("a link at the file") << "line.sqlite" << true;
        QTest::newRow("a link at its write-ahead log") << "line.sqlite-wal" << true;
        QTest::newRow("a link at its log's index") << "line.sqlite-shm" << true;
        QTest::newRow("another user's file") << "line.sqlite" << false;
        QTest::newRow("another user's write-ahead log") << "line.sqlite-wal" << false;
    }
    void aNamePlantedInASharedFolderIsRefused()
    {
        QFETCH(QString, planted);
        QFETCH(bool, link);
        // Changing a file's owner takes the superuser's rights, so these rows cannot be set up
        // without them. The rows with links run for any user.
        if (!link && ::geteuid() != 0)
            QSKIP("only the superuser can give a file to another user");
        const QString shared = MakeSharedFolder(folder->filePath("shared"));
        const QString name = shared + u'/' + planted;
        const QString elsewhere = folder->filePath("elsewhere.sqlite");
        const QByteArray theirs("theirs\n");
        if (link) {
            // The link leads to a name that does not exist yet. If anything were written through
            // it, that file would appear, which is what the check of elsewhere at the end looks
            // for.
            QVERIFY(QFile::link(elsewhere, name));
            // lchown changes the link itself; chown would follow it to its target. Run as the
            // superuser, this makes the link another user's, as it would be in a folder open to
            // all.
            if (::geteuid() == 0)
                QCOMPARE(::lchown(QFile::encodeName(name).constData(), NOBODY, NOBODY), 0);
        } else {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(theirs), theirs.size());
            file.close();
            QCOMPARE(::chown(QFile::encodeName(name).constData(), NOBODY, NOBODY), 0);
            // Everyone may write to the file, so its mode is no obstacle, and the refusal has to
            // come from its owner.
            QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
        }

        // The record's name is the same in each row, whichever name was planted.
        const QString file = shared + QStringLiteral("/line.sqlite");
        QString error;
        LineRecord record(Postgres() ? Target() : ParseRecordTarget("sqlite:" + file, &error),
                          file);
        QVERIFY(!record.Open(&error));
        // The message names the planted entry, which may be the log or its index instead of the
        // record's file, so the user learns which one is in the way.
        QCOMPARE(error, name + QStringLiteral(": ") +
                            WriteRefusalReason(link ? WriteRefusal::SymbolicLink
                                                    : WriteRefusal::OtherUsersFile));
        QVERIFY(!QFileInfo::exists(elsewhere));
        if (!link) {
            // Read back in full, because a file can be changed or emptied even though opening the
            // record reports a failure.
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), theirs);
        }
        // After a refused Open the record takes no actions either, so a caller that goes on
        // regardless is told so.
        QVERIFY(!record.Append(Action("K4-0042", noon), &error));
    }
};

int main(int argc, char *argv[])
{
    // The child's way in, checked before QTest sees the arguments, since qExec would reject an
    // option it does not know. The order is target, local file, number of actions and station, as
    // eightStationsAtOnce passes them.
    if (argc == 6 && qstrcmp(argv[1], "--write-actions") == 0) {
        QCoreApplication application(argc, argv);
        return WriteActions(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QByteArray(argv[4]).toInt(), QString::fromLocal8Bit(argv[5]));
    }
    // Made before the test object, because Qt needs an application object to load its SQL drivers
    // and to tell the program's own path.
    QCoreApplication application(argc, argv);
    LineRecordTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linerecord.moc"
