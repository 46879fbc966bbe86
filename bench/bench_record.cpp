// The line record's cost: the time LineRecord::Append adds to a unit's
// action, on a SQLite file of this computer's and on a shared PostgreSQL
// server (a throwaway cluster on this computer), and the time History takes
// for one unit among a million recorded actions on each.
//
// bench_record [APPENDS [ACTIONS]]   (default 300 appends, 1000000 actions)
// The SQLite files go into TMPDIR (default /tmp): put it on the disk the
// stations' records live on.

#include "record/LineRecord.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Print compares the median with these goals and prints "met" or "not met". A missed goal does not
// change the exit code.
constexpr double APPEND_GOAL_MS = 5.0;
constexpr double HISTORY_GOAL_MS = 50.0;
// Units in the filled record: 20 actions each.
constexpr int ACTIONS_PER_UNIT = 20;

const QDateTime start(QDate(2026, 1, 1), QTime(6, 0), Qt::UTC);

// Called outside the timed span, so building the action is not part of the measured cost. Only the
// id, the serial and the start time differ from one action to the next.
RecordedAction Action(int number)
{
    RecordedAction action;
    action.id = QUuid::createUuid();
    action.serial = QStringLiteral("BENCH-%1").arg(number);
    action.usbPath = QStringLiteral("1-2.3");
    action.port = QStringLiteral("ttyUSB0");
    action.station = QStringLiteral("bench-1");
    action.operatorName = QStringLiteral("tech");
    action.session = QStringLiteral("bench");
    action.command = QStringLiteral("send");
    action.started = QDateTime::currentDateTimeUtc();
    action.durationMs = 900;
    action.result = QStringLiteral("ok");
    action.firmwareBefore = QStringLiteral("4f");
    action.firmwareAfter = QStringLiteral("4f");
    action.settingsFile = QStringLiteral("front-door.rure4");
    // 64 characters is the length of a SHA-256 digest written in hexadecimal, so the record
    // carries a field of realistic size.
    action.settingsSha256 = QString(64, u'a');
    action.memories = QList<int>(RECORDED_MEMORY_COUNT, 0x42);
    action.toolVersion = QStringLiteral("1.4.0.0");
    return action;
}

struct Figures {
    double median = 0;
    double slowest = 0;
};

// Takes the samples by value, so sorting leaves the caller's order alone. There must be at least
// one sample, which main's check on the appends and the fixed 50 lookups ensure. With an even
// count the upper of the two middle values is taken: for 300 samples that is index 150.
Figures Of(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// A target that cannot be parsed ends the program here, so callers can use the result without
// checking it.
RecordTarget Target(const QString &text)
{
    QString error;
    const RecordTarget target = ParseRecordTarget(text, &error);
    if (!error.isEmpty())
        qFatal("%s: %s", qPrintable(text), qPrintable(error));
    return target;
}

// Opening the record happens once, before the first timer starts, so the samples hold the appends
// alone and not the cost of connecting.
Figures TimeAppends(const RecordTarget &target, const QString &localPath, int appends)
{
    LineRecord record(target, localPath);
    QString error;
    if (!record.Open(&error))
        qFatal("open: %s", qPrintable(error));
    std::vector<double> samples;
    for (int i = 0; i < appends; ++i) {
        const RecordedAction action = Action(i);
        QElapsedTimer timer;
        timer.start();
        if (!record.Append(action, &error))
            qFatal("append: %s", qPrintable(error));
        // Nanoseconds become milliseconds, keeping the fraction: 1500000 ns is stored as 1.5.
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Figures count only if nothing is still waiting when the appends are done; otherwise the run
    // ends without printing them.
    if (record.Check().waiting != 0)
        qFatal("actions were left waiting");
    return Of(samples);
}

// Fills the record's table with the actions in one statement, as the
// program's own schema holds them: ACTIONS_PER_UNIT actions a unit, an hour
// apart.
void Fill(QSqlDatabase database, bool postgres, int actions)
{
    const QString memories(RECORDED_MEMORY_COUNT * 2, u'4');
    // The values have no column list, so their order must match the table's columns. Integer
    // division groups the actions into units: with 20 per unit, i from 20 to 39 gives FILL-1,
    // while FILL-0 gets only 19 because i starts at 1. The SQLite id is i padded to 12 digits, so
    // 42 ends in 000000000042.
    const QString statement =
        postgres
            ? QStringLiteral(
                  "INSERT INTO rure4_actions SELECT md5(i::text)::uuid::text, 'FILL-' || (i / %1), "
                  "'1-2.3', "
                  "'ttyUSB0', 'bench-' || (i % 8), 'tech', 's' || (i / 100), 'send', 1, "
                  "TIMESTAMPTZ '2026-01-01 06:00Z' + i * INTERVAL '1 second', 900, 'ok', 0, '', "
                  "'4f', '4f', '', 'front-door.rure4', '', '%2', '1.4.0.0', 1 "
                  "FROM generate_series(1, %3) AS i")
            : QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3) "
                  "INSERT INTO rure4_actions SELECT '00000000-0000-4000-8000-' || "
                  "substr('000000000000' || i, -12, 12), 'FILL-' || (i / %1), "
                  "'1-2.3', 'ttyUSB0', 'bench-' || (i % 8), 'tech', 's' || (i / 100), 'send', 1, "
                  "strftime('%Y-%m-%dT%H:%M:%S.000Z', '2026-01-01 06:00:00', '+' || i || "
                  "' seconds'), 900, 'ok', 0, '', '4f', '4f', '', 'front-door.rure4', '', '%2', "
                  "'1.4.0.0', 1 FROM n");
    QSqlQuery query(database);
    // With fewer than 20 actions the divisor becomes 1, so every action gets a serial of its own.
    if (!query.exec(statement.arg(actions / ACTIONS_PER_UNIT > 0 ? ACTIONS_PER_UNIT : 1)
                        .arg(memories)
                        .arg(actions)))
        qFatal("fill: %s", qPrintable(query.lastError().text()));
    // A bulk insert leaves the planner without fresh statistics; gathering them now keeps the
    // lookups from being planned on stale estimates.
    if (postgres && !query.exec(QStringLiteral("ANALYZE rure4_actions")))
        qFatal("analyze: %s", qPrintable(query.lastError().text()));
}

// Times 50 lookups over one open record. The count left in found is that of the last lookup, not a
// total.
Figures TimeHistory(const RecordTarget &target, const QString &localPath, int actions, int *found)
{
    LineRecord record(target, localPath);
    QString error;
    if (!record.Open(&error))
        qFatal("open: %s", qPrintable(error));
    std::vector<double> samples;
    const int units = std::max(1, actions / ACTIONS_PER_UNIT);
    for (int i = 0; i < 50; ++i) {
        // The stride scatters the lookups over the table instead of reading neighbouring units.
        // With 50000 units, i = 1 asks for FILL-7919 and i = 7 for FILL-5433, since 55433 wraps
        // round.
        const QString serial = QStringLiteral("FILL-%1").arg((i * 7919) % units);
        QElapsedTimer timer;
        timer.start();
        const QList<RecordedAction> history = record.History(serial, &error);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The error text, not an empty list, is what marks a failed lookup.
        if (!error.isEmpty())
            qFatal("history: %s", qPrintable(error));
        *found = int(history.size());
    }
    return Of(samples);
}

void Print(const char *what, const Figures &figures, double goal)
{
    std::printf("%-52s median %8.2f ms, slowest %8.2f ms (goal %.0f ms: %s)\n", what,
                figures.median, figures.slowest, goal, figures.median <= goal ? "met" : "not met");
    // Flushed at once because qFatal aborts without writing out buffered output, which would lose
    // results already measured.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int appends = arguments.size() > 1 ? arguments.at(1).toInt() : 300;
    const int actions = arguments.size() > 2 ? arguments.at(2).toInt() : 1000000;
    // toInt gives 0 for text that is not a number, so this also turns away malformed arguments.
    if (appends < 1 || actions < 1)
        qFatal("usage: bench_record [APPENDS [ACTIONS]]");
    QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("no temporary folder");

    // SQLite: the one-technician default.
    const QString file = folder.filePath(QStringLiteral("line-record.sqlite"));
    // Here the target and the local path are the same file; for PostgreSQL below they differ, the
    // local file being separate from the server.
    Print("Append, SQLite file", TimeAppends(Target("sqlite:" + file), file, appends),
          APPEND_GOAL_MS);

    PostgresCluster cluster;
    if (!cluster.Start())
        qFatal("PostgreSQL: %s", qPrintable(cluster.Error()));
    const QString waiting = folder.filePath(QStringLiteral("waiting.sqlite"));
    Print("Append, PostgreSQL (kept here, then sent)",
          TimeAppends(Target(cluster.Url()), waiting, appends), APPEND_GOAL_MS);

    // A million actions in each.
    const QString filled = folder.filePath(QStringLiteral("filled.sqlite"));
    {
        // Fill only inserts, so the record is opened once on the new file to have its table in
        // place. The scope closes it again before the filling starts.
        LineRecord made(Target("sqlite:" + filled), filled);
        QString error;
        if (!made.Open(&error))
            qFatal("open: %s", qPrintable(error));
    }
    QElapsedTimer filling;
    filling.start();
    {
        // The inner scope destroys this handle before removeDatabase is called; Qt warns of a
        // connection still in use if a copy is alive then.
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        database.setDatabaseName(filled);
        if (!database.open())
            qFatal("fill: %s", qPrintable(database.lastError().text()));
        Fill(database, false, actions);
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    std::printf("(%d actions into the SQLite file in %.1f s)\n", actions,
                double(filling.elapsed()) / 1000.0);
    int found = 0;
    const Figures sqliteHistory = TimeHistory(Target("sqlite:" + filled), filled, actions, &found);
    std::printf("(%d actions of the unit found)\n", found);
    Print("History of one unit among them, SQLite", sqliteHistory, HISTORY_GOAL_MS);

    // Restarted so that the SQLite lookups do not count towards the PostgreSQL filling time.
    filling.restart();
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("fill"));
        database.setHostName(QStringLiteral("127.0.0.1"));
        database.setPort(cluster.Port());
        database.setDatabaseName(QStringLiteral("line"));
        database.setUserName(QStringLiteral("rure4"));
        if (!database.open())
            qFatal("fill: %s", qPrintable(database.lastError().text()));
        // The server already holds the BENCH- actions from the append run. The filled ones use
        // FILL- serials, so the lookups do not mix the two.
        Fill(database, true, actions);
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    std::printf("(%d actions into PostgreSQL in %.1f s)\n", actions,
                double(filling.elapsed()) / 1000.0);
    // Reuses the local file of the append run, which TimeAppends has already checked to have
    // nothing waiting.
    const Figures postgresHistory = TimeHistory(Target(cluster.Url()), waiting, actions, &found);
    std::printf("(%d actions of the unit found)\n", found);
    Print("History of one unit among them, PostgreSQL", postgresHistory, HISTORY_GOAL_MS);
    return 0;
}
