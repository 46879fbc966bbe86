/*
 * Sets up a throwaway PostgreSQL server by running the server's own command-line programs. Every
 * one of them goes through Run, which switches user when needed, collects what was printed and
 * leaves the reason for a failure in error. Start comes first, since it finds the binaries,
 * creates the data folder and settles the port that StartServer, Url and Sql rely on. The running
 * flag ends Start's search for a port and tells the destructor whether there is a server to stop.
 */
#include "support/PostgresCluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The newest server of Debian's layout, /usr/lib/postgresql/<version>/bin.
QString ServerBinaries()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString newest;
    QVersionNumber newestVersion;
    for (const QString &version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QLatin1String("/bin"));
        const QVersionNumber number = QVersionNumber::fromString(version);
        // Versions are compared as numbers, because as text "9.6" would sort after "16". A folder
        // whose name is no number gives a null version, which is not greater than the initial null
        // one and so is passed over.
        if (QFileInfo::exists(bin + QLatin1String("/initdb")) && number > newestVersion) {
            newest = bin;
            newestVersion = number;
        }
    }
    return newest;
}

// Binds a socket to port 0 of the loopback address, which makes the kernel choose an unused port,
// and reads the choice back. Returns 0 when any step fails.
int FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

} // namespace

PostgresCluster::PostgresCluster() = default;

PostgresCluster::~PostgresCluster()
{
    // The server must have ended before the folder member is removed, hence -w, which waits for
    // it. An immediate stop skips the final checkpoint, which is no loss as the data is deleted
    // next.
    if (running)
        Run(binaries + QLatin1String("/pg_ctl"),
            {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

bool PostgresCluster::Run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // PostgreSQL's server programs refuse to run as root. The "--" ends runuser's own options, so
    // that -D and the like reach the program.
    if (::geteuid() == 0) {
        process.setProgram(QStringLiteral("runuser"));
        process.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                         QStringLiteral("--"), program} +
                             arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    // The folder belongs to the user the program runs as, while the test's own working directory
    // may be closed to that user.
    process.setWorkingDirectory(folder.path());
    process.start();
    // Also false when the program could not be started at all; errorString tells the cases apart.
    if (!process.waitForFinished(120000)) {
        error = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        process.kill();
        process.waitForFinished();
        return false;
    }
    const QString printed = QString::fromLocal8Bit(process.readAll());
    // Filled before the exit status is checked, so the caller gets the text of a failed run too.
    // With the channels merged, it includes error messages.
    if (output)
        *output = printed;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("%1 %2 failed: %3")
                    .arg(QFileInfo(program).fileName(), arguments.join(u' '), printed);
        return false;
    }
    return true;
}

bool PostgresCluster::Start()
{
    binaries = ServerBinaries();
    if (binaries.isEmpty()) {
        error = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql "
                               "(scripts/install-deps installs it)");
        return false;
    }
    if (!folder.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    // Has to precede initdb, which runs as nobody and creates the data folder inside this one.
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(folder.path()).constData(), nobody->pw_uid,
                               nobody->pw_gid) != 0) {
            error = QStringLiteral("cannot give the cluster's folder to the user nobody");
            return false;
        }
    }
    if (!Run(binaries + QLatin1String("/initdb"),
             {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              QStringLiteral("rure4"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--no-instructions")}))
        return false;
    // A port found free may be taken before the server binds it: another
    // one is tried then.
    for (int attempt = 0; attempt < 5 && !running; ++attempt) {
        port = FreePort();
        // Sets running on success, which ends the loop.
        if (port != 0)
            StartServer();
    }
    if (!running)
        return false;
    // The new database cannot be connected to before it exists, so the statement runs in
    // "postgres", which initdb creates.
    return Sql(QStringLiteral("CREATE DATABASE line"), QStringLiteral("postgres"));
}

bool PostgresCluster::StartServer()
{
    // pg_ctl takes the server's options as one string. -k puts the Unix socket into the cluster's
    // folder, as the default place may not be writable for this user. Without fsync the server is
    // faster but could lose data in a system crash, which does not matter here.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 "
                                           "-c fsync=off -c max_connections=100")
                                .arg(port)
                                .arg(folder.path());
    // -w returns only when the server accepts connections, so Sql can follow at once. -l sends the
    // server's output to a file instead of the pipe that Run reads.
    running =
        Run(binaries + QLatin1String("/pg_ctl"),
            {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-o"),
             options, QStringLiteral("-l"), folder.filePath(QStringLiteral("server.log")),
             QStringLiteral("-w"), QStringLiteral("start")});
    return running;
}

bool PostgresCluster::Stop()
{
    // A fast stop disconnects the clients but shuts down in order, so the data is there again
    // after Restart. On failure running stays true and the destructor tries once more.
    if (!Run(binaries + QLatin1String("/pg_ctl"),
             {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}))
        return false;
    running = false;
    return true;
}

// Only starts the server, so Stop has to come first. The port is not chosen anew, which keeps
// earlier results of Url valid.
bool PostgresCluster::Restart()
{
    return StartServer();
}

QString PostgresCluster::Url(const QString &database) const
{
    return QStringLiteral("postgresql://rure4@127.0.0.1:%1/%2").arg(port).arg(database);
}

bool PostgresCluster::Sql(const QString &statement, const QString &database, QString *output)
{
    // -X ignores the user's psqlrc, and -A with -t prints bare values: SELECT 1+1 gives "2" and a
    // line end. ON_ERROR_STOP makes a failed statement end psql with an error status, which Run
    // turns into false.
    return Run(binaries + QLatin1String("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(port), QStringLiteral("-U"), QStringLiteral("rure4"),
                QStringLiteral("-d"), database, QStringLiteral("-c"), statement},
               output);
}
