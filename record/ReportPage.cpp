#include "record/ReportPage.h"

#include "record/ReportCharts.h"

#include <QCoreApplication>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("ReportPage", text);
}

// Rows of one chart: at most what fits on a page below a heading.
constexpr qsizetype ROWS_A_CHART = 24;

const char STYLE[] = R"(
@page { size: A4; margin: 14mm 15mm; }
* { box-sizing: border-box; }
html { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; font-size: 10.5pt;
       color: #111111; background: #ffffff; }
body { max-width: 180mm; margin: 0 auto; padding: 6mm 0; }
h1 { font-size: 18pt; margin: 0 0 3pt; }
h2 { font-size: 13pt; margin: 16pt 0 6pt; border-bottom: 1px solid #999999;
     break-after: avoid; page-break-after: avoid; }
p.scope { margin: 0 0 8pt; color: #333333; }
figure { margin: 0 0 10pt; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-weight: bold; margin: 0 0 3pt; }
svg { display: block; width: 100%; height: auto; }
svg, table, figure { max-width: 100%; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; margin: 0 0 8pt; }
th, td { border: 1px solid #999999; padding: 2pt 4pt; text-align: left; vertical-align: top;
         overflow-wrap: anywhere; }
th { background: #eeeeee; }
td.number, th.number { text-align: right; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
ul.notes { padding-left: 14pt; }
@media print { body { max-width: none; padding: 0; } }
)";

QString Escaped(const QString &text)
{
    return MarkupText(text);
}

QString ShownOrDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString TimeText(const QDateTime &time, const QTimeZone &zone)
{
    if (!time.isValid())
        return Tr("time not known");
    return time.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PeriodText(const QDateTime &start, ReportPeriod period)
{
    if (!start.isValid())
        return Tr("time not known");
    return start.toString(period == ReportPeriod::Day ? QStringLiteral("yyyy-MM-dd ddd")
                                                      : QStringLiteral("yyyy-MM-dd HH:00"));
}

QString ShareText(int part, int whole)
{
    return Tr("%1 (%2 of %3)").arg(YieldText(part, whole)).arg(part).arg(whole);
}

ChartRow YieldRow(const QString &label, const YieldCounts &counts)
{
    const double done = counts.done == 0 ? 1 : counts.done;
    return ChartRow{
        label,
        {ChartBar{counts.passed / done, ShareText(counts.passed, counts.done)},
         ChartBar{counts.passedFirstTime / done, ShareText(counts.passedFirstTime, counts.done)}}};
}

// The yield and the first-pass yield of each row, a chart for every
// ROWS_A_CHART rows so that none is split between pages.
QString YieldFigures(const QString &id, const QString &caption, const QList<ChartRow> &rows)
{
    const QStringList series = {Tr("Yield"), Tr("First-pass yield")};
    QString html;
    for (qsizetype first = 0; first < rows.size(); first += ROWS_A_CHART) {
        const QList<ChartRow> part = rows.mid(first, ROWS_A_CHART);
        QString partCaption = caption;
        if (rows.size() > ROWS_A_CHART)
            partCaption = Tr("%1 (%2 to %3 of %4)")
                              .arg(caption)
                              .arg(first + 1)
                              .arg(first + part.size())
                              .arg(rows.size());
        html += QStringLiteral("<figure><figcaption>%1</figcaption>%2</figure>\n")
                    .arg(Escaped(partCaption),
                         BarChartSvg(QStringLiteral("%1-%2").arg(id).arg(first / ROWS_A_CHART),
                                     partCaption, series, part));
    }
    return html;
}

QString Cell(const QString &text, bool number = false)
{
    return QStringLiteral("<td%1>%2</td>")
        .arg(number ? QStringLiteral(" class=\"number\"") : QString(), Escaped(text));
}

QString HeaderCell(const QString &text, bool number = false)
{
    return QStringLiteral("<th%1>%2</th>")
        .arg(number ? QStringLiteral(" class=\"number\"") : QString(), Escaped(text));
}

QString CountsTable(const QString &first, const QList<std::pair<QString, YieldCounts>> &rows)
{
    QString html = QStringLiteral("<table><colgroup><col style=\"width: 30%\"/></colgroup>"
                                  "<thead><tr>");
    html += HeaderCell(first) + HeaderCell(Tr("Units done"), true) +
            HeaderCell(Tr("Passed"), true) + HeaderCell(Tr("Failed"), true) +
            HeaderCell(Tr("Yield"), true) + HeaderCell(Tr("First-pass yield"), true);
    html += QStringLiteral("</tr></thead><tbody>\n");
    for (const auto &[name, counts] : rows)
        html += QStringLiteral("<tr>") + Cell(name) + Cell(QString::number(counts.done), true) +
                Cell(QString::number(counts.passed), true) +
                Cell(QString::number(counts.failed), true) +
                Cell(YieldText(counts.passed, counts.done), true) +
                Cell(YieldText(counts.passedFirstTime, counts.done), true) +
                QStringLiteral("</tr>\n");
    html += QStringLiteral("</tbody></table>\n");
    return html;
}

QString Heading(const QString &text)
{
    return QStringLiteral("<h2>%1</h2>\n").arg(Escaped(text));
}

QString ScopeText(const ReportPageFacts &facts, const LineReport &report)
{
    QStringList parts;
    parts << (facts.station.isEmpty() ? Tr("Every station")
                                      : Tr("The station %1").arg(facts.station));
    parts << (facts.since.isValid() ? Tr("actions since %1").arg(TimeText(facts.since, facts.zone))
                                    : Tr("every recorded action"));
    parts << Tr("%1 action(s)").arg(report.actions);
    parts << Tr("made %1").arg(TimeText(facts.made, facts.zone));
    parts << Tr("times in %1").arg(QString::fromUtf8(facts.zone.id()));
    return parts.join(QStringLiteral("; ")) + u'.';
}

} // namespace

QByteArray LineReportPage(const LineReport &report, const ReportPageFacts &facts)
{
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                       // Nothing on the page runs or is fetched, whatever it holds.
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'\"/>\n");
    html += QStringLiteral("<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n")
                .arg(Escaped(Tr("Line report")), QLatin1String(STYLE));
    html += QStringLiteral("<h1>%1</h1>\n").arg(Escaped(Tr("Line report")));
    html += QStringLiteral("<p class=\"scope\">%1</p>\n").arg(Escaped(ScopeText(facts, report)));
    QStringList notes = facts.notes;
    if (facts.waiting > 0)
        notes.prepend(Tr("Still to be sent from this computer to the shared record: %1 action(s).")
                          .arg(facts.waiting));
    if (report.units.isEmpty()) {
        html += QStringLiteral("<p>%1</p>\n").arg(Escaped(Tr("No actions recorded.")));
    } else {
        html += CountsTable(Tr("Line"), {{Tr("Whole line"), report.line}});

        const ReportPeriod period = PeriodFor(report);
        QList<ChartRow> periodRows;
        for (const PeriodYield &counted : YieldByPeriod(report, period, facts.zone))
            periodRows << YieldRow(PeriodText(counted.start, period), counted.counts);
        const bool byDay = period == ReportPeriod::Day;
        html += Heading(byDay ? Tr("Yield by day") : Tr("Yield by hour"));
        html += YieldFigures(QStringLiteral("period"),
                             byDay ? Tr("Units by the day of their last action")
                                   : Tr("Units by the hour of their last action"),
                             periodRows);

        QList<ChartRow> stationRows;
        QList<std::pair<QString, YieldCounts>> stationCounts;
        for (auto at = report.stations.cbegin(); at != report.stations.cend(); ++at) {
            stationRows << YieldRow(ShownOrDash(at.key()), at.value());
            stationCounts << std::pair{ShownOrDash(at.key()), at.value()};
        }
        html += Heading(Tr("Yield by station"));
        html += YieldFigures(QStringLiteral("station"),
                             Tr("Units by the station of their last action"), stationRows);
        html += CountsTable(Tr("Station"), stationCounts);

        QList<ChartRow> socketRows;
        for (auto at = report.sockets.cbegin(); at != report.sockets.cend(); ++at)
            socketRows << YieldRow(at.key(), at.value());
        html += Heading(Tr("Yield by socket (station and USB path)"));
        html += YieldFigures(QStringLiteral("socket"),
                             Tr("Units by the socket of their last action"), socketRows);

        html += Heading(Tr("Failures by exit status"));
        const QList<ParetoEntry> pareto = FailuresPareto(report.failuresByCode);
        QList<ParetoColumn> columns;
        for (const ParetoEntry &entry : pareto)
            columns << ParetoColumn{QString::number(entry.code), ActionCodeName(entry.code),
                                    entry.count, entry.cumulativePercent};
        html += QStringLiteral("<figure><figcaption>%1</figcaption>%2</figure>\n")
                    .arg(Escaped(Tr("Failed actions by exit status, most first")),
                         ParetoChartSvg(Tr("Failed actions by exit status, most first"), columns));
        if (!pareto.isEmpty()) {
            html += QStringLiteral("<table><thead><tr>") + HeaderCell(Tr("Exit status"), true) +
                    HeaderCell(Tr("Meaning")) + HeaderCell(Tr("Failed actions"), true) +
                    HeaderCell(Tr("Cumulative share"), true) +
                    QStringLiteral("</tr></thead><tbody>\n");
            for (const ParetoEntry &entry : pareto)
                html += QStringLiteral("<tr>") + Cell(QString::number(entry.code), true) +
                        Cell(ActionCodeName(entry.code)) +
                        Cell(QString::number(entry.count), true) +
                        Cell(QStringLiteral("%1%").arg(entry.cumulativePercent, 0, 'f', 1), true) +
                        QStringLiteral("</tr>\n");
            html += QStringLiteral("</tbody></table>\n");
        }

        html += Heading(Tr("Failing units (their last action failed)"));
        const QList<ReportedUnit> failing = FailingUnits(report);
        if (failing.isEmpty()) {
            html += QStringLiteral("<p>%1</p>\n").arg(Escaped(Tr("None.")));
        } else {
            html += QStringLiteral("<table class=\"units\"><colgroup><col style=\"width: 20%\"/>"
                                   "<col style=\"width: 12%\"/><col style=\"width: 10%\"/>"
                                   "<col style=\"width: 13%\"/><col style=\"width: 12%\"/>"
                                   "<col style=\"width: 33%\"/></colgroup><thead><tr>") +
                    HeaderCell(Tr("Serial number")) + HeaderCell(Tr("Station")) +
                    HeaderCell(Tr("Socket")) + HeaderCell(Tr("Time")) + HeaderCell(Tr("Command")) +
                    HeaderCell(Tr("Reason")) + QStringLiteral("</tr></thead><tbody>\n");
            for (const ReportedUnit &unit : failing) {
                const RecordedAction &last = unit.last;
                html += QStringLiteral("<tr>") + Cell(ShownOrDash(last.serial)) +
                        Cell(ShownOrDash(last.station)) + Cell(ShownOrDash(last.usbPath)) +
                        Cell(TimeText(last.started, facts.zone)) + Cell(ShownOrDash(last.command)) +
                        Cell(Tr("exit status %1 (%2): %3")
                                 .arg(last.code)
                                 .arg(ActionCodeName(last.code), ShownOrDash(last.result))) +
                        QStringLiteral("</tr>\n");
            }
            html += QStringLiteral("</tbody></table>\n");
        }
    }
    if (!notes.isEmpty()) {
        html += Heading(Tr("Notes"));
        html += QStringLiteral("<ul class=\"notes\">\n");
        for (const QString &note : notes)
            html += QStringLiteral("<li>%1</li>\n").arg(Escaped(note));
        html += QStringLiteral("</ul>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}
