#pragma once

// rure4-cli's results as JSON (--json): one document on standard output per
// run, or one line per unit for a run that goes on unit after unit. The
// documents' fields are described in the manual page (rure4-cli(1), "JSON
// OUTPUT") and in packaging/json/rure4-cli.schema.json; a change to a field
// that a script may read raises JSON_SCHEMA_VERSION.

#include "cli/UnitOutcome.h"
#include "link/PortDiscovery.h"
#include "model/MemoryControls.h"
#include "settings/SettingsCheck.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The "schema" of every document and of every line.
inline constexpr int JSON_SCHEMA_VERSION = 1;

// A document's first fields: {"schema": 1, "command": ..., "status": ...},
// status being the exit status the run ends with.
QJsonObject JsonDocumentStart(const QString &command, int status);

// The per-unit object: what one command did with one unit (port, serial,
// passed, status, detail, error, series, revision, outdated, the SHA-256
// sums, usb_path, started, duration_ms, link_error, firmware_before and
// firmware_after) and the command's own fields: "settings" and "file" for
// get, "differences" for diff, "verify_differences" for a send --verify that
// read back other values, each when the outcome holds it.
QJsonObject UnitJson(const SerialPortDevice &unit, const UnitOutcome &outcome);

// A device command's document: the units in the order they were done, and
// how many passed and failed.
QJsonObject UnitsJsonDocument(const QString &command, ExitStatus status, const UnitOutcomes &units);

// One unit as one line of JSON Lines: the per-unit object with "schema" and
// "command" in front and "time", when the unit was done, compact, ending
// with a line feed.
QByteArray UnitJsonLine(const QString &command, const SerialPortDevice &unit,
                        const UnitOutcome &outcome);

// A port as list shows it; matching: whether it is a KOV Series 4's bridge.
QJsonObject PortJson(const SerialPortDevice &port, bool matching);

// Every setting, in window order: {"name": "Memory004", "memory": "004",
// "value": "12"}, name and value as the settings file writes them.
QJsonArray SettingsJson(const QList<SettingValue> &settings);

// The settings whose values differ: name, memory, and the values in a and b.
QJsonArray DifferencesJson(const WindowlessControls &a, const WindowlessControls &b);
QJsonArray DifferencesJson(const QList<SettingDifference> &differences);

// A line check reports: line number, the text and what loading does.
QJsonObject FindingJson(const SettingsFinding &finding);

// The object as JSON text. Besides the escapes JSON requires (quotation
// mark, backslash, controls below U+0020), every character a terminal would
// act on or that turns text around (DEL, the C1 controls, format and
// separator characters such as a right-to-left override) is written as a
// \uHHHH escape, so that the text shown is the text sent and a device's
// strings reach a terminal only as escapes.
QByteArray JsonText(const QJsonObject &object, bool indented);

// Writes the document, indented, on standard output. False when it could
// not be written; then it has been said on standard error.
bool PrintJson(const QJsonObject &document);
