#pragma once

// The settings report's text: the title, an empty line and one line per
// enabled memory control. No window code, so that any program that has the
// controls' values can build it.

#include <QList>
#include <QString>
#include <QStringList>

class WindowlessControls;

// The report's title, also the print job's name.
extern const char *const REPORT_TITLE; // "RURe4 Settings"

// A memory control as the report sees it.
struct ReportEntry {
    QString controlName; // "MemList000", "MemEdit042_043", "MemEdit140_155h"
    // An edit's text as shown; a list's selected item number, or for a tone
    // list the tone code of that item, in decimal.
    QString value;
    bool enabled = true;
};

// The title, an empty line, and "Memory <key> = <value>" for every enabled
// entry in the order given. Disabled entries leave no gap.
QStringList ReportLines(const QList<ReportEntry> &entries);

// Every memory control, as the window's controls give them.
QList<ReportEntry> ReportEntries(const WindowlessControls &controls);
