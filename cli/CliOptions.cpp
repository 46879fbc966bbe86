#include "cli/CliOptions.h"

#include "cli/ExitStatus.h"
#include "cli/OptionGroups.h"
#include "model/PrintableText.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <utility>

namespace
{

const char *const PROGRAM = "rure4-cli";
constexpr qsizetype HELP_WIDTH = 79;

QString Tr(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

QCommandLineOption Made(const CliOption &option)
{
    return option.valueName.isEmpty()
               ? QCommandLineOption(option.names, option.help())
               : QCommandLineOption(option.names, option.help(), option.valueName);
}

const CliCommand *FindCommand(const QList<CliCommand> &commands, const QString &name)
{
    for (const CliCommand &command : commands)
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}
// Words of text wrapped to the help's width, every line indented.
QString Wrap(const QString &text, qsizetype indent)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString wrapped;
    QString line(indent, QLatin1Char(' '));
    bool lineHasWord = false;
    for (const QString &word : words) {
        if (lineHasWord && line.size() + 1 + word.size() > HELP_WIDTH) {
            wrapped += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
            lineHasWord = false;
        }
        if (lineHasWord)
            line += QLatin1Char(' ');
        line += word;
        lineHasWord = true;
    }
    return wrapped + line + QLatin1Char('\n');
}

QString OptionNames(const QCommandLineOption &option)
{
    QString shortName;
    QString longName;
    for (const QString &name : option.names())
        (name.size() == 1 ? shortName : longName) = name;
    QString names = shortName.isEmpty() ? QStringLiteral("    ")
                                        : QLatin1Char('-') + shortName + QStringLiteral(", ");
    names += QStringLiteral("--") + longName;
    if (!option.valueName().isEmpty())
        names += QLatin1Char(' ') + option.valueName();
    return names;
}

// A table of names and descriptions, the descriptions in one column.
QString Table(const QList<std::pair<QString, QString>> &rows)
{
    qsizetype width = 0;
    for (const auto &[name, description] : rows)
        width = qMax(width, name.size());
    const qsizetype column = 2 + width + 2;
    QString table;
    for (const auto &[name, description] : rows) {
        const QString left = QStringLiteral("  ") + name.leftJustified(width + 2);
        table += left + Wrap(description, column).mid(column);
    }
    return table;
}

QString OptionTable(const QList<CliOption> &options)
{
    QList<std::pair<QString, QString>> rows;
    for (const CliOption &option : options) {
        const QCommandLineOption made = Made(option);
        rows << std::pair{OptionNames(made), made.description()};
    }
    return Table(rows);
}

QString ProgramHelp(const QList<CliCommand> &commands)
{
    QString help = Tr("Usage: %1 COMMAND [OPTIONS] [ARGUMENTS]\n\n").arg(QLatin1String(PROGRAM));
    help += Wrap(Tr("Works with the KOV Series 4 protocol converter and its settings files "
                    "without a window, for scripts, batch provisioning and production lines. "
                    "It reads, writes, resets and updates devices and loads and saves settings "
                    "files exactly as the window (rure4) does."),
                 0);
    help += QLatin1Char('\n') + Tr("Commands:\n");
    QList<std::pair<QString, QString>> rows;
    for (const CliCommand &command : commands)
        rows << std::pair{QString::fromLatin1(command.name), Tr(command.summary)};
    help += Table(rows);
    help += QLatin1Char('\n') + Tr("Options:\n") + OptionTable({HelpOption(), VersionOption()});
    help +=
        QLatin1Char('\n') +
        Wrap(
            Tr("Run '%1 COMMAND --help' for the options of a command.").arg(QLatin1String(PROGRAM)),
            0);
    help += QLatin1Char('\n') + Tr("Finding the device:\n");
    help += Wrap(Tr("The device commands (identify, get, send, diff with one file, reset, "
                    "update-firmware) look for the device as the window does: serial ports "
                    "whose USB device is the KOV Series 4's bridge. With exactly one attached, "
                    "that one is used; with several, name one with --port, name some with "
                    "--port each, or act on all of them at the same time with --all. send, get and "
                    "update-firmware take --watch instead: a station that acts on each device as "
                    "it is plugged in, on every device or on those --port names. A device is "
                    "named by its port, a "
                    "path to the port (/dev/serial/by-id/...), its USB serial number or its USB "
                    "path; RURE4_PORT, when set, names it (or several, separated by commas) when "
                    "neither --port nor --all is given. RURE4_SYSROOT, when set, names the folder "
                    "that stands for / while "
                    "looking."),
                 2);
    help += QLatin1Char('\n') + Tr("Exit status:\n");
    help += Table({
        {QString::number(StatusNumber(ExitStatus::Success)), Tr("success")},
        {QString::number(StatusNumber(ExitStatus::Difference)),
         Tr("a difference: diff or check found one, or send --verify read "
            "back another value")},
        {QString::number(StatusNumber(ExitStatus::Usage)),
         Tr("a wrong command line, several devices and neither --port nor "
            "--all, a name that stands for several devices, or reset without --yes and no "
            "terminal to ask on")},
        {QString::number(StatusNumber(ExitStatus::Link)),
         Tr("a link error (its number and text on standard error), no "
            "device found or none of the name given, or a failed firmware update; or send to "
            "firmware older than --min-firmware, or to a device not back in program mode "
            "after its update")},
        {QString::number(StatusNumber(ExitStatus::File)),
         Tr("a file that cannot be read or written, or that is not a "
            "settings file; or update-firmware with the stand-in image "
            "for a device that is not the simulator; or a settings file that send --strict "
            "refuses, or a file or image whose SHA-256 is not the one given")},
    });
    help += Wrap(Tr("With several devices, the status of the first device that failed. With "
                    "--watch, %1 when no device of the session failed, %2 otherwise.")
                     .arg(StatusNumber(ExitStatus::Success))
                     .arg(StatusNumber(ExitStatus::Link)),
                 2);
    help += QLatin1Char('\n') + Tr("Example:\n");
    help += QStringLiteral("  %1 send --all --verify --log line4.csv front-door.rure4\n")
                .arg(QLatin1String(PROGRAM));
    return help;
}

QString CommandHelp(const CliCommand &command)
{
    QString usage =
        QStringLiteral("Usage: %1 %2").arg(QLatin1String(PROGRAM), QLatin1String(command.name));
    if (!command.options.isEmpty())
        usage += Tr(" [OPTIONS]");
    if (*command.synopsis)
        usage += QLatin1Char(' ') + QLatin1String(command.synopsis);
    QString help = usage + QStringLiteral("\n\n") + Wrap(Tr(command.description), 0);
    help +=
        QLatin1Char('\n') + Tr("Options:\n") + OptionTable(command.options + QList{HelpOption()});
    help += QLatin1Char('\n') +
            Wrap(Tr("Run '%1 --help' for the exit status.").arg(QLatin1String(PROGRAM)), 0);
    return help;
}

// Every option that any command takes, each once, with --help and --version.
QList<CliOption> EveryOption(const QList<CliCommand> &commands)
{
    QList<CliOption> every = {HelpOption(), VersionOption()};
    QStringList names = {HelpOption().Name(), VersionOption().Name()};
    for (const CliCommand &command : commands)
        for (const CliOption &option : command.options)
            if (!names.contains(option.Name())) {
                names << option.Name();
                every << option;
            }
    return every;
}

bool Parse(QCommandLineParser &parser, const QList<CliOption> &options,
           const QStringList &arguments)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const CliOption &option : options)
        parser.addOption(Made(option));
    return parser.parse(arguments);
}

CliRequest Refusal(const QString &command, const QString &error)
{
    CliRequest request;
    request.action = CliRequest::Action::Refuse;
    request.command = command;
    request.error = error;
    return request;
}

} // namespace

CliRequest ParseCliArguments(const QStringList &arguments, const QList<CliCommand> &commands)
{
    // First every option any command knows, to find the command wherever the
    // options stand; then the command's own.
    QCommandLineParser first;
    if (!Parse(first, EveryOption(commands), arguments))
        return Refusal({}, first.errorText());
    QStringList positional = first.positionalArguments();
    CliRequest request;
    if (first.isSet(VersionOption().Name())) {
        request.action = CliRequest::Action::ShowVersion;
        return request;
    }
    const bool help = first.isSet(HelpOption().Name());
    if (positional.isEmpty()) {
        if (help) {
            request.action = CliRequest::Action::ShowHelp;
            return request;
        }
        return Refusal({}, Tr("no command given."));
    }
    request.command = positional.takeFirst();
    const CliCommand *command = FindCommand(commands, request.command);
    if (!command)
        return Refusal({}, Tr("unknown command '%1'.").arg(request.command));
    if (help) {
        request.action = CliRequest::Action::ShowHelp;
        return request;
    }

    QCommandLineParser parser;
    if (!Parse(parser, command->options + QList{HelpOption(), VersionOption()}, arguments))
        return Refusal(request.command, parser.errorText());
    request.arguments = parser.positionalArguments().mid(1);
    if (request.arguments.size() < command->minimum)
        return Refusal(
            request.command,
            Tr("missing %1.")
                .arg(QString::fromLatin1(command->synopsis).section(QLatin1Char(' '), 0, 0)));
    if (request.arguments.size() > command->maximum)
        return Refusal(request.command,
                       Tr("unexpected argument '%1'.").arg(request.arguments.at(command->maximum)));
    // A command that runs nothing shows the help of the one it names.
    if (!command->unit && !command->file) {
        if (!request.arguments.isEmpty() && !FindCommand(commands, request.arguments.first()))
            return Refusal({}, Tr("unknown command '%1'.").arg(request.arguments.first()));
        request.action = CliRequest::Action::ShowHelp;
        request.command = request.arguments.value(0);
        return request;
    }

    // Each option given stores its value; then each the command takes
    // settles what depends on others; then the command's own rule.
    CliGiven given;
    for (const CliOption &option : command->options)
        if (parser.isSet(option.Name()))
            given.insert(option.Name(), parser.values(option.Name()));
    for (const CliOption &option : command->options) {
        if (!option.store || !given.contains(option.Name()))
            continue;
        const QString error = option.store(option.Name(), given.value(option.Name()), request);
        if (!error.isEmpty())
            return Refusal(request.command, error);
    }
    for (const CliOption &option : command->options) {
        const QString error = option.settle ? option.settle(request, given, *command) : QString();
        if (!error.isEmpty())
            return Refusal(request.command, error);
    }
    if (command->check) {
        const QString error = command->check(request, given);
        if (!error.isEmpty())
            return Refusal(request.command, error);
    }
    const QString input = QLatin1String(STANDARD_INPUT_NAME);
    if (request.arguments.count(input) > 1)
        return Refusal(request.command, Tr("standard input (\"-\") can be read once only."));
    return request;
}

QString CliHelp(const QString &command, const QList<CliCommand> &commands)
{
    const CliCommand *found = FindCommand(commands, command);
    return found ? CommandHelp(*found) : ProgramHelp(commands);
}

QString CliVersion()
{
    return QStringLiteral("%1 " RURE4_FILE_VERSION "\n" RURE4_LEGAL_COPYRIGHT "\n")
        .arg(QLatin1String(PROGRAM));
}

QString CliUsageError(const CliRequest &request)
{
    const QString help =
        request.command.isEmpty()
            ? QStringLiteral("%1 --help").arg(QLatin1String(PROGRAM))
            : QStringLiteral("%1 %2 --help").arg(QLatin1String(PROGRAM), request.command);
    // The error may quote what was typed: shown, never acted on.
    return Tr("%1: %2\nTry '%3' for more information.\n")
        .arg(QLatin1String(PROGRAM), PrintableText(request.error), help);
}
