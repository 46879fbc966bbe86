// rure4-cli: the KOV Series 4 and its settings files from the command line.

#include "cli/CliOptions.h"
#include "cli/CommandTable.h"
#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "cli/RecordWait.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace
{

// Every converter of a run is acted on at the same time, each with a thread
// and a port of its own: the program takes all the open files it may.
void RaiseOpenFileLimit()
{
    rlimit open{};
    if (::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur < open.rlim_max) {
        open.rlim_cur = open.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &open);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A file that grows beyond the limit set for the process (ulimit -f)
    // fails to be written and is reported like a full disk, instead of
    // ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Likewise an output whose reader has gone (| head) fails to be written,
    // and the units' work goes on to its end.
    std::signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rure4-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RURE4_FILE_VERSION));

    const QList<CliCommand> &commands = CliCommands();
    const CliRequest request = ParseCliArguments(QCoreApplication::arguments(), commands);
    switch (request.action) {
    case CliRequest::Action::ShowHelp:
        std::fputs(qPrintable(CliHelp(request.command, commands)), stdout);
        return StatusNumber(ExitStatus::Success);
    case CliRequest::Action::ShowVersion:
        std::fputs(qPrintable(CliVersion()), stdout);
        return StatusNumber(ExitStatus::Success);
    case CliRequest::Action::Refuse:
        std::fputs(qPrintable(CliUsageError(request)), stderr);
        return StatusNumber(ExitStatus::Usage);
    case CliRequest::Action::Run:
        break;
    }
    SetQuiet(request.quiet);
    if (request.verbose) {
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}"));
        QLoggingCategory::setFilterRules(QStringLiteral("rure4.link.frames.debug=true"));
    }
    ExitStatus status = RunCliRequest(request, commands);
    FlushOut();
    if (OutputFailed()) {
        TellOutputFailure();
        if (status == ExitStatus::Success)
            status = ExitStatus::File;
    }
    // A record thread still waiting for a server that does not answer would
    // hold up, or break, the destructors that end a program: everything is
    // written, and the program ends without them.
    if (RecordThreadLeft()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(StatusNumber(status));
    }
    return StatusNumber(status);
}
