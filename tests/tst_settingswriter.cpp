/*
 * Checks how control names and values become the bytes of a settings file, and what a save leaves
 * on disk when it succeeds or runs out of room. SettingsFileLine builds one line,
 * SettingsFileContents puts the header before a list of lines, and SaveSettingsFile writes the
 * result under a name. The other tests cover the choices around a save: the extension added to a
 * chosen path, whether an existing file is written in place, and the file dialog's filters. The
 * tests that write to disk each use a temporary folder of their own, so none depends on another.
 */
#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "settings/FileDialogFilters.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsWriter.h"
#include "support/FileSizeLimit.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Each line carries its own newline, because the contents are a plain join. The sizes matter to
// the capacities below: 14 + 14 + 49 bytes here and 24 in start make a file of 101 bytes.
const QList<QByteArray> lines = {"Memory000 = 3\n", "Memory004 = 2\n",
                                 "Memory140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n"};
const QByteArray start = "[RURe4 SETTINGS FILES]\n\n";

} // namespace

// Qt Test runs the private slots as tests and first calls the slot of the same name ending in
// _data to fill its table. QFETCH finds a column by its text, so a column must be renamed in both
// places.
class SettingsWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void fileStart() { QCOMPARE(SettingsFileStart(), start); }

    void line_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("list") << "MemList000"
                              << "3" << QByteArray("Memory000 = 3\n");
        // A list with nothing selected is written as -1 like any other value, not left out.
        QTest::newRow("list without item") << "MemList001"
                                           << "-1" << QByteArray("Memory001 = -1\n");
        QTest::newRow("edit") << "MemEdit004"
                              << "255" << QByteArray("Memory004 = 255\n");
        // The underscore between two memory numbers turns into a hyphen in the file.
        QTest::newRow("range") << "MemEdit042_043"
                               << "0" << QByteArray("Memory042-043 = 0\n");
        // The final h of the control name does not reach the file, and the 32 digits are copied
        // unchanged.
        QTest::newRow("hexadecimal")
            << "MemEdit140_155h"
            << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
            << QByteArray("Memory140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n");
        // An empty value still gives a full line, with the space after the equals sign kept.
        QTest::newRow("empty edit") << "MemEdit060"
                                    << "" << QByteArray("Memory060 = \n");
        // CR and LF each become a space, hence the two spaces. A break let through would put a
        // second setting, Memory000, into the file.
        QTest::newRow("line break in a pasted text")
            << "MemEdit004"
            << "1\r\nMemory000 = 7" << QByteArray("Memory004 = 1  Memory000 = 7\n");
        // The line is Latin-1, which has no euro sign, so that character is written as a question
        // mark.
        QTest::newRow("outside Latin-1")
            << "MemEdit004" << QString::fromUtf8("1\u20ac") << QByteArray("Memory004 = 1?\n");
    }
    void line()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        QCOMPARE(SettingsFileLine(control, value), line);
    }

    // A file is saved as the header's two lines and then the lines, byte for
    // byte.
    void savesStartThenLines()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("door.rure4");
        QCOMPARE(SaveSettingsFile(path, SettingsFileContents(lines)).outcome, SaveResult::Saved);
        QFile saved(path);
        // Opened without QIODevice::Text, so line ends are compared as the bytes on disk.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), start + lines.join());
    }

    // However far the file system lets the file grow, a save that fails
    // says so and leaves the name as it was: the file that was there keeps
    // its contents, a new name stays free, no temporary file is left.
    void failedSaveLeavesTheNameAsItWas_data()
    {
        QTest::addColumn<qint64>("capacity");
        QTest::addColumn<bool>("existing");
        // The limits come to 0, 10, 24, 42 and 100 bytes for a file of 101, so the write stops at
        // a different place each time. The last one catches a save that overlooks a single lost
        // byte.
        const QList<std::pair<const char *, qint64>> capacities = {
            {"nothing", 0},
            {"within the header", 10},
            {"header only", start.size()},
            {"within the second line", start.size() + lines[0].size() + 4},
            {"one byte short", start.size() + lines.join().size() - 1},
        };
        for (const auto &[name, capacity] : capacities) {
            QTest::addRow("new file, %s", name) << capacity << false;
            QTest::addRow("own file, %s", name) << capacity << true;
        }
    }
    void failedSaveLeavesTheNameAsItWas()
    {
        QFETCH(qint64, capacity);
        QFETCH(bool, existing);
        QTemporaryDir folder;
        const QString path = folder.filePath("door.rure4");
        const QByteArray old = "old contents\n";
        if (existing) {
            // The file object closes at the end of this block, so the old contents are on disk
            // before the size limit applies.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
        }

        // Declared outside the block so that it outlives limit. The limit's scope ends before the
        // checks below touch the folder.
        SaveResult result;
        {
            FileSizeLimit limit(capacity);
            QVERIFY(limit.applied);
            result = SaveSettingsFile(path, SettingsFileContents(lines));
        }

        QCOMPARE(result.outcome, SaveResult::WriteFailed);
        // This is the English system text for EFBIG, so the reason has to come from the write that
        // hit the limit.
        QCOMPARE(result.reason, QString("File too large"));
        // QDir::Hidden makes the listing include dot files, so a temporary file left under a
        // hidden name fails the test too.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 existing ? QStringList{"door.rure4"} : QStringList{});
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), old);
        }
    }

    void savePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << "/home/u/settings"
                                      << "/home/u/settings.rure4";
        QTest::newRow("extension") << "/home/u/door.rure4"
                                   << "/home/u/door.rure4";
        // The extension is matched by case: .RURE4 does not count, and .rure4 is added after it.
        QTest::newRow("upper-case extension") << "/home/u/backup.RURE4"
                                              << "/home/u/backup.RURE4.rure4";
        // Anywhere in the file name is enough, so nothing is added although the name ends in .old.
        QTest::newRow("extension inside the name") << "/home/u/a.rure4.old"
                                                   << "/home/u/a.rure4.old";
        // The folder part is not searched, otherwise door would be saved without its extension.
        QTest::newRow("extension only in the folder") << "/home/u/sites.rure4/door"
                                                      << "/home/u/sites.rure4/door.rure4";
        QTest::newRow("relative") << "settings"
                                  << "settings.rure4";
    }
    void savePath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(SettingsSavePath(chosen, settingsFileExtension), path);
    }

    void saveMethod_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("regular");
        QTest::addColumn<bool>("ownedByUser");
        QTest::addColumn<int>("linkCount");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("new file") << false << false << false << 0 << false;
        QTest::newRow("own file") << true << true << true << 1 << false;
        // Putting a new file under the name would change its owner, and for the hard-linked file
        // below it would cut the tie to the other name. Writing in place keeps both.
        QTest::newRow("another user's file") << true << true << false << 1 << true;
        QTest::newRow("hard-linked file") << true << true << true << 2 << true;
        // Someone else's file is written in place just when it is a regular one, so a pipe is not.
        QTest::newRow("pipe of another user") << true << false << false << 1 << false;
    }
    void saveMethod()
    {
        QFETCH(bool, exists);
        QFETCH(bool, regular);
        QFETCH(bool, ownedByUser);
        QFETCH(int, linkCount);
        QFETCH(bool, inPlace);
        // The fields are filled by position and three of them are bool, so a swapped order would
        // compile and test the wrong case.
        const ExistingFile file{exists, regular, ownedByUser, linkCount};
        QCOMPARE(ChooseSaveMethod(file) == SaveMethod::InPlace, inPlace);
    }

    // The name every output gives a setting: the file's line, diff's line
    // and the JSON documents.
    void settingNames_data()
    {
        QTest::addColumn<QString>("controlName");
        QTest::addColumn<QString>("name");
        QTest::newRow("a list") << "MemList000"
                                << "Memory000";
        QTest::newRow("over two memories") << "MemEdit042_043"
                                           << "Memory042-043";
        QTest::newRow("hexadecimal") << "MemEdit140_155h"
                                     << "Memory140-155";
    }
    void settingNames()
    {
        QFETCH(QString, controlName);
        QFETCH(QString, name);
        QCOMPARE(SettingName(MemoryKey(controlName)), name);
        // Including the equals sign means the whole name must match, not just its beginning.
        QVERIFY(SettingsFileLine(controlName, "1").startsWith(name.toLatin1() + " = "));
    }

    void contentsAreTheStartThenTheLines()
    {
        QCOMPARE(SettingsFileContents(lines), start + lines.join());
    }

    void nameFilters_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("save") << settingsSaveFilter << QStringList{"RURe4 Settings File (*.rure4)"};
        QTest::newRow("open") << settingsOpenFilter
                              << QStringList{"RURe4 Settings File (*.rure4)",
                                             "RIRa3 Settings File (*.rira3)"};
        // The input alternates description and pattern, split at the bars. A description that
        // lacks its pattern gets it added in parentheses: Text files and *.txt give Text files
        // (*.txt). The constants above already show theirs and stay as they are, although the case
        // differs.
        QTest::newRow("pattern not in the description")
            << "Text files|*.txt|All|*" << QStringList{"Text files (*.txt)", "All (*)"};
        // Parentheses alone do not count as the pattern, so (old) stays and (*.log) follows it.
        QTest::newRow("other pattern in parentheses")
            << "Logs (old)|*.log" << QStringList{"Logs (old) (*.log)"};
    }
    void nameFilters()
    {
        QFETCH(QString, pairs);
        QFETCH(QStringList, filters);
        QCOMPARE(NameFiltersFromPairs(pairs), filters);
    }

    void filterTexts()
    {
        // Other tests take these constants as input, so the literal texts are pinned here.
        QCOMPARE(settingsFileExtension, QString(".rure4"));
        QCOMPARE(settingsSaveFilter, QString("RURe4 Settings File (*.rure4)|*.RURE4"));
        QCOMPARE(settingsOpenFilter, QString("RURe4 Settings File (*.rure4)|*.RURE4|"
                                             "RIRa3 Settings File (*.rira3)|*.RIRA3"));
    }
};

// The include after this line is needed because a class with Q_OBJECT is defined in a .cpp file,
// and its generated code must see that definition.
RURE4_TEST_MAIN(SettingsWriterTest)
#include "tst_settingswriter.moc"
