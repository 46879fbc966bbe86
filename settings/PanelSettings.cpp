/*
 * Carries values between settings files and the control panel: loading applies each accepted line
 * to its control, and writing turns each control's value into one line.
 */
#include "settings/PanelSettings.h"

#include "model/MemoryControls.h"
#include "settings/SettingsWriter.h"

QList<SettingsControl> ReaderControls(const QList<MemoryControl> &controls)
{
    QList<SettingsControl> described;
    // The order must stay the panel's, because line.control is later used as an index into its
    // controls.
    for (const MemoryControl &control : controls)
        described << SettingsControl{control.name, control.toneList, control.itemCount};
    return described;
}

SettingsSeries LoadSettingsIntoPanel(QIODevice &file, MemoryControlPanel &panel)
{
    return ReadSettingsFile(file, ReaderControls(panel.Controls()),
                            [&](const SettingsAssignment &line) {
                                // A refused line leaves its control as it was.
                                if (!line.accepted)
                                    return;
                                if (panel.Controls().at(line.control).parsed.isEdit)
                                    panel.EnterText(line.control, line.text);
                                else
                                    panel.SelectItem(line.control, line.item);
                            });
}

// Lines come in panel order, one for each control.
QList<QByteArray> SettingsFileLines(const MemoryControlPanel &panel)
{
    QList<QByteArray> lines;
    for (int control = 0; control < panel.Controls().size(); ++control)
        lines << SettingsFileLine(panel.Controls().at(control).name, panel.Value(control));
    return lines;
}
