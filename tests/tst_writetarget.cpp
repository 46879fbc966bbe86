// Where settings files and the production log may be written: the rule for
// folders that everyone may write to, and targets that are no regular file.

#include "settings/SettingsFileAccess.h"
#include "settings/WriteTarget.h"
#include "support/SharedFolder.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// An unreadable file gives "(missing)" rather than an empty array, so a comparison can tell a lost
// file from an emptied one and shows which it was.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A failed check in here returns only from this helper: the failure is recorded, but the calling
// test goes on. The file is closed when the helper returns, so the caller can read the bytes back
// at once.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The refusal texts are compared word for word with the reason that a save or a log opening
// reports, so a change of wording there has to be made here too.
const QString LINK_REFUSED = QStringLiteral(
    "A symbolic link in a folder that everyone may write to (such as /tmp) is not followed");
const QString FILE_REFUSED = QStringLiteral("The file belongs to another user and lies in a "
                                            "folder that everyone may write to (such as /tmp)");
const QString FOLDER_REFUSED =
    QStringLiteral("A folder on the way belongs to another user and lies in a folder that "
                   "everyone may write to (such as /tmp)");

// The names in a folder, hidden ones too.
QStringList Entries(const QString &path)
{
    // QDir::System makes pipes, sockets, devices and dangling links show up, and QDir::Hidden
    // shows temporary files whose names start with a dot. The list is sorted by name, so two lists
    // of the same folder can be compared directly.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// Calls the action once, the next time a folder to write in has been checked.
class OnceChecked
{
public:
    // The hook keeps a pointer to this object, which is why copying is ruled out. The flag is set
    // before the action runs, so a check reached from inside the action would not start it a
    // second time.
    explicit OnceChecked(std::function<void()> action)
    {
        SetWriteFolderCheckedHook([this, action = std::move(action)] {
            if (done)
                return;
            done = true;
            action();
        });
    }
    // This clears the hook rather than putting an earlier one back, so only one such object may be
    // alive at a time. Without it a later save would call into a destroyed object.
    ~OnceChecked() { SetWriteFolderCheckedHook({}); }
    OnceChecked(const OnceChecked &) = delete;
    OnceChecked &operator=(const OnceChecked &) = delete;
    // Tests read this to prove that the action really ran; otherwise a hook that was never reached
    // would look like a success.
    bool done = false;
};

} // namespace

// The tests share one temporary folder and run in the order they are declared. The pipe and device
// tests expect exactly one file directly in it, so whatever runs before them has to remove its
// pipes, sockets and files; folders do not count there. Later tests leave things behind and
// therefore use names of their own, or remove their links from the shared folder.
class WriteTargetTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }
    // The POSIX calls take the name as bytes in the file system's encoding, not as a QString.
    QByteArray Native(const QString &name) const { return QFile::encodeName(Path(name)); }

    // A folder like /tmp: sticky and writable by everyone.
    QString SharedFolder() { return MakeSharedFolder(Path(QStringLiteral("shared"))); }

private slots:
    // Qt Test runs this first and skips the tests if it fails, so none of them works with paths
    // below a folder that was not made.
    void initTestCase() { QVERIFY(folder.isValid()); }

    // Each row gives the facts about one target and the refusal expected. In a shared folder a
    // link is refused whoever owns it, and a file is accepted only from the user or the folder's
    // owner. Outside such a folder neither matters.
    void sharedFolderRule_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("link");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("folderOwner");
        QTest::addColumn<WriteRefusal>("refusal");
        const WriteRefusal none = WriteRefusal::None;
        const WriteRefusal link = WriteRefusal::SymbolicLink;
        const WriteRefusal other = WriteRefusal::OtherUsersFile;
        // The user is 1000.
        QTest::newRow("new name in /tmp") << true << false << false << 0u << 0u << none;
        QTest::newRow("own file in /tmp") << true << true << false << 1000u << 0u << none;
        // The owner 0 is not the user 1000 but matches the folder's owner 0, so the file is
        // accepted.
        QTest::newRow("file of the folder's owner") << true << true << false << 0u << 0u << none;
        QTest::newRow("file of another user in /tmp")
            << true << true << false << 1001u << 0u << other;
        // Both reasons would fit here; the link is the one reported.
        QTest::newRow("link of another user in /tmp")
            << true << true << true << 1001u << 0u << link;
        QTest::newRow("own link in /tmp") << true << true << true << 1000u << 0u << link;
        // Owning the folder does not help the user: the file's owner 1001 is neither the user nor
        // the folder's owner, who are both 1000.
        QTest::newRow("file of another user in a shared folder of the user's")
            << true << true << false << 1001u << 1000u << other;
        QTest::newRow("file of another user elsewhere")
            << false << true << false << 1001u << 1001u << none;
        QTest::newRow("link of another user elsewhere")
            << false << true << true << 1001u << 1001u << none;
    }
    // The rule works on plain facts and not on the disk, so cases with several users can be tested
    // without the superuser's rights.
    void sharedFolderRule()
    {
        QFETCH(bool, shared);
        QFETCH(bool, exists);
        QFETCH(bool, link);
        QFETCH(uint, owner);
        QFETCH(uint, folderOwner);
        QFETCH(WriteRefusal, refusal);
        WriteTargetFacts facts;
        facts.sharedFolder = shared;
        facts.exists = exists;
        facts.symbolicLink = link;
        facts.owner = owner;
        facts.folderOwner = folderOwner;
        facts.user = 1000;
        QCOMPARE(SharedFolderRefusal(facts), refusal);
    }

    // A pipe, a socket or a device is written as it is; nothing is renamed
    // over it.
    void aPipeGetsTheBytes()
    {
        const QByteArray fifo = Native(QStringLiteral("pipe.rure4"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The reading end has to be open before the save, or the save is refused as in the next
        // test. O_NONBLOCK lets this open return at once; without it the test would wait here for
        // a writer that comes only later.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const SaveResult saved = SaveSettingsFile(QFile::decodeName(fifo), "settings\n");
        QCOMPARE(saved.reason, QString());
        QCOMPARE(int(saved.outcome), int(SaveResult::Saved));
        // The zeros end the text after the bytes read, so the array made from it below has just
        // those 9 bytes: eight letters and the line end.
        char got[32] = {};
        QCOMPARE(::read(reader, got, sizeof got), ssize_t(9));
        QCOMPARE(QByteArray(got), QByteArray("settings\n"));
        ::close(reader);
        struct stat status {
        };
        // lstat looks at the name itself, so a regular file renamed over the pipe would be
        // noticed.
        QCOMPARE(::lstat(fifo.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        // The single entry also shows that no temporary file was left beside the pipe.
        QCOMPARE(QDir(folder.path()).entryList(QDir::System | QDir::Hidden | QDir::Files),
                 QStringList{QStringLiteral("pipe.rure4")});
        // The device test further down lists the same folder and expects only its own file.
        QVERIFY(::unlink(fifo.constData()) == 0);
    }

    // An ordinary open of a pipe for writing waits until somebody reads. A save that did so would
    // hang the test run here instead of failing it.
    void aPipeWithoutReaderIsRefusedNotWaitedOn()
    {
        const QByteArray fifo = Native(QStringLiteral("lonely.rure4"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const SaveResult saved = SaveSettingsFile(QFile::decodeName(fifo), "settings\n");
        QCOMPARE(int(saved.outcome), int(SaveResult::OpenFailed));
        QCOMPARE(saved.reason, QStringLiteral("No program is reading from the pipe"));
        struct stat status {
        };
        QCOMPARE(::lstat(fifo.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        QVERIFY(::unlink(fifo.constData()) == 0);
    }

    void aSocketStaysASocket()
    {
        const QByteArray path = Native(QStringLiteral("s.rure4"));
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The address starts as zeros and only the name's bytes are copied in, so the ending zero
        // comes from here. That is why a name that fills sun_path completely is skipped too.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            QSKIP("the temporary folder's name is too long for a socket");
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // bind is what creates the socket's name in the folder. The name outlives the closing of
        // the socket, so it can still be examined after the save and has to be unlinked by hand.
        QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const SaveResult saved = SaveSettingsFile(QFile::decodeName(path), "settings\n");
        ::close(server);
        QCOMPARE(int(saved.outcome), int(SaveResult::OpenFailed));
        QCOMPARE(saved.reason, QStringLiteral("A socket cannot be opened as a file"));
        struct stat status {
        };
        QCOMPARE(::lstat(path.constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QVERIFY(::unlink(path.constData()) == 0);
    }

    // A device of the test's own that works as /dev/null does: should a
    // save ever replace it, the system's own stays as it is.
    void aDeviceIsWrittenNotReplaced()
    {
        const QByteArray device = Native(QStringLiteral("null.rure4"));
        // Making a device node usually takes the superuser's rights, so an ordinary run skips the
        // test.
        if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this system does not let the test make a device");
        // A file system mounted without device support may let the node be made and still refuse
        // to open it. The probe tells that apart from a failing save.
        const int probe = ::open(device.constData(), O_WRONLY);
        if (probe < 0)
            QSKIP("devices cannot be opened in the temporary folder");
        ::close(probe);
        struct stat before {
        };
        QCOMPARE(::stat(device.constData(), &before), 0);

        const SaveResult saved = SaveSettingsFile(QFile::decodeName(device), "settings\n");
        QCOMPARE(saved.reason, QString());
        QCOMPARE(int(saved.outcome), int(SaveResult::Saved));
        struct stat after {
        };
        QCOMPARE(::stat(device.constData(), &after), 0);
        QVERIFY(S_ISCHR(after.st_mode));
        // A file renamed over the device would have another inode number. The same inode and
        // device number together show that the node was written through and not replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
        QCOMPARE(QDir(folder.path()).entryList(QDir::System | QDir::Hidden | QDir::Files),
                 QStringList{QStringLiteral("null.rure4")});
        QVERIFY(::unlink(device.constData()) == 0);
    }

    void aFolderIsNotOpened()
    {
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("site.rure4")));
        const SaveResult saved = SaveSettingsFile(Path(QStringLiteral("site.rure4")), "x\n");
        QCOMPARE(int(saved.outcome), int(SaveResult::OpenFailed));
        QCOMPARE(saved.reason, QStringLiteral("Is a directory"));
        QString reason;
        // The log's way of opening reports a refusal by -1 and a reason, where a save fills in a
        // SaveResult. Both are expected to name the same cause.
        QCOMPARE(OpenForAppending(Path(QStringLiteral("site.rure4")), &reason), -1);
        QCOMPARE(reason, QStringLiteral("Is a directory"));
    }

    // Someone else's link in /tmp that leads to a file of the user's: the
    // file keeps its contents, whoever saves, log or settings file.
    void aLinkInASharedFolderIsNotFollowed()
    {
        const QString shared = SharedFolder();
        const QString victim = Path(QStringLiteral("victim.conf"));
        WriteFile(victim, "precious\n");
        const QString link = shared + QStringLiteral("/out.rure4");
        QVERIFY(QFile::link(victim, link));
        // lchown changes the link itself and not the file it leads to. Without the superuser's
        // rights the link stays the user's own, and the same refusal is expected, since ownership
        // plays no part for links in a shared folder.
        if (::geteuid() == 0)
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), NOBODY, NOBODY), 0);

        const SaveResult saved = SaveSettingsFile(link, "settings\n");
        QCOMPARE(int(saved.outcome), int(SaveResult::WriteFailed));
        QCOMPARE(saved.reason, LINK_REFUSED);
        QString reason;
        QCOMPARE(OpenForAppending(link, &reason), -1);
        QCOMPARE(reason, LINK_REFUSED);
        QCOMPARE(ReadFile(victim), QByteArray("precious\n"));
        // The name must still be a link: replacing it by a regular file would leave the victim
        // whole but would still be a write in the wrong place.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::remove(link));
    }

    // A file of another user planted in /tmp under the name about to be
    // written: it is neither filled nor replaced.
    void aFileOfAnotherUserInASharedFolderIsNotWritten()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can give a file to another user");
        const QString planted = SharedFolder() + QStringLiteral("/line4.csv");
        WriteFile(planted, "planted\n");
        QCOMPARE(::chown(QFile::encodeName(planted).constData(), NOBODY, NOBODY), 0);
        // With mode 0666 everyone may write to the file, so the refusal has to come from its owner
        // and not from its permission bits.
        QCOMPARE(::chmod(QFile::encodeName(planted).constData(), 0666), 0);
        struct stat before {
        };
        QCOMPARE(::stat(QFile::encodeName(planted).constData(), &before), 0);

        const SaveResult saved = SaveSettingsFile(planted, "settings\n");
        QCOMPARE(int(saved.outcome), int(SaveResult::WriteFailed));
        QCOMPARE(saved.reason, FILE_REFUSED);
        QString reason;
        QCOMPARE(OpenForAppending(planted, &reason), -1);
        QCOMPARE(reason, FILE_REFUSED);
        // Through a link elsewhere as well.
        const QString elsewhere = Path(QStringLiteral("to-planted.rure4"));
        QVERIFY(QFile::link(planted, elsewhere));
        // The link lies outside the shared folder and is followed, so the reason is the one for
        // the file it leads to and not the one for links.
        QCOMPARE(SaveSettingsFile(elsewhere, "settings\n").reason, FILE_REFUSED);

        QCOMPARE(ReadFile(planted), QByteArray("planted\n"));
        struct stat after {
        };
        QCOMPARE(::stat(QFile::encodeName(planted).constData(), &after), 0);
        // The same inode shows that no new file was renamed over the planted one, and the owner
        // shows that it was not taken over.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, uid_t(NOBODY));
    }

    // A link anywhere below a folder like /tmp, not only at the name, leads
    // nowhere: neither the settings file nor the log lands in the folder it
    // leads to. Outside such folders the user's own links are followed.
    void aLinkOnTheWayBelowASharedFolderIsNotFollowed_data()
    {
        QTest::addColumn<QString>("linkAt");  // below the test's folder
        QTest::addColumn<QString>("writeAt"); // the name written, below the test's folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("parent of the name") << "shared/out"
                                            << "shared/out/unit.rure4" << LINK_REFUSED;
        // The folder "sub" lies inside the link's target, so here the link is two levels above the
        // name written.
        QTest::newRow("further up") << "shared/out"
                                    << "shared/out/sub/unit.rure4" << LINK_REFUSED;
        // "via" lies outside the shared folder and may be followed, but it leads to shared/out,
        // which may not. The check has to look at each link on the way and not only at the path as
        // given.
        QTest::newRow("reached through a link of the user's") << "shared/out"
                                                              << "via/unit.rure4" << LINK_REFUSED;
        // An empty reason marks the row in which both writes are expected to succeed.
        QTest::newRow("the user's own link elsewhere") << "mine"
                                                       << "mine/unit.rure4" << QString();
    }
    void aLinkOnTheWayBelowASharedFolderIsNotFollowed()
    {
        QFETCH(QString, linkAt);
        QFETCH(QString, writeAt);
        QFETCH(QString, reason);
        SharedFolder();
        // Each row has a victim folder of its own, so files written in one row cannot disturb the
        // listing of another.
        const QString victim = Path(QStringLiteral("victim-") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(victim + QStringLiteral("/sub")));
        WriteFile(victim + QStringLiteral("/important"), "precious\n");
        QVERIFY(QFile::link(victim, Path(linkAt)));
        if (::geteuid() == 0)
            QCOMPARE(::lchown(Native(linkAt).constData(), NOBODY, NOBODY), 0);
        const bool throughVia = writeAt.startsWith(QStringLiteral("via/"));
        if (throughVia)
            QVERIFY(QFile::link(Path(QStringLiteral("shared/out")), Path(QStringLiteral("via"))));
        // Three rows make the same link shared/out, and QFile::link fails on a name that exists.
        // The guard removes the links even when a check below returns early; only the links go,
        // not what they lead to.
        auto cleanUp = qScopeGuard([&] {
            QFile::remove(Path(linkAt));
            QFile::remove(Path(QStringLiteral("via")));
        });
        const QStringList before = Entries(victim);
        // The log gets the same path with another ending, for example shared/out/unit.csv for
        // shared/out/unit.rure4.
        const QString csv =
            QString(writeAt).replace(QStringLiteral(".rure4"), QStringLiteral(".csv"));

        // Both writes are made before anything is compared, so a failed comparison cannot leave
        // the log's descriptor open.
        const SaveResult saved = SaveSettingsFile(Path(writeAt), "settings\n");
        QString logReason;
        const int fd = OpenForAppending(Path(csv), &logReason);
        if (fd >= 0)
            ::close(fd);

        QCOMPARE(saved.reason, reason);
        QCOMPARE(logReason, reason);
        if (reason.isEmpty()) {
            QCOMPARE(int(saved.outcome), int(SaveResult::Saved));
            QCOMPARE(ReadFile(victim + QStringLiteral("/unit.rure4")), QByteArray("settings\n"));
            QVERIFY(QFileInfo::exists(victim + QStringLiteral("/unit.csv")));
        } else {
            QCOMPARE(int(saved.outcome), int(SaveResult::WriteFailed));
            QCOMPARE(Entries(victim), before);
            // Entries does not look into subfolders, so a file that landed in "sub" in the row
            // "further up" would be missed by the listing of the victim alone.
            QCOMPARE(Entries(victim + QStringLiteral("/sub")), QStringList());
        }
        QCOMPARE(ReadFile(victim + QStringLiteral("/important")), QByteArray("precious\n"));
    }

    // A folder of another user in /tmp is not used for the user's files: its
    // owner could swap what lies in it at any moment.
    void aFolderOfAnotherUserBelowASharedFolderIsNotUsed()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser can give a folder to another user");
        const QString theirs = SharedFolder() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(theirs));
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), NOBODY, NOBODY), 0);
        // Mode 0777 would let everyone create files here, so the refusal can only come from who
        // owns the folder.
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);

        const SaveResult saved = SaveSettingsFile(theirs + QStringLiteral("/unit.rure4"), "x\n");
        QCOMPARE(int(saved.outcome), int(SaveResult::WriteFailed));
        QCOMPARE(saved.reason, FOLDER_REFUSED);
        QString reason;
        QCOMPARE(OpenForAppending(theirs + QStringLiteral("/line.csv"), &reason), -1);
        QCOMPARE(reason, FOLDER_REFUSED);
        QCOMPARE(Entries(theirs), QStringList());
    }

    // The folder is swapped for a link to another between the check and the
    // write: what is written goes into the folder that was checked.
    void aFolderSwappedForALinkAfterTheCheckIsNotFollowed_data()
    {
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("existing"); // a file of another user's, rewritten in place
        QTest::newRow("settings file") << false << false;
        QTest::newRow("settings file rewritten in place") << false << true;
        QTest::newRow("log") << true << false;
    }
    // The hook swaps the folder right after it has been checked. The write is expected to succeed
    // and to land in the checked folder, which by then has the name "moved-", while the victim
    // behind the old name stays as it was.
    void aFolderSwappedForALinkAfterTheCheckIsNotFollowed()
    {
        QFETCH(bool, log);
        QFETCH(bool, existing);
        const QString shared = SharedFolder();
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString checked = shared + QStringLiteral("/out-") + tag;
        const QString moved = shared + QStringLiteral("/moved-") + tag;
        const QString victim = Path(QStringLiteral("swap-victim-") + tag);
        QVERIFY(QDir().mkpath(checked));
        QVERIFY(QDir().mkpath(victim));
        const QString name = log ? QStringLiteral("line.csv") : QStringLiteral("unit.rure4");
        if (existing) {
            // Another name for the file makes it rewritten, not replaced.
            WriteFile(checked + QLatin1Char('/') + name, "old\n");
            // The victim has a file of the same name, so a rewrite that followed the swapped path
            // would destroy "precious" instead of merely adding a file.
            WriteFile(victim + QLatin1Char('/') + name, "precious\n");
            QCOMPARE(::link(QFile::encodeName(checked + QLatin1Char('/') + name).constData(),
                            QFile::encodeName(checked + QStringLiteral("/second")).constData()),
                     0);
        }
        const QStringList before = Entries(victim);

        // The renaming has to come first to free the old name for the link. The checks inside the
        // action return only from the action, so a failure there is recorded but does not stop the
        // test.
        const OnceChecked swap([&] {
            QVERIFY(QDir().rename(checked, moved));
            QVERIFY(QFile::link(victim, checked));
        });
        const QString path = checked + QLatin1Char('/') + name;
        if (log) {
            QString reason;
            const int fd = OpenForAppending(path, &reason);
            QVERIFY2(fd >= 0, qPrintable(reason));
            QCOMPARE(::write(fd, "row\n", 4), ssize_t(4));
            ::close(fd);
        } else {
            const SaveResult saved = SaveSettingsFile(path, "settings\n");
            QCOMPARE(saved.reason, QString());
            QCOMPARE(int(saved.outcome), int(SaveResult::Saved));
        }
        // If the hook had not run, no swap would have taken place and the checks below would prove
        // nothing.
        QVERIFY(swap.done);
        QCOMPARE(Entries(victim), before);
        if (existing)
            QCOMPARE(ReadFile(victim + QLatin1Char('/') + name), QByteArray("precious\n"));
        QCOMPARE(ReadFile(moved + QLatin1Char('/') + name),
                 log ? QByteArray("row\n") : QByteArray("settings\n"));
    }

    // The longest names a folder takes are saved, as new files and over old
    // ones, and leave nothing else behind.
    void aNameOfTheLongestLengthIsSaved_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("248 bytes") << 248;
        QTest::newRow("250 bytes") << 250;
        QTest::newRow("255 bytes") << 255;
        QTest::newRow("255 bytes of two-byte letters") << 255;
    }
    // Common file systems limit a name to 255 bytes, so a temporary name made by adding to a name
    // this long would not fit. The first save creates the file and the second goes over it; the
    // listing then shows that only the name asked for remains.
    void aNameOfTheLongestLengthIsSaved()
    {
        QFETCH(int, length);
        const QString within =
            Path(QStringLiteral("long-") +
                 QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '-'));
        QVERIFY(QDir().mkpath(within));
        // Two rows have the same length of 255, so the row's name decides which letters are used.
        const bool wide = QByteArray(QTest::currentDataTag()).contains("two-byte");
        // "é" is two bytes: an odd length ends in one plain letter.
        const QString name = wide
                                 ? QString(length / 2, QChar(0xe9)) + QLatin1Char('x')
                                 : QString(length - 6, QLatin1Char('u')) + QStringLiteral(".rure4");
        // The limit counts bytes, not letters. For 255 the wide name has 127 letters of two bytes
        // and one "x", which is 254 + 1; the plain one has 249 letters and the six of ".rure4".
        QCOMPARE(QFile::encodeName(name).size(), qsizetype(length));
        const QString path = within + QLatin1Char('/') + name;

        SaveResult saved = SaveSettingsFile(path, "first\n");
        QCOMPARE(saved.reason, QString());
        saved = SaveSettingsFile(path, "second\n");
        QCOMPARE(saved.reason, QString());
        QCOMPARE(ReadFile(path), QByteArray("second\n"));
        QCOMPARE(Entries(within), QStringList{name});
    }

    // A name to be kept is not replaced, even when it is taken between the
    // check and the write.
    void aNameToBeKeptIsNotReplaced()
    {
        const QString path = Path(QStringLiteral("kept.rure4"));
        WriteFile(path, "first\n");
        SaveResult saved = SaveSettingsFile(path, "second\n", ExistingName::Keep);
        QCOMPARE(int(saved.outcome), int(SaveResult::OpenFailed));
        // The outcome OpenFailed also stands for other failures, such as a pipe without a reader;
        // this flag is what tells that the name was taken.
        QVERIFY(saved.nameTaken);
        QCOMPARE(ReadFile(path), QByteArray("first\n"));

        const QString late = Path(QStringLiteral("late.rure4"));
        {
            // The name is still free when the folder is checked and is taken by the hook right
            // after. A save that only looked for the name beforehand would replace the other file.
            // The block ends the hook before the results are read.
            const OnceChecked takeIt([&] { WriteFile(late, "other\n"); });
            saved = SaveSettingsFile(late, "mine\n", ExistingName::Keep);
        }
        QCOMPARE(int(saved.outcome), int(SaveResult::OpenFailed));
        QVERIFY(saved.nameTaken);
        QCOMPARE(ReadFile(late), QByteArray("other\n"));
        // Earlier tests have left other things in this folder, so only names containing "late" are
        // compared. A temporary file named after the target would show up among them.
        QCOMPARE(Entries(folder.path()).filter(QStringLiteral("late")),
                 QStringList{QStringLiteral("late.rure4")});
    }

    // The user's own files in /tmp are written as anywhere else.
    void ownFilesInASharedFolderAreWritten()
    {
        const QString shared = SharedFolder();
        const QString settings = shared + QStringLiteral("/own.rure4");
        // The first save makes a new name and the second goes over a file that is by then the
        // user's own, so both accepted cases of the rule are met on a real folder.
        QCOMPARE(int(SaveSettingsFile(settings, "first\n").outcome), int(SaveResult::Saved));
        QCOMPARE(int(SaveSettingsFile(settings, "second\n").outcome), int(SaveResult::Saved));
        QCOMPARE(ReadFile(settings), QByteArray("second\n"));
        QString reason;
        const int fd = OpenForAppending(shared + QStringLiteral("/own.csv"), &reason);
        QVERIFY2(fd >= 0, qPrintable(reason));
        ::close(fd);
    }
};

RURE4_TEST_MAIN(WriteTargetTest)
#include "tst_writetarget.moc"
