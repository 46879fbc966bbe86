/*
 * Builds the tables of command-line options and the functions that turn their values into the
 * fields of one CliRequest. An option has up to two functions: a store, which checks the values
 * given for it and writes its field, and a settle, which looks at the whole request and at what
 * was given, to fill defaults and refuse combinations. Both answer with an empty string when all
 * is well and with the message for the user otherwise. Settles read fields that stores fill, so
 * they need the stores to have run. Some settles also fill a default when their option is absent,
 * so they have to run then too.
 */
#include "cli/OptionGroups.h"

#include "link/Protocol.h"
#include "record/RecordQueries.h"
#include "record/RecordTarget.h"
#include "serve/ServeAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

namespace
{

// The context "CliOptions" has to be the one that the QT_TRANSLATE_NOOP marks further down name.
// With another context the lookup finds no translation and the source text is shown.
QString Tr(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

// The largest --wait and --hook-timeout: a day.
constexpr int MAXIMUM_WAIT_SECONDS = 86400;

// How an option's value goes into the request's field.

CliOption::Store Switch(bool CliRequest::*field)
{
    // The closure keeps a pointer to a member, not to an object, so one static table can serve
    // whichever request is handed in. The values are ignored, because giving the switch at all is
    // what counts.
    return [field](const QString &, const QStringList &, CliRequest &request) {
        request.*field = true;
        return QString();
    };
}

// The last value given, which may not be empty.
CliOption::Store Text(QString CliRequest::*field)
{
    // The field is written before the check, so after an error it holds the empty text; the
    // message returned is what tells the caller not to use the request. Like the other stores that
    // read constLast(), this needs at least one value, since constLast() on an empty list is
    // undefined.
    return [field](const QString &name, const QStringList &values, CliRequest &request) {
        request.*field = values.constLast();
        return values.constLast().isEmpty() ? Tr("--%1 needs a value.").arg(name) : QString();
    };
}

// A name, without the spaces around it; empty: the default.
CliOption::Store Trimmed(QString CliRequest::*field)
{
    return [field](const QString &, const QStringList &values, CliRequest &request) {
        request.*field = values.constLast().trimmed();
        return QString();
    };
}

// A store for whole numbers from minimum to maximum, both included. The closure keeps the pointer
// unit, not a copy of the text, so it must be given a string literal or something else that lives
// as long as the table.
CliOption::Store Bounded(int CliRequest::*field, int minimum, int maximum, const char *unit)
{
    // The unit is translated when a value is checked, not when the table is built, so the message
    // follows the translation in force at that time.
    return [=](const QString &name, const QStringList &values, CliRequest &request) {
        QString error;
        // BoundedNumber returns a number on failure as well, so the error text decides whether the
        // field is written. A refused value leaves the field at its earlier content.
        const int number =
            BoundedNumber(name, values.constLast(), minimum, maximum, Tr(unit), &error);
        if (error.isEmpty())
            request.*field = number;
        return error;
    };
}

// A SHA-256 as 64 hexadecimal digits, kept in lower case.
CliOption::Store Sha256(QString CliRequest::*field)
{
    return [field](const QString &name, const QStringList &values, CliRequest &request) {
        // \A and \z tie the match to the whole text; a $ would also accept a line break after the
        // last digit. A digit stands for 4 bits, so the 256 bits of the hash take 64 of them. The
        // expression is static so that it is built once.
        static const QRegularExpression digits(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
        if (!digits.match(values.constLast()).hasMatch())
            return Tr("--%1 takes a SHA-256 as 64 hexadecimal digits; not '%2'.")
                .arg(name, values.constLast());
        // Upper and lower case are both accepted, but one spelling is stored, so that the same
        // hash typed as "AB..." or "ab..." gives the same text.
        request.*field = values.constLast().toLower();
        return QString();
    };
}

// "4f": the series this program knows and a revision letter.
QString StoreFirmware(const QString &name, const QStringList &values, CliRequest &request)
{
    // The reference stays valid through the function because the list of values is const and
    // outlives the call.
    const QString &text = values.constLast();
    // The length is tested before at(1) is read, since reading past the end is undefined. For "4f"
    // the revision is 'f'; for "4" or "4fa" it is 0, and the length test below refuses the text. A
    // character outside Latin-1 also becomes 0.
    const char revision = text.size() == 2 ? text.at(1).toLatin1() : 0;
    if (text.size() != 2 || text.at(0) != QLatin1Char(SUPPORTED_SERIES) ||
        !IsRevisionLetter(revision))
        return Tr("--%1 takes a firmware such as 4f (the series %2 and a revision letter); not "
                  "'%3'.")
            .arg(name, QString(QLatin1Char(SUPPORTED_SERIES)), text);
    // Only the letter is kept: the series has just been compared with the one supported, so it
    // carries no further information.
    request.minimumRevision = revision;
    return {};
}

// Keeps the whole list rather than the last value, because --port may be repeated to name several
// devices.
QString StorePorts(const QString &name, const QStringList &values, CliRequest &request)
{
    request.ports = values;
    // Qt treats a null and an empty string as equal, so contains(QString()) finds an empty value
    // anywhere in the list: "--port ttyUSB0 --port ''" is refused although its first value is
    // good.
    return values.contains(QString()) ? Tr("--%1 needs a value.").arg(name) : QString();
}

// RURE4_PORT names the station's units, or one or several units, when no
// --port and no --all does; a command of one unit takes one.
QString SettlePorts(CliRequest &request, const CliGiven &given, const CliCommand &command)
{
    // The command's name is needed for the messages only. Whether a command can work on several
    // devices is read from whether it takes --all.
    const QString name = QString::fromLatin1(command.name);
    // The environment is a fallback: one --port or an --all on the command line is enough for
    // RURE4_PORT to be left unread, so the two sources are not mixed.
    if (request.ports.isEmpty() && !given.contains(QStringLiteral("all"))) {
        // Blank pieces are dropped: "ttyUSB0, ,ttyUSB1" splits into three pieces and gives two
        // ports. An unset variable splits into one empty piece, which gives none, and the request
        // then names no port.
        for (const QString &port : qEnvironmentVariable("RURE4_PORT").split(QLatin1Char(',')))
            if (!port.trimmed().isEmpty())
                request.ports << port.trimmed();
        // Set from what was really found, so a variable that is unset or holds nothing but commas
        // and spaces does not count as a source of ports.
        request.portFromEnvironment = !request.ports.isEmpty();
        // Checked here apart from the test below so that the message can name the variable: a user
        // who typed no --port would not understand being told to give it once.
        if (request.ports.size() > 1 && !command.Takes(QStringLiteral("all")))
            return Tr("%1 acts on one device; RURE4_PORT names %2.")
                .arg(name)
                .arg(request.ports.size());
    }
    // Ports from the environment that are too many have already returned above, so what is refused
    // here was given with --port.
    if (request.ports.size() > 1 && !command.Takes(QStringLiteral("all")))
        return Tr("%1 acts on one device: give --port once.").arg(name);
    return {};
}

// The default depends on another option, so it cannot be a fixed starting value of the field. It
// needs request.watch to be final.
QString SettleOpenWait(CliRequest &request, const CliGiven &given, const CliCommand &)
{
    // What was given is asked, not the field's value, because 0 is a valid choice: "--watch
    // --open-wait 0" keeps 0 instead of getting the station's default.
    if (!given.contains(QStringLiteral("open-wait")))
        request.openWaitSeconds = request.watch ? STATION_OPEN_WAIT_SECONDS : 0;
    return {};
}

// Looks at the command line alone. RURE4_PORT together with --all is no conflict, as SettlePorts
// does not read the variable when --all is given.
QString SettleAll(CliRequest &, const CliGiven &given, const CliCommand &)
{
    if (given.contains(QStringLiteral("all")) && given.contains(QStringLiteral("port")))
        return Tr("--all and --port exclude each other.");
    return {};
}

// A station acts on units as --all does: files into the folder, results in
// lines rather than on their own.
QString SettleWatch(CliRequest &request, const CliGiven &given, const CliCommand &)
{
    // The test uses what was given and not request.all, since the last step of this function sets
    // that field itself; a test of the field could take the station's own setting for an --all of
    // the user.
    if (request.watch && given.contains(QStringLiteral("all")))
        return Tr("--watch acts on each device as it is plugged in, or on those --port names; "
                  "it takes no --all.");
    // From here on request.all is true for a station too, so code that asks whether a run covers
    // several devices need not ask for --watch as well. SettleServe depends on this.
    request.all = request.all || request.watch;
    return {};
}

// The field tests as false when the address could not be parsed, and that alone decides between
// success and the message. The parser's text is put behind the option's name, as in "--serve ...".
QString StoreServe(const QString &name, const QStringList &values, CliRequest &request)
{
    QString error;
    request.serve = ParseServeAddress(values.constLast(), &error);
    return request.serve ? QString() : QStringLiteral("--%1 %2").arg(name, error);
}

// The screen shows a station's units, or those of --all.
QString SettleServe(CliRequest &request, const CliGiven &, const CliCommand &)
{
    // Has to run after SettleWatch, which turns --watch into request.all. Run before it, "--watch
    // --serve 8080" would be refused.
    return request.serve && !request.all ? Tr("--serve goes with --watch or --all.") : QString();
}

// One settle covers the pair, so it hangs on --quiet alone and --verbose has none. The check is
// symmetric and does not depend on which of the two came first.
QString SettleQuiet(CliRequest &request, const CliGiven &, const CliCommand &)
{
    return request.verbose && request.quiet ? Tr("--verbose and --quiet exclude each other.")
                                            : QString();
}

// Reads the fields, so the order of the two options on the command line makes no difference. It
// also means that --verify must already be stored when this runs.
QString SettleAllowAdjusted(CliRequest &request, const CliGiven &, const CliCommand &)
{
    return request.allowAdjusted && !request.verify ? Tr("--allow-adjusted goes with --verify.")
                                                    : QString();
}

// The record: --record, --no-record, RURE4_RECORD or the default file.
QString SettleRecord(CliRequest &request, const CliGiven &given, const CliCommand &)
{
    // Neither --record nor --no-record has a store, so both are looked up among the given options
    // here.
    const bool none = given.contains(QStringLiteral("no-record"));
    if (none && given.contains(QStringLiteral("record")))
        return Tr("--record and --no-record exclude each other.");
    // Starts from the default file and lets a stronger source replace it. The order of the
    // branches is the precedence: --no-record, then --record, then RURE4_RECORD.
    QString target = QStringLiteral("sqlite:") + DefaultRecordPath();
    // The source to blame in an error message. It changes only when the environment supplies the
    // target.
    QString named = QStringLiteral("--record");
    if (none) {
        // Written as a target and parsed like the others, so there is one place that fills
        // request.record. Coming first, it also wins over a RURE4_RECORD that is set.
        target = QStringLiteral("none");
    } else if (given.contains(QStringLiteral("record"))) {
        // The last --record counts when several are given. The contains() test guards constLast(),
        // which must not be called on an empty list.
        target = given.value(QStringLiteral("record")).constLast();
    } else if (!qEnvironmentVariable("RURE4_RECORD").isEmpty()) {
        // A variable that is set but empty counts as not set and leaves the default file in place.
        target = qEnvironmentVariable("RURE4_RECORD");
        named = QStringLiteral("RURE4_RECORD");
    }
    QString error;
    // Success is judged by the error text and not by the result, so the request may hold an
    // unusable record after a failure and must not be used then.
    request.record = ParseRecordTarget(target, &error);
    return error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(named, error);
}

QString StoreSince(const QString &name, const QStringList &values, CliRequest &request)
{
    // The present moment is passed in as the point that times such as "8h" count back from. It is
    // taken once, when the option is stored, so the start of the period does not move while the
    // command runs.
    const auto since = ParseSinceTime(values.constLast(), QDateTime::currentDateTime());
    if (!since)
        return Tr("--%1 takes a date (2026-12-17), a date-time (2026-12-17T08:00) or a time back "
                  "from now (8h, 2d); not '%2'.")
            .arg(name, values.constLast());
    // Reached with a parsed time only; a text that cannot be read leaves request.since as it was.
    request.since = *since;
    return {};
}

} // namespace

// The caller must pass an error text that is empty and not null: it is written on failure but not
// cleared on success. In the message the user's text is filled in last, so a "%3" typed by the
// user is not taken for a place to fill.
int BoundedNumber(const QString &option, const QString &text, int minimum, int maximum,
                  const QString &unit, QString *error)
{
    bool ok = false;
    // ok turns false for text that is no whole number, such as "1.5" or "ten", and for one that
    // does not fit an int, such as 99999999999, so an overflow is reported like any other bad
    // value.
    const int number = text.toInt(&ok);
    if (ok && number >= minimum && number <= maximum)
        return number;
    *error = Tr("--%1 takes a whole number of %2 from %3 to %4; not '%5'.")
                 .arg(option, unit)
                 .arg(minimum)
                 .arg(maximum)
                 .arg(text);
    // A placeholder that cannot be told from a real answer: with bounds 1 to 10, both "1" and "0"
    // return 1, and only the error text differs.
    return minimum;
}

// Copies the chosen options in the order of the group, not in the order of the names. A name that
// matches nothing ends the program, since it is a mistake in the command table and not in the
// user's input.
QList<CliOption> Only(const QList<CliOption> &group, const QStringList &names)
{
    QList<CliOption> chosen;
    for (const CliOption &option : group)
        if (names.contains(option.Name()))
            chosen << option;
    // An option is added at most once, so the counts agree only when each name found its own
    // option. Two names of which one is misspelt give 1 against 2; a name listed twice fails in
    // the same way.
    if (chosen.size() != names.size())
        qFatal("rure4-cli: a command names options its group does not have: %s",
               qPrintable(names.join(QLatin1Char(' '))));
    return chosen;
}

// The option is built at the first call and lives until the program ends, so the reference may be
// kept. The same holds for the lists below.
const CliOption &HelpOption()
{
    // The parts are the names, the name of the value (empty for a switch), the help and the store.
    // The help is a function so that its text is translated when it is shown; a translator
    // installed after the table was built still takes effect.
    static const CliOption option{{QStringLiteral("h"), QStringLiteral("help")},
                                  {},
                                  [] { return Tr("Show this help and exit."); },
                                  {}};
    return option;
}

// Has no store, like --help, so it changes no field of the request.
const CliOption &VersionOption()
{
    static const CliOption option{
        {QStringLiteral("version")}, {}, [] { return Tr("Show the version and exit."); }, {}};
    return option;
}

const QList<CliOption> &DeviceOptions()
{
    // Where no default is set by a settle, it is the value the field already has in a new
    // CliRequest, because a store has nothing to read unless its option was given.
    static const QList<CliOption> options = {
        {{QStringLiteral("p"), QStringLiteral("port")},
         QStringLiteral("NAME"),
         [] {
             return Tr("Use the device named NAME: its port (ttyUSB0), a path that leads to its "
                       "port (/dev/ttyUSB0, /dev/serial/by-id/..., /dev/serial/by-path/...), its "
                       "USB serial number or its USB path (1-2.3), as 'list' shows them; needed "
                       "when several are attached. Given more than once, act on each device "
                       "named as --all does; with --watch, act only on the devices named. "
                       "RURE4_PORT, when set, names the device, or several separated by commas, "
                       "when neither --port nor --all is given.");
         },
         StorePorts,
         SettlePorts},
        {{QStringLiteral("open-wait")},
         QStringLiteral("SECONDS"),
         [] {
             // The numbers come from the constants that Bounded and SettleOpenWait use, so the
             // help changes along with the check.
             return Tr("When a device's port does not open (its device node a moment late, its "
                       "permissions not yet applied), try again until SECONDS have passed "
                       "(0 to %1, default %2 with --watch, 0 otherwise).")
                 .arg(MAXIMUM_OPEN_WAIT_SECONDS)
                 .arg(STATION_OPEN_WAIT_SECONDS);
         },
         Bounded(&CliRequest::openWaitSeconds, 0, MAXIMUM_OPEN_WAIT_SECONDS,
                 QT_TRANSLATE_NOOP("CliOptions", "seconds")),
         SettleOpenWait},
        {{QStringLiteral("reply-timeout")},
         QStringLiteral("MS"),
         [] {
             // The bounds 10 and 10000 stand here as text and again in the Bounded call below; a
             // change to one needs the other.
             return Tr("Wait up to MS milliseconds (10 to 10000, default %1) for each reply of "
                       "the device; a factory reset and a firmware update keep their own longer "
                       "time-outs.")
                 .arg(DEFAULT_REPLY_TIMEOUT_MS);
         },
         Bounded(&CliRequest::replyTimeoutMs, 10, 10000,
                 QT_TRANSLATE_NOOP("CliOptions", "milliseconds"))},
        {{QStringLiteral("retries")},
         QStringLiteral("N"),
         [] {
             // The 0 to 10 in this text repeats the arguments of Bounded. The value counts further
             // attempts, so 2 allows three in all, the first included.
             return Tr("Do a device whose action failed with a link error again from its start, "
                       "up to N times (0 to 10, default 0); each attempt is recorded. A "
                       "difference, a file error or an interrupt is not tried again.");
         },
         Bounded(&CliRequest::retries, 0, 10, QT_TRANSLATE_NOOP("CliOptions", "times"))},
    };
    return options;
}

const QList<CliOption> &SeveralDevicesOptions()
{
    // A command is taken to handle several devices when it takes "all", which SettlePorts asks for
    // by that name. Renaming the option would make it refuse a second --port.
    static const QList<CliOption> options = {
        {{QStringLiteral("a"), QStringLiteral("all")},
         {},
         [] {
             return Tr("Act on every attached device, all at the same time, go on past a failing "
                       "one, and end with a table of the results in port order.");
         },
         Switch(&CliRequest::all),
         SettleAll},
        {{QStringLiteral("jobs")},
         QStringLiteral("N"),
         [] {
             // The upper bound 256 is repeated in the Bounded call. The lower one is 1, as no
             // device could be worked on with 0.
             return Tr("Work on at most N devices at the same time (1 to 256, default %1); the "
                       "others wait their turn in port order, with --watch in the order they "
                       "were plugged in.")
                 .arg(DEFAULT_JOBS);
         },
         Bounded(&CliRequest::jobs, 1, 256, QT_TRANSLATE_NOOP("CliOptions", "devices"))},
    };
    return options;
}

const QList<CliOption> &StationOptions()
{
    // --watch stands before --serve, and their settles depend on that sequence: SettleServe
    // accepts a station only once SettleWatch has set request.all.
    static const QList<CliOption> options = {
        {{QStringLiteral("watch")},
         {},
         [] {
             // The statuses are taken from ExitStatus so that the help cannot name other numbers
             // than the program returns; StationLinesSink::RunEnded gives Link when a device has
             // failed.
             return Tr("Station mode: wait for devices to be plugged in, act on each once it "
                       "answers in program mode (several at the same time), print one PASS or "
                       "FAIL line per device with its USB serial number, and act on it again "
                       "only after it has been unplugged. With --port (or RURE4_PORT) only the "
                       "devices named are acted on, so that each fixture on one computer has a "
                       "station of its own. Ctrl+C (or SIGTERM) ends the session once the "
                       "devices in progress are done, with the totals; the status is %1 when "
                       "none failed, %2 otherwise.")
                 .arg(StatusNumber(ExitStatus::Success))
                 .arg(StatusNumber(ExitStatus::Link));
         },
         Switch(&CliRequest::watch),
         SettleWatch},
        {{QStringLiteral("serve")},
         QStringLiteral("[ADDRESS:]PORT"),
         [] {
             return Tr("With --watch or --all, serve the station's screen (a tile per device: "
                       "working, PASS or FAIL), /status.json and Prometheus /metrics over HTTP on "
                       "PORT, read-only, on 127.0.0.1 unless ADDRESS names another (which shows "
                       "the station to all who reach it there); port 0: one the system chooses, "
                       "as said on standard error.");
         },
         StoreServe,
         SettleServe},
    };
    return options;
}

const QList<CliOption> &RunOutputOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("log")},
         QStringLiteral("FILE"),
         [] {
             // The columns are named in the order in which TraceRowOf in OutputSinks.cpp fills a
             // row, so a new column has to be added to both.
             return Tr("Append one CSV row per device to FILE, which is created with a header "
                       "row when missing: time, command, port, USB serial number, series, "
                       "revision, the SHA-256 of the settings file and of the firmware image "
                       "sent, the result as the table shows it, this program's version, then the "
                       "USB path, start time, duration, exit status, link error, the memories a "
                       "verify found otherwise, and the firmware before and after an update.");
         },
         Text(&CliRequest::logFile)},
        {{QStringLiteral("v"), QStringLiteral("verbose")},
         {},
         [] {
             return Tr("Log every frame sent and received on standard error, in hexadecimal and "
                       "as text, with times.");
         },
         Switch(&CliRequest::verbose)},
        {{QStringLiteral("q"), QStringLiteral("quiet")},
         {},
         [] {
             return Tr("Print only errors and the results (the table with several devices): "
                       "no notes and no progress.");
         },
         Switch(&CliRequest::quiet),
         SettleQuiet},
    };
    return options;
}

const QList<CliOption> &JsonOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("json")},
         {},
         [] {
             return Tr("Print the results as one JSON document on standard output instead of "
                       "text (see JSON OUTPUT in rure4-cli(1)); messages stay on standard "
                       "error and the exit status is the same.");
         },
         Switch(&CliRequest::json)},
    };
    return options;
}

const QList<CliOption> &HookOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("on-pass")},
         QStringLiteral("CMD"),
         [] {
             // The four variables and the words "hook failed" are produced by HookSink::UnitDone.
             // Scripts rely on these names, so the two places have to be changed together.
             return Tr("Run CMD with /bin/sh -c after each device that passed, with the "
                       "device's JSON object on its standard input and RURE4_SERIAL, "
                       "RURE4_USB_PATH, RURE4_PORT and RURE4_RESULT in its environment; its "
                       "output goes to standard error. A hook that fails or does not end in "
                       "time makes the device fail (\"hook failed: ...\").");
         },
         Text(&CliRequest::onPass)},
        {{QStringLiteral("on-fail")},
         QStringLiteral("CMD"),
         [] { return Tr("As --on-pass, after each device that failed."); },
         Text(&CliRequest::onFail)},
        {{QStringLiteral("hook-timeout")},
         QStringLiteral("SECONDS"),
         [] {
             // The default is read from a freshly made CliRequest, the same place an ordinary run
             // gets it from, so there is no second copy of the number.
             return Tr("End a hook (its whole process group) that has not ended after SECONDS "
                       "(1 to %1, default %2).")
                 .arg(MAXIMUM_WAIT_SECONDS)
                 .arg(CliRequest().hookTimeoutSeconds);
         },
         Bounded(&CliRequest::hookTimeoutSeconds, 1, MAXIMUM_WAIT_SECONDS,
                 QT_TRANSLATE_NOOP("CliOptions", "seconds"))},
    };
    return options;
}

const QList<CliOption> &RecordOptions()
{
    // SettleRecord hangs on --record but handles both options, so a command that took --no-record
    // alone through Only() would lose its effect.
    static const QList<CliOption> options = {
        {{QStringLiteral("record")},
         QStringLiteral("TARGET"),
         [] {
             // The path shown is worked out when the help is printed, by the same function that
             // SettleRecord uses for the default.
             return Tr("Record each device action in TARGET: sqlite:PATH (a file of this "
                       "computer's), or postgresql://[USER@]HOST[:PORT]/DATABASE[?PARAMETERS] "
                       "(a database that stations share, in libpq's URL form; the password "
                       "comes from libpq's password file or PGPASSWORD, never the URL). "
                       "RURE4_RECORD, when set, names it when --record is not given; the "
                       "default is the file %1.")
                 .arg(DefaultRecordPath());
         },
         {},
         SettleRecord},
        {{QStringLiteral("no-record")}, {}, [] { return Tr("Record nothing."); }, {}},
    };
    return options;
}

const QList<CliOption> &RecordedForOptions()
{
    // Both values are trimmed and may be empty, so a script can pass on an unset variable, as in
    // --station "", and get the default instead of an error.
    static const QList<CliOption> options = {
        {{QStringLiteral("station")},
         QStringLiteral("NAME"),
         [] {
             return Tr("The station the record names for these actions (default: the host "
                       "name); with line-report, the station whose actions are counted "
                       "(default: every station).");
         },
         Trimmed(&CliRequest::station)},
        {{QStringLiteral("operator")},
         QStringLiteral("NAME"),
         [] {
             return Tr("The operator the record names for these actions (default: "
                       "RURE4_OPERATOR, else the login name).");
         },
         Trimmed(&CliRequest::operatorName)},
    };
    return options;
}

const QList<CliOption> &RecordWaitOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("record-wait")},
         QStringLiteral("SECONDS"),
         [] {
             // As with --hook-timeout, the default shown comes from a new CliRequest. Here 0 is
             // within the bounds and means not waiting at all.
             return Tr("Wait at most SECONDS (default %1; 0: not at all) at the end of a run for "
                       "a shared record to take the actions that wait; with record check and "
                       "record sync, for its answer. What is not sent by then waits in the local "
                       "file, is counted, and goes with a later action or record sync.")
                 .arg(CliRequest().recordWaitSeconds);
         },
         Bounded(&CliRequest::recordWaitSeconds, 0, MAXIMUM_RECORD_WAIT_SECONDS,
                 QT_TRANSLATE_NOOP("CliOptions", "seconds"))},
    };
    return options;
}

const QList<CliOption> &RecordQuestionOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("since")},
         QStringLiteral("TIME"),
         [] {
             return Tr("Only the actions since TIME: an ISO 8601 date (2026-12-17, from local "
                       "midnight) or date-time (2026-12-17T08:00, local time unless it ends in Z "
                       "or an offset such as +01:00), or a time back from now in whole minutes, "
                       "hours, days or weeks (30m, 8h, 2d, 1w).");
         },
         StoreSince},
        {{QStringLiteral("html")},
         QStringLiteral("FILE"),
         [] {
             // "-" passes the check in Text like any file name, since only an empty value is
             // refused there; its special meaning is left to the code that writes the page.
             return Tr("Write the report also as one HTML page to FILE, with charts of the "
                       "yield by hour or day, station and socket and of the failures by code, "
                       "and the failing units; it prints on A4. \"-\": the page alone on "
                       "standard output.");
         },
         Text(&CliRequest::html)},
    };
    return options;
}

const QList<CliOption> &ListOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("all-ports")},
         {},
         [] { return Tr("List the system's other serial ports as well, marked as not matching."); },
         Switch(&CliRequest::allPorts)},
    };
    return options;
}

const QList<CliOption> &SettingsFileOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("PATH"),
         [] {
             // Whether PATH is a file or a folder is not decided here: the store keeps the text as
             // given, and the number of devices is not yet known at that point.
             return Tr("Write the settings file (of history: the settings the unit last held) "
                       "to PATH instead of standard output (\"-\" or /dev/stdout: standard "
                       "output). With get on several devices (--all, --watch, or --port more "
                       "than once), PATH is a folder that gets one file per device, named after "
                       "its USB serial number (SIM0001.rure4), or after its port (ttyUSB0.rure4) "
                       "when it has none, when the number cannot be a file's name or when two "
                       "devices share it; a file that is there already is not overwritten "
                       "without --force.");
         },
         Text(&CliRequest::output)},
        {{QStringLiteral("force")},
         {},
         [] {
             return Tr("With several devices: overwrite the files that are in the folder "
                       "already.");
         },
         Switch(&CliRequest::force)},
    };
    return options;
}

const QList<CliOption> &SendCheckOptions()
{
    // Two kinds of refusal meet here. --strict and --expect-sha256 stop the whole run before a
    // device is touched and give the File status, while --min-firmware fails one device with the
    // Link status.
    static const QList<CliOption> options = {
        {{QStringLiteral("verify")},
         {},
         [] {
             return Tr("Read the memories back afterwards and fail (status %1) on any "
                       "difference, naming each memory.")
                 .arg(StatusNumber(ExitStatus::Difference));
         },
         Switch(&CliRequest::verify)},
        {{QStringLiteral("allow-adjusted")},
         {},
         [] {
             return Tr("With --verify: take values adjusted for the device's older firmware as "
                       "verified, as long as the device holds them as sent.");
         },
         Switch(&CliRequest::allowAdjusted),
         SettleAllowAdjusted},
        {{QStringLiteral("strict")},
         {},
         [] {
             return Tr("Refuse the file, before any device is touched (status %1), when it has "
                       "lines that loading passes over or reads as something else (as 'check' "
                       "reports them) or sets no setting at all.")
                 .arg(StatusNumber(ExitStatus::File));
         },
         Switch(&CliRequest::strict)},
        {{QStringLiteral("min-firmware")},
         QStringLiteral("FIRMWARE"),
         [] {
             return Tr("Fail a device (status %1) whose firmware is older than FIRMWARE, such "
                       "as 4f, before anything is written to it.")
                 .arg(StatusNumber(ExitStatus::Link));
         },
         StoreFirmware},
        {{QStringLiteral("expect-sha256")},
         QStringLiteral("HEX"),
         [] {
             return Tr("Refuse the run, before any device is touched (status %1), unless the "
                       "settings file as read has this SHA-256 (64 hexadecimal digits).")
                 .arg(StatusNumber(ExitStatus::File));
         },
         Sha256(&CliRequest::expectedSha256)},
        {{QStringLiteral("update-if-outdated")},
         {},
         [] {
             // The --wait named here is declared in FirmwareImageOptions, so a command that takes
             // this option needs that one as well if the user is to set the time.
             return Tr("Update a device whose firmware is older than the carried image first, "
                       "wait (--wait) until it is back in program mode, then send; one result "
                       "for the whole. A device that does not come back fails.");
         },
         Switch(&CliRequest::updateIfOutdated)},
    };
    return options;
}

const QList<CliOption> &FirmwareImageOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("image")},
         QStringLiteral("FILE"),
         [] {
             return Tr("Send the firmware image in FILE (the maker's release 4f, 15360 bytes) "
                       "instead of the one built into this program.");
         },
         Text(&CliRequest::image)},
        {{QStringLiteral("image-sha256")},
         QStringLiteral("HEX"),
         [] {
             // Applies to the carried image too, so a script can pin the firmware it expects
             // without giving --image. The store is the one --expect-sha256 uses, with a field of
             // its own.
             return Tr("Refuse the run, before any device is touched (status %1), unless the "
                       "firmware image to send (the carried one, or --image) has this SHA-256.")
                 .arg(StatusNumber(ExitStatus::File));
         },
         Sha256(&CliRequest::expectedImageSha256)},
        {{QStringLiteral("wait")},
         QStringLiteral("SECONDS"),
         [] {
             // The same option covers two ways of waiting: one period shared by all devices with
             // --all, and one for each device with --update-if-outdated. The lower bound is 1, so
             // it cannot be used to skip the wait.
             return Tr("Wait up to SECONDS (1 to %1, default %2) for the device to be back in "
                       "program mode after the update; with --all, for every device written, "
                       "all together; with send --update-if-outdated, for each device by "
                       "itself.")
                 .arg(MAXIMUM_WAIT_SECONDS)
                 .arg(PROGRAM_MODE_WAIT_SECONDS);
         },
         Bounded(&CliRequest::waitSeconds, 1, MAXIMUM_WAIT_SECONDS,
                 QT_TRANSLATE_NOOP("CliOptions", "seconds"))},
    };
    return options;
}

const QList<CliOption> &ResetOptions()
{
    static const QList<CliOption> options = {
        {{QStringLiteral("y"), QStringLiteral("yes")},
         {},
         [] { return Tr("Reset without asking."); },
         Switch(&CliRequest::yes)},
    };
    return options;
}
