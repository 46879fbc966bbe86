#pragma once

#include <QString>

// The application object's settings: title, help file, and the fonts that
// stand in for the design fonts. The entry point and the tests call
// InitializeApplication once, after the QApplication exists.
void InitializeApplication();

QString ApplicationTitle();    // "KOV Series 4"
QString ApplicationHelpFile(); // "RURe4.CHM"
// The help document shipped beside the executable: the help file's name with
// ".html" in place of its ending.
QString HelpDocumentPath();
