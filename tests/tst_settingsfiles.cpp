/*
 * Drives the settings window as a user would and checks what saving and loading leave in the file,
 * in the controls, in settingsImage and in the recorded messages. A test prepares files in a
 * temporary folder of its own, queues an answer for the coming file dialog and then calls the
 * click handler, which stays in the dialog until that answer has run. Loader tests mostly skip the
 * dialog and pass a path straight to the window. Expected results are usually built by taking a
 * snapshot of the defaults and laying the few expected changes over it. The folder, window and
 * message list are set up afresh for each test and each data row, so nothing carries over between
 * them.
 */
#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "support/FileSizeLimit.h"
#include "support/HangGuard.h"
#include "support/SettingCounts.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Shown = QMap<QString, QString>; // control name -> text or item shown
using Bytes = QMap<int, int>;         // memory -> value in settingsImage

// Saves are compared with this text byte for byte, so the order of the lines, the spaces around
// the equals sign and the final line end all count. A key with a range, such as Memory042-043,
// holds one number spread over several memories. Memory140-155 holds 32 hexadecimal digits, two
// for each of its 16 memories.
const QByteArray defaultFile = "[RURe4 SETTINGS FILES]\n"
                               "\n"
                               "Memory000 = 3\n"
                               "Memory001 = 2\n"
                               "Memory002 = 0\n"
                               "Memory003 = 0\n"
                               "Memory004 = 2\n"
                               "Memory005 = 3\n"
                               "Memory006 = 23\n"
                               "Memory007 = 1\n"
                               "Memory013 = 0\n"
                               "Memory014 = 2\n"
                               "Memory015 = 3\n"
                               "Memory016 = 23\n"
                               "Memory017 = 1\n"
                               "Memory020 = 2\n"
                               "Memory021 = 69\n"
                               "Memory022 = 66\n"
                               "Memory040 = 0\n"
                               "Memory041 = 32\n"
                               "Memory042-043 = 0\n"
                               "Memory044 = 1\n"
                               "Memory060 = 8\n"
                               "Memory061 = 1\n"
                               "Memory062 = 1\n"
                               "Memory063 = 0\n"
                               "Memory080 = 8\n"
                               "Memory081 = 1\n"
                               "Memory100 = 8\n"
                               "Memory101 = 16\n"
                               "Memory102 = 255\n"
                               "Memory103 = 255\n"
                               "Memory104 = 2\n"
                               "Memory105 = 1\n"
                               "Memory110 = 255\n"
                               "Memory111 = 0\n"
                               "Memory112 = 255\n"
                               "Memory113 = 255\n"
                               "Memory120 = 8\n"
                               "Memory121 = 16\n"
                               "Memory122 = 255\n"
                               "Memory123 = 255\n"
                               "Memory124 = 2\n"
                               "Memory125-128 = 1\n"
                               "Memory130 = 0\n"
                               "Memory131 = 2\n"
                               "Memory132 = 255\n"
                               "Memory133 = 0\n"
                               "Memory134 = 255\n"
                               "Memory135 = 255\n"
                               "Memory140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n";

// The two headers differ in how the loader takes Memory000. Under the previous one the value is
// moved to the numbering of the current list; the "previous series" rows of reader_data show by
// how much.
const QByteArray header = "[RURe4 SETTINGS FILES]\n\n";
const QByteArray previousHeader = "[RIRa3 SETTINGS FILES]\n\n";

// A file that cannot be opened gives a marker text instead of an empty array, so a failed
// comparison tells a missing file from an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

// The file is closed, and its buffer flushed, when the function returns, so the bytes are on disk
// before the next step of the test. A failed check here marks the test as failed but leaves only
// this helper; the caller goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The control has to be a line edit or a combo box, since whatever is not a line edit is used as a
// combo box without a further check. For a combo box this gives the item's text, not its index.
QString ShownBy(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    return qobject_cast<QComboBox *>(control)->currentText();
}

// What a user sees of the next file dialog and what they do in it.
struct DialogVisit {
    // True once the dialog was visible and had become the active window; without that the key
    // presses would not reach it.
    bool opened = false;
    // True when the dialog went away by the simulated keys. A dialog that had to be rejected by
    // force afterwards counts as not closed.
    bool closed = false;
    QString offeredName;
    QStringList selected; // selected in the dialog's list when it came up
};

// Waits for the file dialog to come up and answers it at the keyboard: types
// the name over what the dialog offers and presses Enter, or presses Escape
// when the name is null.
void AnswerFileDialog(QFileDialog *dialog, const QString &name, DialogVisit *visit)
{
    // The zero timer fires as soon as an event loop runs, which is the dialog's own once the click
    // handler has opened it. This function therefore has to be called before the click. The visit
    // is filled in later through the pointer, so it must outlive the dialog.
    QTimer::singleShot(0, dialog, [dialog, name, visit] {
        visit->opened = dialog->isVisible() && QTest::qWaitForWindowActive(dialog);
        // Rejecting ends the dialog's loop, so that a dialog which did not come up properly fails
        // the test through the opened flag instead of blocking it.
        if (!visit->opened) {
            dialog->reject();
            return;
        }
        // These object names belong to the widgets inside Qt's own file dialog. A native platform
        // dialog has no such children, so the lookup relies on Qt's dialog being in use.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Read before anything is typed, because the typed name replaces what the dialog offered.
        visit->offeredName = edit->text();
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            visit->selected << index.data().toString();
        // Null and empty differ here: QString() cancels the dialog, while an empty but non-null
        // name would be typed as nothing and confirmed.
        if (name.isNull()) {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else {
            edit->selectAll();
            QTest::keyClicks(edit, name);
            // The completer may have opened its list of suggestions while the name was typed. It
            // is closed first so that Return confirms the typed name and does not go to the list.
            if (edit->completer() && edit->completer()->popup()->isVisible())
                QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // The result is noted before the forced rejection below, which would otherwise make every
        // visit look as if it had closed normally.
        visit->closed = !dialog->isVisible();
        if (!visit->closed)
            dialog->reject();
    });
}

struct stat StatusOf(const QString &path)
{
    // The empty braces set all fields to zero, so a failed call does not hand back random values.
    // The inode number 0 then marks the failure and differs from the number the file had.
    struct stat status {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

// Makes the folder refuse new files while the files in it stay writable: the
// superuser, who may write anywhere, gets an immutable folder, anyone else a
// read-only one. False when the system does not allow it.
bool SetFolderLocked(const QString &path, bool locked)
{
    // Mode 0555 takes away the right to add or remove names but keeps read and search rights, so
    // files already in the folder can still be reached and written.
    const QByteArray encoded = QFile::encodeName(path);
    if (::geteuid() != 0)
        return ::chmod(encoded.constData(), locked ? 0555 : 0755) == 0;
    // The flags are read and set through a descriptor of the folder itself. O_DIRECTORY makes the
    // open fail if the path is anything else.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The present flags are read first and only the immutable bit is changed, so other attributes
    // of the folder survive. If they cannot be read, as on a file system without such flags,
    // nothing is set and the result is false.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name without that ending, and the functions above the slots are helpers that it does
// not call by itself.
class SettingsFilesTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    // Both the type and the name have to match, so asking for a combo box by the name of a line
    // edit finds nothing. A missing control ends the whole program, which spares the callers a
    // null check.
    template <class T> T *Control(const QString &name)
    {
        T *control = window->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    QString InFolder(const QString &name) const { return folder->filePath(name); }

    // Clicks Save and answers the dialog with the typed name; a null name cancels it. The answer
    // is queued before the click because the click does not return while the dialog is open. Pass
    // a visit to look at what the dialog offered. If the file exists, the overwrite question is
    // raised within the same call, so a special answer to it has to be arranged beforehand.
    void Save(const QString &typedName, DialogVisit *visit = nullptr)
    {
        DialogVisit local;
        DialogVisit *seen = visit ? visit : &local;
        AnswerFileDialog(window->SettingsSaveDialog, typedName, seen);
        window->SaveSettingsClick();
        QVERIFY(seen->opened);
        QVERIFY(seen->closed);
    }

    // Works like Save but with the open dialog. By the time it returns, the load has been carried
    // out or its error message recorded.
    void Load(const QString &typedName, DialogVisit *visit = nullptr)
    {
        DialogVisit local;
        DialogVisit *seen = visit ? visit : &local;
        AnswerFileDialog(window->SettingsOpenDialog, typedName, seen);
        window->LoadSettingsClick();
        QVERIFY(seen->opened);
        QVERIFY(seen->closed);
    }

    // Takes a snapshot of what every memory control shows, keyed by control name, so two snapshots
    // can be compared without regard to the order of the widgets. Labels, buttons and other
    // widgets are left out by the name test.
    QMap<QString, QString> AllShown()
    {
        QMap<QString, QString> shown;
        for (QWidget *widget : window->Components())
            if (ParseMemoryControlName(widget->objectName()).isMemoryControl)
                shown.insert(widget->objectName(), ShownBy(widget));
        return shown;
    }

    // Expects exactly one recorded message, so a test that was first asked about overwriting has
    // to remove that question from the list before calling this. The size is checked first because
    // a mismatch returns before the list is indexed.
    void VerifyMessage(const QString &caption, const QString &message)
    {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, caption);
        QCOMPARE(messages[0].message, message);
        QCOMPARE(messages[0].buttons, QString("OK"));
        QCOMPARE(messages[0].iconKind, MessageIcon::Error);
        QCOMPARE(messages[0].defaultButton, MessageButton::First);
    }

private slots:
    // Message windows are recorded instead of shown, so an error does not wait for a user. Tests
    // that need command-line arguments call NewWindow again and thereby replace the window made
    // here.
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        NewWindow();
    }
    // Resetting the pointer deletes the folder with all it contains. That is why a test that locks
    // a subfolder has to unlock it before it ends.
    void cleanup()
    {
        CleanupWindowFixture();
        folder.reset();
    }

    // ---- Saving ----

    void savesTheFactoryDefaults()
    {
        // The name is new, so no overwrite question is due and the message list stays empty.
        Save(InFolder("settings"));
        QCOMPARE(ReadFile(InFolder("settings.rure4")), defaultFile);
        QCOMPARE(messages.size(), 0);
    }

    // The rows tell apart three possible rules for adding the extension. "a.rure4.old" stays as it
    // is although it does not end in .rure4, so finding the extension anywhere in the name is
    // enough. "backup.RURE4" gets a second extension, so the search respects case.
    void saveNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "settings"
                                      << "settings.rure4";
        QTest::newRow("extension") << "door.rure4"
                                   << "door.rure4";
        QTest::newRow("upper-case extension") << "backup.RURE4"
                                              << "backup.RURE4.rure4";
        QTest::newRow("extension inside the name") << "a.rure4.old"
                                                   << "a.rure4.old";
    }
    void saveNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Save(InFolder(typed));
        // Comparing the whole listing also proves that no second file was written under the name
        // as typed.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(ReadFile(InFolder(written)), defaultFile);
    }

    void saveDialog()
    {
        DialogVisit first;
        Save(InFolder("front-door"), &first);
        QFileDialog *dialog = window->SettingsSaveDialog;
        QCOMPARE(dialog->nameFilters(), QStringList{"RURe4 Settings File (*.rure4)"});
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The program asks its own overwrite question after adding the extension, so the dialog
        // must not ask one as well. For the same reason the dialog has no default suffix: the
        // program settles the final name.
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(dialog->defaultSuffix(), QString());

        DialogVisit second;
        // The second visit cancels and serves only to see what is offered: the name as it was
        // typed, without the extension, in the folder of the last save. The listing at the end
        // shows that cancelling added no file.
        Save(QString(), &second);
        QCOMPARE(second.offeredName, QString("front-door"));
        QCOMPARE(dialog->directory().absolutePath(), QDir(folder->path()).absolutePath());
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{"front-door.rure4"});
    }

    // Escape has to be silent: no file, no question and no error.
    void saveCancelledWritesNothing()
    {
        Save(QString());
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList());
        QCOMPARE(messages.size(), 0);
    }

    // The content column is what the existing file holds after the answer: the new settings for
    // Yes, the untouched old text for No.
    void overwrite_data()
    {
        QTest::addColumn<MessageButton::Number>("answer");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("Yes") << MessageButton::First << defaultFile;
        QTest::newRow("No") << MessageButton::Second << QByteArray("old content\n");
    }
    void overwrite()
    {
        QFETCH(MessageButton::Number, answer);
        QFETCH(QByteArray, content);
        WriteFile(InFolder("door.rure4"), "old content\n");
        // Set before the save because the question comes up inside the click. The buttons are
        // listed as "Yes\r\nNo", so First stands for Yes and Second for No.
        AnswerNext(answer);
        Save(InFolder("door"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QString("Warning"));
        QCOMPARE(messages[0].message, QString("Overwrite existing file?"));
        QCOMPARE(messages[0].buttons, QString("Yes\r\nNo"));
        QCOMPARE(messages[0].iconKind, MessageIcon::Question);
        QCOMPARE(messages[0].defaultButton, MessageButton::First);
        QCOMPARE(ReadFile(InFolder("door.rure4")), content);
    }

    void saveIntoAFileAsFolder()
    {
        // A plain file stands where the path needs a folder, so the open fails with the system's
        // "Not a directory". Nothing exists at the full path, so the error is the single message
        // and no overwrite question comes before it.
        WriteFile(InFolder("plain"), "not a folder\n");
        Save(InFolder("plain/settings"));
        VerifyMessage("Error", "Error opening file for writing\nNot a directory");
        QCOMPARE(ReadFile(InFolder("plain")), QByteArray("not a folder\n"));
    }

    void saveOntoAFolder()
    {
        QVERIFY(QDir(folder->path()).mkdir("site.rure4"));
        // The name is typed without its extension on purpose. With "site.rure4" the dialog would
        // go into that folder instead of accepting the name, and the program would not get to try
        // the write.
        Save(InFolder("site"));
        VerifyMessage("Error", "Error opening file for writing\nIs a directory");
        QVERIFY(QFileInfo(InFolder("site.rure4")).isDir());
    }

    // The file system refuses the file beyond its first 100 bytes: the save
    // fails half-way and the file that was there keeps its content.
    void failedWriteKeepsTheOldFile()
    {
        // One copy of the text is 39 bytes, so 50 copies make 1950, far above the limit of 100.
        // Had the save emptied the old file and tried to put it back, the limit would have stopped
        // that too; the test passes only if the old contents survive without being written again.
        // The file is made before the limit applies.
        const QByteArray old =
            QByteArray("[RURe4 SETTINGS FILES]\n\nMemory004 = 99\n").repeated(50);
        WriteFile(InFolder("door.rure4"), old);
        {
            // The inner block keeps the limit object alive just for the save, so it is gone before
            // the checks start.
            FileSizeLimit limit(100);
            QVERIFY(limit.applied);
            Save(InFolder("door.rure4"));
        }

        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].message, QString("Overwrite existing file?"));
        // Drops the overwrite question so that the error is the single message VerifyMessage
        // expects.
        messages.removeFirst();
        VerifyMessage("Error", "Error writing to settings file\nFile too large");
        QCOMPARE(ReadFile(InFolder("door.rure4")), old);
        // Hidden files are listed too, so a temporary file left behind by the failed save would
        // show up even if its name began with a dot.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"door.rure4"});
    }

    // A file with a second name is rewritten, not replaced: both names show
    // the new contents.
    void savingKeepsHardLinks()
    {
        WriteFile(InFolder("door.rure4"), "old content\n");
        // Both names now lead to the same inode. A save that wrote a new file and renamed it over
        // door.rure4 would leave backup.rure4 with the old text.
        QCOMPARE(::link(QFile::encodeName(InFolder("door.rure4")).constData(),
                        QFile::encodeName(InFolder("backup.rure4")).constData()),
                 0);
        const ino_t inode = StatusOf(InFolder("door.rure4")).st_ino;
        Save(InFolder("door"));
        // No answer was arranged, yet the file is expected to be overwritten: unless AnswerNext
        // says otherwise, the recorded question counts as answered with Yes.
        QCOMPARE(messages.size(), 1); // the overwrite question
        QCOMPARE(ReadFile(InFolder("door.rure4")), defaultFile);
        QCOMPARE(ReadFile(InFolder("backup.rure4")), defaultFile);
        // The same inode number and a link count still at 2 show that the contents were written
        // into the existing file and that neither name was detached from it.
        QCOMPARE(StatusOf(InFolder("door.rure4")).st_ino, inode);
        QCOMPARE(StatusOf(InFolder("door.rure4")).st_nlink, nlink_t(2));
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"backup.rure4", "door.rure4"}));
    }

    void savingKeepsTheFileOfAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can set up a writable file of another user");
        const QByteArray path = QFile::encodeName(InFolder("door.rure4"));
        WriteFile(InFolder("door.rure4"), "old content\n");
        // Replacing the file would create one owned by the saving user, here the superuser with ID
        // 0. Any other owner makes that visible, and the group is changed along with it.
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(path.constData(), 0664), 0);
        const ino_t inode = StatusOf(InFolder("door.rure4")).st_ino;
        Save(InFolder("door"));
        QCOMPARE(messages.size(), 1); // the overwrite question
        const struct stat after = StatusOf(InFolder("door.rure4"));
        QCOMPARE(ReadFile(InFolder("door.rure4")), defaultFile);
        QCOMPARE(after.st_ino, inode);
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_gid, gid_t(65534));
        // The mask drops the bits that give the file type and keeps the permissions: a regular
        // file's 0100664 becomes 0664.
        QCOMPARE(after.st_mode & 07777, mode_t(0664));
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"door.rure4"});
    }

    // The user may write the file but not its folder: the file is rewritten.
    void savingOverAFileInAFolderThatTakesNoNewFile()
    {
        QVERIFY(QDir(folder->path()).mkdir("locked"));
        const QString path = InFolder("locked/door.rure4");
        // Written before the folder is locked, since afterwards no file could be created in it.
        WriteFile(path, "old content\n");
        if (!SetFolderLocked(InFolder("locked"), true))
            QSKIP("this system does not let the test lock a folder");
        // Checks and skips return from the test early. The guard unlocks the folder on those paths
        // too, as a locked one could not be emptied and deleted in cleanup.
        auto unlock = qScopeGuard([this] { SetFolderLocked(InFolder("locked"), false); });
        // Setting the lock may succeed without having any effect for this user. Creating a probe
        // file shows whether it does; if that works, the test would prove nothing and is skipped.
        if (QFile(InFolder("locked/probe")).open(QIODevice::WriteOnly))
            QSKIP("a locked folder still takes new files here");

        Save(path);
        // From here the folder is unlocked by an explicit call whose result is checked, which the
        // guard cannot do. Dismissing the guard keeps it from unlocking a second time.
        unlock.dismiss();
        QVERIFY(SetFolderLocked(InFolder("locked"), false));
        QCOMPARE(messages.size(), 1); // the overwrite question
        QCOMPARE(ReadFile(path), defaultFile);
        QCOMPARE(QDir(InFolder("locked")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"door.rure4"});
    }

    // A pipe chosen in the dialog gets the file; it stays a pipe.
    void savingIntoAPipeWritesThroughIt()
    {
        const QByteArray fifo = QFile::encodeName(InFolder("pipe.rure4"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The reading end is opened first, and without blocking, so that neither this open nor the
        // save's open for writing waits for the other side. The text fits into the pipe's buffer,
        // so the save can finish although nobody reads until later.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        Save(InFolder("pipe.rure4"));
        QCOMPARE(messages.size(), 1); // the overwrite question
        // The buffer is one byte longer than the expected text, so even a single surplus byte
        // would change the count that read returns.
        QByteArray received(defaultFile.size() + 1, '\0');
        QCOMPARE(::read(reader, received.data(), size_t(received.size())),
                 ssize_t(defaultFile.size()));
        ::close(reader);
        QCOMPARE(received.left(defaultFile.size()), defaultFile);
        struct stat status {
        };
        // lstat looks at the entry itself, so this would notice if the save had put a regular file
        // or a link in the pipe's place.
        QCOMPARE(::lstat(fifo.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // In a folder like /tmp a link is not followed: the file it leads to
    // keeps its contents.
    void savingThroughALinkInASharedFolderIsRefused()
    {
        QVERIFY(QDir(folder->path()).mkdir("shared"));
        // World-writable with the sticky bit, as /tmp usually is. The mode is set separately
        // because mkdir applies the process's umask.
        QCOMPARE(::chmod(QFile::encodeName(InFolder("shared")).constData(), 01777), 0);
        WriteFile(InFolder("victim.conf"), "precious\n");
        QVERIFY(QFile::link(InFolder("victim.conf"), InFolder("shared/door.rure4")));
        Save(InFolder("shared/door.rure4"));
        // The link's target exists, so the overwrite question comes first. Answering it with Yes
        // does not lift the refusal, which follows as the second message.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].message, QString("Overwrite existing file?"));
        messages.removeFirst();
        VerifyMessage("Error", "Error writing to settings file\nA symbolic link in a folder that "
                               "everyone may write to (such as /tmp) is not followed");
        QCOMPARE(ReadFile(InFolder("victim.conf")), QByteArray("precious\n"));
        QVERIFY(QFileInfo(InFolder("shared/door.rure4")).isSymLink());
    }

    // Writing in place fails half-way: the file gets its old contents back,
    // and the copy that was made of them first is named.
    void aFailedRewriteNamesTheCopyOfTheOldContents()
    {
        // These 39 bytes stay below the limit of 100, unlike the 1950 in
        // failedWriteKeepsTheOldFile. So the copy and the restored contents can be written in
        // full, while the new settings text runs into the limit.
        const QByteArray old = "[RURe4 SETTINGS FILES]\n\nMemory004 = 99\n";
        WriteFile(InFolder("door.rure4"), old);
        // The second name is what makes the save rewrite the file in place instead of replacing
        // it, as savingKeepsHardLinks shows.
        QCOMPARE(::link(QFile::encodeName(InFolder("door.rure4")).constData(),
                        QFile::encodeName(InFolder("backup.rure4")).constData()),
                 0);
        {
            FileSizeLimit limit(100);
            QVERIFY(limit.applied);
            Save(InFolder("door.rure4"));
        }

        QCOMPARE(messages.size(), 2);
        // The anchors make the pattern cover the whole message, and the group catches the path of
        // the copy. The path has to be taken from the message because the end of the copy's name
        // is not fixed.
        const QRegularExpression expected("^Error writing to settings file\nFile too large\n"
                                          "A copy of the old contents is kept in '(.*)'\\.$");
        const QRegularExpressionMatch match = expected.match(messages[1].message);
        QVERIFY2(match.hasMatch(), qPrintable(messages[1].message));
        const QString copy = match.captured(1);
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(folder->path()).absoluteFilePath());
        QVERIFY(QFileInfo(copy).fileName().startsWith("door.rure4.old-"));
        QCOMPARE(ReadFile(copy), old);
        QCOMPARE(ReadFile(InFolder("door.rure4")), old);
        QCOMPARE(ReadFile(InFolder("backup.rure4")), old);
    }

    // Save (Ctrl+S) while an edit is being changed saves what leaving the
    // edit would store, and the edit goes on from the text it shows.
    void savingStoresTheEditInUseFirst()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *edit = Control<QLineEdit>("MemEdit041");
        auto *pages = Control<QTabWidget>("PageControl1");
        // A widget on a hidden page cannot take the keyboard focus, so the page holding the edit
        // has to be brought to the front before setFocus.
        pages->setCurrentWidget(edit->parentWidget());
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        // The edit starts at its default of 32. End drops any selection and puts the cursor behind
        // the text, two Backspaces empty it, and the 3 typed next is below the minimum of 8 for
        // memory 41.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, '3');
        QCOMPARE(edit->text(), QString("3"));

        // The dialog is answered without keys: the edit's window stays the
        // one the test's key presses would go to.
        QFileDialog *dialog = window->SettingsSaveDialog;
        DialogVisit visit;
        // The lambda uses the test's locals by reference. That works because triggering the action
        // does not return before the dialog has been closed.
        QTimer::singleShot(0, dialog, [&] {
            visit.opened = dialog->isVisible();
            dialog->selectFile(InFolder("door"));
            // accept is protected in QFileDialog but public in QDialog, hence the cast. The
            // function is virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
            visit.closed = !dialog->isVisible();
        });
        QAction *save = window->findChild<QAction *>("SaveSettings");
        QCOMPARE(save->shortcut(), QKeySequence("Ctrl+S"));
        save->trigger();
        QVERIFY(visit.opened);
        QVERIFY(visit.closed);
        const QByteArray saved = ReadFile(InFolder("door.rure4"));
        // The 3 was raised to the minimum of 8 before the file was written. The line ends on both
        // sides make the match cover a whole line, so a value such as 80 would not pass.
        QVERIFY2(saved.contains("\nMemory041 = 8\n"), saved.constData());
        QCOMPARE(edit->text(), QString("8"));
        QCOMPARE(int(settingsImage[41]), 8);
        QCOMPARE(messages.size(), 0);

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, '1'); // 81 is refused: back to 8, not to 3
        QCOMPARE(edit->text(), QString("8"));
    }

    // ---- Loading ----

    void reader_data()
    {
        // The shown and bytes columns hold just the differences from the defaults. A row with both
        // maps empty therefore states that the file is read without any effect, and also without a
        // message.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<Bytes>("bytes");

        const Shown edit12 = {{"MemEdit004", "12"}};
        const Bytes byte12 = {{4, 12}};
        const Shown unchanged;
        const Bytes same;
        // The typed parameters let the rows below pass brace lists, which the streaming operator
        // of a test row could not turn into the maps the columns need.
        auto row = [](const char *name, const QByteArray &file, const Shown &shown,
                      const Bytes &bytes) { QTest::newRow(name) << file << shown << bytes; };

        row("LF", header + "Memory004 = 12\nMemory000 = 5\n",
            {{"MemEdit004", "12"}, {"MemList000", "38400"}}, {{4, 12}, {0, 5}});
        row("CR LF", "[RURe4 SETTINGS FILES]\r\n\r\nMemory004 = 12\r\nMemory000 = 5\r\n",
            {{"MemEdit004", "12"}, {"MemList000", "38400"}}, {{4, 12}, {0, 5}});
        row("CR", "[RURe4 SETTINGS FILES]\r\rMemory004 = 12\rMemory000 = 5\r",
            {{"MemEdit004", "12"}, {"MemList000", "38400"}}, {{4, 12}, {0, 5}});
        row("blank, indented and comment lines",
            header + "; saved for the front door\n\n   \tMemory004 = 12\n[Wiegand]\n\n"
                     "\t Memory005 = 9\n",
            {{"MemEdit004", "12"}, {"MemEdit005", "9"}}, {{4, 12}, {5, 9}});
        // The next rows show how loosely a line is read: the equals sign may be missing or be
        // another separator, the keyword may be in any case, and text behind the digits is
        // ignored.
        row("no spaces", header + "Memory004=12\n", edit12, byte12);
        row("space only", header + "Memory004 12\n", edit12, byte12);
        row("lower case and colon", header + "memory004 : 12\n", edit12, byte12);
        row("upper case", header + "MEMORY004 = 12\n", edit12, byte12);
        row("text after the value", header + "Memory004 = 12 start\n", edit12, byte12);
        // A number outside the edit's range is dropped, so memory 41 stays at 32. This differs
        // from typing, where 3 is raised to 8. The limits 8 and 64 themselves are accepted.
        row("above maximum", header + "Memory041 = 65\n", unchanged, same);
        row("below minimum", header + "Memory041 = 7\n", unchanged, same);
        row("at the limits", header + "Memory041 = 8\nMemory101 = 64\n",
            {{"MemEdit041", "8"}, {"MemEdit101", "64"}}, {{41, 8}, {101, 64}});
        // The high byte goes into the lower memory: 1000 = 3 * 256 + 232, so memory 42 gets 3 and
        // memory 43 gets 232. The first memory alone is enough as a key, while the row after this
        // shows that the second one is not.
        row("first memory of a range", header + "Memory042 = 1000\n", {{"MemEdit042_043", "1000"}},
            {{42, 3}, {43, 232}});
        row("second memory of a range", header + "Memory043 = 5\n", unchanged, same);
        // A short hexadecimal value is filled up with zeros on the left. The 1 becomes the last of
        // 32 digits, so memories 140 to 154 change from 255 to 0 and memory 155 becomes 1.
        row("hexadecimal one", header + "Memory140-155 = 1\n",
            {{"MemEdit140_155h", QString(31, '0') + "1"}},
            {{140, 0},
             {141, 0},
             {142, 0},
             {143, 0},
             {144, 0},
             {145, 0},
             {146, 0},
             {147, 0},
             {148, 0},
             {149, 0},
             {150, 0},
             {151, 0},
             {152, 0},
             {153, 0},
             {154, 0},
             {155, 1}});
        // A key that gives a range has to give the right one: with 153 in place of 155 the line is
        // ignored.
        row("shorter range", header + "Memory140-153 = 00\n", unchanged, same);
        row("leading zeros", header + "Memory004 = 007\n", {{"MemEdit004", "7"}}, {{4, 7}});
        // An empty value counts as 0 for memory 4, while memory 60 keeps its default of 8.
        row("empty value", header + "Memory004 = \nMemory060 =\n", {{"MemEdit004", "0"}}, {{4, 0}});
        // The minus sign is passed over and does not make the number negative, so -1 selects item
        // 1.
        row("sign", header + "Memory000 = -1\n", {{"MemList000", "2400"}}, {{0, 1}});
        row("beyond the items", header + "Memory000 = 8\n", unchanged, same);
        // Under the previous header Memory000 is lowered by two: 5 becomes 3, 7 becomes 5 and 9
        // becomes 7. The result does not go below the first item, so 1 becomes 0. Memory001 is not
        // shifted, and under the current header 1 stays 1.
        row("previous series 5", previousHeader + "Memory000 = 5\n", {{"MemList000", "9600"}},
            {{0, 3}});
        row("previous series 7", previousHeader + "Memory000 = 7\n", {{"MemList000", "38400"}},
            {{0, 5}});
        row("previous series 1", previousHeader + "Memory000 = 1\n", {{"MemList000", "1200"}},
            {{0, 0}});
        row("previous series 9", previousHeader + "Memory000 = 9\n", {{"MemList000", "115200"}},
            {{0, 7}});
        row("previous series other list", previousHeader + "Memory001 = 1\n",
            {{"MemList001", "Odd"}}, {{1, 1}});
        row("current series 1", header + "Memory000 = 1\n", {{"MemList000", "2400"}}, {{0, 1}});
        // For memory 21 the file holds a tone's code, not its position in the list: 66 is Blarp
        // and 65 is 2 Beeps. A byte that is no tone's code, such as 200, selects Blarp, which is
        // not the default of 69.
        row("tone Blarp", header + "Memory021 = 66\n", {{"MemList021", "Blarp"}}, {{21, 66}});
        row("tone 2 Beeps", header + "Memory021 = 65\n", {{"MemList021", "2 Beeps"}}, {{21, 65}});
        row("not a tone", header + "Memory021 = 200\n", {{"MemList021", "Blarp"}}, {{21, 66}});
        // 321 is 256 + 65. Cut down to a byte it would pass for the code of 2 Beeps, so the row
        // makes sure the range is checked on the full number.
        row("tone above a byte", header + "Memory021 = 321\n", unchanged, same);
        // The value ends with the file itself, and all three digits have to be taken.
        row("last line without line end", header + "Memory004 = 123", {{"MemEdit004", "123"}},
            {{4, 123}});
        row("line ends within the key", header + "Memory004 = 12\nMemory00", edit12, byte12);
        row("keyword only", header + "Memory\nMemory004 = 12\n", edit12, byte12);
        row("byte-order mark", "\xEF\xBB\xBF" + header + "Memory004 = 12\n", edit12, byte12);
        // Lines are applied in order, so 13 replaces 12. The value 99 is too large for memory 41
        // and is dropped without touching the lines before it.
        row("later line wins", header + "Memory004 = 12\nMemory004 = 13\nMemory041 = 99\n",
            {{"MemEdit004", "13"}}, {{4, 13}});
        // The 500 spaces would push the value out of a line buffer of limited length.
        row("long line", header + "Memory004 =" + QByteArray(500, ' ') + "12\n", edit12, byte12);
        row("hexadecimal in lower case",
            header + "Memory140-155 = 0102030405060708090a0b0c0d0e0f10\n",
            {{"MemEdit140_155h", "0102030405060708090A0B0C0D0E0F10"}},
            {{140, 1},
             {141, 2},
             {142, 3},
             {143, 4},
             {144, 5},
             {145, 6},
             {146, 7},
             {147, 8},
             {148, 9},
             {149, 10},
             {150, 11},
             {151, 12},
             {152, 13},
             {153, 14},
             {154, 15},
             {155, 16}});
        // The largest unsigned 32-bit number fills all four memories with 255. It does not fit
        // into a signed 32-bit integer, so the row guards the conversion.
        row("four memories", header + "Memory125-128 = 4294967295\n",
            {{"MemEdit125_128", "4294967295"}}, {{125, 255}, {126, 255}, {127, 255}, {128, 255}});
    }
    void reader()
    {
        QFETCH(QByteArray, file);
        QFETCH(Shown, shown);
        QFETCH(Bytes, bytes);

        // Both expectations are taken from the window before the load, and the row's differences
        // are laid over them. Anything the file changes beyond the listed entries fails the
        // comparison.
        QMap<QString, QString> expectedShown = AllShown();
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            expectedShown.insert(it.key(), it.value());
        MemoryImage expectedImage = settingsImage;
        for (auto it = bytes.cbegin(); it != bytes.cend(); ++it)
            expectedImage[it.key()] = static_cast<std::uint8_t>(it.value());

        WriteFile(InFolder("case.rure4"), file);
        window->LoadSettingsFromFile(InFolder("case.rure4"));

        QCOMPARE(AllShown(), expectedShown);
        // Compared one by one so that a failure names the memory and both values, which comparing
        // the whole images would not do.
        for (int m = 0; m < MEMORY_COUNT; ++m)
            QVERIFY2(settingsImage[m] == expectedImage[m],
                     qPrintable(QString("memory %1 is %2, expected %3")
                                    .arg(m)
                                    .arg(settingsImage[m])
                                    .arg(expectedImage[m])));
        QCOMPARE(messages.size(), 0);
        // After the load, each memory edit must have MemEditChange as its change handler, whatever
        // was done to the handlers while the values were filled in.
        for (QLineEdit *edit : window->findChildren<QLineEdit *>())
            if (ParseMemoryControlName(edit->objectName()).isMemoryControl)
                QVERIFY(window->ChangeHandler(edit) == &TMain::MemEditChange);
    }

    // Every control changed from its default, saved, and loaded into a
    // window that shows the defaults again.
    void roundTrip()
    {
        // The numbers are positions in the lists, chosen to differ from the defaults. For most
        // lists the position is also the byte stored; the tones of memories 21 and 22 are the
        // exception.
        const QMap<QString, int> items = {{"MemList000", 5}, {"MemList001", 0}, {"MemList002", 1},
                                          {"MemList003", 7}, {"MemList007", 2}, {"MemList013", 9},
                                          {"MemList017", 3}, {"MemList020", 0}, {"MemList021", 6},
                                          {"MemList022", 3}, {"MemList040", 1}, {"MemList044", 0},
                                          {"MemList061", 0}, {"MemList062", 3}, {"MemList081", 0},
                                          {"MemList104", 4}, {"MemList105", 0}, {"MemList111", 1},
                                          {"MemList124", 3}, {"MemList130", 6}, {"MemList133", 1}};
        const QMap<QString, QString> texts = {
            {"MemEdit004", "65"},
            {"MemEdit005", "13"},
            {"MemEdit006", "44"},
            {"MemEdit014", "10"},
            {"MemEdit015", "200"},
            {"MemEdit016", "0"},
            {"MemEdit041", "64"},
            {"MemEdit042_043", "258"},
            {"MemEdit060", "32"},
            {"MemEdit063", "7"},
            {"MemEdit080", "1"},
            {"MemEdit100", "32"},
            {"MemEdit101", "8"},
            {"MemEdit102", "1"},
            {"MemEdit103", "2"},
            {"MemEdit110", "26"},
            {"MemEdit112", "3"},
            {"MemEdit113", "4"},
            {"MemEdit120", "0"},
            {"MemEdit121", "63"},
            {"MemEdit122", "5"},
            {"MemEdit123", "6"},
            {"MemEdit125_128", "4294967295"},
            {"MemEdit131", "9"},
            {"MemEdit132", "34"},
            {"MemEdit134", "11"},
            {"MemEdit135", "12"},
            {"MemEdit140_155h", "0102030405060708090A0B0C0D0E0F10"}};
        // The 21 lists and 28 edits have to add up to all memory controls. A control added to the
        // window thus fails this test until it gets a value here.
        QCOMPARE(items.size() + texts.size(), MemoryControlCount());
        const Shown defaults = AllShown();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            Control<QComboBox>(it.key())->setCurrentIndex(it.value());
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            window->SetEditText(Control<QLineEdit>(it.key()), it.value());
        const Shown saved = AllShown();
        // Makes sure the test can prove something: a control left at its default would look right
        // after the load even if its line had been lost.
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            QVERIFY2(it.value() != defaults.value(it.key()), qPrintable(it.key()));

        Save(InFolder("all"));
        // The new window puts the shared image back to the defaults, which the next line confirms.
        // What appears after the load can then come from the file alone.
        NewWindow();
        QCOMPARE(settingsImage, defaultImage);
        Load(InFolder("all.rure4"));

        QCOMPARE(AllShown(), saved);
        MemoryImage expected = defaultImage;
        // Written out by hand so that saving and loading are not merely compared with each other.
        // The tones at positions 6 and 3 are stored as the letters L and J, and the 258 in
        // memories 42 and 43 is stored as 1 and 2, since 258 = 1 * 256 + 2.
        const std::uint8_t bytes[] = {5,  0,   1,   7,  65, 13,  44,  2,        // 000-007
                                      9,  10,  200, 0,  3,                      // 013-017
                                      0,  'L', 'J',                             // 020-022
                                      1,  64,  1,   2,  0,                      // 040-044
                                      32, 0,   3,   7,                          // 060-063
                                      1,  0,                                    // 080-081
                                      32, 8,   1,   2,  4,  0,                  // 100-105
                                      26, 1,   3,   4,                          // 110-113
                                      0,  63,  5,   6,  3,  255, 255, 255, 255, // 120-128
                                      6,  9,   34,  1,  11, 12,                 // 130-135
                                      1,  2,   3,   4,  5,  6,   7,   8,   9,
                                      10, 11,  12,  13, 14, 15,  16}; // 140-155
        // Runs in step with the bytes above: bytes[i] belongs to memories[i]. Numbers missing here
        // have no control, and the loop below expects them to keep their defaults. The assertion
        // stops the build if the two tables get out of step in length.
        const int memories[] = {
            0,   1,   2,   3,   4,   5,   6,   7,   13,  14,  15,  16,  17,  20,  21,  22,  40,
            41,  42,  43,  44,  60,  61,  62,  63,  80,  81,  100, 101, 102, 103, 104, 105, 110,
            111, 112, 113, 120, 121, 122, 123, 124, 125, 126, 127, 128, 130, 131, 132, 133, 134,
            135, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155};
        static_assert(std::size(bytes) == std::size(memories));
        for (std::size_t i = 0; i < std::size(memories); ++i)
            expected[memories[i]] = bytes[i];
        for (int m = 0; m < MEMORY_COUNT; ++m)
            QVERIFY2(settingsImage[m] == expected[m],
                     qPrintable(QString("memory %1 is %2, expected %3")
                                    .arg(m)
                                    .arg(settingsImage[m])
                                    .arg(expected[m])));
        QCOMPARE(messages.size(), 0);
    }

    void loadDialog()
    {
        WriteFile(InFolder("door.rure4"), header + "Memory004 = 12\n");
        DialogVisit first;
        Load(InFolder("door.rure4"), &first);
        QCOMPARE(first.offeredName, QString());
        QCOMPARE(Control<QLineEdit>("MemEdit004")->text(), QString("12"));
        QFileDialog *dialog = window->SettingsOpenDialog;
        QCOMPARE(dialog->nameFilters(),
                 QStringList({"RURe4 Settings File (*.rure4)", "RIRa3 Settings File (*.rira3)"}));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);

        // The name of the last file is not offered again, nor left selected,
        // where a refresh of the listing would write it into the name box.
        DialogVisit second;
        // A null name cancels, so this visit just records what the dialog offers after a load.
        Load(QString(), &second);
        QCOMPARE(second.offeredName, QString());
        QVERIFY2(!second.selected.contains("door.rure4"), qPrintable(second.selected.join(", ")));
        QCOMPARE(messages.size(), 0);
    }

    // Both filters match their endings in any case.
    void openDialogListsSettingsFiles()
    {
        for (const char *name :
             {"a.rure4", "b.RURE4", "c.Rure4", "d.rira3", "e.RIRA3", "f.txt", "g.rure4.old"})
            WriteFile(InFolder(name), header);
        // The first list belongs to the first filter and the second to the other. f.txt and
        // g.rure4.old fit neither, the latter because a filter looks at the end of the name.
        const QStringList expected[2] = {{"a.rure4", "b.RURE4", "c.Rure4"}, {"d.rira3", "e.RIRA3"}};
        QFileDialog *dialog = window->SettingsOpenDialog;
        QStringList listed[2];
        // AnswerFileDialog cannot switch filters, so this test works the dialog itself. The checks
        // come after the click and not in the lambda, because a failed check returns at once and
        // would skip the rejection that closes the dialog.
        QTimer::singleShot(0, dialog, [&] {
            if (QTest::qWaitForWindowActive(dialog)) {
                dialog->setDirectory(folder->path());
                auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
                // Reads the rows below the folder the view is showing, so the names are those that
                // passed the filter. They are sorted because the dialog's own order does not
                // matter here.
                auto visible = [view] {
                    QStringList names;
                    const QModelIndex root = view->rootIndex();
                    for (int row = 0; row < view->model()->rowCount(root); ++row)
                        names << view->model()->index(row, 0, root).data().toString();
                    names.sort();
                    return names;
                };
                for (int filter = 0; filter < 2; ++filter) {
                    dialog->selectNameFilter(dialog->nameFilters().value(filter));
                    // The folder is read in the background.
                    const bool shown =
                        QTest::qWaitFor([&] { return visible() == expected[filter]; }, 30000);
                    // Taken after a failed wait as well, so the comparison at the end can report
                    // what was listed. A failure on the first filter also saves the wait of up to
                    // 30 seconds on the second.
                    listed[filter] = visible();
                    if (!shown)
                        break;
                }
            }
            dialog->reject();
        });
        window->LoadSettingsClick();
        QCOMPARE(listed[0], expected[0]);
        QCOMPARE(listed[1], expected[1]);
    }

    void loadMissingFileThroughTheDialog()
    {
        const Shown before = AllShown();
        // The dialog has to accept a name that does not exist and leave the error to the program,
        // since Load requires the dialog to have closed by the Return key.
        Load(InFolder("missing.rure4"));
        VerifyMessage("KOV Series 4", "Error opening file '" + InFolder("missing.rure4") +
                                          "' for reading\nNo such file or directory");
        QCOMPARE(AllShown(), before);
        QCOMPARE(settingsImage, defaultImage);
    }

    // The reasons for missing files and folders are the system's own texts, while the others come
    // from the program's checks. The file under /proc passes as a regular file but reports size 0,
    // so it needs a check apart from the one for devices and pipes.
    void loadFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.rure4"
                                 << "No such file or directory";
        QTest::newRow("folder") << "folder.rure4"
                                << "Is a directory";
        QTest::newRow("in a missing folder") << "nowhere/door.rure4"
                                             << "No such file or directory";
        QTest::newRow("pipe") << "pipe.rure4"
                              << "Not a regular file";
        QTest::newRow("link to an endless device") << "zero.rure4"
                                                   << "Not a regular file";
        QTest::newRow("link to a file of /proc that never ends")
            << "pagemap.rure4"
            << "The file does not tell its size";
        QTest::newRow("larger than a settings file can be")
            << "large.rure4"
            << "Larger than 256 MiB; a settings file is a few kilobytes";
    }
    // Only a regular file that tells its size, and no more than the size
    // limit, is read: a pipe would wait for a writer, a device or a file of
    // /proc may never end.
    void loadFailure()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // All the obstacles are created for every row, though each row loads just one of them.
        QVERIFY(QDir(folder->path()).mkdir("folder.rure4"));
        QCOMPARE(::mkfifo(QFile::encodeName(InFolder("pipe.rure4")).constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/zero", InFolder("zero.rure4")));
        QVERIFY(QFile::link("/proc/self/pagemap", InFolder("pagemap.rure4")));
        {
            QFile large(InFolder("large.rure4"));
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.write(header + "Memory004 = 12\n") > 0);
            // One byte above 256 MiB, the smallest size that has to be refused. The file starts
            // with valid settings, so its size is the sole reason for the refusal. Growing it with
            // resize leaves a hole and hardly uses disk space.
            QVERIFY(large.resize(qint64(256) * 1024 * 1024 + 1));
        }
        const Shown before = AllShown();
        {
            // The guard covers just the load, the one step that could wait without end on these
            // files.
            HangGuard guard("loading a file that is not a regular one");
            window->LoadSettingsFromFile(InFolder(name));
        }
        VerifyMessage("KOV Series 4",
                      "Error opening file '" + InFolder(name) + "' for reading\n" + reason);
        QCOMPARE(AllShown(), before);
        QCOMPARE(settingsImage, defaultImage);
    }

    void loadADeviceNamedOnTheCommandLine()
    {
        // Taken from the window made in init, because the window made next is the one under test.
        const Shown defaults = AllShown();
        {
            HangGuard guard("loading /dev/zero");
            NewWindow({"/dev/zero"});
        }
        VerifyMessage("KOV Series 4",
                      "Error opening file '/dev/zero' for reading\nNot a regular file");
        QCOMPARE(AllShown(), defaults);
        QCOMPARE(settingsImage, defaultImage);
    }

    void notASettingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Little-endian UTF-16: the byte-order mark comes first, then each character is followed
        // by a zero byte. Unlike the UTF-8 mark, which the reader accepts, this text has to be
        // refused as a whole.
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : QString::fromLatin1(header + "Memory004 = 12\n"))
            utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
        QTest::newRow("UTF-16 settings text") << utf16;
        QTest::newRow("image") << QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000010");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown header") << QByteArray("[RURe5 SETTINGS FILES]\n\nMemory004 = 12\n");
        // The lines are valid by themselves, but without the header none of them may be applied.
        QTest::newRow("no header") << QByteArray("Memory004 = 12\nMemory000 = 5\n");
        QTest::newRow("header without its end") << QByteArray("[RURe4 SETTINGS FILES\n");
    }
    void notASettingsFile()
    {
        QFETCH(QByteArray, file);
        WriteFile(InFolder("case.rure4"), file);
        const Shown before = AllShown();
        window->LoadSettingsFromFile(InFolder("case.rure4"));
        // The message gives just the file's name, while the messages about files that cannot be
        // opened give the full path.
        VerifyMessage("KOV Series 4",
                      "'case.rure4' is not a RURe4 settings file. Nothing was loaded.");
        QCOMPARE(AllShown(), before);
        QCOMPARE(settingsImage, defaultImage);
    }

    // ---- Command line ----

    void commandLineFileIsLoaded()
    {
        WriteFile(InFolder("first.rure4"), header + "Memory004 = 12\nMemory021 = 65\n");
        WriteFile(InFolder("second.rure4"), header + "Memory005 = 99\n");
        NewWindow({InFolder("first.rure4"), InFolder("second.rure4")});
        QCOMPARE(Control<QLineEdit>("MemEdit004")->text(), QString("12"));
        QCOMPARE(Control<QComboBox>("MemList021")->currentText(), QString("2 Beeps"));
        // Memory 5 still shows its default of 3, not the 99 from the second file: the first name
        // on the command line is loaded and the second is ignored.
        QCOMPARE(Control<QLineEdit>("MemEdit005")->text(), QString("3"));
        QCOMPARE(settingsImage[4], 12);
        QCOMPARE(settingsImage[21], 65);
        QCOMPARE(settingsImage[5], 3);
        QCOMPARE(messages.size(), 0);
        // Loaded before the Edit menu's commands were built: they offer it.
        QCOMPARE(Action("UndoMenuItem")->text(), QString("&Undo Load Settings"));
        QVERIFY(Action("UndoMenuItem")->isEnabled());
        QVERIFY(!Action("RedoMenuItem")->isEnabled());
    }

    void commandLineFileMissing()
    {
        const Shown defaults = AllShown();
        const QString path = InFolder("missing.rure4");
        QList<bool> windowShownAtMessage;
        // The callback runs at the moment the message is raised, while NewWindow is still at work,
        // and notes whether the main window exists and is visible by then. It returns the first
        // button, the message's single OK.
        AnswerNext([&](const MessageWindowCall &, bool *) {
            windowShownAtMessage << (Main && Main->isVisible());
            return MessageButton::First;
        });
        NewWindow({path});
        VerifyMessage("KOV Series 4",
                      "Error opening file '" + path + "' for reading\nNo such file or directory");
        // One entry, and a false one: the error is reported once and before the window is shown.
        QCOMPARE(windowShownAtMessage, QList<bool>{false});
        QCOMPARE(AllShown(), defaults);
        QCOMPARE(settingsImage, defaultImage);
    }
};

// The include that follows is needed because the class with Q_OBJECT is defined in a source file,
// so its generated meta-object code has to be compiled together with it.
RURE4_TEST_MAIN(SettingsFilesTest)
#include "tst_settingsfiles.moc"
