#include "app/MainForm.h"
#include "settings/FileDialogFilters.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsWriter.h"
#include "support/TestApplication.h"

#include <QBuffer>
#include <QTest>

namespace
{

// Takes the first `capacity` bytes and refuses every write after that, as a
// disk that fills up does; counts the writes that reach it.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 capacity) : capacity(capacity) { open(WriteOnly); }

    QByteArray received;
    int writes = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        ++writes;
        const qint64 room = capacity - received.size();
        if (room <= 0)
            return -1;
        const qint64 taken = qMin(room, size);
        received.append(data, taken);
        return taken;
    }

private:
    qint64 capacity;
};

const QList<QByteArray> lines = {"Memory000 = 3\n", "Memory004 = 2\n",
                                 "Memory140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n"};
const QByteArray start = "[RURe4 SETTINGS FILES]\n\n";

} // namespace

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
        QTest::newRow("list without item") << "MemList001"
                                           << "-1" << QByteArray("Memory001 = -1\n");
        QTest::newRow("edit") << "MemEdit004"
                              << "255" << QByteArray("Memory004 = 255\n");
        QTest::newRow("range") << "MemEdit042_043"
                               << "0" << QByteArray("Memory042-043 = 0\n");
        QTest::newRow("hexadecimal")
            << "MemEdit140_155h"
            << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
            << QByteArray("Memory140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n");
        QTest::newRow("empty edit") << "MemEdit060"
                                    << "" << QByteArray("Memory060 = \n");
        QTest::newRow("line break in a pasted text")
            << "MemEdit004"
            << "1\r\nMemory000 = 7" << QByteArray("Memory004 = 1  Memory000 = 7\n");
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

    void writesStartThenLines()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(WriteSettingsFile(buffer, lines));
        QCOMPARE(buffer.data(), start + lines.join());
    }

    // However far the device gets, the writer reports the failure and stops
    // at the write that failed.
    void stopsAtTheFirstFailedWrite_data()
    {
        QTest::addColumn<qint64>("capacity");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("writes");
        QTest::newRow("nothing") << qint64(0) << QByteArray() << 1;
        QTest::newRow("within the header") << qint64(10) << start.left(10) << 1;
        QTest::newRow("header only") << qint64(start.size()) << start << 2;
        QTest::newRow("within the second line") << qint64(start.size() + lines[0].size() + 4)
                                                << start + lines[0] + lines[1].left(4) << 3;
        QTest::newRow("one byte short") << qint64(start.size() + lines.join().size() - 1)
                                        << (start + lines.join()).chopped(1) << 4;
    }
    void stopsAtTheFirstFailedWrite()
    {
        QFETCH(qint64, capacity);
        QFETCH(QByteArray, received);
        QFETCH(int, writes);
        FillingDevice device(capacity);
        QVERIFY(!WriteSettingsFile(device, lines));
        QCOMPARE(device.received, received);
        QCOMPARE(device.writes, writes);
    }

    void savePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << "/home/u/settings"
                                      << "/home/u/settings.rure4";
        QTest::newRow("extension") << "/home/u/door.rure4"
                                   << "/home/u/door.rure4";
        QTest::newRow("upper-case extension") << "/home/u/backup.RURE4"
                                              << "/home/u/backup.RURE4.rure4";
        QTest::newRow("extension inside the name") << "/home/u/a.rure4.old"
                                                   << "/home/u/a.rure4.old";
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
        QTest::newRow("another user's file") << true << true << false << 1 << true;
        QTest::newRow("hard-linked file") << true << true << true << 2 << true;
        QTest::newRow("pipe of another user") << true << false << false << 1 << false;
    }
    void saveMethod()
    {
        QFETCH(bool, exists);
        QFETCH(bool, regular);
        QFETCH(bool, ownedByUser);
        QFETCH(int, linkCount);
        QFETCH(bool, inPlace);
        const ExistingFile file{exists, regular, ownedByUser, linkCount};
        QCOMPARE(ChooseSaveMethod(file) == SaveMethod::InPlace, inPlace);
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
        QTest::newRow("pattern not in the description")
            << "Text files|*.txt|All|*" << QStringList{"Text files (*.txt)", "All (*)"};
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
        QCOMPARE(settingsFileExtension, QString(".rure4"));
        QCOMPARE(settingsSaveFilter, QString("RURe4 Settings File (*.rure4)|*.RURE4"));
        QCOMPARE(settingsOpenFilter, QString("RURe4 Settings File (*.rure4)|*.RURE4|"
                                             "RIRa3 Settings File (*.rira3)|*.RIRA3"));
    }
};

RURE4_TEST_MAIN(SettingsWriterTest)
#include "tst_settingswriter.moc"
