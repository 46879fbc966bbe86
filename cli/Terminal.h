#pragma once

// What rure4-cli does differently on a terminal: a progress bar instead of
// percentage lines, and questions it may ask.

#include <QString>

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Asks the question on standard error and reads the answer from standard
// input: true for "y" or "yes" (in any letter case).
bool AskYesNo(const QString &question);

// The firmware update's progress on standard error: a bar redrawn in place
// on a terminal, else a line at every tenth of the way
// ("rure4-cli: ttyUSB0: 30%"); nothing when not shown (--quiet).
class ProgressDisplay
{
public:
    ProgressDisplay(const QString &port, bool terminal, bool shown = true)
        : port(port), terminal(terminal), shown(shown)
    {
    }
    ~ProgressDisplay();
    void Show(int position, int maximum);
    // Ends a bar's line that is still open, so that what follows starts on
    // a line of its own.
    void Finish();

private:
    QString port;
    bool terminal;
    bool shown;
    int lastShown = -1; // percent
    bool lineOpen = false;
};
