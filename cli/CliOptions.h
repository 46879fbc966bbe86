#pragma once

// rure4-cli's command line: a command, its arguments and options, parsed by
// QCommandLineParser against the command table it is handed; and the help
// texts.

#include "cli/CliCommand.h"
#include "cli/CliRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

// arguments starts with the program's name, as QCoreApplication::arguments().
CliRequest ParseCliArguments(const QStringList &arguments, const QList<CliCommand> &commands);

// The program's help, or a command's (empty command: the program's).
QString CliHelp(const QString &command, const QList<CliCommand> &commands);
QString CliVersion();
// What a wrong command line prints on the error output.
QString CliUsageError(const CliRequest &request);
