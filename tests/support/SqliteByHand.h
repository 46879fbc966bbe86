#pragma once

// Changes a SQLite file behind the program's back, as another program or a
// hand may: the statements in turn, on a connection of its own.

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// False at the first statement that fails, with the driver's reason on the
// test's log.
inline bool OnSqliteFile(const QString &path, const QStringList &statements)
{
    bool done = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "by-hand");
        database.setDatabaseName(path);
        done = database.open();
        if (!done)
            qWarning() << database.lastError().text();
        for (const QString &statement : statements) {
            if (!done)
                break;
            QSqlQuery query(database);
            done = query.exec(statement);
            if (!done)
                qWarning() << query.lastError().text();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase("by-hand");
    return done;
}
