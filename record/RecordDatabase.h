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

    // What Open does with the database: ReadWrite makes the schema or brings
    // it up to date (and makes a SQLite file that is not there); ReadOnly
    // changes nothing, writes nothing, and takes the schema as it finds it,
    // so that a record nobody may write to can be asked.
    enum class Access { ReadWrite, ReadOnly };
    void SetAccess(Access to) { access = to; }

    // Connects, and makes the schema or brings it up to date. False, with the
    // reason, when the database cannot be reached or holds a schema this
    // program cannot use (newer, older where it may not be brought up to
    // date, not made, or not its own).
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

    // Which rows a question reads: every one, or those still to be sent.
    enum class Rows { All, Unsent };
    // The questions below leave out a row that cannot be read
    // (ReadRecordRow), counting it in *unreadable, and give texts cut to
    // their limits.
    // The unit's actions, newest first.
    QList<RecordedAction> History(const QString &serial, Rows rows, int *unreadable,
                                  QString *error);
    // The actions since the time (all with an invalid one), of the station
    // (of every station with an empty name), oldest first.
    QList<RecordedAction> Actions(const QDateTime &since, const QString &station, Rows rows,
                                  int *unreadable, QString *error);

private:
    bool PrepareSchema(QString *error);
    bool CheckSchema(QString *error);
    bool ReadableAsItIs(const QString &file, QString *error);
    QList<RecordedAction> Select(QString where, QList<QVariant> values, Rows rows,
                                 const QString &order, int *unreadable, QString *error);

    RecordTarget target;
    QString connectionName;
    int schemaVersion = 0;
    Access access = Access::ReadWrite;
};
