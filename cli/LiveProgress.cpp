/*
 * Shows how far the units in progress have got, one line each at the foot of standard error. The
 * sink's public calls change its map of units under its own mutex, let that go and then call
 * RedrawFootLines, which comes back through Erase and Draw with the output lock held. Both lock
 * the mutex again, so the order is output lock first, mutex second. The functions before the sink
 * turn units into text cut to the terminal's size.
 */
#include "cli/LiveProgress.h"

#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QStringList>

#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("LiveProgress", text);
}

// A line is redrawn for a new count no more often than this.
constexpr qint64 REDRAW_INTERVAL_MS = 250;

// The columns a character takes, counted high for any beyond ASCII (a wide
// one takes two).
int Columns(char32_t c)
{
    return c < 0x80 ? 1 : 2;
}

// Goes by code points, so a surrogate pair is never split, and stops before the character that
// would pass the limit: "aéb" cut to 3 columns gives "aé" (1 + 2).
QString CutToColumns(const QString &line, int columns)
{
    int used = 0;
    QString cut;
    for (const char32_t c : line.toUcs4()) {
        used += Columns(c);
        if (used > columns)
            break;
        cut += QString::fromUcs4(&c, 1);
    }
    return cut;
}

QString CountText(const UnitProgress &progress)
{
    switch (progress.step) {
    case UnitStep::Update:
        return Tr("%1 of %2 rows").arg(progress.done).arg(progress.total);
    default:
        return Tr("%1 of %2 memories").arg(progress.done).arg(progress.total);
    }
}

} // namespace

QString StepText(UnitStep step)
{
    switch (step) {
    case UnitStep::Open:
        return Tr("open");
    case UnitStep::Identify:
        return Tr("identify");
    case UnitStep::Read:
        return Tr("read");
    case UnitStep::Write:
        return Tr("write");
    case UnitStep::Verify:
        return Tr("verify");
    case UnitStep::Reset:
        return Tr("reset");
    case UnitStep::Update:
        return Tr("update");
    case UnitStep::WaitingForProgramMode:
        return Tr("waiting for program mode");
    }
    return {};
}

QString LiveLine(const SerialPortDevice &unit, const UnitProgress &progress, int width)
{
    const auto printable = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("-") : PrintableText(text);
    };
    QString step = StepText(progress.step);
    if (progress.total > 0)
        step += QLatin1Char(' ') + CountText(progress);
    const QString line = QStringList{QStringLiteral("...."), printable(unit.serialNumber),
                                     printable(unit.portName), printable(unit.usbPath), step}
                             .join(QStringLiteral("  "));
    return CutToColumns(line, qMax(1, width - 1));
}

QStringList LiveLines(const QList<LiveUnit> &units, int width, int height)
{
    // With 24 rows, up to 23 units get a line each; 30 units get 22 lines and a last one counting
    // the other 8.
    const qsizetype room = qMax(1, height - 1);
    const bool allFit = units.size() <= room;
    const qsizetype shown = allFit ? units.size() : room - 1;
    QStringList lines;
    for (qsizetype index = 0; index < shown; ++index)
        lines << LiveLine(units.at(index).unit, units.at(index).progress, width);
    if (!allFit)
        lines << CutToColumns(Tr("....  and %1 more units in progress").arg(units.size() - shown),
                              qMax(1, width - 1));
    return lines;
}

TerminalSize StandardErrorTerminalSize()
{
    TerminalSize terminal;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return terminal;
    if (size.ws_col > 0)
        terminal.columns = size.ws_col;
    if (size.ws_row > 0)
        terminal.rows = size.ws_row;
    return terminal;
}

LiveProgressSink::LiveProgressSink() : receiving(this)
{
    sinceDrawn.start();
    SetFootLines(this);
}

LiveProgressSink::~LiveProgressSink()
{
    {
        // With the map emptied first, this last redraw erases the old lines and draws none. After
        // SetFootLines(nullptr) a redraw would do nothing and leave them on the screen.
        const std::lock_guard lock(mutex);
        units.clear();
    }
    RedrawFootLines();
    SetFootLines(nullptr);
}

void LiveProgressSink::Begin(const SerialPortDevice &unit)
{
    {
        // The block ends before the redraw because Draw locks this same mutex, which is not
        // recursive: held any longer, the thread would wait for itself.
        const std::lock_guard lock(mutex);
        Shown &shown = units[unit.portName];
        if (shown.live)
            return;
        shown.line = LiveUnit{unit, UnitProgress{}};
        shown.live = true;
        shown.began = nextOrder++;
    }
    RedrawFootLines();
}

void LiveProgressSink::End(const QString &port)
{
    {
        const std::lock_guard lock(mutex);
        const auto found = units.find(port);
        if (found == units.end() || !found->second.live)
            return;
        // The entry stays, unlike in UnitDone, so that Progress can still find it and make it live
        // again.
        found->second.live = false;
    }
    RedrawFootLines();
}

void LiveProgressSink::Progress(const QString &port, const UnitProgress &progress)
{
    {
        const std::lock_guard lock(mutex);
        const auto found = units.find(port);
        // A port without an entry has not begun or is already done, so late progress cannot bring
        // its line back.
        if (found == units.end())
            return;
        Shown &shown = found->second;
        const bool newStep = !shown.live || shown.line.progress.step != progress.step;
        if (!shown.live)
            shown.began = nextOrder++;
        shown.live = true;
        // Kept even when the redraw is skipped, so the next redraw, whatever causes it, shows the
        // newest count. Draw restarts the one clock all units share: 100 ms after it a new count
        // waits, at 250 ms it is drawn.
        shown.line.progress = progress;
        if (!newStep && sinceDrawn.elapsed() < REDRAW_INTERVAL_MS)
            return;
    }
    RedrawFootLines();
}

void LiveProgressSink::UnitDone(UnitOutcome &outcome)
{
    {
        const std::lock_guard lock(mutex);
        units.erase(outcome.unit.portName);
    }
    RedrawFootLines();
}

ExitStatus LiveProgressSink::RunEnded(const UnitOutcomes &units, ExitStatus status)
{
    Q_UNUSED(units);
    {
        const std::lock_guard lock(mutex);
        this->units.clear();
    }
    RedrawFootLines();
    return status;
}

QByteArray LiveProgressSink::Erase()
{
    const std::lock_guard lock(mutex);
    if (drawnLines == 0)
        return {};
    // The cursor rests on the row below the last line drawn, so for 3 lines this moves up 3 rows
    // and clears from there to the end of the screen. Zeroing the count makes a second Erase
    // before the next Draw return nothing.
    const QByteArray erase = "\r\x1b[" + QByteArray::number(drawnLines) + "A\x1b[J";
    drawnLines = 0;
    return erase;
}

QByteArray LiveProgressSink::Draw()
{
    const std::lock_guard lock(mutex);
    std::map<qint64, const Shown *> inOrder;
    for (const auto &[port, shown] : units)
        if (shown.live)
            inOrder.emplace(shown.began, &shown);
    QList<LiveUnit> lines;
    for (const auto &[order, shown] : inOrder)
        lines << shown->line;
    const TerminalSize size = StandardErrorTerminalSize();
    QByteArray bytes;
    const QStringList drawn = LiveLines(lines, size.columns, size.rows);
    for (const QString &line : drawn)
        bytes += line.toLocal8Bit() + '\n';
    drawnLines = int(drawn.size());
    sinceDrawn.restart();
    return bytes;
}
