#pragma once

// Where a file may be written: the rule for folders that everyone may write
// to, and opening a file for appending under that rule. The window's Save,
// rure4-cli's -o and its --log all write through it.
//
// In a folder that is sticky and writable by everyone (/tmp), anyone may put
// a name that the next program writes through: a link to another file, or a
// file of their own for the victim to fill. The system refuses both when it
// protects such folders (fs.protected_symlinks, fs.protected_regular); the
// same rule holds here whatever the system is set to: a symbolic link in such
// a folder is not followed for writing, and a file there is written only by
// its owner or the folder's owner.

#include <QString>

// What is known of a name about to be written through.
struct WriteTargetFacts {
    bool sharedFolder = false; // its folder is sticky and writable by everyone
    uint folderOwner = 0;
    bool exists = false;
    bool symbolicLink = false; // the name itself, not followed
    uint owner = 0;            // of the name itself, not followed
    uint user = 0;             // the effective user who writes
};

enum class WriteRefusal {
    None,
    SymbolicLink,   // a link in a shared folder
    OtherUsersFile, // a file in a shared folder of neither the user nor the folder's owner
};

WriteRefusal SharedFolderRefusal(const WriteTargetFacts &facts);
// The reason that goes after the failure message; empty for None.
QString WriteRefusalReason(WriteRefusal refusal);

// Checks the name as given and, when it leads elsewhere, the file it leads
// to. Empty when writing is allowed, else the reason.
QString CheckWriteTarget(const QString &path);

// Checks a file already opened at path (for a name that may have changed
// since it was checked). Empty when allowed, else the reason.
QString CheckOpenedTarget(const QString &path, int fd);

// Opens path for appending, creating a regular file when it is missing,
// without waiting on a pipe and, in a shared folder, without following a
// link. A target that is not a regular file, or that the rule refuses, is not
// opened. Returns the descriptor, or -1 with the reason.
int OpenForAppending(const QString &path, QString *reason);
