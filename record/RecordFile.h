#pragma once

// The SQLite file of a record, as SQLite is to open it: for recording,
// reached under the rule for where a file may be written
// (settings/WriteTarget.h), as saves and --log are, so that a name planted in
// a folder like /tmp leads the record nowhere else; for a question, only
// read, so that a record nobody may write to can still be asked.

#include <QString>

// Makes the file's folder and the file when they are missing, under the rule,
// and checks the names SQLite keeps beside the file (-wal, -shm, -journal)
// under it too. Returns the file's path as reached, links resolved, or an
// empty text with the reason.
QString ReachRecordFileToWrite(const QString &path, QString *error);

// The file's path when it leads to a regular file; nothing is made. An
// empty text with the reason otherwise.
QString ReachRecordFileToRead(const QString &path, QString *error);

// The name under which SQLite opens the file to read it only. immutable: the
// file is taken for one that nobody changes, for a copy whose write-ahead
// log's index cannot be made beside it (a folder or a mount nobody may write
// to).
QString ReadOnlyRecordUri(const QString &path, bool immutable);
