#pragma once

// What loading a settings file does with each of its lines beyond taking a
// value as it stands: lines the reader passes over, values it refuses, values
// it reads as something else, and lines that a later line for the same
// control makes void. Reading itself is the reader's (ReadSettingsLine); the
// check only explains what it did, and loading stays as lenient as it is.

#include "settings/SettingsReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

struct SettingsFinding {
    qint64 line = 0; // counting from 1; LF, CR LF and a lone CR each end a line
    QString text;    // the line as written (its start, when it is long)
    QString message; // what the reader did with it
};

struct SettingsCheck {
    SettingsSeries series = SettingsSeries::None; // None: no header, nothing is loaded
    QList<SettingsFinding> findings;              // in line order
};

SettingsCheck CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls);
