/*
 * Builds the report in two steps: the controls are first copied into plain entries, disabled ones
 * included, and the entries are then filtered and formatted in the same order.
 */
#include "print/Report.h"

#include "model/ControlNames.h"
#include "model/MemoryControls.h"

const char *const REPORT_TITLE = "RURe4 Settings";

QStringList ReportLines(const QList<ReportEntry> &entries)
{
    // These two lines stand even when no entry is enabled.
    QStringList lines{QString::fromLatin1(REPORT_TITLE), QString()};
    for (const ReportEntry &entry : entries) {
        if (entry.enabled)
            lines
                << QStringLiteral("Memory %1 = %2").arg(MemoryKey(entry.controlName), entry.value);
    }
    return lines;
}

QList<ReportEntry> ReportEntries(const WindowlessControls &controls)
{
    QList<ReportEntry> entries;
    for (int control = 0; control < controls.Controls().size(); ++control)
        entries << ReportEntry{controls.Controls().at(control).name, controls.Value(control),
                               controls.Enabled(control)};
    return entries;
}
