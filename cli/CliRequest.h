#pragma once

// What the command line asks for, as plain data: the command, its arguments
// and the options, once parsed (ParseCliArguments).

#include <QString>
#include <QStringList>

struct CliRequest {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    QString command;       // "send"; empty for the program's own help
    QStringList arguments; // the command's arguments (files)
    QString error;         // what was wrong, when action is Refuse

    // Finding the device and recording what was done.
    QStringList ports;                // --port, each as given; else RURE4_PORT's
    bool portFromEnvironment = false; // the one name in ports is RURE4_PORT's
    // Every matching unit: those attached, or with watch, each as it comes.
    bool all = false;
    bool watch = false; // the station: units acted on as they are plugged in
    QString logFile;
    bool verbose = false;
    bool json = false;  // results as one JSON document on standard output
    bool quiet = false; // errors and results only: no notes, no progress

    // The commands' own options.
    bool allPorts = false; // list
    QString output;        // get: a file, or a folder with --all
    bool force = false;    // get with several units: overwrite their files
    bool verify = false;   // send
    bool yes = false;      // reset
    QString image;         // update-firmware: an image in place of the carried one
    int waitSeconds = 0;   // update-firmware: how long to wait for program mode

    // Commands run after each unit, by its verdict, and how long each may take.
    QString onPass;
    QString onFail;
    int hookTimeoutSeconds = 30;

    // Several units, every one attached (--all) or more than one named: go
    // on past a failing unit and end with the table.
    bool Batch() const { return all || ports.size() > 1; }
};

// The file name that stands for standard input in send, diff and check.
inline constexpr char STANDARD_INPUT_NAME[] = "-";

// The default of update-firmware's --wait.
constexpr int PROGRAM_MODE_WAIT_SECONDS = 120;
