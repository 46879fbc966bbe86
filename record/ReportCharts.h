#pragma once

// The line report's charts as SVG to put inside an HTML page: plain text,
// no script, no outside resource. Every text in them is written as
// MarkupText, so that a name from the record shows as the characters it
// holds and is never markup. Series are told apart by the legend's words,
// their order and their fill (a hatch), never by colour alone, and every bar
// carries its value in words.

#include <QList>
#include <QString>
#include <QStringList>

// The text to put in HTML or SVG, between tags or in a quoted attribute:
// shown as it is written, a character a terminal would act on as its escape
// (PrintableText), and nothing of it markup.
QString MarkupText(const QString &text);

struct ChartBar {
    double fraction = 0; // of the axis, 0 to 1
    QString text;        // written beside the bar: "96.0% (24 of 25)"
};
struct ChartRow {
    QString label;        // cut to fit, with "…"
    QList<ChartBar> bars; // one a series, in the order of the series
};
// Rows of bars across an axis from 0 to 100%, one bar for each of series in
// every row; id makes the chart's own names (its hatch) unique in the page.
QString BarChartSvg(const QString &id, const QString &description, const QStringList &series,
                    const QList<ChartRow> &rows);

struct ParetoColumn {
    QString label; // under the bar: "3"
    QString words; // under the label: "link error"
    int count = 0;
    double cumulativePercent = 0;
};
// Bars of counts as given (most first), with the line of the cumulative
// share and its percentage at each bar.
QString ParetoChartSvg(const QString &description, const QList<ParetoColumn> &columns);
