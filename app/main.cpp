#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainForm.h"
#include "app/WindowRecorder.h"
#include "model/UsageStatus.h"

#include "InstallLayout.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace
{

QStringList Arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints what the command line asked for instead of the window; returns the
// exit status.
int Answer(const WindowCommandLine &commandLine)
{
    switch (commandLine.action) {
    case WindowCommandLine::Action::ShowHelp:
        std::fputs(qPrintable(WindowCommandLineHelp()), stdout);
        return 0;
    case WindowCommandLine::Action::ShowVersion:
        std::fputs(qPrintable(WindowCommandLineVersion()), stdout);
        return 0;
    default:
        std::fputs(qPrintable(WindowCommandLineError(commandLine)), stderr);
        return USAGE_EXIT_STATUS;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version are answered without a display. A command line
    // that does not parse yet may hold Qt's own options (-platform, -style),
    // which only the QApplication takes away.
    const WindowCommandLine early = ParseWindowCommandLine(Arguments(argc, argv));
    if (early.action == WindowCommandLine::Action::ShowHelp ||
        early.action == WindowCommandLine::Action::ShowVersion) {
        QCoreApplication application(argc, argv);
        InitializeApplication();
        return Answer(ParseWindowCommandLine(QCoreApplication::arguments()));
    }

    QApplication application(argc, argv);
    InitializeApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral(RURE4_APPLICATION_ID));
    const WindowCommandLine commandLine = ParseWindowCommandLine(QApplication::arguments());
    if (commandLine.action != WindowCommandLine::Action::OpenWindow)
        return Answer(commandLine);
    {
        TMain window(commandLine.settingsFiles);
        window.show();
        qCDebug(lcApplication).noquote()
            << "Main window shown; help document:" << HelpDocumentPath();
        QApplication::exec();
    }
    // A record thread still waiting for a server that does not answer would
    // hold up, or break, the destructors that end a program: the window's
    // actions are kept, and the program ends without them.
    if (WindowRecorder::ThreadLeft()) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}
