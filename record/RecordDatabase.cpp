/*
 * Connects to the record through Qt SQL, makes or checks its tables, and writes and reads its
 * rows, branching where the dialects of SQLite and PostgreSQL differ. Open has to succeed before
 * rows are written or read: it registers a connection under the object's own name, then checks the
 * schema when access is read-only or prepares it otherwise, and closes again when that fails. The
 * row methods fetch the connection by that name. Unsent, History and Actions all go through
 * Select, which counts the rows it cannot turn into actions. Failures are returned with a reason
 * in error.
 */
#include "record/RecordDatabase.h"

#include "record/RecordFile.h"
#include "record/RecordRow.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace
{

// Insert binds its values by position in this order, so a column added here needs a value and a
// placeholder there, and a schema step that makes it. ActionTableUsable selects the same list,
// which lets Open find a missing column before the first insert does.
const QString actionColumns = QStringLiteral(
    "id, serial, usb_path, port, station, operator, session, command, attempt, started, "
    "duration_ms, result, code, detail, firmware_before, firmware_after, image_sha256, "
    "settings_file, settings_sha256, memories, tool_version, sent");

// The steps from one schema version to the next: the first makes the record.
QStringList SchemaSteps(int toVersion, RecordTarget::Engine engine)
{
    const bool postgres = engine == RecordTarget::Engine::PostgreSQL;
    // PrepareSchema runs the steps in ascending order. A version without a case gives an empty
    // list, which passes there without an error, so a higher RECORD_SCHEMA_VERSION needs its case
    // here.
    switch (toVersion) {
    case 1:
        // Only the type of started differs between the engines; in SQLite it holds the text that
        // StartedValue makes.
        return {
            QStringLiteral("CREATE TABLE rure4_actions ("
                           " id TEXT PRIMARY KEY,"
                           " serial TEXT NOT NULL,"
                           " usb_path TEXT NOT NULL,"
                           " port TEXT NOT NULL,"
                           " station TEXT NOT NULL,"
                           " operator TEXT NOT NULL,"
                           " session TEXT NOT NULL,"
                           " command TEXT NOT NULL,"
                           " attempt INTEGER NOT NULL,"
                           " started %1 NOT NULL,"
                           " duration_ms BIGINT NOT NULL,"
                           " result TEXT NOT NULL,"
                           " code INTEGER NOT NULL,"
                           " detail TEXT NOT NULL,"
                           " firmware_before TEXT NOT NULL,"
                           " firmware_after TEXT NOT NULL,"
                           " image_sha256 TEXT NOT NULL,"
                           " settings_file TEXT NOT NULL,"
                           " settings_sha256 TEXT NOT NULL,"
                           " memories TEXT NOT NULL,"
                           " tool_version TEXT NOT NULL,"
                           " sent INTEGER NOT NULL DEFAULT 1)")
                .arg(postgres ? QLatin1String("TIMESTAMPTZ") : QLatin1String("TEXT")),
            QStringLiteral("CREATE INDEX rure4_actions_serial ON rure4_actions (serial, started)"),
            QStringLiteral("CREATE INDEX rure4_actions_started ON rure4_actions (started)"),
            QStringLiteral("CREATE INDEX rure4_actions_unsent ON rure4_actions (sent)")};
    default:
        return {};
    }
}

// Brings a driver's error into one line for display. An error without text gets a general one, so
// that a failure does not come back without a reason.
QString Reason(const QSqlError &error)
{
    QString text = WithoutPasswords(error.text().trimmed());
    text.replace(u'\n', u' ');
    return text.isEmpty() ? QObject::tr("unknown database error") : text;
}

// Both forms of Run write error only on failure and need it to be non-null; callers that do not
// care pass a string they ignore.
bool Run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    *error = Reason(query.lastError());
    return false;
}

bool Run(const QSqlDatabase &database, const QString &statement, QString *error)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    *error = Reason(query.lastError());
    return false;
}

QVariant StartedValue(const QDateTime &started, RecordTarget::Engine engine)
{
    // Text in SQLite: UTC with milliseconds, which sorts as the time does.
    if (engine == RecordTarget::Engine::SQLite)
        return started.toUTC().toString(Qt::ISODateWithMs);
    // Insert and the time condition of Actions both convert through this function, so stored and
    // compared values have the same form. In SQLite they are compared as texts: 10:00 at UTC+2
    // becomes T08:00:00.000Z, and without the step to UTC texts from different zones would sort
    // wrongly.
    return started.toUTC();
}

// The schema's state, said as what to do about it: every text names the
// command that mends it.
QString NotMadeText(bool postgres)
{
    return postgres ? QObject::tr("the database holds no line record yet: its owner makes the "
                                  "tables with rure4-cli record check first")
                    : QObject::tr("the file holds no line record yet: the first action "
                                  "recorded into it makes one; or name the record's own file");
}

QString MayNotMakeText()
{
    return QObject::tr("the database holds no line record yet, and this role may not make its "
                       "tables: the database's owner runs rure4-cli record check first");
}

// An older schema where this program does not bring it up to date: a
// question, or a role that may not.
QString OlderText(int version, bool postgres, bool mayNot)
{
    // PrepareSchema passes mayNot as true after the database refused a step. CheckSchema passes
    // false, since it does not try to bring anything up to date.
    QString text;
    if (mayNot)
        text = QObject::tr("the record has schema version %1, older than this RURe4's %2, and "
                           "this role may not bring it up to date: the database's owner runs "
                           "rure4-cli record check first");
    else if (postgres)
        text = QObject::tr("the record has schema version %1, older than this RURe4's %2: its "
                           "owner brings it up to date with rure4-cli record check");
    else
        text = QObject::tr("the record has schema version %1, older than this RURe4's %2: the "
                           "next action recorded into it brings it up to date");
    return text.arg(version).arg(RECORD_SCHEMA_VERSION);
}

QString NewerText(int version)
{
    return QObject::tr("the record has schema version %1, made by a newer RURe4; this one "
                       "knows versions up to %2")
        .arg(version)
        .arg(RECORD_SCHEMA_VERSION);
}

QString NotOwnText(const char *table)
{
    return QObject::tr("the record's table %1 is not as RURe4 makes it: the database was made "
                       "by another program or is damaged; name another record")
        .arg(QLatin1String(table));
}

QString MayNotReadText()
{
    return QObject::tr("this role may not read the record's tables: the database's owner grants "
                       "it SELECT and INSERT on rure4_actions and SELECT on rure4_schema");
}

// SQLSTATE insufficient_privilege: a role that may not do what was asked.
bool MayNot(const QSqlQuery &query)
{
    // SQLite reports result codes of its own, so for a file this is false and callers give their
    // other reason.
    return query.lastError().nativeErrorCode() == QLatin1String("42501");
}

// No statement, and no wait for a lock another session holds (a table, or
// the lock taken while the tables are made), takes longer than its bound: it
// fails, and an action waits in the local file.
bool BoundSession(const QSqlDatabase &database, QString *error)
{
    // SET holds for the whole session, so the bounds also cover the inserts and queries made after
    // Open. PrepareSchema calls this before its BEGIN, which puts the wait for the advisory lock
    // under the bounds and keeps them after a rollback.
    return Run(database,
               QStringLiteral("SET statement_timeout = %1").arg(RECORD_STATEMENT_TIMEOUT_MS),
               error) &&
           Run(database, QStringLiteral("SET lock_timeout = %1").arg(RECORD_LOCK_TIMEOUT_MS),
               error);
}

// Whether the record's version table is there.
bool SchemaTableThere(const QSqlDatabase &database, bool postgres, bool *there, QString *error)
{
    QSqlQuery exists(database);
    // to_regclass gives NULL for an unknown table instead of an error. That matters within
    // PrepareSchema's transaction, where PostgreSQL refuses all further statements after a failed
    // one.
    if (!exists.exec(postgres ? QStringLiteral("SELECT to_regclass('rure4_schema') IS NOT NULL")
                              : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                               "'table' AND name = 'rure4_schema'"))) {
        *error = Reason(exists.lastError());
        return false;
    }
    *there = exists.next() && exists.value(0).toBool();
    return true;
}

// The version the record holds: 0 when none is stored yet. Anything but a
// whole number there is no version of RURe4's.
bool StoredVersion(const QSqlDatabase &database, int *version, QString *error)
{
    QSqlQuery found(database);
    if (!found.exec(QStringLiteral("SELECT version FROM rure4_schema"))) {
        *error = MayNot(found) ? MayNotReadText() : NotOwnText("rure4_schema");
        return false;
    }
    *version = 0;
    // The largest version counts, so rows of 0 and 1 give 1, and a table without rows leaves 0.
    while (found.next()) {
        bool number = false;
        // Goes through text because SQLite lets a column hold values of other types: 1.5, a word
        // or a NULL fail to convert and are refused, where a direct conversion to a number would
        // round them or give 0.
        const int stored = found.value(0).toString().trimmed().toInt(&number);
        if (!number || stored < 0) {
            *error = NotOwnText("rure4_schema");
            return false;
        }
        *version = std::max(*version, stored);
    }
    return true;
}

// The table of actions has every column this program reads and writes.
bool ActionTableUsable(const QSqlDatabase &database, QString *error)
{
    QSqlQuery query(database);
    // The condition matches no row, but the database still has to resolve each column name and
    // check the right to read, so the test costs the same for a large record.
    if (query.exec(QStringLiteral("SELECT %1 FROM rure4_actions WHERE 1 = 0").arg(actionColumns)))
        return true;
    *error = MayNot(query) ? MayNotReadText() : NotOwnText("rure4_actions");
    return false;
}

// A connection that only reads the file, never writes, makes or changes
// its journal.
void ToReadOnly(QSqlDatabase &database, const QString &file, bool immutable)
{
    // Added to the options Open has already set, so that the busy time-out stays in force. The URI
    // option makes SQLite take the name as a URI and not as a plain path.
    database.setDatabaseName(ReadOnlyRecordUri(file, immutable));
    database.setConnectOptions(database.connectOptions() +
                               QLatin1String(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
}

} // namespace

// The random part of the name lets several records be open at once: Qt drops an existing
// connection when another is added under its name.
RecordDatabase::RecordDatabase(const RecordTarget &target)
    : target(target), connectionName(QStringLiteral("rure4-record-") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

RecordDatabase::~RecordDatabase()
{
    Close();
}

QString RecordConnectOptions(const RecordTarget &target)
{
    if (target.engine != RecordTarget::Engine::PostgreSQL) {
        // Stations of one computer share the file: a writer waits a while
        // for another instead of failing, but not for one that holds it.
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RECORD_BUSY_TIMEOUT_MS);
    }
    // The target's own parameters come first and win: a bound below is added only where they do
    // not set it.
    QStringList options = target.parameters;
    // An address that does not answer, and a connection that goes silent,
    // are given up on instead of waited on for the system's TCP time-outs.
    const QList<std::pair<const char *, int>> bounds = {
        {"connect_timeout", RECORD_CONNECT_TIMEOUT_MS / 1000},
        {"keepalives", 1},
        {"keepalives_idle", 5},
        {"keepalives_interval", 2},
        {"keepalives_count", 3},
        {"tcp_user_timeout", RECORD_CONNECT_TIMEOUT_MS},
    };
    // libpq takes connect_timeout in seconds but tcp_user_timeout in milliseconds, hence the one
    // division. With these keepalives an idle connection whose peer has gone silent is given up
    // after about 5 + 3 * 2 = 11 seconds.
    for (const auto &[name, value] : bounds) {
        // The equals sign belongs to the key, so that keepalives_idle=5 among the parameters is
        // not taken for keepalives.
        const QString key = QLatin1String(name) + u'=';
        const bool set = std::any_of(options.cbegin(), options.cend(),
                                     [&key](const QString &o) { return o.startsWith(key); });
        if (!set)
            options << QStringLiteral("%1='%2'").arg(QLatin1String(name)).arg(value);
    }
    options << QStringLiteral("application_name='rure4'");
    return options.join(u';');
}

bool RecordDatabase::IsOpen() const
{
    // Passing false keeps QSqlDatabase::database from opening a closed connection, so asking
    // changes nothing.
    return QSqlDatabase::contains(connectionName) &&
           QSqlDatabase::database(connectionName, false).isOpen();
}

void RecordDatabase::Close()
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    // The handle used here is a temporary and gone by the next line; removeDatabase needs that no
    // copy of the connection is still in use.
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

bool RecordDatabase::Open(QString *error)
{
    // An earlier connection is dropped first, so Open may be called again on the same object.
    Close();
    const bool postgres = target.engine == RecordTarget::Engine::PostgreSQL;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QObject::tr("this computer has no %1 driver for Qt (install %2)")
                     .arg(driver, postgres ? QStringLiteral("libqt6sql6-psql")
                                           : QStringLiteral("libqt6sql6-sqlite"));
        return false;
    }
    // For a file this changes how it is reached and opened; for PostgreSQL it only selects
    // CheckSchema over PrepareSchema.
    const bool readOnly = access == Access::ReadOnly;
    QString file;
    if (!postgres) {
        file = readOnly ? ReachRecordFileToRead(target.path, error)
                        : ReachRecordFileToWrite(target.path, error);
        if (file.isEmpty())
            return false;
    }
    // The block below ends the life of its database handle before Close can run, because a
    // connection must not be removed while a copy of it exists.
    bool opened = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, connectionName);
        if (postgres) {
            database.setHostName(target.host);
            database.setPort(target.port);
            database.setDatabaseName(target.database);
            database.setUserName(target.user);
        } else {
            database.setDatabaseName(file);
        }
        // Has to come before ToReadOnly, which appends to these options, and before open, which is
        // when they take effect.
        database.setConnectOptions(RecordConnectOptions(target));
        if (!postgres && readOnly)
            ToReadOnly(database, file, false);
        opened = database.open();
        if (!opened)
            *error = Reason(database.lastError());
    }
    // SQLite opens a file lazily, so open can succeed on one that cannot be read; only a first
    // query shows it.
    if (opened && !postgres && readOnly)
        opened = ReadableAsItIs(file, error);
    if (!opened) {
        Close();
        return false;
    }
    if (!postgres && !readOnly) {
        // A write-ahead log, written through to the disk at its checkpoints
        // rather than at every action: an action costs a unit well under a
        // millisecond instead of a wait for the disk, and what a crash of
        // the computer can take is the last actions, never the file.
        QString ignored;
        const QSqlDatabase database = QSqlDatabase::database(connectionName, false);
        // Neither setting can be changed inside a transaction, so both come before PrepareSchema
        // begins one. A failure is ignored because the record does not depend on them to be
        // usable.
        Run(database, QStringLiteral("PRAGMA journal_mode = WAL"), &ignored);
        Run(database, QStringLiteral("PRAGMA synchronous = NORMAL"), &ignored);
    }
    // A connection stays open only with a schema that passed, so IsOpen is false after a failed
    // Open.
    if (!(readOnly ? CheckSchema(error) : PrepareSchema(error))) {
        Close();
        return false;
    }
    return true;
}

bool RecordDatabase::ReadableAsItIs(const QString &file, QString *error)
{
    // Reading sqlite_master makes SQLite really open the file, and its log index where it has one,
    // whatever tables it holds.
    static const QString probe = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QString ignored;
    if (Run(database, probe, &ignored))
        return true;
    // A file in write-ahead-log mode is read through an index beside it;
    // where that cannot be made (a folder or a mount nobody may write to, an
    // archived copy), the file is read as one that does not change.
    database.close();
    // The new name and options take effect only when the connection is opened again, which is why
    // it was closed just before. The first probe's error is dropped, as this second try gives the
    // reason that counts.
    ToReadOnly(database, file, true);
    if (!database.open()) {
        *error = Reason(database.lastError());
        return false;
    }
    return Run(database, probe, error);
}

// Accepts exactly RECORD_SCHEMA_VERSION and makes no table or row. The order of the tests decides
// which reason is given: the columns come last, so that an older record lacking a newer column is
// reported as older and not as another program's.
bool RecordDatabase::CheckSchema(QString *error)
{
    const QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    const bool postgres = target.engine == RecordTarget::Engine::PostgreSQL;
    if (postgres && !BoundSession(database, error))
        return false;
    bool there = false;
    if (!SchemaTableThere(database, postgres, &there, error))
        return false;
    if (!there) {
        *error = NotMadeText(postgres);
        return false;
    }
    int version = 0;
    if (!StoredVersion(database, &version, error))
        return false;
    if (version > RECORD_SCHEMA_VERSION) {
        *error = NewerText(version);
        return false;
    }
    // A version table without rows counts as version 0 and ends here too.
    if (version < RECORD_SCHEMA_VERSION) {
        *error = OlderText(version, postgres, false);
        return false;
    }
    if (!ActionTableUsable(database, error))
        return false;
    schemaVersion = version;
    return true;
}

// Makes a new record, or brings an older one up to date, within one transaction: both engines can
// roll back CREATE TABLE, so a failure halfway leaves the schema as it was. The version is read
// only once the lock is held, so a station that waited sees what the one before it made and does
// not repeat its steps.
bool RecordDatabase::PrepareSchema(QString *error)
{
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    const bool postgres = target.engine == RecordTarget::Engine::PostgreSQL;
    // The notices of "IF NOT EXISTS" are of no interest to a station's output.
    if (postgres && !Run(database, QStringLiteral("SET client_min_messages = warning"), error))
        return false;
    if (postgres && !BoundSession(database, error))
        return false;
    // Several stations starting at once on a new record: one makes it, the
    // others find it made.
    if (!Run(database, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"),
             error))
        return false;
    // Returns false so that callers can return its result directly, and ignores an error of the
    // ROLLBACK itself so that the first reason stays in error.
    auto rollBack = [&] {
        QString ignored;
        Run(database, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    // The number is only a key, which has to be the same for every station; the lock goes when the
    // transaction ends. SQLite needs none, since BEGIN IMMEDIATE takes the file's write lock at
    // once.
    if (postgres &&
        !Run(database, QStringLiteral("SELECT pg_advisory_xact_lock(478240404)"), error))
        return rollBack();
    // A station's role may read and add actions but make no table: the
    // tables are made (and brought up to date) by a role that may.
    bool made = false;
    if (!SchemaTableThere(database, postgres, &made, error))
        return rollBack();
    // PostgreSQL checks the right to create even when IF NOT EXISTS would find the table, so
    // without this test a role that may only read and add would be refused on a finished record.
    if (!made) {
        QSqlQuery create(database);
        if (!create.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS rure4_schema (version INTEGER NOT NULL)"))) {
            *error = MayNot(create) ? MayNotMakeText() : Reason(create.lastError());
            return rollBack();
        }
    }
    int version = 0;
    if (!StoredVersion(database, &version, error))
        return rollBack();
    if (version > RECORD_SCHEMA_VERSION) {
        *error = NewerText(version);
        return rollBack();
    }
    // A new record at version 0 runs every step, an older one only those after its version, and a
    // current one none, so it needs no right to make tables.
    for (int step = version + 1; step <= RECORD_SCHEMA_VERSION; ++step) {
        for (const QString &statement : SchemaSteps(step, target.engine)) {
            QSqlQuery query(database);
            if (!query.exec(statement)) {
                // A refused right is told first. Next comes a version table that was there but
                // held no version: a step that fails then points to tables RURe4 did not make.
                // Otherwise the database's own reason is given.
                if (MayNot(query))
                    *error = version == 0 ? MayNotMakeText() : OlderText(version, postgres, true);
                else if (version == 0 && made)
                    *error = NotOwnText("rure4_schema");
                else
                    *error = Reason(query.lastError());
                return rollBack();
            }
        }
    }
    if (version < RECORD_SCHEMA_VERSION) {
        QSqlQuery stored(database);
        // The update needs no condition, as every row may take the new version. At version 0 a row
        // is inserted; one that already held 0 may stay beside it, since StoredVersion takes the
        // largest.
        stored.prepare(version == 0
                           ? QStringLiteral("INSERT INTO rure4_schema (version) VALUES (?)")
                           : QStringLiteral("UPDATE rure4_schema SET version = ?"));
        stored.addBindValue(RECORD_SCHEMA_VERSION);
        if (!Run(stored, error))
            return rollBack();
    }
    // For a record that is already current this is the only look at its table of actions. It comes
    // before COMMIT, so that a failure also undoes the steps just run.
    if (!ActionTableUsable(database, error))
        return rollBack();
    if (!Run(database, QStringLiteral("COMMIT"), error))
        return rollBack();
    schemaVersion = RECORD_SCHEMA_VERSION;
    return true;
}

// An id that is already there is left as it is and still counts as success, so sending an action
// again after an unclear failure does not double it. SQLite says this before INTO and PostgreSQL
// after the values, hence the two places filled in below.
bool RecordDatabase::Insert(const RecordedAction &action, bool sent, QString *error)
{
    const bool postgres = target.engine == RecordTarget::Engine::PostgreSQL;
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(
        QStringLiteral("INSERT %1 INTO rure4_actions (%2) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)%3")
            .arg(postgres ? QString() : QStringLiteral("OR IGNORE"), actionColumns,
                 postgres ? QStringLiteral(" ON CONFLICT (id) DO NOTHING") : QString()));
    // One value for each of the 22 columns, in the order of actionColumns; they are bound by
    // position, so a swap would go unnoticed between columns of the same type.
    const QList<QVariant> values = {
        action.id.toString(QUuid::WithoutBraces),
        action.serial,
        action.usbPath,
        action.port,
        action.station,
        action.operatorName,
        action.session,
        action.command,
        action.attempt,
        StartedValue(action.started, target.engine),
        action.durationMs,
        action.result,
        action.code,
        action.detail,
        action.firmwareBefore,
        action.firmwareAfter,
        action.imageSha256,
        action.settingsFile,
        action.settingsSha256,
        MemoriesText(action.memories),
        action.toolVersion,
        sent ? 1 : 0,
    };
    // In SQLite, OR IGNORE also skips a row that breaks NOT NULL, without an error, so a null text
    // let through would lose the action while Insert returned true.
    for (const QVariant &value : values) {
        // A NULL would break NOT NULL: an empty text is stored as such.
        query.addBindValue(value.metaType().id() == QMetaType::QString && value.toString().isNull()
                               ? QVariant(QStringLiteral(""))
                               : value);
    }
    return Run(query, error);
}

// True means that the statement ran: an id that no row has changes nothing and is no failure, and
// marking twice does no harm.
bool RecordDatabase::MarkSent(const QUuid &id, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("UPDATE rure4_actions SET sent = 1 WHERE id = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    return Run(query, error);
}

// Counts in the database without reading the rows as actions, so it includes those that Unsent
// leaves out as unreadable.
int RecordDatabase::CountUnsent(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM rure4_actions WHERE sent = 0"))) {
        *error = Reason(query.lastError());
        return -1;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

QList<RecordedAction> RecordDatabase::Unsent(int limit, QString *error)
{
    // A row that cannot be read stays where it is, counted as waiting.
    int unreadable = 0;
    // The limit travels at the end of the order text, which Select puts last in the statement. It
    // applies before rows are read as actions, so a limit of 10 with one unreadable row among them
    // gives 9.
    return Select(QStringLiteral("1 = 1"), {}, Rows::Unsent,
                  QStringLiteral("started ASC LIMIT %1").arg(limit), &unreadable, error);
}

QList<RecordedAction> RecordDatabase::History(const QString &serial, Rows rows, int *unreadable,
                                              QString *error)
{
    // The id settles the order of actions with the same time, which would otherwise be free to
    // change between queries.
    return Select(QStringLiteral("serial = ?"), {serial}, rows,
                  QStringLiteral("started DESC, id DESC"), unreadable, error);
}

QList<RecordedAction> RecordDatabase::Actions(const QDateTime &since, const QString &station,
                                              Rows rows, int *unreadable, QString *error)
{
    QStringList conditions;
    QList<QVariant> values;
    // Each condition is added together with its value, so the placeholders and the bound values
    // stay in step. With neither a time nor a station, the condition becomes 1 = 1 and every
    // action is asked for.
    if (since.isValid()) {
        conditions << QStringLiteral("started >= ?");
        values << StartedValue(since, target.engine);
    }
    if (!station.isEmpty()) {
        conditions << QStringLiteral("station = ?");
        values << station;
    }
    return Select(conditions.isEmpty() ? QStringLiteral("1 = 1")
                                       : conditions.join(QLatin1String(" AND ")),
                  values, rows, QStringLiteral("started ASC, id ASC"), unreadable, error);
}

QList<RecordedAction> RecordDatabase::Select(QString where, QList<QVariant> values, Rows rows,
                                             const QString &order, int *unreadable, QString *error)
{
    // The brackets make the added test apply to the whole of the caller's condition, even if that
    // contained an OR.
    if (rows == Rows::Unsent)
        where = QStringLiteral("(%1) AND sent = 0").arg(where);
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    // Has to be set before the query runs; the result is read once from start to end, so rows
    // already passed need not be kept.
    query.setForwardOnly(true);
    // RecordRowColumns, not actionColumns, sets the order of the values here, and ReadRecordRow
    // receives them in that order, so the two have to agree.
    query.prepare(QStringLiteral("SELECT %1 FROM rure4_actions WHERE %2 ORDER BY %3")
                      .arg(RecordRowColumns(target.engine), where, order));
    for (const QVariant &value : values)
        query.addBindValue(value);
    // An empty list comes back both for a failure and for no match. Only error tells them apart,
    // and it is not cleared here, so callers should pass it empty.
    if (!Run(query, error))
        return {};
    const int columns = query.record().count();
    QList<RecordedAction> actions;
    QList<QVariant> row;
    while (query.next()) {
        row.clear();
        for (int column = 0; column < columns; ++column)
            row << query.value(column);
        // One bad row does not end the query. The count is added to and not reset, so the caller
        // sets it to 0 first and can sum it over several queries.
        if (std::optional<RecordedAction> action = ReadRecordRow(row))
            actions << *action;
        else
            ++*unreadable;
    }
    return actions;
}
