// Text from devices, the system and files before it reaches a terminal.

#include "model/PrintableText.h"
#include "support/TestApplication.h"

#include <QTest>

// Checks that PrintableText turns control, bidirectional and malformed characters into visible
// backslash escapes while leaving ordinary text as it was. Qt Test runs the function with the
// _data suffix first, then calls the test of the same name once per row, so each row passes or
// fails by itself. Each row pairs raw text with the exact output expected.
class PrintableTextTest : public QObject
{
    Q_OBJECT

private slots:
    void escapesWhatATerminalWouldActOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printable");
        QTest::newRow("plain") << QStringLiteral("SIM0001") << QStringLiteral("SIM0001");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("escape sequence") << QStringLiteral("AB\x1b[2J\x1b]0;owned\x07")
                                         << QStringLiteral("AB\\x1b[2J\\x1b]0;owned\\x07");
        QTest::newRow("carriage return")
            << QStringLiteral("ok\rFAIL") << QStringLiteral("ok\\rFAIL");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        // The explicit length 4 (a, 0x08, NUL, b) keeps the NUL inside the string; without it,
        // fromLatin1 would stop there.
        QTest::newRow("backspace and NUL")
            << QString::fromLatin1("a\x08\0b", 4) << QStringLiteral("a\\x08\\x00b");
        QTest::newRow("delete") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        // The character is appended separately because a hex escape takes every hex digit after
        // it: "\x9b2J" would be read as 0x9b2 followed by J.
        QTest::newRow("C1 control sequence introducer")
            << QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2J")
            << QStringLiteral("a\\x9b2J");
        QTest::newRow("right-to-left override")
            << QStringLiteral("abc") + QChar(0x202e) + QStringLiteral("fed")
            << QStringLiteral("abc\\u202efed");
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")
                                        << QStringLiteral("a\\u2028b");
        QTest::newRow("a lone half of a character")
            << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")
            << QStringLiteral("a\\ud800b");
        // QString holds this as two surrogates, yet one eight-digit escape is expected, so the
        // pair must be judged as a whole, unlike the lone half above.
        QTest::newRow("tag character beyond U+FFFF")
            << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041")
            << QStringLiteral("a\\U000e0041");
        QTest::newRow("letters of other scripts stay")
            << QStringLiteral("Zähler Ω 計") << QStringLiteral("Zähler Ω 計");
        QTest::newRow("a character beyond U+FFFF stays")
            << QString::fromUcs4(U"key \U0001F511") << QString::fromUcs4(U"key \U0001F511");
        // Backslashes are not doubled, so output cannot be turned back into its source: a real
        // escape character after "C:" would print the same.
        QTest::newRow("a backslash stays")
            << QStringLiteral("C:\\x1b") << QStringLiteral("C:\\x1b");
    }
    void escapesWhatATerminalWouldActOn()
    {
        // The names and types fetched must match the columns added in the data function.
        QFETCH(QString, text);
        QFETCH(QString, printable);
        QCOMPARE(PrintableText(text), printable);
        // Once is enough.
        QCOMPARE(PrintableText(printable), printable);
    }
};

RURE4_TEST_MAIN(PrintableTextTest)
#include "tst_printabletext.moc"
