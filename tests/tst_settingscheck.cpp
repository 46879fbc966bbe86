#include "model/MemoryControls.h"
#include "settings/PanelSettings.h"
#include "settings/SettingsCheck.h"
#include "support/TestApplication.h"

#include <QBuffer>
#include <QTest>

namespace
{

// Each finding as "LINE: TEXT: MESSAGE".
QStringList Check(const QByteArray &contents, SettingsSeries *series = nullptr)
{
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    const SettingsCheck check =
        CheckSettingsFile(buffer, ReaderControls(MainWindowMemoryControls()));
    if (series)
        *series = check.series;
    QStringList findings;
    for (const SettingsFinding &finding : check.findings)
        findings
            << QStringLiteral("%1: %2: %3").arg(finding.line).arg(finding.text, finding.message);
    return findings;
}

} // namespace

class SettingsCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void linesAreNumberedAsAnEditorNumbersThem_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("findings");
        QTest::newRow("LF") << QByteArray("[RURe4 SETTINGS FILES]\n\nx\n\n\ny\n")
                            << QStringList{"3: x: not a memory line; ignored",
                                           "6: y: not a memory line; ignored"};
        QTest::newRow("CR LF") << QByteArray("[RURe4 SETTINGS FILES]\r\n\r\nx\r\n\r\n\r\ny")
                               << QStringList{"3: x: not a memory line; ignored",
                                              "6: y: not a memory line; ignored"};
        QTest::newRow("CR") << QByteArray("[RURe4 SETTINGS FILES]\r\rx\r\r\ry\r")
                            << QStringList{"3: x: not a memory line; ignored",
                                           "6: y: not a memory line; ignored"};
        QTest::newRow("mixed, blank lines with spaces")
            << QByteArray("[RURe4 SETTINGS FILES]\r\n \t\n\r\r\n  x\n\v\ny")
            << QStringList{"5: x: not a memory line; ignored", "7: y: not a memory line; ignored"};
        // The reader takes what follows the header as a line of its own.
        QTest::newRow("a line after the header on its line")
            << QByteArray("junk\n\n[RURe4 SETTINGS FILES] Memory004 = 300\nMemory004 = 1\n")
            << QStringList{"1: junk: before the header; ignored",
                           "3: Memory004 = 300: 300 is outside the limits 0 to 255; ignored"};
        QTest::newRow("a byte-order mark before the header")
            << QByteArray("\xEF\xBB\xBF[RURe4 SETTINGS FILES]\nMemory004 = 1\n") << QStringList();
    }
    void linesAreNumberedAsAnEditorNumbersThem()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, findings);
        QCOMPARE(Check(contents), findings);
    }

    void aFileWithoutTheHeaderLoadsNothing()
    {
        SettingsSeries series = SettingsSeries::Current;
        QCOMPARE(Check("Memory004 = 1\n[RURe4 SETTINGS]\nMemory005 = 1\n", &series), QStringList());
        QCOMPARE(series, SettingsSeries::None);
    }

    void whatTheWindowSavesHasNothingToFind()
    {
        MemoryControlPanel panel;
        MemoryImage image;
        // Every value within its memory's limits.
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            image[memory] = std::uint8_t(
                memoryMinimumTable[memory] +
                (memory * 7) % (memoryMaximumTable[memory] - memoryMinimumTable[memory] + 1));
        panel.LoadControlsFromImage(image);
        QByteArray saved = "[RURe4 SETTINGS FILES]\n\n";
        for (const QByteArray &line : SettingsFileLines(panel))
            saved += line;
        SettingsSeries series = SettingsSeries::None;
        QCOMPARE(Check(saved, &series), QStringList());
        QCOMPARE(series, SettingsSeries::Current);
    }

    void aVeryLongLineIsShownByItsStart()
    {
        const QByteArray line = "Memory004 = 1" + QByteArray(100000, 'x');
        QCOMPARE(Check("[RURe4 SETTINGS FILES]\n" + line + "\n"),
                 QStringList{"2: " + line.left(60) + "...: not a plain number; read as 1"});
    }
};

RURE4_TEST_MAIN(SettingsCheckTest)
#include "tst_settingscheck.moc"
