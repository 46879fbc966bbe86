#include "cli/SettingsComparison.h"

QStringList DifferingSettings(const WindowlessControls &a, const WindowlessControls &b)
{
    QStringList lines;
    for (int control = 0; control < a.Controls().size(); ++control) {
        const QString first = a.Value(control);
        const QString second = b.Value(control);
        if (first != second)
            lines << QStringLiteral("Memory%1: %2 -> %3")
                         .arg(MemoryKey(a.Controls().at(control).name), first, second);
    }
    return lines;
}
