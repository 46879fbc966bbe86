#pragma once

// Writing settings files: the header, one line per memory control, LF line
// ends, every character ASCII.

#include <QByteArray>
#include <QList>
#include <QString>

// A settings file's extension: the window adds it to a name saved without
// it, and rure4-cli to the files it names after a unit.
inline const QString settingsFileExtension = QStringLiteral(".rure4");

// A setting's name in a settings file, "Memory" + its key ("Memory004",
// "Memory042-043"), as its line, diff's lines and the JSON documents give it.
QString SettingName(const QString &key);

// The header line followed by the empty second line.
QByteArray SettingsFileStart();

// "Memory" + key + " = " + value + LF for the control of that name, as the
// bytes that go into the file. A line break in the value would split the
// line and is written as a space; characters outside Latin-1 become "?".
QByteArray SettingsFileLine(const QString &controlName, const QString &value);

// The whole file: its start, then the lines; SaveSettingsFile writes it.
QByteArray SettingsFileContents(const QList<QByteArray> &lines);

// The path to save to: the chosen one, with the extension appended unless
// the file's name (not its folder) already contains it somewhere, matched
// case-sensitively. "backup.RURE4" gets it, "a.rure4.old" does not.
QString SettingsSavePath(const QString &chosenPath, const QString &extension);
