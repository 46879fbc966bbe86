#include "print/Report.h"

#include "model/ControlNames.h"
#include "model/MemoryControls.h"

const char *const REPORT_TITLE = "RURe4 Settings";

QStringList ReportLines(const QList<ReportEntry> &entries)
{
    QStringList lines{QString::fromLatin1(REPORT_TITLE), QString()};
    for (const ReportEntry &entry : entries) {
        if (entry.enabled)
            lines
                << QStringLiteral("Memory %1 = %2").arg(MemoryKey(entry.controlName), entry.value);
    }
    return lines;
}

QList<ReportEntry> PanelReportEntries(const MemoryControlPanel &panel)
{
    QList<ReportEntry> entries;
    for (int control = 0; control < panel.Controls().size(); ++control)
        entries << ReportEntry{panel.Controls().at(control).name, panel.Value(control),
                               panel.Enabled(control)};
    return entries;
}
