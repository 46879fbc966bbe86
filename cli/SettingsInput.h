#pragma once

// Settings files as the commands take them: loaded into the window's controls
// without a window, and written out.

#include "model/MemoryControls.h"

#include <QByteArray>
#include <QString>

struct LoadedSettings {
    WindowlessControls controls; // the factory defaults with the file loaded over them
    QString sha256;              // of the file's bytes, in lower-case hexadecimal
};

// Loads the file as the window loads it into a window started afresh. On
// failure says why and returns the ExitStatus: a file that cannot be read,
// and one without a settings file's header, of which nothing would load.
int LoadSettingsFile(const QString &path, LoadedSettings *loaded);

// The file that the window's Save writes for what the controls show.
QByteArray SettingsFileOf(const WindowlessControls &controls);
QString Sha256(const QByteArray &bytes);

// Writes the file; on failure says why (also into failure, when given) and
// returns ExitStatus::File.
int WriteSettingsFileTo(const QString &path, const QByteArray &contents,
                        QString *failure = nullptr);
