#pragma once

// What rure4-cli writes: results on standard output, everything else on
// standard error, each message on one line after the program's name. Lines
// and messages reach the terminal through PrintableText: a device's or a
// file's text cannot move the cursor, ring or change the terminal.

#include <QByteArray>
#include <QString>

// Writes to standard output as it stands. False when it could not be
// written (a full disk, a closed output).
bool WriteOut(const QByteArray &bytes);
void PrintLine(const QString &line);

// "rure4-cli: " and the message, on standard error.
void Complain(const QString &message);
// "rure4-cli: <port>: " and the message, on standard error.
void ComplainAbout(const QString &port, const QString &message);

// A window's message as one line: every run of line breaks (CR, LF) becomes
// one space.
QString OneLine(const QString &message);
