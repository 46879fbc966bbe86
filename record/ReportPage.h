#pragma once

// The line report as one HTML page that stands alone: its style inside it,
// its charts inline SVG (record/ReportCharts.h), no script and nothing
// fetched, made to print on A4. Every text from the record is shown as the
// characters it holds.

#include "record/LineReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

struct ReportPageFacts {
    QDateTime since;   // invalid: every action
    QString station;   // empty: every station
    QDateTime made;    // when the page was made
    QTimeZone zone;    // in which times are shown and periods counted
    QStringList notes; // what the answer says besides the actions
    int waiting = 0;   // actions still to be sent to a shared record
};

// The page, in UTF-8.
QByteArray LineReportPage(const LineReport &report, const ReportPageFacts &facts);
