#pragma once

// Settings files as the commands take them: loaded into the window's controls
// without a window, and written out.

#include "cli/ExitStatus.h"
#include "model/MemoryControls.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

struct LoadedSettings {
    WindowlessControls controls; // the factory defaults with the file loaded over them
    QString sha256;              // of the file's bytes, in lower-case hexadecimal
    qint64 taken = 0;            // lines whose values loading took
    qint64 findings = 0;         // with a finding sink: how many it was handed
};

// Loads the file as the window loads it into a window started afresh; "-"
// is standard input, read once as it comes (whole first when checked). On
// failure says why and returns the ExitStatus: a file that cannot be read or
// is larger than the size limit, and one without a settings file's header,
// of which nothing would load. With found, the file is checked as well: once
// it is loaded and its SHA-256 is in loaded, what 'check' finds is handed to
// found line by line, none of it held.
ExitStatus LoadSettingsFile(const QString &path, LoadedSettings *loaded,
                            const SettingsFindingSink &found = {});

// A finding as 'check' prints it: "FILE:LINE: the line: what loading does".
QString FindingLine(const QString &name, const SettingsFinding &finding);
// The same into line, which keeps its memory from one finding to the next.
void SetFindingLine(QString &line, const QString &name, const SettingsFinding &finding);

// Once a settings file has been read through input (name as messages give
// it): says why it cannot be used and returns ExitStatus::File for a read
// error, data past the size limit or a file without a settings file's
// header; else ExitStatus::Success.
ExitStatus SettingsReadStatus(const QString &name, const LimitedInput &input,
                              SettingsSeries series);

// True for "-", standard input in place of a file.
bool IsStandardInput(const QString &path);
// How a file is named in messages and findings: its path, or "(standard
// input)".
QString InputName(const QString &path);
// Opens standard input for reading, as it is: a pipe, a terminal or a file.
// On failure reason holds the system's reason.
bool OpenStandardInput(QFile &file, QString *reason);

// The file that the window's Save writes for what the controls show.
QByteArray SettingsFileOf(const WindowlessControls &controls);
QString Sha256(const QByteArray &bytes);

// Writes the file; on failure says why (also into failure, when given) and
// returns ExitStatus::File. With nameTaken, a file already under the name is
// kept: nothing is written or said, and nameTaken is set.
ExitStatus WriteSettingsFileTo(const QString &path, const QByteArray &contents,
                               QString *failure = nullptr, bool *nameTaken = nullptr);
