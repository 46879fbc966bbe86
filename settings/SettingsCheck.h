#pragma once

// What loading a settings file does with each of its lines beyond taking a
// value as it stands: lines the reader passes over, values it refuses, values
// it reads as something else, and lines that a later line for the same
// control makes void. Reading itself is the reader's: it takes each line
// apart (ReadSettingsLineParts), and the check only explains what the reader
// made of it; loading stays as lenient as it is.

#include "settings/SettingsReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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

using SettingsFindingSink = std::function<void(const SettingsFinding &)>;

// Hands every finding to found in line order and returns the header's series
// (None: no header, nothing found, or a read failed before the header or in
// the first pass). A file that can be read again from its position is read
// twice and each finding told as soon as its line has been read, holding no
// more than SETTINGS_LINE_LIMIT bytes of a line; data that can be read only
// once is taken in whole first, and is not checked when it is larger than
// SETTINGS_FILE_SIZE_LIMIT. A line longer than SETTINGS_LINE_LIMIT is found
// as such and shown by its start.
SettingsSeries CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls,
                                 const SettingsFindingSink &found);
// All findings at once.
SettingsCheck CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls);
