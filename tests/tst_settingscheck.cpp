/*
 * Gives settings texts to the checker and compares its findings, written as "LINE: TEXT: MESSAGE",
 * and the series it recognises with what is expected. Most texts go through a helper that checks
 * them twice, from a seekable buffer and from a device that cannot go back, and makes the test
 * fail if the two differ. Large inputs are built together with the findings they must give. Two
 * tests call the checker with a callback instead, to see when findings are told and that none are
 * told once the size limit is passed.
 */
#include "model/MemoryControls.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFileAccess.h"
#include "settings/WindowlessSettings.h"
#include "support/EndlessInput.h"
#include "support/TestApplication.h"

#include <QBuffer>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace
{

// Data that can be read only once, as from a pipe.
class OnceReadable : public QIODevice
{
public:
    // Opens itself, so it can be handed to the checker at once.
    explicit OnceReadable(const QByteArray &contents) : contents(contents)
    {
        open(QIODevice::ReadOnly);
    }
    // Tells a reader that it cannot seek back, so a second reading is impossible and the findings
    // have to come from one pass.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The smaller of what is asked for and what is left. Ten bytes asked for in eights come as
        // 8, then 2, then 0.
        const qint64 count = std::min(maxSize, qint64(contents.size()) - done);
        std::memcpy(data, contents.constData() + done, std::size_t(count));
        done += count;
        return count;
    }
    // QIODevice requires this function; -1 is its result for an error, as nothing can be written
    // here.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray contents;
    // Bytes handed out so far. It grows by the copied count only, so it never passes the size of
    // the contents.
    qint64 done = 0;
};

QStringList Lines(const SettingsCheck &check)
{
    QStringList findings;
    // Text and message are filled in by one call, so a "%3" that happens to stand in a file's line
    // is kept as text and not taken for a place to fill.
    for (const SettingsFinding &finding : check.findings)
        findings
            << QStringLiteral("%1: %2: %3").arg(finding.line).arg(finding.text, finding.message);
    return findings;
}

// Each finding as "LINE: TEXT: MESSAGE". The file is checked as a file, read
// twice, and as data read only once; both must find the same.
QStringList Check(const QByteArray &contents, SettingsSeries *series = nullptr)
{
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    const SettingsCheck check =
        CheckSettingsFile(buffer, ReaderControls(MainWindowMemoryControls()));
    // Taken from the seekable reading; the comparison below makes sure that the other reading
    // found the same series.
    if (series)
        *series = check.series;
    OnceReadable once(contents);
    const SettingsCheck onceCheck =
        CheckSettingsFile(once, ReaderControls(MainWindowMemoryControls()));
    // A difference comes back with a first entry that no expected list contains, so the caller's
    // comparison fails and prints what the single reading found.
    if (onceCheck.series != check.series || Lines(onceCheck) != Lines(check))
        return QStringList{"read once:"} + Lines(onceCheck);
    return Lines(check);
}

// A file of many lines of every kind, with the findings it must give: each
// setting is set again many lines later, among comments, unknown keys, values
// out of range and a very long line.
struct ManyLines {
    QByteArray contents = "[RURe4 SETTINGS FILES]\r\n";
    QStringList findings;
};

// Builds the file and its expected findings side by side. A setting's line is known to be without
// effect only when a later line sets it again, yet findings are expected in line order, so the
// place for such a finding is remembered and filled in afterwards.
ManyLines ManyLinesFile(int blocks)
{
    ManyLines file;
    const QByteArray longLine = "; " + QByteArray(200000, 'c');
    qint64 line = 1;
    // For each key, the line that last set it, the place its finding would take and its text.
    QHash<QByteArray, qint64> lastSetter;
    QHash<QByteArray, int> lastFinding;
    QHash<QByteArray, QByteArray> lastText;
    auto add = [&](const QByteArray &text, const QString &message = QString(),
                   const QByteArray &control = QByteArray()) {
        ++line;
        // Every third line ends in LF and the others in CR LF, so both kinds have to be counted
        // alike within one file.
        file.contents += text + (line % 3 == 0 ? "\n" : "\r\n");
        if (!message.isEmpty())
            file.findings << QStringLiteral("%1: %2: %3")
                                 .arg(line)
                                 .arg(QString::fromLatin1(text.left(60)) +
                                          (text.size() > 60 ? "..." : ""),
                                      message);
        // A key is passed only for lines that really set a value. "Memory004 = 300" passes none:
        // being ignored, it does not replace the earlier setting.
        if (control.isEmpty())
            return;
        if (lastSetter.contains(control))
            file.findings.insert(
                lastFinding.value(control),
                QStringLiteral("%1: %2: set again on line %3; this line has no "
                               "effect")
                    .arg(lastSetter.value(control))
                    .arg(QString::fromLatin1(lastText.value(control)), QString::number(line)));
        // Noted after the insertion, so that the remembered place allows for the finding just
        // added.
        lastSetter.insert(control, line);
        lastText.insert(control, text);
        lastFinding.insert(control, int(file.findings.size()));
    };
    for (int block = 0; block < blocks; ++block) {
        add("; a comment", "not a memory line; ignored");
        // The remainder keeps the value between 0 and 199, within the limits 0 to 255, however
        // many blocks there are.
        add("Memory004 = " + QByteArray::number(block % 200), {}, "004");
        add("Colour = blue", "not a memory line; ignored");
        add("Memory999 = 1", "no setting has the key 999; ignored");
        add("Memory004 = 300", "300 is outside the limits 0 to 255; ignored");
        // Once, halfway through, so that settings before and after the overlong line must still be
        // matched with each other.
        if (block == blocks / 2)
            add(longLine, "longer than 65536 bytes; ignored");
    }
    add("Memory005 = 7", {}, "005");
    // The last line must be checked without a line end too. 20000 blocks make 100003 lines; that
    // is not divisible by 3, so two bytes, CR LF, are cut off.
    file.contents.chop(line % 3 == 0 ? 1 : 2); // no line end after the last line
    return file;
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
        // A CR on its own ends a line as well, and gives the same numbers as LF.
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
        // The three bytes are the UTF-8 mark. Taken as text they would give a finding for
        // something before the header.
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
        // Starts as the value that must not come back, so None can only have been set by the
        // check. The second line resembles the header but is not it, and the lines around it give
        // no findings.
        SettingsSeries series = SettingsSeries::Current;
        QCOMPARE(Check("Memory004 = 1\n[RURe4 SETTINGS]\nMemory005 = 1\n", &series), QStringList());
        QCOMPARE(series, SettingsSeries::None);
    }

    void whatTheWindowSavesHasNothingToFind()
    {
        WindowlessControls controls;
        // Each byte is its minimum plus a remainder: memory 4, with limits 0 to 255, gets 0 + 28 %
        // 256 = 28. The added 1 lets the maximum be reached and keeps the divisor above zero where
        // both limits are equal.
        MemoryImage image;
        // Every value within its memory's limits.
        for (int memory = 0; memory < MEMORY_COUNT; ++memory)
            image[memory] = std::uint8_t(
                memoryMinimumTable[memory] +
                (memory * 7) % (memoryMaximumTable[memory] - memoryMinimumTable[memory] + 1));
        // The image goes through the controls and out again as file lines, so the text checked is
        // what saving produces.
        controls.LoadControlsFromImage(image);
        QByteArray saved = "[RURe4 SETTINGS FILES]\n\n";
        // Nothing is put between the lines, so each has to bring its own line end.
        for (const QByteArray &line : SettingsFileLines(controls))
            saved += line;
        SettingsSeries series = SettingsSeries::None;
        QCOMPARE(Check(saved, &series), QStringList());
        QCOMPARE(series, SettingsSeries::Current);
    }

    void aFileOfManyLinesIsCheckedAsAFewAre()
    {
        const ManyLines file = ManyLinesFile(20000);
        QCOMPARE(Check(file.contents), file.findings);
    }

    // A file is read twice, and its findings are told while the second
    // reading goes on, not kept until its end.
    void findingsAreToldAsTheirLinesAreRead()
    {
        const ManyLines file = ManyLinesFile(20000);
        QBuffer buffer;
        buffer.setData(file.contents);
        buffer.open(QIODevice::ReadOnly);
        QStringList findings;
        QList<qint64> readWhenFound;
        // Given a callback, the checker returns only the series and hands over each finding as it
        // comes, instead of collecting them.
        const SettingsSeries series =
            CheckSettingsFile(buffer, ReaderControls(MainWindowMemoryControls()),
                              [&](const SettingsFinding &finding) {
                                  findings << QStringLiteral("%1: %2: %3")
                                                  .arg(finding.line)
                                                  .arg(finding.text, finding.message);
                                  // How far the buffer has been read at the moment the finding is
                                  // told.
                                  readWhenFound << buffer.pos();
                              });
        QCOMPARE(series, SettingsSeries::Current);
        QCOMPARE(findings, file.findings);
        QVERIFY2(readWhenFound.first() < file.contents.size() / 4,
                 qPrintable(QString::number(readWhenFound.first())));
    }

    void linesLongerThanTheLimit_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("findings");
        const QByteArray tail(200000, 'x');
        // A finding shows 60 characters of its line; "Memory004 = 12 " takes 15 of them, which
        // leaves 45 of the tail.
        const QString shownTail(60 - 15, 'x');
        const QString tooLong = "longer than 65536 bytes; ignored";
        QTest::newRow("a setting with a long tail, among settings")
            << "[RURe4 SETTINGS FILES]\nMemory004 = 1\nMemory004 = 12 " + tail +
                   "\nMemory041 = 9\nMemory005 = 7\r\nMemory041 = 20\n"
            << QStringList{"3: Memory004 = 12 " + shownTail + "...: " + tooLong,
                           "4: Memory041 = 9: set again on line 6; this line has no effect"};
        QTest::newRow("a long number")
            << "[RURe4 SETTINGS FILES]\r\nMemory004 = " + QByteArray(3'000'000, '9') +
                   "\r\nMemory004 = 300\r\n"
            << QStringList{"2: Memory004 = " + QString(60 - 12, '9') + "...: " + tooLong,
                           "3: Memory004 = 300: 300 is outside the limits 0 to 255; ignored"};
        // 15 bytes and 65522 more make 65537, one above the limit.
        QTest::newRow("one byte longer than the limit")
            << "[RURe4 SETTINGS FILES]\nMemory004 = 12 " + QByteArray(SETTINGS_LINE_LIMIT - 14, 'x')
            << QStringList{"2: Memory004 = 12 " + shownTail + "...: " + tooLong};
        // 15 bytes and 65521 more make exactly 65536, which is still read as a setting, with the
        // usual finding about its value.
        QTest::newRow("as long as the limit")
            << "[RURe4 SETTINGS FILES]\nMemory004 = 12 " + QByteArray(SETTINGS_LINE_LIMIT - 15, 'x')
            << QStringList{"2: Memory004 = 12 " + shownTail +
                           "...: not a plain number; read as 12"};
        // Where the line stands matters more than its length: before the header it is reported as
        // such, not as too long. "note" and 56 spaces fill the 60 characters shown.
        QTest::newRow("before the header")
            << "note" + QByteArray(SETTINGS_LINE_LIMIT, ' ') + "x\n[RURe4 SETTINGS FILES]\n"
            << QStringList{"1: note" + QString(56, ' ') + "...: before the header; ignored"};
        // The x lies beyond the part that is held, which is all spaces. The line must still not
        // pass for a blank one, and with nothing to show it appears as "..." alone.
        QTest::newRow("blank as far as it is held, before the header")
            << QByteArray(SETTINGS_LINE_LIMIT + 10, ' ') + "x\n[RURe4 SETTINGS FILES]\n"
            << QStringList{"1: ...: before the header; ignored"};
    }
    // Such a line is passed over as the reader passes over it, without
    // being held, and the lines after it are checked.
    void linesLongerThanTheLimit()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, findings);
        QCOMPARE(Check(contents), findings);
    }

    void dataPastTheSizeLimit_data()
    {
        QTest::addColumn<bool>("readOnce");
        QTest::newRow("a file that never ends") << false;
        QTest::newRow("a pipe that never ends") << true;
    }
    // Checking stops at the size limit with nothing found, and the input
    // tells why.
    void dataPastTheSizeLimit()
    {
        QFETCH(bool, readOnce);
        EndlessInput endless(readOnce, "[RURe4 SETTINGS FILES]\n", "; a comment\n");
        // Ends the endless data at the size limit, so that the checker comes to a stop, and keeps
        // the reason to be asked for afterwards.
        LimitedInput input(endless);
        QStringList findings;
        const SettingsSeries series =
            CheckSettingsFile(input, ReaderControls(MainWindowMemoryControls()),
                              [&](const SettingsFinding &finding) { findings << finding.message; });
        // The header was there and each comment line would normally be a finding, yet neither may
        // be told. From a pipe this means holding findings back until the data has ended properly.
        QCOMPARE(series, SettingsSeries::None);
        QCOMPARE(findings, QStringList());
        // None without findings is also the result for a file that lacks the header; this is what
        // tells the two apart.
        QVERIFY(input.Failed());
        QCOMPARE(input.errorString(),
                 QString("Larger than 256 MiB; a settings file is a few kilobytes"));
    }

    void aVeryLongLineIsShownByItsStart()
    {
        // 13 and 60000 bytes are 60013, below the line limit, so the value is read and only the
        // display is cut to 60 characters.
        const QByteArray line = "Memory004 = 1" + QByteArray(60000, 'x');
        QCOMPARE(Check("[RURe4 SETTINGS FILES]\n" + line + "\n"),
                 QStringList{"2: " + line.left(60) + "...: not a plain number; read as 1"});
    }
};

RURE4_TEST_MAIN(SettingsCheckTest)
#include "tst_settingscheck.moc"
