#pragma once

// Where the line record goes: a SQLite file of this computer's, or a shared
// PostgreSQL database named by libpq's URL form.

#include <QString>
#include <QStringList>

struct RecordTarget {
    enum class Engine { None, SQLite, PostgreSQL };
    Engine engine = Engine::None;
    QString path; // SQLite: the file

    // PostgreSQL, as the URL names it; what it leaves out libpq takes from
    // its environment and files (PGHOST, ~/.pgpass, ...).
    QString host;
    int port = -1;
    QString database;
    QString user;
    // The URL's other parameters ("sslmode=verify-full"), each key=value
    // with the value quoted for libpq.
    QStringList parameters;

    // The target as messages name it.
    QString Shown() const;
};

// The text with every password in it left out: a URL's password
// ("postgresql://user:***@host") and the value of a password parameter
// ("password=***"). Every text that may echo a record's target or a
// database's error (libpq's can name its connection's parameters) goes
// through it before anyone sees it.
QString WithoutPasswords(const QString &text);

// The SQLite file a user's record goes into when none is named.
QString DefaultRecordPath();

// "sqlite:PATH", "postgresql://[user@][host][:port][/database][?key=value&...]"
// (or "postgres://"), or "none". A password in the URL is refused: libpq's
// password file or its environment holds it, never a command line. Returns
// Engine::None with a reason in error for anything else.
RecordTarget ParseRecordTarget(const QString &text, QString *error);
