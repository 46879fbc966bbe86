#pragma once

// What the command table (CommandTable.h) says of each command, and so what
// the parser (CliOptions.h) is handed: its name, its help, the options it
// takes (declared once each, in groups: OptionGroups.h), the rule it has for
// their combinations, and what runs it.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct CliCommand;
struct UnitCommand;

// The options the command line gave: each one's values, in the order given,
// by its long name ("port"); a switch has none.
using CliGiven = QHash<QString, QStringList>;

// One option: its names, its help and how its value is checked and stored.
// Each returns what was wrong, for the refusal; an empty text when nothing.
struct CliOption {
    // Takes the option's values (name: its long name, for the messages)
    // into the request's field; called only when the option is given.
    using Store =
        std::function<QString(const QString &name, const QStringList &values, CliRequest &request)>;
    // Once every option is stored, given or not, in the command's order of
    // options: a default that depends on another option, or a rule between
    // them. What the user typed is read from given: another option's settle
    // may change its field (--watch sets all).
    using Settle = std::function<QString(CliRequest &request, const CliGiven &given,
                                         const CliCommand &command)>;

    QStringList names; // the short name first, if any: {"p", "port"}
    QString valueName; // "NAME"; empty for a switch
    QString (*help)(); // translated when the help is made
    Store store;       // empty: nothing stored (--help, --version)
    Settle settle = {};

    QString Name() const { return names.constLast(); }
};

// A command that works on files (or lists the ports) and shows its own
// results: the whole run.
using FileCommand = ExitStatus (*)(const CliRequest &request);
// A device command: its unit action, made ready from the request, for the
// engine (UnitEngine.h) to run on the units.
using UnitCommandMaker = UnitCommand (*)(const CliRequest &request);
// A command's own rule for its arguments and options together, once they
// are stored: what was wrong, or an empty text.
using CommandCheck = QString (*)(const CliRequest &request, const CliGiven &given);

struct CliCommand {
    const char *name;
    const char *synopsis; // the arguments
    int minimum;          // arguments
    int maximum;
    const char *summary;
    const char *description;
    QList<CliOption> options; // its groups' and its own, in the help's order
    // What runs it: the unit action, or the file command; with both (diff),
    // the file command when every argument is given. Neither: help.
    UnitCommandMaker unit = nullptr;
    FileCommand file = nullptr;
    CommandCheck check = nullptr;

    bool Takes(const QString &option) const
    {
        for (const CliOption &known : options)
            if (known.Name() == option)
                return true;
        return false;
    }
};
