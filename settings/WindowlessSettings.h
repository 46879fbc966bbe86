#pragma once

// Settings files and the windowless controls (the main window's memory
// controls without widgets): loading and saving exactly as the window's File
// menu does.

#include "settings/SettingsReader.h"

#include <QByteArray>
#include <QList>

class QIODevice;
class WindowlessControls;
struct MemoryControl;

// The controls as the reader sees them.
QList<SettingsControl> ReaderControls(const QList<MemoryControl> &controls);

// Reads the file into the controls as the window loads one: every line that
// the reader accepts puts its value into its control, whose exit handler
// stores it; the other controls keep what they show. Returns the header's series;
// None means that nothing was loaded. taken, when given, counts the lines whose
// values were taken.
SettingsSeries LoadSettingsIntoControls(QIODevice &file, WindowlessControls &controls,
                                        qint64 *taken = nullptr);

// One line per memory control, in window order, as the window saves them.
QList<QByteArray> SettingsFileLines(const WindowlessControls &controls);
