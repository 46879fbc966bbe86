#include "record/ReportCharts.h"

#include "model/PrintableText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("ReportCharts", text);
}

// The charts are drawn in a box as wide as the printed page's text (180 mm at
// 96 units an inch), so that a unit is about a point of type on paper.
constexpr double WIDTH = 680;
constexpr double LABEL_RIGHT = 186; // labels end here
constexpr double BAR_LEFT = 194;    // 0%
constexpr double BAR_RIGHT = 544;   // 100%
constexpr double BAR_HEIGHT = 12;
constexpr double BAR_GAP = 2;
constexpr double ROW_GAP = 9;
constexpr double LEGEND_HEIGHT = 22;
constexpr double AXIS_HEIGHT = 16;
constexpr qsizetype LABEL_CHARACTERS = 30;

// Fills of the series: a solid colour, then a hatch over another colour.
const char *const SERIES_COLOURS[] = {"#1f5f99", "#c06a00", "#4d7f3a", "#7a4d99"};

QString Number(double value)
{
    return QString::number(std::round(value * 10) / 10, 'f', 1);
}

QString Cut(const QString &text, qsizetype characters)
{
    return text.size() <= characters ? text : text.left(characters - 1) + QChar(0x2026);
}

QString Fill(const QString &id, qsizetype series)
{
    return series % 2 == 0 ? QString::fromLatin1(SERIES_COLOURS[series % 4])
                           : QStringLiteral("url(#%1-hatch-%2)").arg(id).arg(series);
}

QString HatchPattern(const QString &id, qsizetype series)
{
    return QStringLiteral("<pattern id=\"%1-hatch-%2\" width=\"6\" height=\"6\" "
                          "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
                          "<rect width=\"6\" height=\"6\" fill=\"%3\"/>"
                          "<rect width=\"2.5\" height=\"6\" fill=\"#ffffff\" "
                          "fill-opacity=\"0.55\"/></pattern>")
        .arg(id)
        .arg(series)
        .arg(QLatin1String(SERIES_COLOURS[series % 4]));
}

QString SvgStart(double height, const QString &description)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                          "width=\"%1\" height=\"%2\" role=\"img\" aria-label=\"%3\" "
                          "font-family=\"Liberation Sans, Arial, sans-serif\" font-size=\"11\">"
                          "<title>%3</title>")
        .arg(WIDTH)
        .arg(height)
        .arg(MarkupText(description));
}

QString Text(double x, double y, const QString &text, const char *anchor = "start",
             const char *extra = "")
{
    return QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\"%4>%5</text>")
        .arg(Number(x), Number(y), QLatin1String(anchor), QLatin1String(extra), MarkupText(text));
}

} // namespace

QString MarkupText(const QString &text)
{
    return PrintableText(text).toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString BarChartSvg(const QString &id, const QString &description, const QStringList &series,
                    const QList<ChartRow> &rows)
{
    const qsizetype seriesCount = std::max<qsizetype>(series.size(), 1);
    const double rowHeight = seriesCount * (BAR_HEIGHT + BAR_GAP) - BAR_GAP + ROW_GAP;
    const double top = LEGEND_HEIGHT + AXIS_HEIGHT;
    const double height = top + rows.size() * rowHeight + 4;
    QString svg = SvgStart(height, description);
    svg += QStringLiteral("<defs>");
    for (qsizetype at = 1; at < series.size(); at += 2)
        svg += HatchPattern(id, at);
    svg += QStringLiteral("</defs>");
    // The legend: a swatch and the series' words, in the order of the bars.
    double x = BAR_LEFT;
    for (qsizetype at = 0; at < series.size(); ++at) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"4\" width=\"14\" height=\"11\" fill=\"%2\" "
                              "stroke=\"#333333\" stroke-width=\"0.5\"/>")
                   .arg(Number(x), Fill(id, at));
        const QString words = Tr("%1 (bar %2 of each row)").arg(series[at]).arg(at + 1);
        svg += Text(x + 18, 14, words);
        x += 24 + 6.0 * words.size();
    }
    // The axis: 0 to 100% with its grid.
    for (int percent = 0; percent <= 100; percent += 25) {
        const double gridX = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) * percent / 100;
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#bbbbbb\" "
                              "stroke-width=\"0.7\"/>")
                   .arg(Number(gridX), Number(top - 3), Number(height - 2));
        svg += Text(gridX, top - 5, QStringLiteral("%1%").arg(percent), "middle",
                    " fill=\"#444444\" font-size=\"9\"");
    }
    double y = top;
    for (const ChartRow &row : rows) {
        const double middle = y + (rowHeight - ROW_GAP) / 2;
        svg += Text(LABEL_RIGHT, middle + 4, Cut(row.label, LABEL_CHARACTERS), "end");
        for (qsizetype at = 0; at < row.bars.size() && at < seriesCount; ++at) {
            const ChartBar &bar = row.bars[at];
            const double barY = y + at * (BAR_HEIGHT + BAR_GAP);
            const double width = (BAR_RIGHT - BAR_LEFT) * std::clamp(bar.fraction, 0.0, 1.0);
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                                  "stroke=\"#333333\" stroke-width=\"0.5\"/>")
                       .arg(Number(BAR_LEFT), Number(barY), Number(width), Number(BAR_HEIGHT),
                            Fill(id, at));
            svg += Text(BAR_LEFT + width + 4, barY + BAR_HEIGHT - 2.5, bar.text);
        }
        y += rowHeight;
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

QString ParetoChartSvg(const QString &description, const QList<ParetoColumn> &columns)
{
    constexpr double HEIGHT = 290;
    constexpr double PLOT_LEFT = 56;
    constexpr double PLOT_RIGHT = 624;
    constexpr double PLOT_TOP = 46;
    constexpr double PLOT_BOTTOM = 226;
    constexpr const char *BAR_COLOUR = "#1f5f99";
    constexpr const char *LINE_COLOUR = "#b03a2e";
    QString svg = SvgStart(HEIGHT, description);
    // The legend, in words.
    svg += QStringLiteral("<rect x=\"%1\" y=\"6\" width=\"14\" height=\"11\" fill=\"%2\"/>")
               .arg(Number(PLOT_LEFT), QLatin1String(BAR_COLOUR));
    svg += Text(PLOT_LEFT + 18, 16, Tr("Bars: failed actions (count above each bar)"));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"12\" x2=\"%2\" y2=\"12\" stroke=\"%3\" "
                          "stroke-width=\"2\" stroke-dasharray=\"5 2\"/>"
                          "<circle cx=\"%4\" cy=\"12\" r=\"3\" fill=\"%3\"/>")
               .arg(Number(PLOT_LEFT + 300), Number(PLOT_LEFT + 322), QLatin1String(LINE_COLOUR),
                    Number(PLOT_LEFT + 311));
    svg += Text(PLOT_LEFT + 328, 16, Tr("Line: cumulative share of the failures"));
    int most = 1;
    for (const ParetoColumn &column : columns)
        most = std::max(most, column.count);
    const double plotHeight = PLOT_BOTTOM - PLOT_TOP;
    // Axes: counts on the left, the cumulative share on the right.
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%3\" x2=\"%1\" y2=\"%4\" stroke=\"#333333\"/>"
                          "<line x1=\"%2\" y1=\"%3\" x2=\"%2\" y2=\"%4\" stroke=\"#333333\"/>"
                          "<line x1=\"%1\" y1=\"%4\" x2=\"%2\" y2=\"%4\" stroke=\"#333333\"/>")
               .arg(Number(PLOT_LEFT), Number(PLOT_RIGHT), Number(PLOT_TOP), Number(PLOT_BOTTOM));
    for (int percent = 0; percent <= 100; percent += 25) {
        const double gridY = PLOT_BOTTOM - plotHeight * percent / 100;
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%3\" x2=\"%2\" y2=\"%3\" stroke=\"#dddddd\" "
                              "stroke-width=\"0.7\"/>")
                   .arg(Number(PLOT_LEFT), Number(PLOT_RIGHT), Number(gridY));
        svg += Text(PLOT_RIGHT + 4, gridY + 3, QStringLiteral("%1%").arg(percent), "start",
                    " fill=\"#444444\" font-size=\"9\"");
        svg += Text(PLOT_LEFT - 4, gridY + 3, QString::number(std::round(most * percent / 100.0)),
                    "end", " fill=\"#444444\" font-size=\"9\"");
    }
    svg += Text(14, (PLOT_TOP + PLOT_BOTTOM) / 2, Tr("failed actions"), "middle",
                " font-size=\"9\" transform=\"rotate(-90 14 136)\"");
    if (columns.isEmpty()) {
        svg += Text((PLOT_LEFT + PLOT_RIGHT) / 2, (PLOT_TOP + PLOT_BOTTOM) / 2,
                    Tr("No failed actions."), "middle");
        svg += QStringLiteral("</svg>");
        return svg;
    }
    const double slot = (PLOT_RIGHT - PLOT_LEFT) / double(columns.size());
    const double barWidth = slot * 0.6;
    const qsizetype wordsCharacters = std::max<qsizetype>(4, qsizetype(slot / 6));
    QStringList points;
    QString labels;
    for (qsizetype at = 0; at < columns.size(); ++at) {
        const ParetoColumn &column = columns[at];
        const double centre = PLOT_LEFT + slot * (at + 0.5);
        const double barHeight = plotHeight * column.count / most;
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>")
                   .arg(Number(centre - barWidth / 2), Number(PLOT_BOTTOM - barHeight),
                        Number(barWidth), Number(barHeight), QLatin1String(BAR_COLOUR));
        svg += Text(centre, PLOT_BOTTOM - barHeight - 4, QString::number(column.count), "middle",
                    " font-weight=\"bold\"");
        svg += Text(centre, PLOT_BOTTOM + 14, column.label, "middle");
        svg += Text(centre, PLOT_BOTTOM + 28, Cut(column.words, wordsCharacters), "middle",
                    " font-size=\"10\"");
        const double lineY = PLOT_BOTTOM - plotHeight * column.cumulativePercent / 100;
        points << QStringLiteral("%1,%2").arg(Number(centre), Number(lineY));
        labels += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"3\" fill=\"%3\"/>")
                      .arg(Number(centre), Number(lineY), QLatin1String(LINE_COLOUR));
        labels += Text(centre + 6, lineY - 5,
                       QStringLiteral("%1%").arg(Number(column.cumulativePercent)), "start",
                       " fill=\"#7a1f16\" font-size=\"10\" font-weight=\"bold\" "
                       "stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"");
    }
    svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"2\" "
                          "stroke-dasharray=\"5 2\"/>")
               .arg(points.join(u' '), QLatin1String(LINE_COLOUR));
    svg += labels;
    svg += Text(PLOT_LEFT, HEIGHT - 8, Tr("Under each bar: the exit status and its meaning."),
                "start", " fill=\"#444444\" font-size=\"9\"");
    svg += QStringLiteral("</svg>");
    return svg;
}
