/*
 * Asks yes/no questions and shows update progress, both on standard error. The progress display
 * keeps the last percentage shown, so a call that would change nothing writes nothing. It also
 * keeps whether the bar's line is open, which its destructor ends.
 */
#include "cli/Terminal.h"

#include "cli/Messages.h"
#include "model/PrintableText.h"

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace
{

constexpr int BAR_WIDTH = 40;

void WriteError(const QByteArray &bytes)
{
    WriteErr(bytes);
}

} // namespace

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool AskYesNo(const QString &question)
{
    FlushOut();
    std::fflush(stdout);
    WriteError(PrintableText(question).toLocal8Bit() + " [y/N] ");
    char line[64] = {};
    // End of input or a read error counts as no.
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    const QByteArray answer = QByteArray(line).trimmed().toLower();
    return answer == "y" || answer == "yes";
}

ProgressDisplay::~ProgressDisplay()
{
    Finish();
}

void ProgressDisplay::Finish()
{
    if (lineOpen)
        WriteError("\n");
    lineOpen = false;
}

void ProgressDisplay::Show(int position, int maximum)
{
    if (!shown || maximum <= 0)
        return;
    // Widened to 64 bits, since position * 100 could overflow an int.
    const int percent = int(qint64(position) * 100 / maximum);
    if (terminal) {
        if (percent == lastShown)
            return;
        lastShown = percent;
        const int filled = int(qint64(position) * BAR_WIDTH / maximum);
        WriteError("\r" + PrintableText(port).toLocal8Bit() + ": updating [" +
                   QByteArray(filled, '#') + QByteArray(BAR_WIDTH - filled, '.') + "] " +
                   QByteArray::number(percent).rightJustified(3) + "%");
        // At the maximum the line is ended here, so Finish adds no second line end.
        lineOpen = position < maximum;
        if (!lineOpen)
            WriteError("\n");
        return;
    }
    // Rounds down: 37 becomes 30, so 31 to 39 print nothing more. The initial -1 lets 0% through.
    const int tenth = percent / 10 * 10;
    if (tenth == lastShown)
        return;
    lastShown = tenth;
    WriteError("rure4-cli: " + PrintableText(port).toLocal8Bit() + ": " +
               QByteArray::number(tenth) + "%\n");
}
