#pragma once

#include <QLoggingCategory>
#include <QString>

#include <memory>

class QSettings;

// The application object's settings: title, help file, and the fonts that
// stand in for the design fonts. The entry point and the tests call
// InitializeApplication once, after the QApplication exists.
void InitializeApplication();

QString ApplicationTitle();    // "KOV Series 4"
QString ApplicationHelpFile(); // "RURe4.CHM"
// The help document: the help file's name with ".html" in place of its
// ending, beside the executable (in the build folder) or in the installed
// program's data folder (<prefix>/share/rure4 for <prefix>/bin/rure4). When
// neither exists, the path beside the executable.
QString HelpDocumentPath();

// The program's own settings (recent files, the last folder, the help
// window's place): an INI file in the user's configuration folder.
std::unique_ptr<QSettings> OpenProgramSettings();

// Start-up and help diagnostics (off unless QT_LOGGING_RULES turns on
// "rure4.app.debug").
Q_DECLARE_LOGGING_CATEGORY(lcApplication)
