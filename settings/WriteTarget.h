#pragma once

// Where a file may be written: the rule for folders that everyone may write
// to, the folder that a name to be written lies in, and opening a file for
// appending under that rule. The window's Save, rure4-cli's -o and its --log
// all write through it.
//
// In a folder that is sticky and writable by everyone (/tmp), anyone may put
// a name that the next program writes through: a link to another file or
// folder, or a file or folder of their own for the victim to fill. The system
// refuses some of this when it protects such folders (fs.protected_symlinks,
// fs.protected_regular); the same rule holds here whatever the system is set
// to, for every part of the path below such a folder: a symbolic link there
// is not followed for writing, and a file or folder there is used only when
// it belongs to the user or to the folder's owner. Elsewhere links are
// followed as the system follows them.

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>

// What is known of a name about to be written through.
struct WriteTargetFacts {
    bool sharedFolder = false; // its folder is sticky and writable by everyone
    uint folderOwner = 0;
    bool exists = false;
    bool symbolicLink = false; // the name itself, not followed
    uint owner = 0;            // of the name itself, not followed
    uint user = 0;             // the effective user who writes
    bool folder = false;       // the name is a folder on the way to the file
};

enum class WriteRefusal {
    None,
    SymbolicLink,     // a link in a shared folder
    OtherUsersFile,   // a file in a shared folder of neither the user nor the folder's owner
    OtherUsersFolder, // the same for a folder on the way
};

WriteRefusal SharedFolderRefusal(const WriteTargetFacts &facts);
// The reason that goes after the failure message; empty for None.
QString WriteRefusalReason(WriteRefusal refusal);

// The folder that holds a name to be written, reached part by part under the
// rule and held open: everything written there is written relative to it, so
// that the folder that was checked is the folder written in, whatever is
// renamed or linked meanwhile. A link at the name itself is followed (outside
// shared folders) to the name it leads to.
class WriteFolder
{
public:
    explicit WriteFolder(const QString &path);
    ~WriteFolder();
    WriteFolder(const WriteFolder &) = delete;
    WriteFolder &operator=(const WriteFolder &) = delete;

    // False when the folder cannot be reached or the rule refuses a part of
    // the path; Reason() says why.
    bool Reached() const { return fd >= 0; }
    QString Reason() const { return reason; }
    int Error() const { return error; } // the system's error, 0 when the rule refused

    int Fd() const { return fd; }
    // The name in the folder (never a link outside a shared folder).
    const QByteArray &Name() const { return name; }
    // The folder's path as reached, links resolved, and a name in it.
    QString PathOf(const QByteArray &entry) const;
    bool Shared() const { return shared; }

    // The name as it is now, not followed; false when it is missing (or
    // cannot be looked at: errno says why).
    bool Look(struct stat *status) const;
    // The rule for the name as it is now: empty when it may be written.
    QString Refusal() const;
    // The rule for a file opened in the folder under the name.
    QString RefusalOfOpened(int file) const;

    // A new empty file of the user's own in the folder, with a short random
    // name that starts with prefix (cut to fit the folder's limit on names).
    // Returns its descriptor and name, or -1 with errno set.
    int CreateUnique(const QByteArray &prefix, QByteArray *created) const;

private:
    int fd = -1;
    QByteArray name;
    QByteArray folderPath;
    bool shared = false;
    uint folderOwner = 0;
    QString reason;
    int error = 0;
};

// Opens path for appending, creating a regular file when it is missing,
// without waiting on a pipe and under the rule above. A target that is not a
// regular file, or that the rule refuses, is not opened. Returns the
// descriptor, or -1 with the reason.
int OpenForAppending(const QString &path, QString *reason);

// Makes the folder and any folders missing on the way, under the rule above.
// False with the reason when it cannot.
bool MakeFolderPath(const QString &path, QString *reason);

// For tests: called once a name's folder has been reached and checked, before
// anything is written there, so that a test can change the path meanwhile.
void SetWriteFolderCheckedHook(std::function<void()> hook);
