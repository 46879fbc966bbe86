/*
 * Compares two sets of controls position by position, and builds the text lines from the resulting
 * list.
 */
#include "cli/SettingsComparison.h"

#include "settings/SettingsWriter.h"

QList<SettingDifference> SettingDifferences(const WindowlessControls &a,
                                            const WindowlessControls &b)
{
    QList<SettingDifference> differences;
    // The index comes from a and serves b too, so both must hold the same controls in the same
    // order.
    for (int control = 0; control < a.Controls().size(); ++control) {
        const QString first = a.Value(control);
        const QString second = b.Value(control);
        if (first != second)
            differences << SettingDifference{MemoryKey(a.Controls().at(control).name), first,
                                             second};
    }
    return differences;
}

QString DifferenceLine(const SettingDifference &difference)
{
    // One call with three arguments fills the markers in a single pass, so a value that itself
    // contains "%2" stays as it is.
    return QStringLiteral("%1: %2 -> %3")
        .arg(SettingName(difference.key), difference.a, difference.b);
}

QStringList DifferingSettings(const WindowlessControls &a, const WindowlessControls &b)
{
    QStringList lines;
    for (const SettingDifference &difference : SettingDifferences(a, b))
        lines << DifferenceLine(difference);
    return lines;
}
