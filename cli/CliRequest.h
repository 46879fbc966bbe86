#pragma once

// What the command line asks for, as plain data: the command, its arguments
// and the options, once parsed (ParseCliArguments).

#include "record/RecordTarget.h"
#include "serve/ServeAddress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The defaults of --reply-timeout (the link's own), --jobs and, for a
// station, --open-wait.
constexpr int DEFAULT_REPLY_TIMEOUT_MS = 100;
constexpr int DEFAULT_JOBS = 32;
constexpr int STATION_OPEN_WAIT_SECONDS = 3;
constexpr int MAXIMUM_OPEN_WAIT_SECONDS = 3600;
constexpr int MAXIMUM_RECORD_WAIT_SECONDS = 3600;
// The default of update-firmware's --wait.
constexpr int PROGRAM_MODE_WAIT_SECONDS = 120;

struct CliRequest {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    QString command;       // "send"; empty for the program's own help
    QStringList arguments; // the command's arguments (files)
    QString error;         // what was wrong, when action is Refuse

    // Finding the device and recording what was done.
    QStringList ports;                // --port, each as given; else RURE4_PORT's
    bool portFromEnvironment = false; // the names in ports are RURE4_PORT's
    // Every matching unit: those attached, or with watch, each as it comes.
    bool all = false;
    bool watch = false;                // the station: units acted on as they are plugged in
    std::optional<ServeAddress> serve; // --serve: where the station's screen is served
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
    int waitSeconds =
        PROGRAM_MODE_WAIT_SECONDS; // update-firmware: how long to wait for program mode

    // Passing problems on the line, and how many units at once.
    int openWaitSeconds = 0; // how long a port that does not open is tried again
    int replyTimeoutMs = DEFAULT_REPLY_TIMEOUT_MS; // each reply's time-out
    int retries = 0;         // how often a unit whose action failed on the link is done again
    int jobs = DEFAULT_JOBS; // units worked on at the same time
    // send: what PASS asks of the file, the unit and the image.
    bool allowAdjusted = false;    // --verify takes values adjusted for older firmware
    bool strict = false;           // lines loading passes over, or no setting, refuse the file
    char minimumRevision = 0;      // --min-firmware's revision letter; 0: none
    QString expectedSha256;        // the settings file's, lower-case hexadecimal; empty: any
    QString expectedImageSha256;   // the firmware image's, likewise
    bool updateIfOutdated = false; // update an outdated unit first, then send
    // Commands run after each unit, by its verdict, and how long each may take.
    QString onPass;
    QString onFail;
    int hookTimeoutSeconds = 30;
    // The line record: where each device action goes (Engine::None: not
    // recorded), and the station and operator it is recorded for; empty:
    // the host name, the login name.
    RecordTarget record;
    QString station;
    QString operatorName;
    // How long the end of a run waits for a shared record to take what
    // waits (and record check and sync for their answer); 0: not at all.
    int recordWaitSeconds = 10;
    // line-report: the actions since this time; invalid: all of them.
    QDateTime since;
    QString html; // line-report: the page's file; "-": standard output

    // Several units, every one attached (--all) or more than one named: go
    // on past a failing unit and end with the table.
    bool Batch() const { return all || ports.size() > 1; }
};

// The file name that stands for standard input in send, diff and check.
inline constexpr char STANDARD_INPUT_NAME[] = "-";
