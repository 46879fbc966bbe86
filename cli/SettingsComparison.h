#pragma once

#include "model/MemoryControls.h"

#include <QList>
#include <QStringList>

// A control whose value differs: the settings file's key ("004",
// "042-043") and the value in each of the two.
struct SettingDifference {
    QString key;
    QString a;
    QString b;
};

// Every control whose value differs, in window order.
QList<SettingDifference> SettingDifferences(const WindowlessControls &a,
                                            const WindowlessControls &b);

// "Memory004: 2 -> 5": the settings file's key and both values.
QString DifferenceLine(const SettingDifference &difference);

// One line for each control whose value differs, in window order: the
// settings file's key and both values, "Memory004: 2 -> 5".
QStringList DifferingSettings(const WindowlessControls &a, const WindowlessControls &b);
