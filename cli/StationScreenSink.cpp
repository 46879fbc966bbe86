/*
 * Turns what a run reports about its units into changes of a board, which a server shows to
 * browsers and metrics readers. Start comes first, or nothing is served; then the calls for a
 * unit's start, progress and end each update the board, until RunEnded or the destructor stops the
 * server.
 */
#include "cli/StationScreenSink.h"

#include "cli/LiveProgress.h"
#include "cli/Messages.h"
#include "cli/Targets.h"
#include "model/PrintableText.h"

#include <QCoreApplication>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("StationScreenSink", text);
}

} // namespace

QString TileActivity(const UnitProgress &progress)
{
    const QString step = StepText(progress.step);
    // Without a total there is nothing to count against, so the step stands alone.
    if (progress.total <= 0)
        return step;
    return progress.step == UnitStep::Update
               ? Tr("%1 %2 of %3 rows").arg(step).arg(progress.done).arg(progress.total)
               : Tr("%1 %2 of %3 memories").arg(step).arg(progress.done).arg(progress.total);
}

// The server is built on the board, so the board must stay declared before it; receiving comes
// last and gets this object once the other members exist.
StationScreenSink::StationScreenSink(const CliRequest &request, std::function<int()> recordWaiting)
    : sockets(request.ports), address(request.serve.value_or(ServeAddress())),
      board(request.command, request.station, request.ports), server(board), receiving(this)
{
    if (recordWaiting)
        board.SetRecordWaiting(std::move(recordWaiting));
}

StationScreenSink::~StationScreenSink()
{
    // Stopped before any member goes, also when RunEnded was never called.
    server.Stop();
}

bool StationScreenSink::Start()
{
    QString error;
    if (!server.Start(address, &error)) {
        Complain(error);
        return false;
    }
    Note(Tr("the station's screen is served on http://%1/ (metrics on /metrics).")
             .arg(ServeAddressText(address, server.Port())));
    return true;
}

QString StationScreenSink::SocketOf(const SerialPortDevice &unit) const
{
    // Each name is tried alone, so the first in the list's order wins. It is returned unescaped,
    // just as the board was given it.
    for (const QString &socket : sockets)
        if (!StationUnits({unit}, {socket}).isEmpty())
            return socket;
    return PrintableText(!unit.usbPath.isEmpty() ? unit.usbPath : unit.portName);
}

void StationScreenSink::UnitStarted(const SerialPortDevice &unit)
{
    board.Begin(SocketOf(unit), PrintableText(unit.serialNumber), PrintableText(unit.portName),
                PrintableText(unit.usbPath));
}

void StationScreenSink::Progress(const QString &port, const UnitProgress &progress)
{
    // Escaped as in UnitStarted, so that both calls give the board the same port text.
    board.Progress(PrintableText(port), TileActivity(progress), progress.done, progress.total);
}

void StationScreenSink::UnitDone(UnitOutcome &outcome)
{
    FinishedUnit unit;
    unit.socket = SocketOf(outcome.unit);
    unit.serial = PrintableText(outcome.unit.serialNumber);
    unit.port = PrintableText(outcome.unit.portName);
    unit.usbPath = PrintableText(outcome.unit.usbPath);
    unit.passed = outcome.status == ExitStatus::Success;
    unit.result = PrintableText(ResultText(outcome));
    unit.code = FailureCodeText(outcome);
    unit.ended = outcome.ended.isValid() ? outcome.ended : QDateTime::currentDateTimeUtc();
    // Converted before dividing, so 1500 ms gives 1.5 and not 1.
    unit.seconds = double(DurationMs(outcome)) / 1000;
    board.Done(unit);
}

ExitStatus StationScreenSink::RunEnded(const UnitOutcomes &units, ExitStatus status)
{
    Q_UNUSED(units);
    // A run of the units named has shown them all; a station's session ends.
    server.Stop();
    // The screen never changes how the run ends.
    return status;
}
