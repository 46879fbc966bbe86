// rure4-cli's command line without a device: the arguments parsed into a
// request or refused with their message, and the help, the manual page and
// the bash completion held to the options each command takes.

#include "cli/CliOptions.h"
#include "cli/CommandTable.h"
#include "support/TestApplication.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace
{

// Both paths lead into the source tree through a macro set at build time, so the test reads the
// files as they are there and not an installed copy.
const QString MANUAL_PAGE = QStringLiteral(RURE4_SOURCE_DIR "/packaging/man/rure4-cli.1");
const QString COMPLETION = QStringLiteral(RURE4_SOURCE_DIR "/packaging/completion/rure4-cli");

// The fields a row of the table names, as the request holds them.
QVariantMap Fields(const CliRequest &request)
{
    // The keys are what the rows of argumentsGiveTheRequest_data use. A new field must be added
    // here before a row can name it. Values are brought to types that compare and print plainly:
    // the action as an int, the revision letter as a string of one character, the time as ISO
    // text. Batch() is computed by the request, so its entry checks that rule as well.
    return {
        {QStringLiteral("action"), int(request.action)},
        {QStringLiteral("command"), request.command},
        {QStringLiteral("arguments"), request.arguments},
        {QStringLiteral("ports"), request.ports},
        {QStringLiteral("portFromEnvironment"), request.portFromEnvironment},
        {QStringLiteral("all"), request.all},
        {QStringLiteral("watch"), request.watch},
        {QStringLiteral("batch"), request.Batch()},
        {QStringLiteral("logFile"), request.logFile},
        {QStringLiteral("verbose"), request.verbose},
        {QStringLiteral("quiet"), request.quiet},
        {QStringLiteral("json"), request.json},
        {QStringLiteral("output"), request.output},
        {QStringLiteral("force"), request.force},
        {QStringLiteral("verify"), request.verify},
        {QStringLiteral("yes"), request.yes},
        {QStringLiteral("image"), request.image},
        {QStringLiteral("waitSeconds"), request.waitSeconds},
        {QStringLiteral("openWaitSeconds"), request.openWaitSeconds},
        {QStringLiteral("replyTimeoutMs"), request.replyTimeoutMs},
        {QStringLiteral("retries"), request.retries},
        {QStringLiteral("jobs"), request.jobs},
        {QStringLiteral("allowAdjusted"), request.allowAdjusted},
        {QStringLiteral("strict"), request.strict},
        {QStringLiteral("minimumRevision"), QString(QLatin1Char(request.minimumRevision))},
        {QStringLiteral("expectedSha256"), request.expectedSha256},
        {QStringLiteral("expectedImageSha256"), request.expectedImageSha256},
        {QStringLiteral("updateIfOutdated"), request.updateIfOutdated},
        {QStringLiteral("onPass"), request.onPass},
        {QStringLiteral("onFail"), request.onFail},
        {QStringLiteral("hookTimeoutSeconds"), request.hookTimeoutSeconds},
        {QStringLiteral("record"), request.record.Shown()},
        {QStringLiteral("station"), request.station},
        {QStringLiteral("operatorName"), request.operatorName},
        {QStringLiteral("recordWaitSeconds"), request.recordWaitSeconds},
        {QStringLiteral("since"), request.since.toString(Qt::ISODate)},
    };
}

// The parser expects the program's name first, as in argv, so the rows can leave it out. They are
// parsed against the real command table, not one made for the test.
CliRequest Parse(const QStringList &arguments)
{
    return ParseCliArguments(QStringList{QStringLiteral("rure4-cli")} + arguments, CliCommands());
}

// The environment variable set for the scope, or unset when empty.
class EnvironmentScope
{
public:
    // Only the pointer is kept, so the name must outlive the object; the tests pass a string
    // literal.
    EnvironmentScope(const char *name, const QByteArray &value) : name(name)
    {
        // An empty value removes the variable, so a RURE4_PORT from the environment the tests run
        // in cannot reach a row that gives none.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // The variable is removed, not set back to what it was before the scope, so each test sets
    // what it needs itself.
    ~EnvironmentScope() { qunsetenv(name); }

private:
    const char *name;
};

// The names of options in a text, "-p" and "--port", as a help line or a
// manual page's heading writes them ("\-\-port" in roff).
QSet<QString> OptionNamesIn(QString text)
{
    // Matches roff's font changes, such as \fB and \fR. They must go before the names are looked
    // for: in "\fB-p" the B would stand directly before the hyphen, and the pattern below would
    // reject the name. For example "\fB\-p\fR, \fB\-\-port\fR" becomes "-p, --port".
    static const QRegularExpression font(QStringLiteral("\\\\f[A-Z]"));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(font);
    // A name may not follow a letter, digit, underscore or hyphen. So "--open-wait" is found once
    // and whole, and neither "-open-wait" nor "-wait" is taken out of its middle.
    static const QRegularExpression name(QStringLiteral("(?<![\\w-])(--?[a-z0-9][a-z0-9-]*)"));
    QSet<QString> names;
    for (const auto &match : name.globalMatch(text))
        names << match.captured(1);
    return names;
}

QSet<QString> NamesOf(const QList<CliOption> &options)
{
    // The table holds names without hyphens. One character gets one hyphen and longer names get
    // two, so "p" and "port" become "-p" and "--port", the form the texts are read in.
    QSet<QString> names;
    for (const CliOption &option : options)
        for (const QString &name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return names;
}

// The first column of the help's option table: each option's names.
QSet<QString> OptionsInHelp(const QString &help)
{
    // Takes what follows the heading, up to the first blank line. A help text without the heading
    // gives an empty table and so an empty set, which the comparison then reports.
    const QString table =
        help.section(QStringLiteral("Options:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // A row starts with two spaces, then "-p, " or four spaces in its place, then the long name.
    // Anchoring to this layout keeps options mentioned in a description from counting, but it also
    // ties the test to the help's indentation.
    static const QRegularExpression names(QStringLiteral("^  ((?:-\\w, |    )--[\\w-]+)"),
                                          QRegularExpression::MultilineOption);
    QSet<QString> found;
    // A match such as "-p, --port" holds two names, which OptionNamesIn separates.
    for (const auto &match : names.globalMatch(table))
        found += OptionNamesIn(match.captured(1));
    return found;
}

// What the bash completion offers for the words typed after the program.
QStringList Complete(const QStringList &words)
{
    QProcess bash;
    // Does by hand what bash does on Tab: loads the completion, fills COMP_WORDS, points
    // COMP_CWORD at the last word, calls the function and prints COMPREPLY one entry a line. For
    // the words send and "-" the array has three entries with the program's path, so the index is
    // 2 and "-" is the word being completed.
    const QString script = QStringLiteral(
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
        "_rure4_cli; printf '%s\\n' \"${COMPREPLY[@]}\"");
    // After -c and the script, the first argument becomes $0, so the completion's path is $1 and
    // is shifted away. The program's path does not exist, so the completion cannot get its answer
    // by running it.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"), COMPLETION,
                           QStringLiteral("/nonexistent/rure4-cli")} +
                   words);
    // There is no time limit here; false comes, for instance, when bash cannot be started. The
    // sentence returned is no option's name, so the comparison fails and its message shows the
    // cause.
    if (!bash.waitForFinished(-1))
        return {QStringLiteral("bash did not finish")};
    // printf ends each entry with a newline and prints one empty line when nothing is offered.
    // Removing empty strings covers both, so no offers give an empty list.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'));
    offered.removeAll(QString());
    return offered;
}

// As a set, since the order in which the completion offers its options does not matter here.
QSet<QString> CompletedOptions(const QStringList &words)
{
    const QStringList offered = Complete(words);
    return QSet<QString>(offered.cbegin(), offered.cend());
}

// A QSet has no fixed order, so the names are sorted to make two lists in a failure message easy
// to compare.
QString Shown(const QSet<QString> &names)
{
    QStringList list(names.cbegin(), names.cend());
    list.sort();
    return list.join(QLatin1Char(' '));
}

} // namespace

// Two tables drive the parser, one for requests it accepts and one for refusals with their exact
// message. A third test compares the command table with the three texts that describe it, so a new
// option has to be added to them too.
class CliOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the arguments and the request's fields they give.
    void argumentsGiveTheRequest_data()
    {
        // The third column names just the fields a row is about; fields left out are not compared.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("ports"); // RURE4_PORT
        QTest::addColumn<QVariantMap>("expected");
        // An int, because that is how Fields holds the action.
        const int run = int(CliRequest::Action::Run);
        // 64 digits, the length of a SHA-256 in hexadecimal, in capitals so that a row can show
        // the parser turning them into small letters.
        const QString sha = QStringLiteral("AB").repeated(32);

        // No options and no RURE4_PORT: one device, so batch is false, and no wait for the port to
        // open.
        QTest::newRow("the defaults")
            << QStringList{"identify"} << QByteArray()
            << QVariantMap{{"action", run},          {"command", "identify"},
                           {"ports", QStringList()}, {"batch", false},
                           {"openWaitSeconds", 0},   {"replyTimeoutMs", 100},
                           {"retries", 0},           {"jobs", 32},
                           {"waitSeconds", 120},     {"hookTimeoutSeconds", 30},
                           {"recordWaitSeconds", 10}};
        // Options may stand on both sides of the command. The value line.csv must stay with --log
        // and not be taken for an argument, and --all by itself makes the run a batch.
        QTest::newRow("options before the command")
            << QStringList{"--all", "--verify", "send", "--log", "line.csv", "a.rure4"}
            << QByteArray()
            << QVariantMap{{"command", "send"}, {"arguments", QStringList{"a.rure4"}},
                           {"all", true},       {"batch", true},
                           {"verify", true},    {"logFile", "line.csv"}};
        // The least or the greatest value each option accepts; the refusals below go one beyond
        // several of these. --update-if-outdated has to be there because send refuses --wait
        // without it.
        QTest::newRow("each number at its bounds")
            << QStringList{"send",
                           "--open-wait",
                           "3600",
                           "--reply-timeout",
                           "10",
                           "--retries",
                           "10",
                           "--jobs",
                           "1",
                           "--update-if-outdated",
                           "--wait",
                           "86400",
                           "--hook-timeout",
                           "1",
                           "--record-wait",
                           "0",
                           "a.rure4"}
            << QByteArray() << QVariantMap{{"openWaitSeconds", 3600}, {"replyTimeoutMs", 10},
                                           {"retries", 10},           {"jobs", 1},
                                           {"waitSeconds", 86400},    {"hookTimeoutSeconds", 1},
                                           {"recordWaitSeconds", 0}};
        // --watch changes two fields no option here names: all becomes true, and the wait for a
        // port to open becomes 3 seconds where other runs have 0.
        QTest::newRow("a station waits for its ports, and acts as --all does")
            << QStringList{"get", "--watch", "-o", "units"} << QByteArray()
            << QVariantMap{
                   {"watch", true}, {"all", true}, {"openWaitSeconds", 3}, {"output", "units"}};
        // The request has all set together with ports. That comes from --watch alone; typing --all
        // beside --port is refused.
        QTest::newRow("a station of the units named")
            << QStringList{"send", "--watch", "--port", "1-1", "--port", "1-2", "a.rure4"}
            << QByteArray()
            << QVariantMap{{"watch", true},
                           {"all", true},
                           {"ports", QStringList{"1-1", "1-2"}},
                           {"portFromEnvironment", false}};
        QTest::newRow("a station of RURE4_PORT's units")
            << QStringList{"update-firmware", "--watch"} << QByteArray("1-3,1-4")
            << QVariantMap{{"watch", true},
                           {"all", true},
                           {"ports", QStringList{"1-3", "1-4"}},
                           {"portFromEnvironment", true}};
        // The 0 given must win over the station's 3, though it equals the ordinary default. The
        // parser therefore has to know whether the option was given, not only its value.
        QTest::newRow("a station's own open-wait")
            << QStringList{"get", "--watch", "--open-wait", "0", "-o", "units"} << QByteArray()
            << QVariantMap{{"openWaitSeconds", 0}};
        // Ports are collected in the order given, in the short and the long form and on both sides
        // of the command. Two of them make a batch without --all.
        QTest::newRow("several --port")
            << QStringList{"-p", "ttyUSB0", "reset", "--port", "SIM0002", "-y", "-q"}
            << QByteArray()
            << QVariantMap{{"ports", QStringList{"ttyUSB0", "SIM0002"}},
                           {"portFromEnvironment", false},
                           {"batch", true},
                           {"yes", true},
                           {"quiet", true}};
        // The value is split at commas, each name is trimmed and empty ones are dropped: " ttyUSB1
        // ,, SIM0003 " gives two ports, not four.
        QTest::newRow("RURE4_PORT names the units")
            << QStringList{"identify"} << QByteArray(" ttyUSB1 ,, SIM0003 ")
            << QVariantMap{{"ports", QStringList{"ttyUSB1", "SIM0003"}},
                           {"portFromEnvironment", true},
                           {"batch", true}};
        // The option replaces the variable and is not added to it, so portFromEnvironment is false
        // as well.
        QTest::newRow("--port rather than RURE4_PORT")
            << QStringList{"identify", "-p", "ttyUSB0"} << QByteArray("ttyUSB1")
            << QVariantMap{{"ports", QStringList{"ttyUSB0"}}, {"portFromEnvironment", false}};
        // A port from the environment gives way to --all without an error, whereas --port on the
        // command line conflicts with it.
        QTest::newRow("--all rather than RURE4_PORT")
            << QStringList{"identify", "--all"} << QByteArray("ttyUSB1")
            << QVariantMap{{"ports", QStringList()}, {"all", true}};
        // Three values change on the way: "4d" leaves only the revision letter d, and both sums
        // are held in small letters however they were typed. The last "-" is an argument, not an
        // option.
        QTest::newRow("what send's PASS asks")
            << QStringList{"send",
                           "--verify",
                           "--allow-adjusted",
                           "--strict",
                           "--min-firmware",
                           "4d",
                           "--expect-sha256",
                           sha,
                           "--update-if-outdated",
                           "--image",
                           "4f.bin",
                           "--image-sha256",
                           sha.toLower(),
                           "-"}
            << QByteArray()
            << QVariantMap{{"arguments", QStringList{"-"}},
                           {"allowAdjusted", true},
                           {"strict", true},
                           {"minimumRevision", "d"},
                           {"expectedSha256", sha.toLower()},
                           {"expectedImageSha256", sha.toLower()},
                           {"updateIfOutdated", true},
                           {"image", "4f.bin"}};
        // The station's name loses the spaces around it but keeps the one inside.
        QTest::newRow("hooks and the record")
            << QStringList{"diff",     "--on-pass", "true",      "--on-fail", "false",
                           "--record", "none",      "--station", " bench 1 ", "--operator",
                           "ann",      "--verbose", "--json",    "a.rure4"}
            << QByteArray()
            << QVariantMap{{"onPass", "true"},     {"onFail", "false"},     {"record", "none"},
                           {"station", "bench 1"}, {"operatorName", "ann"}, {"verbose", true},
                           {"json", true}};
        QTest::newRow("diff of two files")
            << QStringList{"diff", "a.rure4", "-"} << QByteArray()
            << QVariantMap{{"arguments", QStringList{"a.rure4", "-"}}};
        // The time is held as a date-time, so its ISO text gains the seconds that were not typed
        // and keeps the Z. --no-record gives the same record as --record none.
        QTest::newRow("a question to the record")
            << QStringList{"line-report", "--since", "2026-12-17T08:00Z",
                           "--station",   "s2",      "--no-record"}
            << QByteArray()
            << QVariantMap{{"command", "line-report"},
                           {"since", "2026-12-17T08:00:00Z"},
                           {"station", "s2"},
                           {"record", "none"}};
        // sync is an argument of the command record and not a command of its own.
        QTest::newRow("record sync")
            << QStringList{"record", "sync", "--record-wait", "5"} << QByteArray()
            << QVariantMap{{"arguments", QStringList{"sync"}}, {"recordWaitSeconds", 5}};
        QTest::newRow("history into a file")
            << QStringList{"history", "SIM0001", "-o", "SIM0001.rure4"} << QByteArray()
            << QVariantMap{{"arguments", QStringList{"SIM0001"}}, {"output", "SIM0001.rure4"}};
        // Fields has no entry for --all-ports, so for that option the row shows only that list
        // accepts it.
        QTest::newRow("list") << QStringList{"list", "--all-ports", "--json"} << QByteArray()
                              << QVariantMap{{"command", "list"}, {"json", true}};
        // The request carries the command asked about, send, and not the word help, just as --help
        // after a command does in the next row.
        QTest::newRow("a command's help")
            << QStringList{"help", "send"} << QByteArray()
            << QVariantMap{{"action", int(CliRequest::Action::ShowHelp)}, {"command", "send"}};
        QTest::newRow("--help after a command")
            << QStringList{"get", "--force", "--help"} << QByteArray()
            << QVariantMap{{"action", int(CliRequest::Action::ShowHelp)}, {"command", "get"}};
        // An empty command is what tells the program's own help from that of a command.
        QTest::newRow("the program's help")
            << QStringList{"-h"} << QByteArray()
            << QVariantMap{{"action", int(CliRequest::Action::ShowHelp)}, {"command", ""}};
        QTest::newRow("the version")
            << QStringList{"send", "--version"} << QByteArray()
            << QVariantMap{{"action", int(CliRequest::Action::ShowVersion)}};
    }
    void argumentsGiveTheRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, ports);
        QFETCH(QVariantMap, expected);
        // Must be set before the arguments are parsed, and stays set until the row is done.
        const EnvironmentScope environment("RURE4_PORT", ports);
        const CliRequest request = Parse(arguments);
        // Checked first, so that a row refused by mistake shows the parser's message and not a
        // field that differs.
        QVERIFY2(request.action != CliRequest::Action::Refuse, qPrintable(request.error));
        const QVariantMap fields = Fields(request);
        for (auto field = expected.cbegin(); field != expected.cend(); ++field) {
            // A misspelt key in a row is reported by its name here; otherwise it would be compared
            // with an invalid value and look like a parser error.
            QVERIFY2(fields.contains(field.key()), qPrintable(field.key()));
            QVERIFY2(fields.value(field.key()) == field.value(),
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(field.key(), fields.value(field.key()).toString(),
                                         field.value().toString())));
        }
    }

    // Each row: the arguments, and what the refusal says.
    void wrongArgumentsAreRefused_data()
    {
        // The last column is the whole message, save for a text that ends in ": ", which is taken
        // as the message's beginning.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("ports"); // RURE4_PORT
        QTest::addColumn<QString>("error");

        // Every number is checked alike, and said alike.
        const struct {
            QStringList arguments; // the command, the option and its value first
            const char *bounds;
        } numbers[] = {
            {{"identify", "--open-wait", "3601"}, "seconds from 0 to 3600"},
            {{"identify", "--reply-timeout", "9"}, "milliseconds from 10 to 10000"},
            {{"reset", "--retries", "-1"}, "times from 0 to 10"},
            {{"diff", "--retries", "1.5", "a.rure4"}, "times from 0 to 10"},
            {{"get", "--jobs", "257"}, "devices from 1 to 256"},
            {{"update-firmware", "--wait", "0"}, "seconds from 1 to 86400"},
            {{"update-firmware", "--wait", "86401"}, "seconds from 1 to 86400"},
            {{"identify", "--hook-timeout", "0"}, "seconds from 1 to 86400"},
            {{"identify", "--hook-timeout", "soon"}, "seconds from 1 to 86400"},
            {{"record", "--record-wait", "3601", "check"}, "seconds from 0 to 3600"},
        };
        // The row's name and the message are both built from the arguments, so each entry gives
        // only the bounds. The first one expects "--open-wait takes a whole number of seconds from
        // 0 to 3600; not '3601'." Negative numbers, fractions and words get the same message as
        // numbers out of range.
        for (const auto &number : numbers)
            QTest::addRow("%s %s", qPrintable(number.arguments.at(1)),
                          qPrintable(number.arguments.at(2)))
                << number.arguments << QByteArray()
                << QStringLiteral("%1 takes a whole number of %2; not '%3'.")
                       .arg(number.arguments.at(1), QLatin1String(number.bounds),
                            number.arguments.at(2));

        QTest::newRow("no command")
            << QStringList{} << QByteArray() << QStringLiteral("no command given.");
        QTest::newRow("an unknown command")
            << QStringList{"fetch"} << QByteArray() << QStringLiteral("unknown command 'fetch'.");
        QTest::newRow("help of an unknown command") << QStringList{"help", "fetch"} << QByteArray()
                                                    << QStringLiteral("unknown command 'fetch'.");
        // send does take --verify, so this shows that options are checked against the command
        // given. The wording, with the name lacking its hyphens, is that of Qt's command line
        // parser.
        QTest::newRow("an option of another command")
            << QStringList{"identify", "--verify"} << QByteArray()
            << QStringLiteral("Unknown option 'verify'.");
        QTest::newRow("a missing value") << QStringList{"identify", "--log"} << QByteArray()
                                         << QStringLiteral("Missing value after '--log'.");
        // Here a value is present but empty, which gets a message other than the missing one
        // above.
        QTest::newRow("an empty value") << QStringList{"identify", "--log", ""} << QByteArray()
                                        << QStringLiteral("--log needs a value.");
        // The first port is good, so each value of a repeated option has to be checked, not just
        // one of them.
        QTest::newRow("an empty port") << QStringList{"identify", "-p", "a", "-p", ""}
                                       << QByteArray() << QStringLiteral("--port needs a value.");
        QTest::newRow("a missing argument")
            << QStringList{"send"} << QByteArray() << QStringLiteral("missing FILE.");
        // diff takes two files at most, so the message names the third argument, the first that is
        // too many.
        QTest::newRow("an argument too many") << QStringList{"diff", "a", "b", "c"} << QByteArray()
                                              << QStringLiteral("unexpected argument 'c'.");
        // A single "-" is accepted; the second is refused because the first would leave nothing to
        // read.
        QTest::newRow("standard input twice")
            << QStringList{"diff", "-", "-"} << QByteArray()
            << QStringLiteral("standard input (\"-\") can be read once only.");
        QTest::newRow("--all with --port")
            << QStringList{"identify", "--all", "-p", "ttyUSB0"} << QByteArray()
            << QStringLiteral("--all and --port exclude each other.");
        QTest::newRow("--watch with --all")
            << QStringList{"send", "--watch", "--all", "a.rure4"} << QByteArray()
            << QStringLiteral("--watch acts on each device as it is plugged in, or on those "
                              "--port names; it takes no --all.");
        // Also shows that short options may be written together: -vq is read as -v and -q.
        QTest::newRow("-v with -q") << QStringList{"reset", "-vq"} << QByteArray()
                                    << QStringLiteral("--verbose and --quiet exclude each other.");
        QTest::newRow("one device, two --port")
            << QStringList{"diff", "-p", "a", "-p", "b", "a.rure4"} << QByteArray()
            << QStringLiteral("diff acts on one device: give --port once.");
        // The count in the message comes from the variable's split value. It has its own wording,
        // since advice about --port would not help someone who gave none.
        QTest::newRow("one device, two in RURE4_PORT")
            << QStringList{"diff", "a.rure4"} << QByteArray("a,b")
            << QStringLiteral("diff acts on one device; RURE4_PORT names 2.");
        QTest::newRow("--allow-adjusted alone")
            << QStringList{"send", "--allow-adjusted", "a.rure4"} << QByteArray()
            << QStringLiteral("--allow-adjusted goes with --verify.");
        QTest::newRow("send's --image without the update")
            << QStringList{"send", "--image", "4f.bin", "a.rure4"} << QByteArray()
            << QStringLiteral("--image goes with --update-if-outdated.");
        // The value 5 is within the bounds, so the refusal is about the missing option and not
        // about the number.
        QTest::newRow("send's --wait without the update")
            << QStringList{"send", "--wait", "5", "a.rure4"} << QByteArray()
            << QStringLiteral("--wait goes with --update-if-outdated.");
        QTest::newRow("a firmware of another series")
            << QStringList{"send", "--min-firmware", "3f", "a.rure4"} << QByteArray()
            << QStringLiteral("--min-firmware takes a firmware such as 4f (the series 4 and a "
                              "revision letter); not '3f'.");
        QTest::newRow("a short SHA-256")
            << QStringList{"update-firmware", "--image-sha256", "abc"} << QByteArray()
            << QStringLiteral("--image-sha256 takes a SHA-256 as 64 hexadecimal digits; not "
                              "'abc'.");
        // Each of the two is allowed without the other; together they would mix two outputs in one
        // stream.
        QTest::newRow("get --json to standard output")
            << QStringList{"get", "--json", "-o", "-"} << QByteArray()
            << QStringLiteral("--json and -o - both write to standard output; the JSON document "
                              "holds the settings.");
        QTest::newRow("get --all without a folder") << QStringList{"get", "--all"} << QByteArray()
                                                    << QStringLiteral("get --all needs -o FOLDER.");
        QTest::newRow("get of several ports without a folder")
            << QStringList{"get", "-p", "a", "-p", "b"} << QByteArray()
            << QStringLiteral("get with several --port needs -o FOLDER.");
        // Ports from the variable lead to the same message as those from --port, as both mean
        // several units and one file cannot hold them.
        QTest::newRow("get of RURE4_PORT's ports without a folder")
            << QStringList{"get"} << QByteArray("a,b")
            << QStringLiteral("get with several --port needs -o FOLDER.");
        QTest::newRow("get --watch without a folder")
            << QStringList{"get", "--watch"} << QByteArray()
            << QStringLiteral("get --watch needs -o FOLDER.");
        QTest::newRow("record of something else")
            << QStringList{"record", "drop"} << QByteArray()
            << QStringLiteral("record takes check or sync; not 'drop'.");
        // Refused even though both ask for the same thing here, so the rule looks at the options
        // given and not at their values.
        QTest::newRow("--record with --no-record")
            << QStringList{"history", "SIM0001", "--record", "none", "--no-record"} << QByteArray()
            << QStringLiteral("--record and --no-record exclude each other.");
        // The text ends in ": " on purpose, so the test compares only the beginning; the
        // explanation after it comes from the reading of the target.
        QTest::newRow("a record that is no target")
            << QStringList{"record", "check", "--record", "ftp://host"} << QByteArray()
            << QStringLiteral("--record: ");
        QTest::newRow("a time that is none")
            << QStringList{"line-report", "--since", "yesterday"} << QByteArray()
            << QStringLiteral("--since takes a date (2026-12-17), a date-time (2026-12-17T08:00) "
                              "or a time back from now (8h, 2d); not 'yesterday'.");
    }
    void wrongArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, ports);
        QFETCH(QString, error);
        const EnvironmentScope environment("RURE4_PORT", ports);
        const CliRequest request = Parse(arguments);
        // Checked before the text, so that arguments accepted by mistake are reported as such and
        // not as an empty message.
        QCOMPARE(int(request.action), int(CliRequest::Action::Refuse));
        // A target's own error follows the name of what gave it.
        if (error.endsWith(QStringLiteral(": ")))
            QVERIFY2(request.error.startsWith(error), qPrintable(request.error));
        else
            QCOMPARE(request.error, error);
    }

    // Every option of every command is in the command's help, the manual
    // page and the completion, and they name no option that the commands
    // lack.
    void helpManualAndCompletionHoldTheOptions()
    {
        // Collects the options of the whole table for the manual page, which lists them together.
        // --version starts in the set because it belongs to the program and stands in no command's
        // help.
        QSet<QString> every = {QStringLiteral("-h"), QStringLiteral("--help"),
                               QStringLiteral("--version")};
        for (const CliCommand &command : CliCommands()) {
            const QString name = QString::fromLatin1(command.name);
            // -h and --help are not in a command's own list but work after each command, so they
            // are added before comparing. Sets are compared for equality, so a name too many fails
            // as well as one that is missing.
            const QSet<QString> options =
                NamesOf(command.options) + QSet{QStringLiteral("-h"), QStringLiteral("--help")};
            every += options;
            const QSet<QString> help = OptionsInHelp(CliHelp(name, CliCommands()));
            QVERIFY2(help == options, qPrintable(name + QStringLiteral(": help ") + Shown(help)));
            // For help, only the help text is compared; the completion is not asked about it.
            if (name == QLatin1String("help"))
                continue;
            // The lone "-" is the word being completed, which asks the completion for options.
            const QSet<QString> completed = CompletedOptions({name, QStringLiteral("-")});
            QVERIFY2(completed == options,
                     qPrintable(name + QStringLiteral(": completion ") + Shown(completed) +
                                QStringLiteral(" / ") + Shown(options)));
            // The completion passes over each option's value to find the
            // command.
            for (const CliOption &option : command.options) {
                // Puts an option before the command: an option with a value gives a line such as
                // "--port x send -", a plain flag "--all send -". If the completion took x for the
                // command, or the flag for one with a value, it would not offer the options of
                // send.
                QStringList words = {QStringLiteral("--") + option.Name()};
                if (!option.valueName.isEmpty())
                    words << QStringLiteral("x");
                words << name << QStringLiteral("-");
                QVERIFY2(CompletedOptions(words) == options,
                         qPrintable(words.join(QLatin1Char(' '))));
            }
        }
        // With no command typed yet only the program's own options may be offered, and the
        // program's help, asked for with an empty name, must list the same three.
        QCOMPARE(
            CompletedOptions({QStringLiteral("-")}),
            (QSet{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--version")}));
        QCOMPARE(
            OptionsInHelp(CliHelp({}, CliCommands())),
            (QSet{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--version")}));

        QFile page(MANUAL_PAGE);
        QVERIFY2(page.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(MANUAL_PAGE));
        const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
        // The heading must be a line of its own, exactly so written. Without it indexOf gives -1,
        // which the check below reports.
        const qsizetype start = lines.indexOf(QStringLiteral(".SH OPTIONS"));
        QVERIFY(start >= 0);
        QSet<QString> manual;
        // Reads up to the next section. The bound keeps i + 1 inside the list, because the line
        // after a .TP is the one read.
        for (qsizetype i = start + 1; i + 1 < lines.size(); ++i) {
            if (lines.at(i).startsWith(QStringLiteral(".SH ")))
                break;
            // In roff's man macros the line after .TP is the entry's tag, here the option's names.
            // Only these lines count, so an option mentioned in a description does not pass for
            // one that has its own entry.
            if (lines.at(i) == QLatin1String(".TP"))
                manual += OptionNamesIn(lines.at(i + 1));
        }
        // An option that several commands share is in the set once, so one entry on the page is
        // enough for it. Short and long names are separate members, so the entry must give both.
        QVERIFY2(manual == every, qPrintable(QStringLiteral("manual page: ") + Shown(manual) +
                                             QStringLiteral(" / ") + Shown(every)));
    }
};

RURE4_TEST_MAIN(CliOptionsTest)
#include "tst_clioptions.moc"
