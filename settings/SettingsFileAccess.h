#pragma once

// Opening settings files for reading and putting a new settings file in
// place of an old one, with the system's reason for every failure.

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Files that tell no size, such as those of /proc and /sys: their stat size
// is 0 although they hold data, and some never end.
enum class SizelessFiles {
    Read,   // read them; LimitedInput stops them at the size limit
    Refuse, // refuse them when they are opened, so that nothing reads them at length
};

// Opens the file for reading when the path leads to a regular file of no more
// than SETTINGS_FILE_SIZE_LIMIT bytes. A folder, a pipe, a device or a
// socket is refused without being opened, so that nothing can block or read
// for ever; a file that tells no size is refused when sizeless says so. On
// failure reason holds the system's reason ("No such file or directory",
// "Not a regular file") or FileTooLargeReason().
bool OpenSettingsFileForReading(QFile &file, const QString &path, QString *reason,
                                SizelessFiles sizeless = SizelessFiles::Read);

// Why data larger than SETTINGS_FILE_SIZE_LIMIT is not read.
QString FileTooLargeReason();

// Reads another device's data, at most SETTINGS_FILE_SIZE_LIMIT bytes of it
// from its start (or from where it stood, for data that can be read only
// once): a read past the limit fails with FileTooLargeReason() as the error
// string, and so does every read after it, so that standard input, a file of
// /proc or a file that grows cannot be read for ever. A read error of the
// other device fails the same way with its reason.
class LimitedInput : public QIODevice
{
public:
    explicit LimitedInput(QIODevice &source);
    bool isSequential() const override;
    bool seek(qint64 position) override;
    qint64 size() const override;
    // A read failed, or went past the limit.
    bool Failed() const { return failed; }

protected:
    qint64 readData(char *data, qint64 maximum) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &source;
    qint64 position = 0; // bytes read from the start
    bool failed = false;
};

// How an existing file is best replaced.
enum class SaveMethod {
    Replace, // a new file is written beside it and renamed over it
    InPlace, // the file itself is rewritten, so that it stays the same file
};

// What is known of the file to save over.
struct ExistingFile {
    bool exists = false;
    bool regular = false;
    bool ownedByUser = false; // owned by the user who saves
    int linkCount = 1;
};

// A replacement keeps the file's name but not the file: it would give a file
// of another user to the one who saves and split hard links. Such a file is
// rewritten in place; anything else is replaced. (A replacement that cannot
// be made, in a folder the user cannot write to, also falls back to writing
// in place.)
SaveMethod ChooseSaveMethod(const ExistingFile &file);

struct SaveResult {
    enum Outcome {
        Saved,
        OpenFailed,  // nothing was written; the old file is as it was
        WriteFailed, // the file holds its old contents again where that could be done
    };
    Outcome outcome = Saved;
    QString reason; // the system's reason for a failure
    // A failed rewrite in place: the file that keeps a copy of the old
    // contents. Empty otherwise.
    QString oldContentsCopy;
    // Nothing was written because the name was taken and was to be kept.
    bool nameTaken = false;
};

// Whether a file already under the name may be replaced.
enum class ExistingName {
    Overwrite,
    Keep, // the file is made only where the name is free, even when another program takes it
          // meanwhile
};

// Writes contents as the file at path (a link is followed to the file it
// leads to), every step relative to the folder reached (WriteTarget.h). What the rule of
// WriteTarget.h refuses is not written (WriteFailed with the rule's reason). A device, a pipe or a
// socket is opened and written as it is, never replaced; a folder is not opened. A new file and a
// file of the user's own with one name are replaced in one step, so that the file holds either the
// old or the new contents at any moment. Any other existing regular file is rewritten in place
// after a copy of its old contents has been made, beside it or, in a folder the user cannot write
// to, in the temporary folder; the copy is removed once the new contents are written and kept (and
// named in the result) when writing fails. With ExistingName::Keep nothing is written when the name
// is taken (OpenFailed, nameTaken).
SaveResult SaveSettingsFile(const QString &path, const QByteArray &contents,
                            ExistingName existingName = ExistingName::Overwrite);
