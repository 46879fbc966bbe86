/*
 * Keeps the program's commands as data, one entry each with its argument limits, help texts,
 * options and functions, and runs the entry that a parsed request names. Small option lists are
 * joined into two larger ones for the commands that work on a unit, so an option added to a list
 * that both contain reaches all of those commands. A command is carried out in one of two ways: a
 * file function does the whole work and returns the status, while a unit function only prepares a
 * UnitCommand, which RunUnitCommand then carries out. Parsing, help and running take the table as
 * a parameter, so a request should be run against the table it was parsed with.
 */
#include "cli/CommandTable.h"

#include "cli/DeviceCommands.h"
#include "cli/FileCommands.h"
#include "cli/RecordCommands.h"
#include "cli/UnitEngine.h"

namespace
{

// Passing problems on the line, and how many units at once.
const QList<CliOption> LINE_OPTIONS = {CliOption::OpenWait, CliOption::ReplyTimeout,
                                       CliOption::Retries};
// Commands run after each unit.
const QList<CliOption> HOOK_OPTIONS = {CliOption::OnPass, CliOption::OnFail,
                                       CliOption::HookTimeout};

// Where each device action is recorded, and for whom.
const QList<CliOption> RECORD_OPTIONS = {CliOption::Record, CliOption::NoRecord, CliOption::Station,
                                         CliOption::Operator, CliOption::RecordWait};

// The first part names its type because a bare braced list cannot be an operand of +. These lists
// are built in the order they are written here, so the parts have to stay above the lists that
// join them. Joining only appends and does not drop repeats, so no option may stand in two parts:
// here 5 + 3 + 3 + 5 make 16 different ones.
const QList<CliOption> DEVICE_OPTIONS =
    QList<CliOption>{CliOption::Port, CliOption::Log, CliOption::Verbose, CliOption::Quiet,
                     CliOption::Json} +
    LINE_OPTIONS + HOOK_OPTIONS + RECORD_OPTIONS;
// The same options as DEVICE_OPTIONS with All and Jobs added, 18 in total, for commands that can
// act on several units in one run. The two lists are written out separately, so an option of the
// first braces meant for both must be added to both. diff takes the shorter list, and so has no
// --all. Watch and Serve are left out here because only get, send and update-firmware take them;
// those entries add them themselves.
const QList<CliOption> BATCH_OPTIONS =
    QList<CliOption>{CliOption::Port,    CliOption::All,   CliOption::Log,
                     CliOption::Verbose, CliOption::Quiet, CliOption::Json} +
    LINE_OPTIONS + QList<CliOption>{CliOption::Jobs} + HOOK_OPTIONS + RECORD_OPTIONS;
// What send's PASS asks of the file, the unit and the image, and the update first.
const QList<CliOption> SEND_CHECK_OPTIONS = {CliOption::AllowAdjusted, CliOption::Strict,
                                             CliOption::MinFirmware,   CliOption::ExpectSha256,
                                             CliOption::ImageSha256,   CliOption::UpdateIfOutdated,
                                             CliOption::Image,         CliOption::Wait};

} // namespace

// The table is built at the first call and kept until the program ends, so callers may hold on to
// the reference. Building it copies the option lists above, so the first call must come after they
// are initialized, as any call made from main on does; one from another file's static initializer
// might find them still empty.
const QList<CliCommand> &CliCommands()
{
    // The values go by position: name, argument text, least and greatest number of arguments,
    // summary, description, options, unit function, file function. A command without a unit
    // function needs the nullptr to hold that place, or its file function would land there.
    // Functions left out at the end stay empty, as for identify, which has no file function, and
    // help, which has neither. The descriptions state the release 4f, the exit statuses and the
    // 160 memories as plain text, so they must be changed by hand when the code's values change.
    static const QList<CliCommand> commands = {
        {"list",
         "",
         0,
         0,
         "List the ports of the attached KOV Series 4 devices",
         "Lists the serial ports that belong to a KOV Series 4's USB-to-UART bridge (USB "
         "10c4:ea60 with the bridge's product text), one a line: the port's name, the USB "
         "vendor:product, the USB serial number, the USB path (\"-\" for none) and the "
         "product text. Each of the name, the serial number and the USB path names the device "
         "for --port.",
         {CliOption::AllPorts, CliOption::Json},
         nullptr,
         RunList},
        {"identify", "", 0, 0, "Show a device's series and firmware revision",
         "Prints the device's series and firmware revision, for example 4e, and \"(older than "
         "4f)\" when its firmware is older than the release this program carries; a note on "
         "standard error then names update-firmware. Nothing is updated.",
         BATCH_OPTIONS, IdentifyCommand},
        {"get", "", 0, 0, "Read a device's settings into a settings file",
         "Reads every memory that the device's firmware supports and writes the settings "
         "exactly as the window's File > Save Settings writes them: to standard output, or to "
         "the file given with -o.",
         QList<CliOption>{CliOption::Output, CliOption::Force, CliOption::Watch, CliOption::Serve} +
             BATCH_OPTIONS,
         GetCommand},
        {"send", "FILE", 1, 1, "Write a settings file into a device",
         "Loads FILE (\"-\": standard input) as the window loads it (lines it cannot use are "
         "passed over, each named on standard error as \"check\" names it) and writes every "
         "memory that the device's firmware supports. Values that older firmware cannot take "
         "are adjusted, and the adjusted memories are named on standard error; --verify then "
         "fails on them, as the device does not hold the file's values.",
         QList<CliOption>{CliOption::Verify, CliOption::Watch, CliOption::Serve} +
             SEND_CHECK_OPTIONS + BATCH_OPTIONS,
         SendCommand},
        {"diff", "A [B]", 1, 2, "Compare two settings files, or a file with a device",
         "Prints one line for each setting whose value differs, in the window's order: its key, "
         "A's value and B's value, as in \"Memory004: 2 -> 5\". Without B, A is compared with "
         "the settings read from the attached device. Either file may be \"-\" for standard "
         "input. Exits with 0 when nothing differs and 1 otherwise.",
         DEVICE_OPTIONS, DiffWithUnitCommand, RunDiffFiles},
        {"check",
         "FILE",
         1,
         1,
         "Report what loading a settings file ignores or changes",
         "Reads FILE (\"-\": standard input) as the window would load it and prints every "
         "line that loading passes over or reads as something other than it says: text that is not "
         "a memory line, a key "
         "that names no setting, a value that is no plain number, lies outside its limits, is "
         "no item of its list or no tone code, and a line that a later one for the same "
         "setting makes void. One line each: FILE:LINE: the line: what loading does. Exits "
         "with 1 when there is any. Loading itself stays as lenient as it is.",
         {CliOption::Json},
         nullptr,
         RunCheck},
        {"reset", "", 0, 0, "Reset a device to its factory defaults",
         "Has the device reset its memories to their factory defaults. Asks first on the "
         "terminal; without a terminal on standard input it refuses unless --yes is given.",
         QList<CliOption>{CliOption::Yes} + BATCH_OPTIONS, ResetCommand},
        {"update-firmware", "", 0, 0, "Update a device's firmware to the carried release",
         "Loads the firmware release 4f into a device whose firmware is older, through the "
         "device's bootloader, with a progress bar on a terminal (percentage lines otherwise). "
         "Then waits for the device to be put back into program mode and prints its new "
         "revision. A device that has 4f already is left as it is. The project's stand-in image "
         "(a build without RURE4_FIRMWARE_IMAGE) goes to the simulator only: for any other "
         "device the command refuses before the bootloader is entered.",
         QList<CliOption>{CliOption::Image, CliOption::Wait, CliOption::Watch, CliOption::Serve,
                          CliOption::ImageSha256} +
             BATCH_OPTIONS,
         UpdateFirmwareCommand},
        {"report",
         "[FILE]",
         0,
         1,
         "Print the settings report of a file or of the factory defaults",
         "Prints the lines of the window's printed settings report: the title, an empty line "
         "and one line per setting, for FILE or, without one, for the factory defaults.",
         {},
         nullptr,
         RunReport},
        {"history",
         "SERIAL",
         1,
         1,
         "Show a unit's recorded actions and the settings it last held",
         "Prints the actions recorded for the unit with the USB serial number SERIAL on every "
         "station, newest first, one a line: the time (local time), the station, the USB path "
         "(socket), the port, the command, the result, the operator and the firmware. Then the "
         "160 memories the unit last held, each from the newest action that read or wrote it "
         "(\"--\" where none did), as \"Last held: ... (from the actions of TIME)\". With -o, "
         "writes those settings as a settings file exactly as get writes the unit's, so that a "
         "replacement unit can be sent them; when a memory the file needs is not known, no file "
         "is written and the memories are named (status 4). The record is the one --record, "
         "RURE4_RECORD or the default names; a record that does not exist yet holds no actions.",
         {CliOption::Output, CliOption::Json, CliOption::Record, CliOption::NoRecord},
         nullptr,
         RunHistory},
        {"line-report",
         "",
         0,
         0,
         "Report the line's yield from the record",
         "Prints what the recorded actions (since --since, of the station --station names) "
         "made: units done, passed and failed, the yield and the first-pass yield (units that "
         "passed at their first attempt), and the failures by exit status, for the whole line, "
         "each station and each socket (station and USB path). A unit is known by its USB "
         "serial number and counted by its last action.",
         {CliOption::Since, CliOption::Station, CliOption::Json, CliOption::Record,
          CliOption::NoRecord},
         nullptr,
         RunLineReport},
        {"record",
         "check|sync",
         1,
         1,
         "Check the line record, or send the actions that wait",
         "record check prints the record's target, whether it can be reached, its schema "
         "version and how many actions wait in this computer's file to be sent to a shared "
         "record; the status is 0 when it can be reached and none waits, 1 when actions wait, "
         "4 when it cannot be reached or read. record sync sends the actions that wait, each "
         "once, and prints how many were sent and how many still wait; the status is 0 when "
         "none waits, 4 otherwise.",
         {CliOption::Json, CliOption::Record, CliOption::NoRecord, CliOption::RecordWait},
         nullptr,
         RunRecord},
        {"help",
         "[COMMAND]",
         0,
         1,
         "Show the help of the program or of a command",
         "Shows the help of the program, or of COMMAND.",
         {}},
    };
    return commands;
}

// Looks only at the command's name and the number of arguments, not at request.action, so help,
// version and refused requests have to be dealt with before this call. The least number of
// arguments is not checked here either: SendCommand and DiffWithUnitCommand take the first
// argument without asking whether there is one.
ExitStatus RunCliRequest(const CliRequest &request, const QList<CliCommand> &commands)
{
    // The name must match exactly, upper and lower case included. A matching entry that has a
    // function returns from inside the loop, so of two entries with the same name the later would
    // not be reached.
    for (const CliCommand &command : commands) {
        if (request.command != QLatin1String(command.name))
            continue;
        // A command with both functions uses the file one only when it has its full number of
        // arguments. For diff, whose maximum is 2, "diff A B" compares two files here, while "diff
        // A" has 1 argument and goes on to the unit below. Without a unit function the count does
        // not matter: report runs here with 0 arguments or 1.
        if (command.file && (!command.unit || request.arguments.size() == command.maximum))
            return command.file(request);
        // The unit function runs first and may already read files: SendCommand loads and checks
        // the settings file once, for all units. When that fails, it returns a UnitCommand that
        // carries the failure status and no action, and this too is handed to RunUnitCommand.
        if (command.unit)
            return RunUnitCommand(request, command.unit(request));
    }
    // Reached when no entry has the name, as with an empty command, or when the entry has no
    // function to run, as with help.
    return ExitStatus::Usage;
}
