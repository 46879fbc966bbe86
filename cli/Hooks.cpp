#include "cli/Hooks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("Hooks", text);
}

// The longest wait between looks at the hook's output and its time.
constexpr int LOOK_MS = 100;

// Every whole line gathered so far goes to output; a line longer than a
// screenful's worth is passed on in parts rather than held without end.
void PassOnLines(QByteArray &pending, const std::function<void(const QString &)> &output, bool all)
{
    constexpr qsizetype LONGEST = 4096;
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0 && pending.size() < LONGEST && !(all && !pending.isEmpty()))
            return;
        const qsizetype length = end < 0 ? qMin(pending.size(), LONGEST) : end;
        QByteArray line = pending.left(length);
        pending.remove(0, end < 0 ? length : end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (output)
            output(QString::fromLocal8Bit(line));
    }
}

} // namespace

HookRun RunHook(const QString &command, const QByteArray &input,
                const QProcessEnvironment &environment, int timeoutSeconds,
                const std::function<void(const QString &line)> &output)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command});
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    full.insert(environment);
    process.setProcessEnvironment(full);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] {
        // A group of its own, to be ended whole; the signals this program
        // blocks or ignores are the hook's again.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(qMax<qint64>(deadline.remainingTime(), 0)))
        return {false, Tr("could not be started: %1").arg(process.errorString())};
    const qint64 group = process.processId();
    process.write(input);
    process.closeWriteChannel();
    QByteArray pending;
    bool timedOut = false;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            ::kill(-pid_t(group), SIGKILL);
            process.waitForFinished(-1);
            break;
        }
        process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(LOOK_MS))));
        pending += process.readAll();
        PassOnLines(pending, output, false);
    }
    pending += process.readAll();
    PassOnLines(pending, output, true);
    if (timedOut)
        return {false, Tr("did not end within %1 s; ended").arg(timeoutSeconds)};
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, Tr("ended by a signal")};
    if (process.exitCode() != 0)
        return {false, Tr("exited with status %1").arg(process.exitCode())};
    return {true, {}};
}
