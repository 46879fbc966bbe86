#include "cli/CliOptions.h"

#include "cli/ExitStatus.h"
#include "link/Protocol.h"
#include "model/PrintableText.h"
#include "record/RecordQueries.h"
#include "serve/ServeAddress.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace
{

const char *const PROGRAM = "rure4-cli";
// The longest line Wrap makes, its indent included and the line break not. A single word too long
// for it still runs over.
constexpr qsizetype HELP_WIDTH = 79;

// Looks the text up under the one context CliOptions; Qt gives the text itself back when it has no
// translation. The summaries and descriptions of the command table pass through here too, so their
// translations have to stand under this context as well.
QString Tr(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

using Option = CliOption;

// Together with LINE_OPTIONS, what the first parse in ParseCliArguments knows. An option that a
// command takes but that stands in neither list would be refused there as unknown, before the
// command is even looked up, so a new CliOption has to be added to one of them.
const QList<Option> ALL_OPTIONS = {
    Option::Help, Option::Version, Option::Port, Option::All, Option::Log, Option::Verbose,
    Option::Quiet, Option::AllPorts, Option::Output, Option::Force, Option::Verify, Option::Yes,
    Option::Image, Option::Wait, Option::Json, Option::Watch,
    // send's checks
    Option::AllowAdjusted, Option::Strict, Option::MinFirmware, Option::ExpectSha256,
    Option::ImageSha256, Option::UpdateIfOutdated,
    // after each unit
    Option::OnPass, Option::OnFail, Option::HookTimeout,
    // the line record
    Option::Record, Option::NoRecord, Option::Station, Option::Operator, Option::RecordWait,
    // questions put to the line record
    Option::Since, Option::Serve};
// Passing problems on the line, and how many units at once.
const QList<Option> LINE_OPTIONS = {Option::OpenWait, Option::ReplyTimeout, Option::Retries,
                                    Option::Jobs};

// A SHA-256 as 64 hexadecimal digits, in lower case; empty when it is none.
QString Sha256Argument(const QString &text)
{
    // Anchored with \A and \z, not ^ and $: $ would also match before a final line break and let
    // 65 characters through. Static, so that the pattern is built once.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
    // Lower case makes two spellings of one digest the same string. The empty result is what the
    // caller takes as the sign to refuse.
    return digits.match(text).hasMatch() ? text.toLower() : QString();
}

// "4f": the series this program knows and a revision letter; 0 when it is
// no firmware.
char FirmwareArgument(const QString &text)
{
    // The length is tested first, which keeps at(0) here and at(1) below within the text.
    if (text.size() != 2 || text.at(0) != QLatin1Char(SUPPORTED_SERIES))
        return 0;
    // A character outside Latin-1 becomes 0 here, so the result is 0 whatever IsRevisionLetter
    // says of it.
    const char revision = text.at(1).toLatin1();
    // The letter goes back as typed, without a change of case; 0 can mean "no firmware" because it
    // is not a letter.
    return IsRevisionLetter(revision) ? revision : 0;
}

// Builds the option anew on each call: for the parser, for the help, and for a refusal that has to
// name it. The order of the names matters: the long one stands last, because the refusals take
// names().constLast(), so {"p", "port"} is reported as --port.
QCommandLineOption MakeOption(Option option)
{
    // The value name decides how the parser reads the option. With one, the option takes a value,
    // the next word if none is attached; without one it is a plain switch, and the next word stays
    // an argument.
    auto make = [](const QStringList &names, const QString &description,
                   const char *valueName = nullptr) {
        return valueName ? QCommandLineOption(names, description, QString::fromLatin1(valueName))
                         : QCommandLineOption(names, description);
    };
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out an option that was added without a case.
    switch (option) {
    case Option::Help:
        return make({"h", "help"}, Tr("Show this help and exit."));
    case Option::Version:
        return make({"version"}, Tr("Show the version and exit."));
    // The one option read with Values, so that each name given counts. For the other options with
    // a value, ParseCliArguments reads Value, and the last one given wins.
    case Option::Port:
        return make({"p", "port"},
                    Tr("Use the device named NAME: its port (ttyUSB0), a path that leads to its "
                       "port (/dev/ttyUSB0, /dev/serial/by-id/..., /dev/serial/by-path/...), its "
                       "USB serial number or its USB path (1-2.3), as 'list' shows them; needed "
                       "when several are attached. Given more than once, act on each device "
                       "named as --all does; with --watch, act only on the devices named. "
                       "RURE4_PORT, when set, names the device, or several separated by commas, "
                       "when neither --port nor --all is given."),
                    "NAME");
    case Option::All:
        return make({"a", "all"},
                    Tr("Act on every attached device, all at the same time, go on past a failing "
                       "one, and end with a table of the results in port order."));
    case Option::Quiet:
        return make({"q", "quiet"},
                    Tr("Print only errors and the results (the table with several devices): "
                       "no notes and no progress."));
    case Option::Force:
        return make({"force"}, Tr("With several devices: overwrite the files that are in the "
                                  "folder already."));
    // The numbers are put in after the translation, so they are no part of the text looked up.
    // Each arg fills the lowest marker still left: the first call %1, the second %2.
    case Option::Watch:
        return make({"watch"},
                    Tr("Station mode: wait for devices to be plugged in, act on each once it "
                       "answers in program mode (several at the same time), print one PASS or "
                       "FAIL line per device with its USB serial number, and act on it again only "
                       "after it has been unplugged. With --port (or RURE4_PORT) only the devices "
                       "named are acted on, so that each fixture on one computer has a station "
                       "of its own. Ctrl+C (or SIGTERM) ends the session once the "
                       "devices in progress are done, with the totals; the status is %1 when "
                       "none failed, %2 otherwise.")
                        .arg(StatusNumber(ExitStatus::Success))
                        .arg(StatusNumber(ExitStatus::Link)));
    case Option::Serve:
        return make(
            {"serve"},
            Tr("With --watch or --all, serve the station's screen (a tile per device: working, "
               "PASS or FAIL), /status.json and Prometheus /metrics over HTTP on PORT, read-only, "
               "on 127.0.0.1 unless ADDRESS names another (which shows the station to all who "
               "reach it there); port 0: one the system chooses, as said on standard error."),
            "[ADDRESS:]PORT");
    case Option::Log:
        return make({"log"},
                    Tr("Append one CSV row per device to FILE, which is created with a header row "
                       "when missing: time, command, port, USB serial number, series, revision, "
                       "the SHA-256 of the settings file and of the firmware image sent, the "
                       "result as the table shows it, this program's version, then the USB path, "
                       "start time, duration, exit status, link error, the memories a verify "
                       "found otherwise, and the firmware before and after an update."),
                    "FILE");
    case Option::Verbose:
        return make({"v", "verbose"},
                    Tr("Log every frame sent and received on standard error, in hexadecimal and "
                       "as text, with times."));
    case Option::AllPorts:
        return make({"all-ports"}, Tr("List the system's other serial ports as well, marked as "
                                      "not matching."));
    case Option::Output:
        return make(
            {"o", "output"},
            Tr("Write the settings file (of history: the settings the unit last held) to "
               "PATH instead of standard output (\"-\" or /dev/stdout: standard output). With "
               "get on several devices (--all, --watch, or --port more than once), PATH is a "
               "folder that gets one file per device, named "
               "after its USB serial number (SIM0001.rure4), or after its port "
               "(ttyUSB0.rure4) when it has none, when the number cannot be a file's "
               "name or when two devices share it; a file that is there already is not "
               "overwritten without --force."),
            "PATH");
    case Option::Verify:
        return make({"verify"}, Tr("Read the memories back afterwards and fail (status %1) on any "
                                   "difference, naming each memory.")
                                    .arg(StatusNumber(ExitStatus::Difference)));
    case Option::Yes:
        return make({"y", "yes"}, Tr("Reset without asking."));
    case Option::Image:
        return make(
            {"image"},
            Tr("Send the firmware image in FILE (the maker's release 4f, 15360 bytes) instead "
               "of the one built into this program."),
            "FILE");
    // The default shown is the constant that ParseCliArguments sets before it looks at --wait, so
    // help and behaviour change together.
    case Option::Wait:
        return make(
            {"wait"},
            Tr("Wait up to SECONDS (default %1) for the device to be back in program mode "
               "after the update; with --all, for every device written, all together; with send "
               "--update-if-outdated, for each device by itself.")
                .arg(PROGRAM_MODE_WAIT_SECONDS),
            "SECONDS");
    // The upper bound and the station default come from the same constants that ParseCliArguments
    // checks and applies; the 0 at both other places is written out there again.
    case Option::OpenWait:
        return make({"open-wait"},
                    Tr("When a device's port does not open (its device node a moment late, its "
                       "permissions not yet applied), try again until SECONDS have passed "
                       "(0 to %1, default %2 with --watch, 0 otherwise).")
                        .arg(MAXIMUM_OPEN_WAIT_SECONDS)
                        .arg(STATION_OPEN_WAIT_SECONDS),
                    "SECONDS");
    // The bounds 10 and 10000 are written out here and once more in the call of bounded in
    // ParseCliArguments; a change has to be made in both.
    case Option::ReplyTimeout:
        return make({"reply-timeout"},
                    Tr("Wait up to MS milliseconds (10 to 10000, default %1) for each reply of "
                       "the device; a factory reset and a firmware update keep their own longer "
                       "time-outs.")
                        .arg(DEFAULT_REPLY_TIMEOUT_MS),
                    "MS");
    // The range and the default are plain text here and numbers in ParseCliArguments, to be kept
    // in step by hand.
    case Option::Retries:
        return make({"retries"},
                    Tr("Do a device whose action failed with a link error again from its start, "
                       "up to N times (0 to 10, default 0); each attempt is recorded. A "
                       "difference, a file error or an interrupt is not tried again."),
                    "N");
    // As with --retries, the range 1 to 256 stands here and in ParseCliArguments; only the default
    // is shared, through DEFAULT_JOBS.
    case Option::Jobs:
        return make({"jobs"},
                    Tr("Work on at most N devices at the same time (1 to 256, default %1); the "
                       "others wait their turn in port order, with --watch in the order they "
                       "were plugged in.")
                        .arg(DEFAULT_JOBS),
                    "N");
    case Option::AllowAdjusted:
        return make({"allow-adjusted"},
                    Tr("With --verify: take values adjusted for the device's older firmware as "
                       "verified, as long as the device holds them as sent."));
    case Option::Strict:
        return make({"strict"},
                    Tr("Refuse the file, before any device is touched (status %1), when it has "
                       "lines that loading passes over or reads as something else (as 'check' "
                       "reports them) or sets no setting at all.")
                        .arg(StatusNumber(ExitStatus::File)));
    case Option::MinFirmware:
        return make({"min-firmware"},
                    Tr("Fail a device (status %1) whose firmware is older than FIRMWARE, such "
                       "as 4f, before anything is written to it.")
                        .arg(StatusNumber(ExitStatus::Link)),
                    "FIRMWARE");
    case Option::ExpectSha256:
        return make({"expect-sha256"},
                    Tr("Refuse the run, before any device is touched (status %1), unless the "
                       "settings file as read has this SHA-256 (64 hexadecimal digits).")
                        .arg(StatusNumber(ExitStatus::File)),
                    "HEX");
    case Option::ImageSha256:
        return make({"image-sha256"},
                    Tr("Refuse the run, before any device is touched (status %1), unless the "
                       "firmware image to send (the carried one, or --image) has this SHA-256.")
                        .arg(StatusNumber(ExitStatus::File)),
                    "HEX");
    case Option::UpdateIfOutdated:
        return make({"update-if-outdated"},
                    Tr("Update a device whose firmware is older than the carried image first, "
                       "wait (--wait) until it is back in program mode, then send; one result "
                       "for the whole. A device that does not come back fails."));
    case Option::OnPass:
        return make({"on-pass"},
                    Tr("Run CMD with /bin/sh -c after each device that passed, with the "
                       "device's JSON object on its standard input and RURE4_SERIAL, "
                       "RURE4_USB_PATH, RURE4_PORT and RURE4_RESULT in its environment; its "
                       "output goes to standard error. A hook that fails or does not end in "
                       "time makes the device fail (\"hook failed: ...\")."),
                    "CMD");
    case Option::OnFail:
        return make({"on-fail"}, Tr("As --on-pass, after each device that failed."), "CMD");
    // The default is read from a fresh CliRequest. ParseCliArguments leaves that field alone when
    // the option is not given, so the help shows the value that then applies.
    case Option::HookTimeout:
        return make({"hook-timeout"},
                    Tr("End a hook (its whole process group) that has not ended after SECONDS "
                       "(default %1).")
                        .arg(CliRequest().hookTimeoutSeconds),
                    "SECONDS");
    // DefaultRecordPath is asked each time this option is made, for parsing as well as for help,
    // because an option is built with its whole description.
    case Option::Record:
        return make({"record"},
                    Tr("Record each device action in TARGET: sqlite:PATH (a file of this "
                       "computer's), or postgresql://[USER@]HOST[:PORT]/DATABASE[?PARAMETERS] "
                       "(a database that stations share, in libpq's URL form; the password comes "
                       "from libpq's password file or PGPASSWORD, never the URL). RURE4_RECORD, "
                       "when set, names it when --record is not given; the default is the file "
                       "%1.")
                        .arg(DefaultRecordPath()),
                    "TARGET");
    case Option::NoRecord:
        return make({"no-record"}, Tr("Record nothing."));
    case Option::Station:
        return make({"station"},
                    Tr("The station the record names for these actions (default: the host "
                       "name); with line-report, the station whose actions are counted (default: "
                       "every station)."),
                    "NAME");
    case Option::Operator:
        return make({"operator"},
                    Tr("The operator the record names for these actions (default: "
                       "RURE4_OPERATOR, else the login name)."),
                    "NAME");
    // The default is that of a fresh CliRequest, as for --hook-timeout. Unlike there, 0 is a valid
    // value here and means no waiting.
    case Option::RecordWait:
        return make({"record-wait"},
                    Tr("Wait at most SECONDS (default %1; 0: not at all) at the end of a run for "
                       "a shared record to take the actions that wait; with record check and "
                       "record sync, for its answer. What is not sent by then waits in the local "
                       "file, is counted, and goes with a later action or record sync.")
                        .arg(CliRequest().recordWaitSeconds),
                    "SECONDS");
    case Option::Since:
        return make({"since"},
                    Tr("Only the actions since TIME: an ISO 8601 date (2026-12-17, from local "
                       "midnight) or date-time (2026-12-17T08:00, local time unless it ends in Z "
                       "or an offset such as +01:00), or a time back from now in whole minutes, "
                       "hours, days or weeks (30m, 8h, 2d, 1w)."),
                    "TIME");
    case Option::Json:
        return make({"json"},
                    Tr("Print the results as one JSON document on standard output instead of "
                       "text (see JSON OUTPUT in rure4-cli(1)); messages stay on standard "
                       "error and the exit status is the same."));
    }
    // Reached only by a value that has no case above. It gives that path something to return: a
    // help entry without a description.
    return make({"help"}, {});
}

// Finds a command by its exact name, upper and lower case told apart; with two of one name the
// first wins. The pointer leads into the caller's list, so it holds only while that list lives and
// is not changed.
const CliCommand *FindCommand(const QList<CliCommand> &commands, const QString &name)
{
    // By reference, because the address returned must be that of the list's element; a copy would
    // be gone after the loop.
    for (const CliCommand &command : commands)
        if (name == QLatin1String(command.name))
            return &command;
    // Null is an ordinary answer: ParseCliArguments turns it into a refusal, CliHelp into the
    // general help.
    return nullptr;
}
// Words of text wrapped to the help's width, every line indented.
QString Wrap(const QString &text, qsizetype indent)
{
    // Splits at spaces alone and drops empty parts, so a run of spaces in the text becomes one. A
    // line break inside the text would stay within its word and be counted as part of its length.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString wrapped;
    QString line(indent, QLatin1Char(' '));
    // The size of the line cannot tell whether a word is on it, because the indent counts too.
    // This flag decides both about the space before a word and about breaking the line.
    bool lineHasWord = false;
    for (const QString &word : words) {
        // The 1 is the space before the word. At a width of 79, a line of 70 takes a word of 8 (70
        // + 1 + 8 = 79) but not one of 9. Without lineHasWord, a word longer than the whole width
        // would leave a line with nothing but the indent before it.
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
    // The last line is still in line, not in wrapped. For a text without words this gives the
    // indent and a line break, so the result ends with a line break in any case, which Table
    // counts on.
    return wrapped + line + QLatin1Char('\n');
}

// The left column of an option table, for example "-p, --port NAME", or "    --json" for an option
// without a short name and value.
QString OptionNames(const QCommandLineOption &option)
{
    QString shortName;
    QString longName;
    // A name of one character is the short one, any other the long one. There is room for one of
    // each: a second long name would replace the first.
    for (const QString &name : option.names())
        (name.size() == 1 ? shortName : longName) = name;
    // The four spaces are as wide as "-p, ", so that the long names stand below each other.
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
    // The widest name has to be known before the first row can be written, hence two passes over
    // the rows.
    qsizetype width = 0;
    for (const auto &[name, description] : rows)
        width = qMax(width, name.size());
    // Two spaces before the name, the widest name, two spaces after it. With "-p, --port NAME" (15
    // characters) as the widest, the descriptions begin at column 19, counted from 0.
    const qsizetype column = 2 + width + 2;
    QString table;
    for (const auto &[name, description] : rows) {
        // The two spaces and a name filled up to width + 2 make exactly column characters, the
        // same as the indent that is cut off below.
        const QString left = QStringLiteral("  ") + name.leftJustified(width + 2);
        // Wrap indents every line, the first as well, and counts that indent in the width.
        // mid(column) takes it off the first line, where the name stands instead; the following
        // lines keep it and so line up.
        table += left + Wrap(description, column).mid(column);
    }
    return table;
}

// The rows keep the order of the list, so the order of options in the command table is the one the
// user sees.
QString OptionTable(const QList<Option> &options)
{
    QList<std::pair<QString, QString>> rows;
    for (Option option : options) {
        const QCommandLineOption made = MakeOption(option);
        rows << std::pair{OptionNames(made), made.description()};
    }
    return Table(rows);
}

// Built anew from the command table at each call: a command added to the table appears here
// without a change, whereas the paragraph about finding the device names its commands by hand.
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
    // These two are the options ParseCliArguments accepts without a command; the others are shown
    // by the help of the commands that take them.
    help += QLatin1Char('\n') + Tr("Options:\n") + OptionTable({Option::Help, Option::Version});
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
    // The numbers come from StatusNumber, so they follow ExitStatus; the explanations beside them
    // are plain text and have to be kept true when a command starts to return another status.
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
    // Not passed through Tr: it is a line to be typed as it stands, which a translation must not
    // alter.
    help += QStringLiteral("  %1 send --all --verify --log line4.csv front-door.rure4\n")
                .arg(QLatin1String(PROGRAM));
    return help;
}

// The help of one command, from its entry in the table. Name, synopsis and description must not be
// null; a command without arguments has an empty synopsis.
QString CommandHelp(const CliCommand &command)
{
    // Both markers are filled in one call, which replaces them in a single pass.
    QString usage =
        QStringLiteral("Usage: %1 %2").arg(QLatin1String(PROGRAM), QLatin1String(command.name));
    // Goes by the command's own options, so a command with none shows no [OPTIONS], though --help
    // is still listed for it below.
    if (!command.options.isEmpty())
        usage += Tr(" [OPTIONS]");
    if (*command.synopsis)
        usage += QLatin1Char(' ') + QLatin1String(command.synopsis);
    QString help = usage + QStringLiteral("\n\n") + Wrap(Tr(command.description), 0);
    // Help is added here, as in the second parse, so the table need not list it for each command;
    // an entry that did would show it twice.
    help +=
        QLatin1Char('\n') + Tr("Options:\n") + OptionTable(command.options + QList{Option::Help});
    help += QLatin1Char('\n') +
            Wrap(Tr("Run '%1 --help' for the exit status.").arg(QLatin1String(PROGRAM)), 0);
    return help;
}

// A parser together with the options it was given, so that it can be asked by CliOption instead of
// by name. An option it was not given reads as not set and without a value, which lets
// ParseCliArguments ask for any option without first checking whether the command takes it.
struct Parsed {
    QCommandLineParser parser;
    QList<std::pair<Option, QCommandLineOption>> options;

    explicit Parsed(const QList<Option> &known)
    {
        // Letters after a single dash are short options run together: -qv is -q -v, and -pttyUSB0
        // gives -p the value ttyUSB0. The mode has to be set before parse is called.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        for (Option option : known) {
            // The made option is kept for the questions below, which hand it back to the parser;
            // making it again for each would build its whole help text again.
            options << std::pair{option, MakeOption(option)};
            parser.addOption(options.last().second);
        }
    }
    // False both for an option that was not given and for one this parser does not know.
    bool IsSet(Option option) const
    {
        for (const auto &[known, made] : options)
            if (known == option)
                return parser.isSet(made);
        return false;
    }
    // Each value in the order given, for an option that may be repeated; an empty list when there
    // is none.
    QStringList Values(Option option) const
    {
        for (const auto &[known, made] : options)
            if (known == option)
                return parser.values(made);
        return {};
    }
    // The last value when the option was given several times, and an empty string when it was not
    // given. Since "--log=" gives an empty string too, a caller that must tell the two apart asks
    // IsSet as well.
    QString Value(Option option) const
    {
        for (const auto &[known, made] : options)
            if (known == option)
                return parser.value(made);
        return {};
    }
};

// A request that says why nothing is to be run; its other fields keep their initial values. The
// command may be empty, when none is known: CliUsageError then points to the general help instead
// of to a command's.
CliRequest Refusal(const QString &command, const QString &error)
{
    CliRequest request;
    request.action = CliRequest::Action::Refuse;
    request.command = command;
    request.error = error;
    return request;
}

} // namespace

// The first entry of arguments has to be the program's own name, as in
// QCoreApplication::arguments(), because QCommandLineParser skips it. The function neither prints
// nor ends the program: every outcome is in the request, and with several mistakes the first check
// that fails gives the message. Some checks read fields that earlier steps fill, so their order
// matters.
CliRequest ParseCliArguments(const QStringList &arguments, const QList<CliCommand> &commands)
{
    // First every option any command knows, to find the command wherever the
    // options stand; then the command's own.
    Parsed first(ALL_OPTIONS + LINE_OPTIONS);
    // This pass has to know which options take a value: in "--port ttyUSB0 identify", ttyUSB0
    // would otherwise be taken for the command. An option in neither list, or one that lacks its
    // value, ends here, with no command to name yet.
    if (!first.parser.parse(arguments))
        return Refusal({}, first.parser.errorText());
    QStringList positional = first.parser.positionalArguments();
    CliRequest request;
    // Asked before anything else, so --version wins over --help and also over a missing or unknown
    // command.
    if (first.IsSet(Option::Version)) {
        request.action = CliRequest::Action::ShowVersion;
        return request;
    }
    // Without a command, --help asks for the general help: the command in the request stays empty,
    // and CliHelp shows the program's help for that.
    if (positional.isEmpty()) {
        if (first.IsSet(Option::Help)) {
            request.action = CliRequest::Action::ShowHelp;
            return request;
        }
        return Refusal({}, Tr("no command given."));
    }
    // The first word that is neither an option nor an option's value, wherever it stands among
    // them.
    request.command = positional.takeFirst();
    const CliCommand *command = FindCommand(commands, request.command);
    // The refusal leaves the command empty on purpose: a hint to run the help of a command that
    // does not exist would lead nowhere.
    if (!command)
        return Refusal({}, Tr("unknown command '%1'.").arg(request.command));
    // Answered before the second parse, so that "COMMAND --help" also works with arguments missing
    // or with an option that belongs to another command.
    if (first.IsSet(Option::Help)) {
        request.action = CliRequest::Action::ShowHelp;
        return request;
    }

    // Now with the command's own options: one that only other commands take passed the first parse
    // and is refused here as unknown.
    Parsed parsed(command->options + QList{Option::Help, Option::Version});
    if (!parsed.parser.parse(arguments))
        return Refusal(request.command, parsed.parser.errorText());
    // The first positional argument is the command itself.
    request.arguments = parsed.parser.positionalArguments().mid(1);
    // The bounds are inclusive, and a command for which both are 0 takes no arguments.
    if (request.arguments.size() < command->minimum)
        return Refusal(
            request.command,
            Tr("missing %1.")
                .arg(QString::fromLatin1(command->synopsis).section(QLatin1Char(' '), 0, 0)));
    // maximum is also the index of the first argument too many: with a maximum of 1 and two
    // arguments, at(1) is the second.
    if (request.arguments.size() > command->maximum)
        return Refusal(request.command,
                       Tr("unexpected argument '%1'.").arg(request.arguments.at(command->maximum)));
    // "help COMMAND" becomes the same request as "COMMAND --help". Without an argument value(0) is
    // empty, which asks for the general help.
    if (request.command == QLatin1String("help")) {
        if (!request.arguments.isEmpty() && !FindCommand(commands, request.arguments.first()))
            return Refusal({}, Tr("unknown command '%1'.").arg(request.arguments.first()));
        request.action = CliRequest::Action::ShowHelp;
        request.command = request.arguments.value(0);
        return request;
    }

    // From here on the options are copied over and checked. An option the command does not take
    // reads as false or empty, so its field needs no test of the command.
    request.ports = parsed.Values(Option::Port);
    request.all = parsed.IsSet(Option::All);
    request.logFile = parsed.Value(Option::Log);
    request.verbose = parsed.IsSet(Option::Verbose);
    request.json = parsed.IsSet(Option::Json);
    request.quiet = parsed.IsSet(Option::Quiet);
    request.allPorts = parsed.IsSet(Option::AllPorts);
    request.output = parsed.Value(Option::Output);
    request.force = parsed.IsSet(Option::Force);
    request.verify = parsed.IsSet(Option::Verify);
    request.yes = parsed.IsSet(Option::Yes);
    request.image = parsed.Value(Option::Image);
    // A bounded whole number; nullopt (with the refusal in *refusal) for
    // another value.
    const auto bounded = [&](Option option, int minimum, int maximum, int fallback,
                             const QString &unit, CliRequest *refusal) -> std::optional<int> {
        // The fallback is returned as it is, without a check against the bounds.
        if (!parsed.IsSet(option))
            return fallback;
        // toInt gives 0 for text that is no number or does not fit an int, and 0 is within the
        // bounds for some of these options, so ok has to be tested too.
        bool ok = false;
        const int value = parsed.Value(option).toInt(&ok);
        if (ok && value >= minimum && value <= maximum)
            return value;
        *refusal =
            Refusal(request.command, Tr("--%1 takes a whole number of %2 from %3 to %4; not '%5'.")
                                         .arg(MakeOption(option).names().constLast(), unit)
                                         .arg(minimum)
                                         .arg(maximum)
                                         .arg(parsed.Value(option)));
        // The refusal is already in place; the caller has to test for nullopt and return it.
        return std::nullopt;
    };
    {
        // Shared by the four calls below, and to be used only after one of them gave nullopt. The
        // request is filled once all four have passed.
        CliRequest refusal;
        // Read from the parser because request.watch is set much further down, while the default
        // of --open-wait depends on it already.
        const bool watching = parsed.IsSet(Option::Watch);
        const auto openWait =
            bounded(Option::OpenWait, 0, MAXIMUM_OPEN_WAIT_SECONDS,
                    watching ? STATION_OPEN_WAIT_SECONDS : 0, Tr("seconds"), &refusal);
        // Tests whether there is a value, not whether it is 0: an open wait of 0 seconds is valid
        // and passes, as does 0 for the retries.
        if (!openWait)
            return refusal;
        const auto replyTimeout = bounded(Option::ReplyTimeout, 10, 10000, DEFAULT_REPLY_TIMEOUT_MS,
                                          Tr("milliseconds"), &refusal);
        if (!replyTimeout)
            return refusal;
        const auto retries = bounded(Option::Retries, 0, 10, 0, Tr("times"), &refusal);
        if (!retries)
            return refusal;
        const auto jobs = bounded(Option::Jobs, 1, 256, DEFAULT_JOBS, Tr("devices"), &refusal);
        if (!jobs)
            return refusal;
        request.openWaitSeconds = *openWait;
        request.replyTimeoutMs = *replyTimeout;
        request.retries = *retries;
        request.jobs = *jobs;
    }
    // RURE4_PORT names the station's units, or one or several units, when
    // no --port and no --all does.
    if (command->options.contains(Option::Port) && request.ports.isEmpty() && !request.all) {
        // An unset variable splits into one empty part, which is skipped, so the ports stay empty.
        // "ttyUSB0, ttyUSB1," gives two names: spaces around them are cut off and the empty part
        // at the end is dropped.
        for (const QString &name : qEnvironmentVariable("RURE4_PORT").split(QLatin1Char(',')))
            if (!name.trimmed().isEmpty())
                request.ports << name.trimmed();
        // True only when the variable gave at least one name; ports from --port never get here.
        request.portFromEnvironment = !request.ports.isEmpty();
        // Checked here rather than with the count of --port below, so that the message blames the
        // variable and not an option the user did not type.
        if (request.ports.size() > 1 && !command->options.contains(Option::All))
            return Refusal(request.command, Tr("%1 acts on one device; RURE4_PORT names %2.")
                                                .arg(request.command)
                                                .arg(request.ports.size()));
    }
    // Set first, since --wait may be absent; when it is given, the line below overwrites the
    // default even with a failed number, but then the request is refused and not used.
    request.waitSeconds = PROGRAM_MODE_WAIT_SECONDS;
    if (parsed.IsSet(Option::Wait)) {
        bool ok = false;
        request.waitSeconds = parsed.Value(Option::Wait).toInt(&ok);
        // There is no upper bound but that of int; a number beyond it makes ok false.
        if (!ok || request.waitSeconds < 1)
            return Refusal(request.command, Tr("--wait takes a whole number of seconds, 1 or "
                                               "more; not '%1'.")
                                                .arg(parsed.Value(Option::Wait)));
    }
    request.allowAdjusted = parsed.IsSet(Option::AllowAdjusted);
    request.strict = parsed.IsSet(Option::Strict);
    request.updateIfOutdated = parsed.IsSet(Option::UpdateIfOutdated);
    if (parsed.IsSet(Option::MinFirmware)) {
        // 0 stands for "no firmware" and is refused at once, so a mistyped value cannot pass as if
        // no minimum had been asked for.
        request.minimumRevision = FirmwareArgument(parsed.Value(Option::MinFirmware));
        if (request.minimumRevision == 0)
            return Refusal(request.command,
                           Tr("--min-firmware takes a firmware such as 4f (the series %1 and a "
                              "revision letter); not '%2'.")
                               .arg(QLatin1Char(SUPPORTED_SERIES))
                               .arg(parsed.Value(Option::MinFirmware)));
    }
    // Each option is paired with the address of the field it fills, so both digests go through the
    // same check and message.
    for (const auto &[option, field] :
         {std::pair{Option::ExpectSha256, &request.expectedSha256},
          std::pair{Option::ImageSha256, &request.expectedImageSha256}}) {
        if (!parsed.IsSet(option))
            continue;
        *field = Sha256Argument(parsed.Value(option));
        // An empty field would look like an option that was not given, so a value that is no
        // digest has to end the run here.
        if (field->isEmpty())
            return Refusal(request.command,
                           Tr("--%1 takes a SHA-256 as 64 hexadecimal digits; not '%2'.")
                               .arg(MakeOption(option).names().constLast(), parsed.Value(option)));
    }
    // The option changes how a verify judges values, so without --verify it would have no effect;
    // it is refused instead of being passed over.
    if (request.allowAdjusted && !request.verify)
        return Refusal(request.command, Tr("--allow-adjusted goes with --verify."));
    // What concerns only the update is refused without it, rather than left unused.
    if (request.command == QLatin1String("send") && !request.updateIfOutdated)
        for (Option option : {Option::Image, Option::ImageSha256, Option::Wait})
            if (parsed.IsSet(option))
                return Refusal(request.command, Tr("--%1 goes with --update-if-outdated.")
                                                    .arg(MakeOption(option).names().constLast()));
    // An empty command given for either hook is caught near the end, together with the other
    // options that need a value.
    request.onPass = parsed.Value(Option::OnPass);
    request.onFail = parsed.Value(Option::OnFail);
    // Without the option the field keeps the initial value that the help shows as the default.
    if (parsed.IsSet(Option::HookTimeout)) {
        bool ok = false;
        request.hookTimeoutSeconds = parsed.Value(Option::HookTimeout).toInt(&ok);
        if (!ok || request.hookTimeoutSeconds < 1)
            return Refusal(request.command, Tr("--hook-timeout takes a whole number of seconds, "
                                               "1 or more; not '%1'.")
                                                .arg(parsed.Value(Option::HookTimeout)));
    }
    // RURE4_PORT causes no conflict here: it was not read when --all was given, so an explicit
    // --all overrides it.
    if (request.all && parsed.IsSet(Option::Port))
        return Refusal(request.command, Tr("--all and --port exclude each other."));
    // The target is worked out only for a command that takes --record; for others request.record
    // stays as CliRequest sets it, and a faulty RURE4_RECORD does not stop them.
    if (command->options.contains(Option::Record)) {
        if (parsed.IsSet(Option::Record) && parsed.IsSet(Option::NoRecord))
            return Refusal(request.command, Tr("--record and --no-record exclude each other."));
        // Starts with the default, which gives way in this order: --no-record, then --record, then
        // RURE4_RECORD. A variable that is set but empty counts as not set.
        QString target = QStringLiteral("sqlite:") + DefaultRecordPath();
        // Where the target came from, for the message: a faulty one from the environment must not
        // be blamed on --record.
        QString named = QStringLiteral("--record");
        if (parsed.IsSet(Option::NoRecord)) {
            // Goes through ParseRecordTarget below like any other target, so there is one way to
            // fill request.record.
            target = QStringLiteral("none");
        } else if (parsed.IsSet(Option::Record)) {
            target = parsed.Value(Option::Record);
        } else if (!qEnvironmentVariable("RURE4_RECORD").isEmpty()) {
            target = qEnvironmentVariable("RURE4_RECORD");
            named = QStringLiteral("RURE4_RECORD");
        }
        QString error;
        // Success shows in error staying empty; the record returned is not looked at here.
        request.record = ParseRecordTarget(target, &error);
        if (!error.isEmpty())
            return Refusal(request.command, QStringLiteral("%1: %2").arg(named, error));
        // Empty when not given or when only spaces were; the defaults that the help names are not
        // filled in here.
        request.station = parsed.Value(Option::Station).trimmed();
        request.operatorName = parsed.Value(Option::Operator).trimmed();
    }
    // Stands outside the block for --record, so it also works for a command that takes
    // --record-wait without taking --record.
    if (parsed.IsSet(Option::RecordWait)) {
        bool ok = false;
        request.recordWaitSeconds = parsed.Value(Option::RecordWait).toInt(&ok);
        // 0 is accepted, unlike with --wait and --hook-timeout, and the upper bound is one hour.
        if (!ok || request.recordWaitSeconds < 0 || request.recordWaitSeconds > 3600)
            return Refusal(request.command, Tr("--record-wait takes a whole number of seconds "
                                               "from 0 to 3600; not '%1'.")
                                                .arg(parsed.Value(Option::RecordWait)));
    }
    if (parsed.IsSet(Option::Since)) {
        // The current time is handed in as the point from which a time back such as 8h is counted.
        const auto since =
            ParseSinceTime(parsed.Value(Option::Since), QDateTime::currentDateTime());
        if (!since)
            return Refusal(request.command,
                           Tr("--since takes a date (2026-12-17), a date-time "
                              "(2026-12-17T08:00) or a time back from now (8h, 2d); not '%1'.")
                               .arg(parsed.Value(Option::Since)));
        request.since = *since;
    }
    // The first argument of record is a word out of a fixed set, which the count of arguments
    // cannot check. value(0) gives an empty string instead of failing when there is none.
    if (request.command == QLatin1String("record") &&
        !QStringList{QStringLiteral("check"), QStringLiteral("sync")}.contains(
            request.arguments.value(0)))
        return Refusal(request.command,
                       Tr("record takes check or sync; not '%1'.").arg(request.arguments.value(0)));
    // Two outputs on one stream would leave neither of them readable by a program. The stream is
    // recognised by these two spellings.
    if (request.json && request.command == QLatin1String("get") &&
        (request.output == QLatin1String("-") || request.output == QLatin1String("/dev/stdout")))
        return Refusal(request.command, Tr("--json and -o %1 both write to standard output; "
                                           "the JSON document holds the settings.")
                                            .arg(request.output));
    // Meets --port given more than once; several names from RURE4_PORT were refused above with a
    // message of their own.
    if (request.ports.size() > 1 && !command->options.contains(Option::All))
        return Refusal(request.command,
                       Tr("%1 acts on one device: give --port once.").arg(request.command));
    // Several units cannot share one output, so get needs a folder. request.all still means --all
    // itself at this point, which lets the message name what was typed.
    if (request.Batch() && request.command == QLatin1String("get") && request.output.isEmpty())
        return Refusal(request.command, request.all
                                            ? Tr("get --all needs -o FOLDER.")
                                            : Tr("get with several --port needs -o FOLDER."));
    // The order of the next steps matters: request.watch is set and checked against --all before
    // it is merged into request.all. With the merge first, every --watch would be refused as if
    // --all had been given.
    request.watch = parsed.IsSet(Option::Watch);
    if (request.watch && request.all)
        return Refusal(request.command,
                       Tr("--watch acts on each device as it is plugged in, or on those --port "
                          "names; it takes no --all."));
    // The same rule as for get --all, in the words of a station.
    if (request.watch && request.command == QLatin1String("get") && request.output.isEmpty())
        return Refusal(request.command, Tr("get --watch needs -o FOLDER."));
    // A station acts on units as --all does: files into the folder, results
    // in lines rather than on their own.
    request.all = request.all || request.watch;
    // After the merge above, so that request.all covers --watch as well as --all. Several --port
    // without --watch do not count as either.
    if (parsed.IsSet(Option::Serve)) {
        QString error;
        request.serve = ParseServeAddress(parsed.Value(Option::Serve), &error);
        // Two failures share this branch: without an address the text in error is shown; with a
        // valid one it is the missing --watch or --all that is refused.
        if (!request.serve || !request.all)
            return Refusal(request.command, request.serve
                                                ? Tr("--serve goes with --watch or --all.")
                                                : Tr("--serve %1").arg(error));
    }
    // "--log=" is set but has an empty value, which the request could not tell from an option that
    // was not given. Options with a number, a digest or a time refuse an empty value in their own
    // checks.
    for (Option option :
         {Option::Port, Option::Log, Option::Output, Option::Image, Option::OnPass, Option::OnFail})
        if (parsed.IsSet(option) && parsed.Value(option).isEmpty())
            return Refusal(request.command,
                           Tr("--%1 needs a value.").arg(MakeOption(option).names().constLast()));
    // The loop above sees only the last --port. This finds an empty one before it, as in "--port=
    // --port ttyUSB0"; names from RURE4_PORT are never empty.
    if (request.ports.contains(QString()))
        return Refusal(request.command, Tr("--port needs a value."));
    if (request.verbose && request.quiet)
        return Refusal(request.command, Tr("--verbose and --quiet exclude each other."));
    // The parser leaves a single dash among the arguments instead of reading it as an option. A
    // second argument of that name would find the stream already read to its end.
    const QString input = QLatin1String(STANDARD_INPUT_NAME);
    if (request.arguments.count(input) > 1)
        return Refusal(request.command, Tr("standard input (\"-\") can be read once only."));
    // No step on this path sets the action, so it is the one a fresh CliRequest has; the ways to
    // help, version and refusal have returned before.
    return request;
}

// An empty or unknown name gives the general help, so the caller needs no check of its own.
QString CliHelp(const QString &command, const QList<CliCommand> &commands)
{
    const CliCommand *found = FindCommand(commands, command);
    return found ? CommandHelp(*found) : ProgramHelp(commands);
}

// The macros are joined with the text around them when compiling, so both have to be string
// literals.
QString CliVersion()
{
    return QStringLiteral("%1 " RURE4_FILE_VERSION "\n" RURE4_LEGAL_COPYRIGHT "\n")
        .arg(QLatin1String(PROGRAM));
}

// The text for a request made by Refusal, ending with the help to turn to. The three markers are
// filled in one call, so a %3 that the user typed and the error quotes stays as it is instead of
// being replaced.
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
