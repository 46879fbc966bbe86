// rure4-cli: the KOV Series 4 and its settings files from the command line.

#include "cli/CliOptions.h"
#include "cli/DeviceCommands.h"
#include "cli/ExitStatus.h"
#include "cli/FileCommands.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>

namespace
{

int Run(const CliRequest &request)
{
    const QString &command = request.command;
    if (command == QLatin1String("list"))
        return RunList(request);
    if (command == QLatin1String("identify"))
        return RunIdentify(request);
    if (command == QLatin1String("get"))
        return RunGet(request);
    if (command == QLatin1String("send"))
        return RunSend(request);
    if (command == QLatin1String("diff"))
        return request.arguments.size() == 2 ? RunDiffFiles(request) : RunDiffWithDevice(request);
    if (command == QLatin1String("check"))
        return RunCheck(request);
    if (command == QLatin1String("reset"))
        return RunReset(request);
    if (command == QLatin1String("update-firmware"))
        return RunUpdateFirmware(request);
    return RunReport(request);
}

} // namespace

int main(int argc, char *argv[])
{
    // A file that grows beyond the limit set for the process (ulimit -f)
    // fails to be written and is reported like a full disk, instead of
    // ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rure4-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RURE4_FILE_VERSION));

    const CliRequest request = ParseCliArguments(QCoreApplication::arguments());
    switch (request.action) {
    case CliRequest::Action::ShowHelp:
        std::fputs(qPrintable(CliHelp(request.command)), stdout);
        return ExitStatus::Success;
    case CliRequest::Action::ShowVersion:
        std::fputs(qPrintable(CliVersion()), stdout);
        return ExitStatus::Success;
    case CliRequest::Action::Fail:
        std::fputs(qPrintable(CliUsageError(request)), stderr);
        return ExitStatus::Usage;
    case CliRequest::Action::Run:
        break;
    }
    if (request.verbose) {
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}"));
        QLoggingCategory::setFilterRules(QStringLiteral("rure4.link.frames.debug=true"));
    }
    return Run(request);
}
