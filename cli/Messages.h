#pragma once

// What rure4-cli writes: results on standard output, everything else on
// standard error, each message on one line after the program's name.

#include <QByteArray>
#include <QString>

// Writes to standard output as it stands.
void WriteOut(const QByteArray &bytes);
void PrintLine(const QString &line);

// "rure4-cli: " and the message, on standard error.
void Complain(const QString &message);
// "rure4-cli: <port>: " and the message, on standard error.
void ComplainAbout(const QString &port, const QString &message);

// A window's message as one line: every run of line breaks (CR, LF) becomes
// one space.
QString OneLine(const QString &message);
