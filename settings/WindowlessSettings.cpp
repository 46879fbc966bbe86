#include "settings/WindowlessSettings.h"

#include "model/MemoryControls.h"
#include "settings/SettingsWriter.h"

QList<SettingsControl> ReaderControls(const QList<MemoryControl> &controls)
{
    QList<SettingsControl> described;
    for (const MemoryControl &control : controls)
        described << SettingsControl{control.name, control.toneList, control.itemCount};
    return described;
}

SettingsSeries LoadSettingsIntoControls(QIODevice &file, WindowlessControls &controls,
                                        qint64 *taken)
{
    return ReadSettingsFile(file, ReaderControls(controls.Controls()),
                            [&](const SettingsAssignment &line) {
                                if (!line.accepted)
                                    return;
                                if (taken)
                                    ++*taken;
                                if (controls.Controls().at(line.control).parsed.isEdit)
                                    controls.EnterText(line.control, line.text);
                                else
                                    controls.SelectItem(line.control, line.item);
                            });
}

QList<QByteArray> SettingsFileLines(const WindowlessControls &controls)
{
    QList<QByteArray> lines;
    for (int control = 0; control < controls.Controls().size(); ++control)
        lines << SettingsFileLine(controls.Controls().at(control).name, controls.Value(control));
    return lines;
}
