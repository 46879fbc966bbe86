#pragma once

// A PostgreSQL server of the test's own: a new cluster in a temporary folder,
// listening on 127.0.0.1 on a free port, with a database for the test and
// the user "rure4", trusted without a password. Run as root (as CI runs), the
// server runs as the unprivileged user "nobody", as PostgreSQL requires.
// Stopped and removed when the object goes.

#include <QString>
#include <QTemporaryDir>

class PostgresCluster
{
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // Makes the cluster and starts it; false with the reason in Error().
    bool Start();
    // Stops the server (fast shutdown) and starts it again on the same port.
    bool Stop();
    bool Restart();
    QString Error() const { return error; }

    int Port() const { return port; }
    // postgresql://rure4@127.0.0.1:PORT/DATABASE
    QString Url(const QString &database = QStringLiteral("line")) const;
    // Runs SQL in the database with psql; false with the reason in Error().
    bool Sql(const QString &statement, const QString &database = QStringLiteral("line"),
             QString *output = nullptr);

private:
    bool Run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    bool StartServer();

    QTemporaryDir folder;
    QString binaries;
    QString error;
    int port = 0;
    bool running = false;
};
