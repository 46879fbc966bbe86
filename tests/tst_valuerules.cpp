/*
 * Tests the rules behind the value edits as plain functions, without a window: which characters a
 * field takes, how text is read into a value of up to 128 bits, when a change passes, how much of
 * an insertion fits, and what text and value remain on leaving. FieldOfEdit turns a control name
 * into a memory range, a number base and limits, and the change and exit tests hand its result to
 * the rule under test. Wide values are written in the rows as two 64-bit halves, the high one
 * first.
 */
#include "model/ValueEntry.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

// The largest value of one 64-bit half. It also stands for the reading of -1 and for decimal
// numbers too large for 64 bits.
constexpr quint64 ALL_ONES = ~quint64{0};

QString Repeat(const char *piece, int times)
{
    return QString::fromLatin1(piece).repeated(times);
}

} // namespace

// The rules get their input as arguments, so a test can be run alone or in another order.
class ValueRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The digits in the name give the first and last memory, and the closing h marks a hexadecimal
    // field. In these rows a field over several memories may use all its bytes can hold, 65535 for
    // two and 4294967295 for four, while a single memory can have tighter limits such as 8 to 64.
    void fieldsComeFromTheNameAndTheTables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("hexadecimal");
        QTest::addColumn<quint64>("minimumLow");
        QTest::addColumn<quint64>("maximumHigh");
        QTest::addColumn<quint64>("maximumLow");
        // The ull suffix is needed: QTest expects each cell to have exactly the type of its
        // column, and a plain 0 would be an int where quint64 is declared.
        QTest::newRow("004") << "MemEdit004" << 4 << 4 << false << 0ull << 0ull << 255ull;
        QTest::newRow("041") << "MemEdit041" << 41 << 41 << false << 8ull << 0ull << 64ull;
        QTest::newRow("042-043") << "MemEdit042_043" << 42 << 43 << false << 0ull << 0ull
                                 << 65535ull;
        QTest::newRow("060") << "MemEdit060" << 60 << 60 << false << 1ull << 0ull << 32ull;
        QTest::newRow("125-128") << "MemEdit125_128" << 125 << 128 << false << 0ull << 0ull
                                 << 4294967295ull;
        QTest::newRow("140-155") << "MemEdit140_155h" << 140 << 155 << true << 0ull << ALL_ONES
                                 << ALL_ONES;
    }
    void fieldsComeFromTheNameAndTheTables()
    {
        QFETCH(QString, name);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, hexadecimal);
        QFETCH(quint64, minimumLow);
        QFETCH(quint64, maximumHigh);
        QFETCH(quint64, maximumLow);
        const MemoryField field = FieldOfEdit(name);
        QCOMPARE(field.first, first);
        QCOMPARE(field.last, last);
        QCOMPARE(field.hexadecimal, hexadecimal);
        // The high half of the minimum has no column, since it is 0 in all rows.
        QCOMPARE(field.minimum, (Value128{0, minimumLow}));
        QCOMPARE(field.maximum, (Value128{maximumHigh, maximumLow}));
    }

    // A key is judged by its character. ASCII digits pass in both kinds of field, a to f in either
    // case just in hexadecimal ones, and the control characters for copy, backspace, paste, cut
    // and undo in both.
    void keyFilter_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("decimalPasses");
        QTest::addColumn<bool>("hexadecimalPasses");
        QTest::newRow("0") << QChar('0') << true << true;
        QTest::newRow("9") << QChar('9') << true << true;
        QTest::newRow("copy") << QChar(3) << true << true;
        QTest::newRow("backspace") << QChar(8) << true << true;
        QTest::newRow("paste") << QChar(22) << true << true;
        QTest::newRow("cut") << QChar(24) << true << true;
        QTest::newRow("undo") << QChar(26) << true << true;
        QTest::newRow("a") << QChar('a') << false << true;
        QTest::newRow("f") << QChar('f') << false << true;
        QTest::newRow("A") << QChar('A') << false << true;
        QTest::newRow("F") << QChar('F') << false << true;
        QTest::newRow("g") << QChar('g') << false << false;
        QTest::newRow("G") << QChar('G') << false << false;
        QTest::newRow("x") << QChar('x') << false << false;
        QTest::newRow("minus") << QChar('-') << false << false;
        QTest::newRow("plus") << QChar('+') << false << false;
        QTest::newRow("blank") << QChar(' ') << false << false;
        QTest::newRow("enter") << QChar('\r') << false << false;
        QTest::newRow("escape") << QChar(27) << false << false;
        // This is the answer for the character alone. In the window, Ctrl+A still selects the
        // text, as editingShortcuts checks.
        QTest::newRow("select all") << QChar(1) << false << false;
        QTest::newRow("redo") << QChar(25) << false << false;
        QTest::newRow("delete") << QChar(127) << false << false;
        // QChar::isDigit would accept this character, so the rule has to compare with 0 to 9
        // instead.
        QTest::newRow("arabic-indic three") << QChar(0x0663) << false << false;
        QTest::newRow("fullwidth one") << QChar(0xFF11) << false << false;
        QTest::newRow("superscript two") << QChar(0x00B2) << false << false;
        QTest::newRow("cyrillic a") << QChar(0x0430) << false << false;
        QTest::newRow("fullwidth A") << QChar(0xFF21) << false << false;
        QTest::newRow("greek alpha") << QChar(0x03B1) << false << false;
    }
    void keyFilter()
    {
        QFETCH(QChar, key);
        QFETCH(bool, decimalPasses);
        QFETCH(bool, hexadecimalPasses);
        QCOMPARE(KeyPasses(key, false), decimalPasses);
        QCOMPARE(KeyPasses(key, true), hexadecimalPasses);
    }

    // The text is read in two parts, the last 16 characters for the low half and what stands
    // before them for the high half. A part that is not hexadecimal counts as 0 by itself, and a
    // value beyond 128 bits becomes the largest one.
    void hexadecimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("high");
        QTest::addColumn<quint64>("low");
        QTest::newRow("empty") << "" << 0ull << 0ull;
        QTest::newRow("abc") << "abc" << 0ull << 0xABCull;
        QTest::newRow("upper and lower") << "aBcD" << 0ull << 0xABCDull;
        QTest::newRow("16 digits fill the low half") << "FFFFFFFFFFFFFFFF" << 0ull << ALL_ONES;
        QTest::newRow("17th digit opens the high half") << "1" + Repeat("0", 16) << 1ull << 0ull;
        QTest::newRow("32 digits")
            << "0102030405060708090A0B0C0D0E0F10" << 0x0102030405060708ull << 0x090A0B0C0D0E0F10ull;
        QTest::newRow("32 F") << Repeat("F", 32) << ALL_ONES << ALL_ONES;
        QTest::newRow("not hexadecimal") << "xyz" << 0ull << 0ull;
        QTest::newRow("prefix") << "0x1F" << 0ull << 0ull;
        QTest::newRow("sign") << "-1" << 0ull << 0ull;
        QTest::newRow("non-ASCII digit") << QString(QChar(0x0663)) << 0ull << 0ull;
        // Of these 18 characters the first two, 12, make the high part. The low part is fifteen
        // zeros and a g, so it reads as 0.
        QTest::newRow("low part not hexadecimal")
            << "12" + Repeat("0", 15) + "g" << 0x12ull << 0ull;
        QTest::newRow("high part not hexadecimal") << "1g" + Repeat("0", 15) + "5" << 0ull << 5ull;
        // 37 characters, yet nothing is cut off, because the first 20 are zeros. The 1 stands 17th
        // from the right and is the lowest digit of the high half.
        QTest::newRow("leading zeros beyond 32 digits")
            << Repeat("0", 20) + "1" + Repeat("0", 16) << 1ull << 0ull;
        QTest::newRow("beyond 128 bits saturates") << "1" + Repeat("0", 32) << ALL_ONES << ALL_ONES;
        // The 17 F digits in front of the last 16 characters are too many for the high half. That
        // settles both halves, whatever the low part holds.
        QTest::newRow("beyond 128 bits, low part not hexadecimal")
            << Repeat("F", 17) + Repeat("x", 16) << ALL_ONES << ALL_ONES;
    }
    void hexadecimalText()
    {
        QFETCH(QString, text);
        QFETCH(quint64, high);
        QFETCH(quint64, low);
        QCOMPARE(ReadHexText(text), (Value128{high, low}));
        QCOMPARE(TextValue(text, true), (Value128{high, low}));
    }

    // isNumber tells a real 0 from a text that is no number, since both have the value 0. The
    // value is a 64-bit pattern: negative numbers appear in two's complement, and numbers outside
    // the range stop at its nearest end.
    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<quint64>("value");
        QTest::newRow("empty") << "" << false << 0ull;
        QTest::newRow("0") << "0" << true << 0ull;
        QTest::newRow("007") << "007" << true << 7ull;
        QTest::newRow("4294967295") << "4294967295" << true << 4294967295ull;
        QTest::newRow("plus") << "+5" << true << 5ull;
        // Blanks and tabs around a number are skipped, but a blank inside it or a no-break space
        // makes the text no number.
        QTest::newRow("blanks") << " 42\t " << true << 42ull;
        // -1 has all 64 bits set, the same pattern as the largest unsigned number, so compared
        // with a field's maximum it counts as above it.
        QTest::newRow("minus one") << "-1" << true << ALL_ONES;
        QTest::newRow("minus zero") << "-0" << true << 0ull;
        QTest::newRow("most negative") << "-9223372036854775808" << true << (1ull << 63);
        QTest::newRow("below the most negative") << "-99999999999999999999" << true << (1ull << 63);
        QTest::newRow("largest signed") << "9223372036854775807" << true << 9223372036854775807ull;
        QTest::newRow("largest unsigned") << "18446744073709551615" << true << ALL_ONES;
        QTest::newRow("one beyond 64 bits") << "18446744073709551616" << true << ALL_ONES;
        QTest::newRow("twenty nines") << "99999999999999999999" << true << ALL_ONES;
        QTest::newRow("letters") << "abc" << false << 0ull;
        QTest::newRow("digits then letters") << "12abc" << false << 0ull;
        QTest::newRow("sign alone") << "-" << false << 0ull;
        QTest::newRow("two signs") << "--1" << false << 0ull;
        QTest::newRow("blank inside") << "1 2" << false << 0ull;
        QTest::newRow("hexadecimal prefix") << "$FF" << false << 0ull;
        QTest::newRow("arabic-indic digits")
            << QString(QChar(0x0663)) + QChar(0x0664) << false << 0ull;
        QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << false << 0ull;
        QTest::newRow("no-break space") << QString(QChar(0x00A0)) + "5" << false << 0ull;
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(quint64, value);
        const DecimalReading reading = ReadDecimalText(text);
        QCOMPARE(reading.isNumber, isNumber);
        QCOMPARE(reading.value, value);
        // The high half stays 0 for decimal text, also for negative numbers: the sign is not
        // carried into it.
        QCOMPARE(TextValue(text, false), (Value128{0, value}));
    }

    // Rows for the check made on a change while the user is still editing. The characters must
    // suit the field, the text must not be longer than maxCharacters, where 0 means no limit, and
    // the value must not be above the maximum. The minimum is left to the exit.
    void changeCheck_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("maxCharacters");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("empty") << "MemEdit041" << 2 << "" << true;
        QTest::newRow("7 in 041") << "MemEdit041" << 2 << "7" << true;
        QTest::newRow("70 above 64") << "MemEdit041" << 2 << "70" << false;
        QTest::newRow("64 is the maximum") << "MemEdit041" << 2 << "64" << true;
        // 3 is below 8 but may become 32; refusing it would make such numbers impossible to type.
        QTest::newRow("3 below the minimum") << "MemEdit041" << 2 << "3" << true;
        QTest::newRow("third character") << "MemEdit041" << 2 << "001" << false;
        QTest::newRow("99 above 32") << "MemEdit060" << 2 << "99" << false;
        QTest::newRow("0 below 1") << "MemEdit060" << 2 << "0" << true;
        QTest::newRow("255") << "MemEdit004" << 3 << "255" << true;
        QTest::newRow("256") << "MemEdit004" << 3 << "256" << false;
        QTest::newRow("fourth character") << "MemEdit004" << 3 << "0001" << false;
        QTest::newRow("negative") << "MemEdit004" << 3 << "-1" << false;
        // Its value is 0 and its two characters fit, so it is the minus sign that refuses it.
        QTest::newRow("minus zero") << "MemEdit004" << 3 << "-0" << false;
        QTest::newRow("not a number") << "MemEdit004" << 3 << "abc" << false;
        QTest::newRow("not a number below the minimum") << "MemEdit060" << 2 << "x" << false;
        // Five characters are just what the field takes, so the blank is the reason and not the
        // length.
        QTest::newRow("blank inside a number") << "MemEdit042_043" << 5 << "65 53" << false;
        QTest::newRow("plus sign") << "MemEdit004" << 3 << "+7" << false;
        QTest::newRow("hex blanks") << "MemEdit140_155h" << 32 << "12 34 56 78" << false;
        QTest::newRow("hex not hexadecimal") << "MemEdit140_155h" << 32 << "0x12" << false;
        QTest::newRow("no limit on characters") << "MemEdit004" << 0 << "0001" << true;
        QTest::newRow("site code maximum") << "MemEdit125_128" << 10 << "4294967295" << true;
        QTest::newRow("site code above") << "MemEdit125_128" << 10 << "4294967296" << false;
        // With no limit on length, the value has to refuse this text. Wrapped round to 0 it would
        // pass, so the reading stops at the largest 64-bit number instead.
        QTest::newRow("beyond 64 bits") << "MemEdit125_128" << 0 << "18446744073709551616" << false;
        QTest::newRow("hex empty") << "MemEdit140_155h" << 32 << "" << true;
        QTest::newRow("hex lower case") << "MemEdit140_155h" << 32 << "e" << true;
        QTest::newRow("hex 32 F") << "MemEdit140_155h" << 32 << Repeat("F", 32) << true;
        QTest::newRow("hex 33rd character") << "MemEdit140_155h" << 32 << Repeat("0", 33) << false;
    }
    // Judges the characters alone: length and value play no part, and an empty text has nothing to
    // refuse.
    void fieldMayHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hexadecimal");
        QTest::addColumn<bool>("holds");
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("digits") << "0123456789" << false << true;
        QTest::newRow("hex digits, both cases") << "09afAF" << true << true;
        QTest::newRow("hex letter in a decimal field") << "1a" << false << false;
        QTest::newRow("letter beyond F") << "1g" << true << false;
        QTest::newRow("blank") << "65 535" << false << false;
        QTest::newRow("hex blanks") << "12 34 56 78" << true << false;
        QTest::newRow("leading blank") << " 42" << false << false;
        QTest::newRow("minus") << "-1" << false << false;
        QTest::newRow("plus") << "+7" << false << false;
        QTest::newRow("line break") << "12\n" << false << false;
        QTest::newRow("other digits") << QString(QChar(0x0663)) << false << false;
        QTest::newRow("full-width digit") << QString(QChar(0xFF11)) << true << false;
        QTest::newRow("hex prefix") << "0x1F" << true << false;
    }
    void fieldMayHold()
    {
        QFETCH(QString, text);
        QFETCH(bool, hexadecimal);
        QFETCH(bool, holds);
        QCOMPARE(FieldMayHold(text, hexadecimal), holds);
    }

    // before and after are the texts around a change. The inserted piece is what they do not share
    // at the front and the end; it is cut from its end to the room that maxCharacters leaves, and
    // the caret goes behind the part kept.
    void fitInsertion_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("maxCharacters");
        QTest::addColumn<QString>("fitted");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selectionStart"); // -1: not known
        QTest::addColumn<int>("selectionLength");
        auto row = [](const char *name, const QString &before, const QString &after, int max,
                      const QString &fitted, int caret, int start = -1, int length = 0) {
            QTest::newRow(name) << before << after << max << fitted << caret << start << length;
        };
        row("fits", "2", "234", 3, "234", 3);
        row("pasted over everything", "2", "1234", 3, "123", 3);
        row("pasted after a digit", "1", "1234", 3, "123", 3);
        // The 1 in front and the 2 at the end are shared, so abc was inserted. One of three places
        // is free: the a stays, and the caret stands behind it at 2.
        row("pasted in the middle", "12", "1abc2", 3, "1a2", 2);
        row("pasted over a selection", "123", "1453", 3, "143", 2);
        row("no room left", "123", "1234", 3, "123", 3);
        // Nothing fits, so the caret stays at the place of the insertion, 0, and does not jump to
        // the end.
        row("typed at the start when full", "123", "0123", 3, "123", 0);
        row("repeated digits", "11", "11111", 3, "111", 3);
        // The old text is not cut to the limit: 200 stays whole and the added 1 is dropped.
        row("already longer than the limit", "200", "2001", 2, "200", 3);
        row("no limit", "2", "12345", 0, "12345", 5);
        row("hex field", QString(30, '0'), QString(30, '0') + "ABCD", 32, QString(30, '0') + "AB",
            32);
        // The selection, one character from 0, says that the 2 was replaced. So all of 0012 is
        // new, and its first three characters stay.
        row("over the selected text, ending like it", "2", "0012", 3, "001", 3, 0, 1);
        // The same texts without the selection: the closing 2 looks like old text, so 001 counts
        // as inserted before it. Two of its characters fit, giving 002 with the caret at 2.
        row("without the selection, read from the texts", "2", "0012", 3, "002", 2);
        // The caret at 1 says that 121 went in between the two ones. One character fits, which
        // gives 111 with the caret at 2.
        row("at the caret, between equal digits", "11", "11211", 3, "111", 2, 1, 0);
        // With the caret at 2 the new text would have to begin with 12, but it begins with 1a. The
        // position is set aside and the texts are compared as if it were not known.
        row("a caret that does not fit the texts is not used", "12", "1abc2", 3, "1a2", 2, 2, 0);
    }
    void fitInsertion()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, maxCharacters);
        QFETCH(QString, fitted);
        QFETCH(int, caret);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        const FittedText result =
            FitInsertion(before, after, maxCharacters, selectionStart, selectionLength);
        QCOMPARE(result.text, fitted);
        QCOMPARE(result.caret, caret);
    }

    // Takes its rows from changeCheck_data further up. The limits come from the control name, the
    // length from the row.
    void changeCheck()
    {
        QFETCH(QString, edit);
        QFETCH(int, maxCharacters);
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(ChangePasses(text, FieldOfEdit(edit), maxCharacters), passes);
    }

    // Leaving limits the value to the field's range and settles the text. Plain decimal digits
    // within the limits stay as typed, other decimal texts are written afresh from the value, and
    // hexadecimal text is written in capitals at full width.
    void exitNormalisation_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<quint64>("high");
        QTest::addColumn<quint64>("low");
        QTest::newRow("3 below 8") << "MemEdit041"
                                   << "3"
                                   << "8" << 0ull << 8ull;
        QTest::newRow("200 above 64") << "MemEdit041"
                                      << "200"
                                      << "64" << 0ull << 64ull;
        QTest::newRow("empty 060") << "MemEdit060"
                                   << ""
                                   << "1" << 0ull << 1ull;
        QTest::newRow("empty 004") << "MemEdit004"
                                   << ""
                                   << "0" << 0ull << 0ull;
        QTest::newRow("007 stays") << "MemEdit004"
                                   << "007"
                                   << "007" << 0ull << 7ull;
        QTest::newRow("258") << "MemEdit042_043"
                             << "258"
                             << "258" << 0ull << 258ull;
        QTest::newRow("site code maximum") << "MemEdit125_128"
                                           << "4294967295"
                                           << "4294967295" << 0ull << 4294967295ull;
        QTest::newRow("beyond 64 bits") << "MemEdit125_128"
                                        << "99999999999999999999"
                                        << "4294967295" << 0ull << 4294967295ull;
        QTest::newRow("2 to the 64") << "MemEdit125_128"
                                     << "18446744073709551616"
                                     << "4294967295" << 0ull << 4294967295ull;
        // -5 is read as an unsigned number just below 2 to the 64, far above 255, so the maximum
        // is the result.
        QTest::newRow("negative counts as above") << "MemEdit004"
                                                  << "-5"
                                                  << "255" << 0ull << 255ull;
        QTest::newRow("minus zero") << "MemEdit004"
                                    << "-0"
                                    << "0" << 0ull << 0ull;
        QTest::newRow("plus sign dropped") << "MemEdit004"
                                           << "+7"
                                           << "7" << 0ull << 7ull;
        // The leading zero goes with the blanks, because the text is written from the value 42. In
        // the row with 007 there is nothing to drop and the zeros stay.
        QTest::newRow("blanks dropped") << "MemEdit004"
                                        << " 042 "
                                        << "42" << 0ull << 42ull;
        QTest::newRow("not a number is the minimum") << "MemEdit041"
                                                     << "abc"
                                                     << "8" << 0ull << 8ull;
        // The 12 in front is not used. The text as a whole is no number, so it counts as 0, which
        // is within the limits here.
        QTest::newRow("digits then letters") << "MemEdit004"
                                             << "12abc"
                                             << "0" << 0ull << 0ull;
        QTest::newRow("non-ASCII digit")
            << "MemEdit060" << QString(QChar(0x0663)) << "1" << 0ull << 1ull;
        QTest::newRow("hex abc") << "MemEdit140_155h"
                                 << "abc" << Repeat("0", 29) + "ABC" << 0ull << 0xABCull;
        QTest::newRow("hex empty") << "MemEdit140_155h"
                                   << "" << Repeat("0", 32) << 0ull << 0ull;
        QTest::newRow("hex lower case e") << "MemEdit140_155h"
                                          << "e" << Repeat("0", 31) + "E" << 0ull << 0xEull;
        // The 1 is the 17th digit from the right and lands in the high half; fifteen zeros in
        // front make up the 32 digits.
        QTest::newRow("hex 17 digits")
            << "MemEdit140_155h"
            << "1fedcba9876543210" << Repeat("0", 15) + "1FEDCBA9876543210" << 1ull
            << 0xFEDCBA9876543210ull;
        QTest::newRow("hex 32 digits stay")
            << "MemEdit140_155h"
            << "0102030405060708090a0b0c0d0e0f10"
            << "0102030405060708090A0B0C0D0E0F10" << 0x0102030405060708ull << 0x090A0B0C0D0E0F10ull;
        QTest::newRow("hex not hexadecimal") << "MemEdit140_155h"
                                             << "xyz" << Repeat("0", 32) << 0ull << 0ull;
        QTest::newRow("hex beyond 128 bits")
            << "MemEdit140_155h"
            << "1" + Repeat("0", 32) << Repeat("F", 32) << ALL_ONES << ALL_ONES;
    }
    void exitNormalisation()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(quint64, high);
        QFETCH(quint64, low);
        const ExitResult result = NormaliseOnExit(text, FieldOfEdit(edit));
        QCOMPARE(result.text, shown);
        QCOMPARE(result.value, (Value128{high, low}));
    }

    // count is the number of memories, and each gives two digits, leading zeros included.
    void hexadecimalFormat_data()
    {
        QTest::addColumn<quint64>("high");
        QTest::addColumn<quint64>("low");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero, 16 memories") << 0ull << 0ull << 16 << Repeat("00", 16);
        QTest::newRow("halves in order") << 0x0102030405060708ull << 0x090A0B0C0D0E0F10ull << 16
                                         << "0102030405060708090A0B0C0D0E0F10";
        QTest::newRow("one memory") << 0ull << 0xABull << 1 << "AB";
        QTest::newRow("eight memories") << 0ull << 0xFEDCBA9876543210ull << 8 << "FEDCBA9876543210";
        // The ninth byte, 7F, comes from the high half. The low half must keep its zeros in front
        // of the 1, or the text would be shorter than 18 digits.
        QTest::newRow("nine memories") << 0x7Full << 1ull << 9 << "7F0000000000000001";
    }
    void hexadecimalFormat()
    {
        QFETCH(quint64, high);
        QFETCH(quint64, low);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(Value128{high, low}, count), text);
    }

    // Decimal text is not padded, and the value is unsigned: with all bits set it is
    // 18446744073709551615 and not -1.
    void decimalFormat()
    {
        QCOMPARE(FormatDecimal(0), QString("0"));
        QCOMPARE(FormatDecimal(4294967295ull), QString("4294967295"));
        QCOMPARE(FormatDecimal(ALL_ONES), QString("18446744073709551615"));
    }
};

RURE4_TEST_MAIN(ValueRulesTest)
#include "tst_valuerules.moc"
