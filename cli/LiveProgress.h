#pragma once

// The units in progress on a terminal: one line for each at the foot of
// standard error, redrawn in place as its action tells how far it has got,
// and gone once the unit is done.

#include "cli/Messages.h"
#include "cli/OutputSinks.h"
#include "cli/UnitProgress.h"
#include "link/PortDiscovery.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

// The step as the live line names it: "identify", "write", "waiting for
// program mode", ...
QString StepText(UnitStep step);

// A unit's live line: "....  SIM0001  ttyUSB0  1-1  write 12 of 71
// memories", its device texts made printable, cut to fewer columns than
// width (a character beyond ASCII counted as two), so that no terminal
// wraps it.
QString LiveLine(const SerialPortDevice &unit, const UnitProgress &progress, int width);

struct LiveUnit {
    SerialPortDevice unit;
    UnitProgress progress;
};

// The live lines of the units, in their order, for a terminal of width
// columns and height rows: one line for each unit while they leave a row
// free above them, else as many as fit and "....  and 5 more units in
// progress", so that erasing them never has to reach above the screen.
QStringList LiveLines(const QList<LiveUnit> &units, int width, int height);

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};
// The size of standard error's terminal; 80 by 24 when it does not say.
TerminalSize StandardErrorTerminalSize();

// The live lines of the units in progress, drawn on standard error, which
// must be a terminal. The engine begins and ends each unit's line; its
// action tells its steps from any thread (TellProgress), and the line is
// redrawn at once for a new step, else at most a few times a second. Its
// turn at the sinks (before the others) takes the unit's line away, and the
// end of the run takes them all away.
class LiveProgressSink : public OutputSink, public UnitProgressReceiver, private FootLines
{
public:
    LiveProgressSink();
    ~LiveProgressSink() override;

    // The unit's line, with its first step, unless it is shown already.
    void Begin(const SerialPortDevice &unit);
    // The unit's line goes; the unit's next progress brings it back.
    void End(const QString &port);

    void Progress(const QString &port, const UnitProgress &progress) override;
    void UnitDone(UnitOutcome &outcome) override;
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    QByteArray Erase() override;
    QByteArray Draw() override;

    struct Shown {
        LiveUnit line;
        bool live = false; // its line is among those drawn
        qint64 began = 0;  // the order of the lines
    };
    std::mutex mutex;
    std::map<QString, Shown> units; // by port
    qint64 nextOrder = 0;
    int drawnLines = 0;
    QElapsedTimer sinceDrawn;
    ReceivingProgress receiving;
};
