#pragma once

// Opening settings files for reading and putting a new settings file in
// place of an old one, with the system's reason for every failure.

#include <QByteArray>
#include <QString>

class QFile;

// Opens the file for reading when the path leads to a regular file. A
// folder, a pipe, a device or a socket is refused without being opened, so
// that nothing can block or read for ever. On failure reason holds the
// system's reason ("No such file or directory", "Not a regular file").
bool OpenSettingsFileForReading(QFile &file, const QString &path, QString *reason);

struct SaveResult {
    enum Outcome {
        Saved,
        OpenFailed,  // nothing was written; the old file is as it was
        WriteFailed, // the old file is as it was
    };
    Outcome outcome = Saved;
    QString reason; // the system's reason for a failure
    // Unused here: a copy of the old contents kept after a failed rewrite.
    QString oldContentsCopy;
};

// Writes contents as the file at path. A new file and an existing regular
// file are replaced in one step, so that the file holds either the old or
// the new contents at any moment.
SaveResult SaveSettingsFile(const QString &path, const QByteArray &contents);
