#pragma once

// What rure4-cli writes: results on standard output, everything else on
// standard error, each message on one line after the program's name. Any
// thread may write; every line and message is written whole. Lines
// and messages reach the terminal through PrintableText: a device's or a
// file's text cannot move the cursor, ring or change the terminal.

#include <QByteArray>
#include <QString>

// Writes to standard output as it stands. False when it could not be
// written (a full disk, a closed output).
bool WriteOut(const QByteArray &bytes);
void PrintLine(const QString &line);

// Writes the lines gathered under a BulkOutput. False when they could not be
// written.
bool FlushOut();

// Whether anything written to standard output or standard error in this run
// failed to arrive (a closed pipe, a full disk). A failed write ends
// nothing: the units' work goes on, and the exit status says it at the end.
bool OutputFailed();
// "cannot write to standard output: <the system's reason>" for the first
// failed write there; empty when none failed. Once it has been asked for,
// TellOutputFailure says nothing more.
QString OutputFailure();
// Says on standard error, once in a run, that standard output could not be
// written, when it could not.
void TellOutputFailure();
// Writes to standard error as it stands. False when it could not be written.
bool WriteErr(const QByteArray &bytes);

// While one exists, the lines PrintLine prints are gathered and written to
// standard output a large block at a time, unless it is a terminal; they are
// written before anything goes to standard error, before other output and
// when it ends. For commands that may print millions of lines.
class BulkOutput
{
public:
    BulkOutput();
    ~BulkOutput();
    BulkOutput(const BulkOutput &) = delete;
    BulkOutput &operator=(const BulkOutput &) = delete;
};

// While one exists, what PrintLine and WriteOut write on this thread is
// gathered in it instead, to be written in its turn: a unit done beside
// others prints its results once the units before it have printed theirs.
class CapturedOutput
{
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;
    QByteArray Take();

private:
    QByteArray bytes;
    QByteArray *previous;
};

// "rure4-cli: " and the message, on standard error.
void Complain(const QString &message);
// While one exists, Complain's messages are gathered and written to standard
// error a large block at a time, unless it is a terminal; they are written
// before anything else and when it ends. For the millions of messages a
// settings file's findings can be.
class BulkComplaints
{
public:
    BulkComplaints();
    ~BulkComplaints();
    BulkComplaints(const BulkComplaints &) = delete;
    BulkComplaints &operator=(const BulkComplaints &) = delete;
};
// "rure4-cli: <port>: " and the message, on standard error.
void ComplainAbout(const QString &port, const QString &message);

// Notes: what is said on standard error that is no error (an outdated
// firmware, adjusted values, what an update does). --quiet silences them;
// errors, results and the table stay.
void SetQuiet(bool quiet);
bool Quiet();
void Note(const QString &message);
void NoteAbout(const QString &port, const QString &message);

// Lines kept at the foot of the terminal on standard error and redrawn in
// place (the units' progress): whatever else is written there, on standard
// error or on a standard output that is a terminal, erases them first and
// draws them again after it. Both are called with the output's lock held.
class FootLines
{
public:
    virtual ~FootLines() = default;
    // The bytes that erase the lines as they were last drawn.
    virtual QByteArray Erase() = 0;
    // The bytes that draw them as they are now.
    virtual QByteArray Draw() = 0;
};
// The lines in force from now on; nullptr for none.
void SetFootLines(FootLines *lines);
// Erases the lines and draws them as they are now.
void RedrawFootLines();

// The terminal's bell, on standard error.
void RingBell();

// A window's message as one line: every run of line breaks (CR, LF) becomes
// one space.
QString OneLine(const QString &message);
