// rure4-cli's JSON text: the per-unit object as one line of JSON Lines, the
// leading keys, and the escapes that keep a device's text from a terminal.

#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "support/TestApplication.h"

#include <QJsonDocument>
#include <QTest>

namespace
{

// Only the port and the serial number are set. What stays at its default shows up in the expected
// lines, such as "usb_path":null.
SerialPortDevice Unit()
{
    SerialPortDevice unit;
    unit.portName = QStringLiteral("ttyUSB0");
    unit.serialNumber = QStringLiteral("SIM0001");
    return unit;
}

} // namespace

// QTest keeps table columns in QVariant, which needs the type declared. The macro specializes a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(UnitOutcome)

class JsonOutputTest : public QObject
{
    Q_OBJECT

private slots:
    // Whole lines are compared byte by byte, the final newline included, because the order of keys
    // is part of the promise: schema, command, status and detail lead, and the rest follow
    // alphabetically from duration_ms to usb_path.
    void aUnitIsOneCompactLineWithItsSchemaFirst_data()
    {
        QTest::addColumn<UnitOutcome>("outcome");
        QTest::addColumn<QByteArray>("line");

        UnitOutcome passed;
        passed.detail = QStringLiteral("adjusted 003");
        passed.identification.identified = true;
        // The two characters are written apart, as "series":"4" and "revision":"e". Without an
        // identity, as in the failed row, both are null, and so is outdated.
        passed.identification.identity = {'4', 'e'};
        passed.settingsSha256 = QString(64, QLatin1Char('a'));
        QTest::newRow("passed")
            << passed
            << QByteArray(
                   "{\"schema\":1,\"command\":\"send\",\"status\":0,\"detail\":\"adjusted 003\","
                   "\"duration_ms\":0,\"error\":null,\"firmware_after\":null,"
                   "\"firmware_before\":null,\"image_sha256\":null,\"link_error\":null,"
                   "\"outdated\":true,\"passed\":true,"
                   "\"port\":\"ttyUSB0\",\"revision\":\"e\",\"serial\":\"SIM0001\",\"series\":"
                   "\"4\","
                   "\"settings_sha256\":\"" +
                   QByteArray(64, 'a') + "\",\"started\":null,\"time\":null,\"usb_path\":null}\n");

        UnitOutcome failed;
        failed.status = ExitStatus::Link;
        failed.failure = QStringLiteral("link error 3: no reply");
        // Assigning even a null string makes the key appear, as "file":null. The passed outcome
        // does not touch file, and its line has no such key.
        failed.file = QString();
        QTest::newRow("failed")
            << failed
            << QByteArray(
                   "{\"schema\":1,\"command\":\"send\",\"status\":3,\"detail\":\"\","
                   "\"duration_ms\":0,\"error\":\"link error 3: no reply\",\"file\":null,"
                   "\"firmware_after\":null,\"firmware_before\":null,\"image_sha256\":null,"
                   "\"link_error\":null,"
                   "\"outdated\":null,\"passed\":false,\"port\":\"ttyUSB0\",\"revision\":null,"
                   "\"serial\":\"SIM0001\",\"series\":null,\"settings_sha256\":null,"
                   "\"started\":null,\"time\":null,\"usb_path\":null}"
                   "\n");
    }

    void aUnitIsOneCompactLineWithItsSchemaFirst()
    {
        QFETCH(UnitOutcome, outcome);
        QFETCH(QByteArray, line);
        const QByteArray made = UnitJsonLine(QStringLiteral("send"), Unit(), outcome);
        QCOMPARE(made, line);
        // The object of a unit in a whole document (--all) is the written-out
        // line without the document's own leading keys.
        QJsonObject written = QJsonDocument::fromJson(line).object();
        // Text that cannot be parsed yields an empty object, so this stops a badly written
        // expected line before keys are taken out of it. Comparing objects ignores the order of
        // keys, which the byte comparison above has already covered.
        QVERIFY(!written.isEmpty());
        written.remove(QStringLiteral("schema"));
        written.remove(QStringLiteral("command"));
        written.remove(QStringLiteral("time"));
        QCOMPARE(UnitJson(Unit(), outcome), written);
    }

    void aDocumentOfLeadingKeysOnly()
    {
        const QJsonObject start = JsonDocumentStart(QStringLiteral("list"), 0);
        // Indented text ends with a newline and compact text does not, so the newline of a JSON
        // Lines entry is no part of what JsonText returns.
        QCOMPARE(JsonText(start, true),
                 QByteArray(
                     "{\n    \"schema\": 1,\n    \"command\": \"list\",\n    \"status\": 0\n}\n"));
        QCOMPARE(JsonText(start, false),
                 QByteArray("{\"schema\":1,\"command\":\"list\",\"status\":0}"));
        QCOMPARE(JsonText({}, false), QByteArray("{}"));
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("ESC, BEL, CR")
            << QStringLiteral("a\x1b[2J\x07\r") << QByteArray("a\\u001b[2J\\u0007\\r");
        QTest::newRow("DEL") << QStringLiteral("\x7f") << QByteArray("\\u007f");
        QTest::newRow("C1 CSI") << QString(QChar(0x9b)) << QByteArray("\\u009b");
        QTest::newRow("right-to-left override") << QString(QChar(0x202e)) << QByteArray("\\u202e");
        QTest::newRow("line separator") << QString(QChar(0x2028)) << QByteArray("\\u2028");
        // Above U+FFFF the escape is a surrogate pair. U+E0041 less 0x10000 is 0xD0041; its upper
        // ten bits, 0x340, give D800 + 340 = DB40, and its lower ten, 0x41, give DC00 + 41 = DC41.
        QTest::newRow("tag above U+FFFF")
            << QString::fromUcs4(U"\U000E0041") << QByteArray("\\udb40\\udc41");
        QTest::newRow("quotation mark, backslash")
            << QStringLiteral("\"\\") << QByteArray("\\\"\\\\");
        QTest::newRow("letters stay")
            << QStringLiteral("Zürich ✓") << QByteArray("Z\xc3\xbcrich \xe2\x9c\x93");
        // Also stored as a surrogate pair, yet it must stay as UTF-8: the choice goes by the whole
        // character, not by its halves.
        QTest::newRow("emoji stays")
            << QString::fromUcs4(U"\U0001F600") << QByteArray("\xf0\x9f\x98\x80");
    }

    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        const QJsonObject object{{QStringLiteral("serial"), text}};
        const QByteArray json = JsonText(object, false);
        QCOMPARE(json, "{\"serial\":\"" + written + "\"}");
        // The escapes change the spelling only; a parser gets the very same text back.
        QCOMPARE(QJsonDocument::fromJson(json).object(), object);
    }
};

RURE4_TEST_MAIN(JsonOutputTest)
#include "tst_jsonoutput.moc"
