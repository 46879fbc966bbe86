/*
 * Turns the window program's arguments into an action and a list of files, and makes the texts for
 * help, version and errors. Nothing here prints or exits: the caller acts on the result. Parsing
 * and the help text each make their own Options, so both describe the same set of options.
 */
#include "app/CommandLine.h"

#include "app/Application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace
{

// The options and arguments that both parsing and the help text use. The
// help option is our own: Qt's would add --help-all, which lists Qt's
// internal options too.
struct Options {
    QCommandLineParser parser;
    // The options are kept as members because ParseWindowCommandLine asks the parser about these
    // same objects with isSet().
    QCommandLineOption help{
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CommandLine", "Displays this help and exits.")};
    QCommandLineOption version{
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("CommandLine", "Displays version information and exits.")};

    Options()
    {
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(
            QStringLiteral("settings-file"),
            QCoreApplication::translate("CommandLine",
                                        "A settings file (.rure4 or .rira3) to load at start; "
                                        "after -- if its name begins with -."),
            QStringLiteral("[settings-file]"));
    }
};

// The name as the user started it, without its folder: "/opt/bin/rure4" gives "rure4". The fixed
// name serves when there is no first argument or it ends in no file name.
QString ProgramName()
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("rure4") : name;
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const QStringList &arguments)
{
    Options options;
    WindowCommandLine result;
    // parse() only reports a wrong argument, where process() would print it and end the program.
    // On failure settingsFiles stays empty.
    if (!options.parser.parse(arguments)) {
        result.action = WindowCommandLine::Action::Fail;
        result.error = options.parser.errorText();
        return result;
    }
    // Help goes before version when both are given, whatever their order.
    if (options.parser.isSet(options.help))
        result.action = WindowCommandLine::Action::ShowHelp;
    else if (options.parser.isSet(options.version))
        result.action = WindowCommandLine::Action::ShowVersion;
    result.settingsFiles = options.parser.positionalArguments();
    return result;
}

QString WindowCommandLineHelp()
{
    Options options;
    options.parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine",
                                    "Configuration tool for the KOV Series 4 protocol converter.\n"
                                    "User guide: %1")
            .arg(HelpDocumentPath()));
    return options.parser.helpText();
}

QString WindowCommandLineVersion()
{
    return QStringLiteral("rure4 " RURE4_FILE_VERSION "\n" RURE4_LEGAL_COPYRIGHT "\n");
}

QString WindowCommandLineError(const WindowCommandLine &commandLine)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1" in
    // the error text, which may quote what was typed, is not replaced.
    return QCoreApplication::translate("CommandLine",
                                       "%1: %2\nTry '%1 --help' for more information.\n")
        .arg(ProgramName(), commandLine.error);
}
