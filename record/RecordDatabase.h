#pragma once

// One connection to a record's database, and the record's schema in it: the
// tables, their version, and the statements every engine runs alike. Every
// value goes in through bound parameters.

#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The schema this program writes. A record of an older one is brought up to
// it in place; a newer one is left alone and refused.
inline constexpr int RECORD_SCHEMA_VERSION = 1;

// How long the record waits before it calls something a failure: a SQLite
// file another connection holds locked; connecting to a shared record (and
// a connection that stops answering, as TCP sees it); a statement there; a
// lock another session holds there.
inline constexpr int RECORD_BUSY_TIMEOUT_MS = 5000;
inline constexpr int RECORD_CONNECT_TIMEOUT_MS = 5000;
inline constexpr int RECORD_STATEMENT_TIMEOUT_MS = 15000;
inline constexpr int RECORD_LOCK_TIMEOUT_MS = 5000;

// The driver's connection options for the target: for PostgreSQL, libpq's
// parameters from the URL, with the bounds above for those it does not set.
QString RecordConnectOptions(const RecordTarget &target);

class RecordDatabase
{
public:
    explicit RecordDatabase(const RecordTarget &target);
    ~RecordDatabase();
    RecordDatabase(const RecordDatabase &) = delete;
    RecordDatabase &operator=(const RecordDatabase &) = delete;

    // Connects, and makes the schema or brings it up to date. False, with the
    // reason, when the database cannot be reached or holds a newer schema.
    bool Open(QString *error);
    bool IsOpen() const;
    void Close();
    RecordTarget::Engine Engine() const { return target.engine; }
    // The schema version found in the database once open.
    int SchemaVersion() const { return schemaVersion; }

    // Adds the action unless an action with its id is there already.
    bool Insert(const RecordedAction &action, bool sent, QString *error);
    bool MarkSent(const QUuid &id, QString *error);
    int CountUnsent(QString *error);
    QList<RecordedAction> Unsent(int limit, QString *error);

    // The unit's actions, newest first.
    QList<RecordedAction> History(const QString &serial, QString *error);
    // The actions since the time (all with an invalid one), of the station
    // (of every station with an empty name), oldest first.
    QList<RecordedAction> Actions(const QDateTime &since, const QString &station, QString *error);

private:
    bool PrepareSchema(QString *error);
    QList<RecordedAction> Select(const QString &where, const QList<QVariant> &values,
                                 const QString &order, QString *error);

    RecordTarget target;
    QString connectionName;
    int schemaVersion = 0;
};
