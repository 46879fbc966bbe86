#pragma once

// A command the operator gives (--on-pass, --on-fail) run after a unit: the
// operator's text goes to /bin/sh -c as it stands, and what the unit said
// (its serial number, its JSON object) reaches the command only through its
// standard input and its environment, never through the command's text.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

struct HookRun {
    bool passed = false; // it exited with status 0 in time
    QString failure;     // why not: "exited with status 2", "did not end within 30 s"
};

// Runs command with /bin/sh -c in a process group of its own, with input
// on its standard input (a hook that does not read it, or closes it early,
// is fine) and environment added to this program's. What it writes to its
// standard output and error comes to output a line at a time. Once
// timeoutSeconds have passed the whole group is ended (SIGKILL) and the run
// fails. The station's interrupts do not reach it: it ends by itself, or
// at its time-out.
HookRun RunHook(const QString &command, const QByteArray &input,
                const QProcessEnvironment &environment, int timeoutSeconds,
                const std::function<void(const QString &line)> &output);
