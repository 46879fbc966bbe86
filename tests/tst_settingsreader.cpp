/*
 * Tests how memory settings are read from text: single lines through ReadSettingsLine and
 * ReadSettingsLineParts, whole inputs through ReadSettingsFile, and key lookup through
 * SettingsKeys. Tables pair the input bytes with the expected result written as short text.
 * Describe and DescribeParts turn what the reader returned into the same notation, so most checks
 * compare strings. A result refers to its control by index in the list of controls, which makes
 * the order of that list part of what is expected. Whole inputs come from a memory buffer, or from
 * an input that outlasts the size limit.
 */
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsReader.h"
#include "support/EndlessInput.h"
#include "support/TestApplication.h"

#include <QBuffer>
#include <QTest>

namespace
{

// A few controls of the main window, plus MemEdit148_155, a decimal edit over
// eight memories whose limits span all 64 bits.
const QList<SettingsControl> controls = {
    {"MemList000", false, 8},     {"MemList001", false, 3},     {"MemEdit004", false, 0},
    {"MemList021", true, 13},     {"MemEdit041", false, 0},     {"MemEdit042_043", false, 0},
    {"MemEdit060", false, 0},     {"MemEdit125_128", false, 0}, {"MemEdit140_155h", false, 0},
    {"MemEdit148_155", false, 0},
};

// An assignment written the way the tables below name it: "MemEdit004=12",
// "MemList000#3" (item 3), or "MemEdit041!" (named but not accepted).
QString Describe(const SettingsAssignment &assignment)
{
    // The index is looked up in the shared list above, so an assignment read against another list
    // of controls must not be described here: it would show the wrong name or run past the end.
    const SettingsControl &control = controls.at(assignment.control);
    // Checked before item and text, so a rejected value is shown by its control's name alone,
    // whatever the other members hold.
    if (!assignment.accepted)
        return control.name + QLatin1Char('!');
    // A list is compared by the item chosen and an edit by its text. For a list the item can
    // differ from the number in the line: "Memory021 = 65" gives "MemList021#1".
    if (control.name.startsWith(QLatin1String("MemList")))
        return control.name + QLatin1Char('#') + QString::number(assignment.item);
    return control.name + QLatin1Char('=') + assignment.text;
}

// A line's parts as the table of lineParts names them: "unknown key 999", or
// for a setting "key 004, value from 9, digits 12 at 12, number 12;
// MemEdit004=12" with ", too large" and ", previous baud rate" where they hold.
QString DescribeParts(const QByteArray &line, const SettingsLineParts &parts)
{
    // The cases that return here have no setting to show. Only Setting falls through to the text
    // below, which uses the value, the digits and the assignment.
    switch (parts.kind) {
    case SettingsLineParts::Kind::NotMemoryLine:
        return QStringLiteral("not a memory line");
    case SettingsLineParts::Kind::NoWholeKey:
        return QStringLiteral("no whole key");
    case SettingsLineParts::Kind::UnknownKey:
        return QStringLiteral("unknown key ") + QString::fromLatin1(parts.key);
    case SettingsLineParts::Kind::TooLong:
        return QStringLiteral("too long");
    case SettingsLineParts::Kind::Setting:
        break;
    }
    QString text = QStringLiteral("key %1, value from %2")
                       .arg(QString::fromLatin1(parts.key))
                       .arg(parts.valueStart);
    // Without digits there is no position to report, so digitsStart is left out. The number still
    // follows: "Memory004 =" is described with "no digits, number 0".
    if (parts.digitsLength == 0)
        text += QStringLiteral(", no digits");
    else
        text += QStringLiteral(", digits %1 at %2")
                    .arg(QString::fromLatin1(line.mid(parts.digitsStart, parts.digitsLength)))
                    .arg(parts.digitsStart);
    // A number that fits in 64 bits is shown in decimal, a larger one in hexadecimal with the low
    // half padded to its full 16 digits. With high 1 and low 0 this gives 0x10000000000000000;
    // without the padding it would read 0x10.
    text += QStringLiteral(", number ") +
            (parts.number.high == 0 ? QString::number(parts.number.low)
                                    : QStringLiteral("0x%1%2")
                                          .arg(parts.number.high, 0, 16)
                                          .arg(parts.number.low, 16, 16, QLatin1Char('0')));
    if (parts.tooLarge)
        text += QStringLiteral(", too large");
    if (parts.previousBaudRate)
        text += QStringLiteral(", previous baud rate");
    return text + QStringLiteral("; ") + Describe(parts.assignment);
}

// The columns of the tables of single lines, and one row of them.
void AddLineColumns()
{
    // LineRow fills these columns in this order, and line() and lineParts() fetch them by these
    // names, so a change here has to be made in all three places.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("previousSeries");
    QTest::addColumn<QString>("expected");
}

// Adds a row to the table being built, so AddLineColumns must have run first. Unless the last
// argument is true, the line is read as one of the current series.
void LineRow(const char *name, const QByteArray &line, const QString &expected,
             bool previous = false)
{
    QTest::newRow(name) << line << previous << expected;
}

// Reads the bytes as a whole settings file and returns what was handed to the callback, in the
// order it came, rejected values included. The series found goes to the pointer, which may be null
// when the caller doesn't need it.
QStringList ReadAll(const QByteArray &bytes, SettingsSeries *series = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QStringList applied;
    const SettingsSeries found = ReadSettingsFile(
        buffer, controls, [&](const SettingsAssignment &a) { applied << Describe(a); });
    if (series)
        *series = found;
    return applied;
}

// 22 characters of header and two line ends, 24 bytes in all. The row that places a line across
// the 64 KB block takes its padding from this size.
const QByteArray header = "[RURe4 SETTINGS FILES]\n\n";

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data isn't a test itself: it
// fills the table for the slot of the same name without that ending, which then runs once per row.
class SettingsReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        AddLineColumns(); // expected empty: the line names no control

        const QString zeros30(30, QLatin1Char('0'));
        LineRow("plain", "Memory004 = 12", "MemEdit004=12");
        LineRow("upper-case keyword", "MEMORY004 = 12", "MemEdit004=12");
        // A key without a value counts as 0 and isn't skipped. Whether 0 is then accepted depends
        // on the control: it is for 004, but not for 060 further down.
        LineRow("key only", "Memory004", "MemEdit004=0");
        LineRow("keyword only", "Memory", "");
        LineRow("within the key", "Memory00", "");
        LineRow("within the second number", "Memory042-04 = 1", "");
        LineRow("not a memory line", "Memoir004 = 12", "");
        LineRow("form feed is part of the line", "\fMemory004 = 12", "");
        LineRow("letter in the key", "Memory00O = 1", "");
        LineRow("no digit in the value", "Memory004 = none", "MemEdit004=0");
        // The digits end at the "x", so the value is the leading 0 and neither 1 nor 31.
        LineRow("first digit run only", "Memory004 = 0x1F", "MemEdit004=0");
        // The length is given because the constructor would otherwise stop at the NUL. The 15
        // bytes are 11 up to the equals sign, the NUL, a blank and "12".
        LineRow("NUL before the digits", QByteArray("Memory004 =\0 12", 15), "MemEdit004=12");
        LineRow("sign dropped", "Memory000 = -1", "MemList000#1");
        // A range can be named by its first memory alone, so 042 finds MemEdit042_043. Its second
        // memory, 043, finds nothing, and neither does a range with another end, such as 140-153.
        LineRow("key prefix of a range", "Memory042 = 1000", "MemEdit042_043=1000");
        LineRow("range key", "Memory042-043 = 258", "MemEdit042_043=258");
        LineRow("second memory of a range", "Memory043 = 5", "");
        LineRow("shorter range", "Memory140-153 = 00", "");
        LineRow("range key without value", "Memory042-043", "MemEdit042_043=0");

        // Limits.
        LineRow("above maximum", "Memory041 = 65", "MemEdit041!");
        // With the rows around it this pins both ends of the range for 041: 8 and 64 are accepted,
        // 7 and 65 are not. A rejected value still yields an assignment, marked "!", unlike a line
        // that names no control.
        LineRow("below minimum", "Memory041 = 7", "MemEdit041!");
        LineRow("maximum", "Memory041 = 64", "MemEdit041=64");
        LineRow("minimum", "Memory041 = 8", "MemEdit041=8");
        LineRow("empty below minimum", "Memory060 =", "MemEdit060!");
        LineRow("four memories full", "Memory125-128 = 4294967295", "MemEdit125_128=4294967295");
        // One more than four bytes can hold. It still fits in 64 bits, so it is seen as a number
        // above the maximum and rejected, unlike the numbers below that turn into 0.
        LineRow("four memories over", "Memory125-128 = 4294967296", "MemEdit125_128!");

        // Decimal numbers count as 0 beyond the largest signed 64-bit value.
        LineRow("largest decimal", "Memory148 = 9223372036854775807",
                "MemEdit148_155=9223372036854775807");
        // This is 2 to the power 63. It becomes 0 before the limits are checked, and 0 lies within
        // them, so the result is an accepted 0 and not "MemEdit148_155!".
        LineRow("one above largest decimal", "Memory148 = 9223372036854775808", "MemEdit148_155=0");
        LineRow("far above", "Memory148 = 18446744073709551616", "MemEdit148_155=0");
        // 32 digits, far more than the 19 of the largest decimal, yet the value is 42. Size has to
        // be judged by the value and not by the count of digits.
        LineRow("leading zeros", "Memory148 = " + zeros30.toLatin1() + "42", "MemEdit148_155=42");
        LineRow("leading zeros dropped", "Memory004 = 007", "MemEdit004=7");
        LineRow("list value too large", "Memory000 = 9223372036854775808", "MemList000#0");

        // Hexadecimal: the last 16 digits are the low half.
        LineRow("hex one", "Memory140-155 = 1", "MemEdit140_155h=" + QString(31, '0') + "1");
        LineRow("hex lower case", "Memory140-155 = abc",
                "MemEdit140_155h=" + QString(29, '0') + "ABC");
        // "s" and "t" are no hexadecimal digits, so the first run of digits in "start" is the
        // single "a".
        LineRow("hex digits in a word", "Memory140-155 = start",
                "MemEdit140_155h=" + QString(31, '0') + "A");
        LineRow("hex 32 digits", "Memory140-155 = 0102030405060708090a0B0C0D0E0F10",
                "MemEdit140_155h=0102030405060708090A0B0C0D0E0F10");
        LineRow("hex leading zeros", "Memory140-155 = " + zeros30.toLatin1() + "00000000FF",
                "MemEdit140_155h=" + QString(30, '0') + "FF");
        LineRow("hex 33 digits that fit", "Memory140-155 = 0" + QByteArray(32, 'F'),
                "MemEdit140_155h=" + QString(32, 'F'));
        // The last 16 digits are the low half, here all zeros. The 17 before them, a 1 and 16
        // zeros, need 65 bits, so the high half counts as 0 and the whole number does too. In the
        // row above the extra digit is a zero, and all 128 bits are kept.
        LineRow("hex high half too large", "Memory140-155 = 1" + QByteArray(32, '0'),
                "MemEdit140_155h=" + QString(32, '0'));

        // Lists.
        LineRow("list last item", "Memory000 = 7", "MemList000#7");
        LineRow("list beyond items", "Memory000 = 8", "MemList000!");
        LineRow("list empty value", "Memory000 =", "MemList000#0");
        LineRow("tone code", "Memory021 = 65", "MemList021#1");
        LineRow("tone Blarp", "Memory021 = 66", "MemList021#12");
        // For this list a byte that is no tone code selects item 12, the last of its 13, the same
        // item as 66. Above 255 the value is rejected instead.
        LineRow("not a tone code", "Memory021 = 200", "MemList021#12");
        LineRow("largest byte", "Memory021 = 255", "MemList021#12");
        LineRow("above a byte", "Memory021 = 256", "MemList021!");
        // 321 is 256 + 65. If the value were cut to its low byte before the check, it would pass
        // for tone code 65 and select item 1.
        LineRow("above a byte, low byte a tone", "Memory021 = 321", "MemList021!");

        // The previous series' baud rates start two lower.
        LineRow("previous 5", "Memory000 = 5", "MemList000#3", true);
        // Two is taken off and the result stops at 0, so 2, 1 and 0 all select the first item. The
        // subtraction comes before the check against the 8 items: 9 becomes 7, the last item, and
        // is accepted, while 10 becomes 8 and is rejected.
        LineRow("previous 2", "Memory000 = 2", "MemList000#0", true);
        LineRow("previous 1", "Memory000 = 1", "MemList000#0", true);
        LineRow("previous 0", "Memory000 = 0", "MemList000#0", true);
        LineRow("previous 9", "Memory000 = 9", "MemList000#7", true);
        LineRow("previous 10", "Memory000 = 10", "MemList000!", true);
        // The shift belongs to MemList000. Another list keeps its value even in a file of the
        // previous series.
        LineRow("previous other list", "Memory001 = 2", "MemList001#2", true);
        LineRow("current 5", "Memory000 = 5", "MemList000#5");
        LineRow("current 1", "Memory000 = 1", "MemList000#1");

        // Beyond the 78 characters that a line was once limited to.
        LineRow("long space", "Memory004 =" + QByteArray(10000, ' ') + "12", "MemEdit004=12");
        LineRow("long tail", "Memory004 = 12" + QByteArray(10000, 'x'), "MemEdit004=12");
        // As long as a line may be, and one byte longer.
        const qsizetype limit = SETTINGS_LINE_LIMIT;
        // "Memory004 = " is 12 bytes and "255" is 3, so limit - 15 zeros make the line exactly as
        // long as allowed. The hexadecimal row has 16 bytes in front, hence limit - 19.
        LineRow("long zeros", "Memory004 = " + QByteArray(limit - 15, '0') + "255",
                "MemEdit004=255");
        LineRow("long hex", "Memory140-155 = " + QByteArray(limit - 19, '0') + "ABC",
                "MemEdit140_155h=" + QString(29, '0') + "ABC");
        LineRow("too long zeros", "Memory004 = " + QByteArray(limit - 14, '0') + "255", "");
        LineRow("too long hex", "Memory140-155 = " + QByteArray(limit - 18, '0') + "ABC", "");
        // 15 bytes in front and limit - 14 after them make one byte too many. The value itself is
        // short and complete, but the line is refused as a whole and not cut at the limit.
        LineRow("too long tail", "Memory004 = 12 " + QByteArray(limit - 14, 'x'), "");
    }
    void line()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, previousSeries);
        QFETCH(QString, expected);
        const auto series = previousSeries ? SettingsSeries::Previous : SettingsSeries::Current;
        const std::optional<SettingsAssignment> assignment =
            ReadSettingsLine(line, controls, series);
        // A line without an assignment gives a null string, which Qt treats as equal to the empty
        // text in the table.
        QCOMPARE(assignment ? Describe(*assignment) : QString(), expected);
    }

    void lineParts_data()
    {
        AddLineColumns();
        LineRow("no keyword", "Notes = 1", "not a memory line");
        LineRow("keyword cut short", "Memo", "not a memory line");
        LineRow("number cut short", "Memory04", "no whole key");
        LineRow("second number cut short", "Memory042-04", "no whole key");
        LineRow("no such key", "Memory999 = 1", "unknown key 999");
        LineRow("no such pair", "memory042-099 = 1", "unknown key 042-099");
        LineRow("plain", "Memory004 = 12",
                "key 004, value from 9, digits 12 at 12, number 12; MemEdit004=12");
        // Positions count from the start of the line. The keyword and the pair take 13 characters,
        // so the value starts at 13, and after the colon and the blank the digits start at 15. The
        // character after the key need not be an equals sign.
        LineRow("pair", "MEMORY042-043: 500 x",
                "key 042-043, value from 13, digits 500 at 15, number 500; MemEdit042_043=500");
        LineRow("sign and tail", "Memory004=-12abc",
                "key 004, value from 9, digits 12 at 11, number 12; MemEdit004=12");
        LineRow("no digits",
                "Memory004 =", "key 004, value from 9, no digits, number 0; MemEdit004=0");
        LineRow("decimal beyond 64-bit", "Memory042-043 = 99999999999999999999",
                "key 042-043, value from 13, digits 99999999999999999999 at 16, number 0, "
                "too large; MemEdit042_043=0");
        LineRow("hexadecimal", "Memory140-155 = abc",
                "key 140-155, value from 13, digits abc at 16, number 2748; "
                "MemEdit140_155h=" +
                    QString(29, '0') + "ABC");
        // 33 digits. The 17 in front overflow the high half, which becomes 0, while the low half
        // keeps its 16 F digits, or 18446744073709551615. "too large" records the loss, though the
        // assignment itself is still accepted.
        LineRow("hexadecimal beyond 128 bits", "Memory140-155 = 1" + QByteArray(32, 'F'),
                "key 140-155, value from 13, digits 1" + QString(32, 'F') +
                    " at 16, number 18446744073709551615, too large; MemEdit140_155h=" +
                    QString(16, '0') + QString(16, 'F'));
        LineRow("hexadecimal high half", "Memory140-155=1" + QByteArray(16, '0'),
                "key 140-155, value from 13, digits 1" + QString(16, '0') +
                    " at 14, number 0x10000000000000000; MemEdit140_155h=" + QString(15, '0') +
                    "1" + QString(16, '0'));
        LineRow("tone code", "Memory021 = 76",
                "key 021, value from 9, digits 76 at 12, number 76; MemList021#6");
        // The number stays as written in the line, 1, and the assignment shows the item after the
        // shift, 0. The flag explains the difference between the two.
        LineRow("previous baud rate", "Memory000 = 1",
                "key 000, value from 9, digits 1 at 12, number 1, previous baud rate; "
                "MemList000#0",
                true);
        LineRow("current baud rate", "Memory000 = 1",
                "key 000, value from 9, digits 1 at 12, number 1; MemList000#1");
    }
    void lineParts()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, previousSeries);
        QFETCH(QString, expected);
        const auto series = previousSeries ? SettingsSeries::Previous : SettingsSeries::Current;
        const SettingsKeys keys(controls);
        const SettingsLineParts parts = ReadSettingsLineParts(line, keys, series);
        QCOMPARE(DescribeParts(line, parts), expected);
        // The parts explain the reader's own result for the line.
        const std::optional<SettingsAssignment> assignment = ReadSettingsLine(line, keys, series);
        // Both functions must agree on what counts as a setting. A value outside its limits is one
        // as well, since it has an assignment that merely isn't accepted.
        QCOMPARE(assignment.has_value(), parts.kind == SettingsLineParts::Kind::Setting);
        if (assignment)
            QCOMPARE(Describe(parts.assignment), Describe(*assignment));
    }

    void file_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<SettingsSeries>("series");
        QTest::addColumn<QStringList>("applied");

        const SettingsSeries none = SettingsSeries::None;
        const SettingsSeries current = SettingsSeries::Current;
        const SettingsSeries previous = SettingsSeries::Previous;
        const QStringList one = {"MemEdit004=12"};

        QTest::newRow("empty") << QByteArray() << none << QStringList();
        QTest::newRow("no header") << QByteArray("Memory004 = 12\n") << none << QStringList();
        QTest::newRow("header without end")
            << QByteArray("[RURe4 SETTINGS FILES\nMemory004 = 12\n") << none << QStringList();
        QTest::newRow("other header")
            << QByteArray("[RURe5 SETTINGS FILES]\nMemory004 = 12\n") << none << QStringList();
        // The header must match in case, although the keyword "Memory" in the lines after it need
        // not.
        QTest::newRow("header in lower case")
            << QByteArray("[rure4 settings files]\nMemory004 = 12\n") << none << QStringList();
        QTest::newRow("header longer")
            << QByteArray("[RURe4 SETTINGS FILES ]\nMemory004 = 12\n") << none << QStringList();
        QTest::newRow("header very long") << "[" + QByteArray(100000, 'x') + "]\nMemory004 = 12\n"
                                          << none << QStringList();
        QTest::newRow("LF") << header + "Memory004 = 12\n" << current << one;
        QTest::newRow("CR LF") << QByteArray("[RURe4 SETTINGS FILES]\r\n\r\nMemory004 = 12\r\n")
                               << current << one;
        QTest::newRow("CR") << QByteArray("[RURe4 SETTINGS FILES]\r\rMemory004 = 12\r") << current
                            << one;
        QTest::newRow("no line end")
            << header + "Memory004 = 123" << current << QStringList{"MemEdit004=123"};
        // The three bytes of the mark come before the bracket and are passed over, like the line
        // of text in the next row.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + header + "Memory004 = 12\n"
                                         << current << one;
        QTest::newRow("text before the header") << "saved by hand\n" + header + "Memory004 = 12\n"
                                                << current << one;
        QTest::newRow("line right after the header")
            << QByteArray("[RURe4 SETTINGS FILES]Memory004 = 12") << current << one;
        // The header alone decides the series, and the series changes the result: 5 selects item 3
        // here, but item 5 under the current header.
        QTest::newRow("previous series") << QByteArray("[RIRa3 SETTINGS FILES]\n\nMemory000 = 5\n")
                                         << previous << QStringList{"MemList000#3"};
        // Blanks, tabs and vertical tabs before a memory line are skipped when a file is read.
        // Lines of other kinds, section names among them, are passed over and don't end the
        // settings.
        QTest::newRow("blank, indented and other lines")
            << header + "; comment\n\n \t\v Memory004 = 12\n[Section]\n\r\n   \nMemory041 = 20\n"
            << current << QStringList{"MemEdit004=12", "MemEdit041=20"};
        // The callback is also given the rejected value, and both values of a repeated key, so it
        // is left to the caller what to do with them.
        QTest::newRow("in file order, rejected lines too")
            << header + "Memory004 = 1\nMemory041 = 99\nMemory004 = 2\n"
            << current << QStringList{"MemEdit004=1", "MemEdit041!", "MemEdit004=2"};
        // CR, LF and CR LF all end a line. Where two ends meet, as in "\r\r" or "\n\r", the empty
        // line between them is skipped.
        QTest::newRow("line ends mixed")
            << header + "Memory004 = 1\r\rMemory004 = 2\n\rMemory004 = 3\r\n"
            << current << QStringList{"MemEdit004=1", "MemEdit004=2", "MemEdit004=3"};
        // Header and semicolons fill 65536 - 8 = 65528 bytes and the line end takes one more.
        // Seven bytes of the block are left, so it ends after "Memory0" and the rest of the key
        // comes with the next one.
        QTest::newRow("memory line across the reader's 64 KB block")
            << header + QByteArray(65536 - header.size() - 8, ';') + "\nMemory042-043 = 1000\n"
            << current << QStringList{"MemEdit042_043=1000"};
        QTest::newRow("other lines ending in CR")
            << QByteArray("[RURe4 SETTINGS FILES]\r; note\rMemory004 = 12 tail\rMemory041 = 9\r")
            << current << QStringList{"MemEdit004=12", "MemEdit041=9"};
        QTest::newRow("other line longer than the reader's block")
            << header + "; " + QByteArray(200000, 'x') + "\r\nMemory004 = 12\n"
            << current << one;
        QTest::newRow("text after a value, longer than the reader's block")
            << header + "Memory004 = 12 " + QByteArray(65000, 'x') + "\rMemory041 = 9\n"
            << current << QStringList{"MemEdit004=12", "MemEdit041=9"};
        // The line is within the length limit, so it is read, but its number is far beyond 64 bits
        // and counts as 0.
        QTest::newRow("long line before a short one")
            << header + "Memory004 = " + QByteArray(65000, '9') + "\nMemory041 = 9\n"
            << current << QStringList{"MemEdit004=0", "MemEdit041=9"};
        // Longer than a line may be: passed over, the lines around still read.
        QTest::newRow("too long a value among settings")
            << header + "Memory060 = 7\nMemory004 = 12 " + QByteArray(200000, 'x') +
                   "\rMemory041 = 9\n"
            << current << QStringList{"MemEdit060=7", "MemEdit041=9"};
        QTest::newRow("too long a number among settings")
            << header + "Memory060 = 7\r\nMemory004 = " + QByteArray(3'000'000, '9') +
                   "\r\nMemory041 = 9\r\n"
            << current << QStringList{"MemEdit060=7", "MemEdit041=9"};
        // The digits come after more blanks than a whole line may hold. Nothing at all is reported
        // for 004, neither a 0 for a value without digits nor a rejected one, and the last line is
        // read although it has no line end.
        QTest::newRow("too long in blanks and then a setting")
            << header + "Memory004 =" + QByteArray(SETTINGS_LINE_LIMIT, ' ') + "12\nMemory041 = 9"
            << current << QStringList{"MemEdit041=9"};
    }
    void file()
    {
        QFETCH(QByteArray, file);
        QFETCH(SettingsSeries, series);
        QFETCH(QStringList, applied);
        SettingsSeries found = SettingsSeries::None;
        QCOMPARE(ReadAll(file, &found), applied);
        QCOMPARE(found, series);
    }

    void dataPastTheSizeLimit_data()
    {
        QTest::addColumn<bool>("readOnce");
        QTest::newRow("a file that never ends") << false;
        QTest::newRow("a pipe that never ends") << true;
    }
    // Reading stops at the size limit, and the input tells why.
    void dataPastTheSizeLimit()
    {
        QFETCH(bool, readOnce);
        // The input starts with a header and one setting, and goes on with comment lines. Reading
        // it can end only because LimitedInput stops it.
        EndlessInput endless(readOnce, header + "Memory004 = 12\n", "; a comment\n");
        LimitedInput input(endless);
        QStringList applied;
        const SettingsSeries series = ReadSettingsFile(
            input, controls, [&](const SettingsAssignment &a) { applied << Describe(a); });
        QCOMPARE(series, SettingsSeries::Current);
        QCOMPARE(applied, QStringList{"MemEdit004=12"});
        // The series and the setting above look just like those of a complete file. A caller has
        // to ask Failed() after reading to learn that the input was cut off.
        QVERIFY(input.Failed());
        QCOMPARE(input.errorString(),
                 QString("Larger than 256 MiB; a settings file is a few kilobytes"));
        QCOMPARE(input.read(1), QByteArray());
    }

    // A 79-character header was the longest that had to be read; longer ones
    // do not match either, and the reader finds the end of each.
    void headerAfterLongBracketedText()
    {
        const QByteArray longHeader = "[" + QByteArray(77, 'x') + "]";
        QCOMPARE(longHeader.size(), 79);
        // Starts as Current so that None below can only have come from the reader.
        SettingsSeries series = SettingsSeries::Current;
        // The first text in brackets decides. It doesn't match, so the proper header after it is
        // no longer looked for and nothing is applied.
        QCOMPARE(ReadAll(longHeader + "\n" + header + "Memory004 = 12\n", &series), QStringList());
        QCOMPARE(series, SettingsSeries::None);
    }

    // The table built once per list of controls finds what a walk over the
    // controls would: the first control whose numbers begin with the key.
    void keysFindTheFirstControl_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("control");
        // The numbers are positions in the list of controls at the top, and -1 means not found. A
        // control inserted there shifts the ones after it, and these rows have to follow.
        QTest::newRow("list") << QByteArray("000") << 0;
        QTest::newRow("single edit") << QByteArray("004") << 2;
        QTest::newRow("first memory of a range") << QByteArray("042") << 5;
        // Find takes a range with an underscore, as in the names of the controls, while a line in
        // a file writes it with a hyphen.
        QTest::newRow("whole range") << QByteArray("042_043") << 5;
        QTest::newRow("hexadecimal edit") << QByteArray("140") << 8;
        QTest::newRow("hexadecimal range") << QByteArray("140_155") << 8;
        QTest::newRow("second memory of a range") << QByteArray("043") << -1;
        QTest::newRow("shorter range") << QByteArray("140_153") << -1;
        QTest::newRow("no such memory") << QByteArray("999") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void keysFindTheFirstControl()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, control);
        QCOMPARE(SettingsKeys(controls).Find(key), control);
    }

    void theFirstOfTwoControlsWithTheSameNumbersWins()
    {
        const QList<SettingsControl> twice = {
            {"SeriesEdit", false, 0}, {"MemEdit004_005", false, 0}, {"MemList004", false, 2}};
        const SettingsKeys keys(twice);
        // Both MemEdit004_005 and MemList004 begin with 004, and the earlier one is found. The
        // result is 1 and not 0 because SeriesEdit, though no memory control, still takes up an
        // index.
        QCOMPARE(keys.Find("004"), 1);
        QCOMPARE(keys.Find("004_005"), 1);
        QCOMPARE(keys.Find("ies"), -1);
    }

    void unknownControlIndexNeverHandedOn()
    {
        // Names that are not memory controls are never matched, even where
        // their eighth to tenth characters equal the key.
        const QList<SettingsControl> odd = {{"SeriesEdit", false, 0}, {"MemEdit004", false, 0}};
        // "dit" stands in SeriesEdit where a memory control has its first number, so comparing
        // those three characters alone would match it.
        const auto assignment = ReadSettingsLine("Memorydit = 1", odd, SettingsSeries::Current);
        QVERIFY(!assignment);
        const auto found = ReadSettingsLine("Memory004 = 1", odd, SettingsSeries::Current);
        QVERIFY(found);
        // The index counts in the caller's list with the other control included, so it can be used
        // on that list directly.
        QCOMPARE(found->control, 1);
    }
};

RURE4_TEST_MAIN(SettingsReaderTest)
#include "tst_settingsreader.moc"
