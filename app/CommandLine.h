#pragma once

#include <QString>
#include <QStringList>

// The window program's command line: --help, --version and one optional
// settings file to load at start ("--" ends the options, so that a file
// whose name begins with "-" can be given too).
struct WindowCommandLine {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Fail };
    Action action = Action::OpenWindow;
    // The positional arguments; the window loads the first and ignores the
    // rest.
    QStringList settingsFiles;
    QString error; // what was wrong, when action is Fail
};

// arguments starts with the program's name, as QCoreApplication::arguments().
WindowCommandLine ParseWindowCommandLine(const QStringList &arguments);

// The texts that --help and --version print; they need the application
// object (for the program's name and the help document's place).
QString WindowCommandLineHelp();
QString WindowCommandLineVersion();
// What a wrong command line prints on the error output.
QString WindowCommandLineError(const WindowCommandLine &commandLine);
