/*
 * Builds the JSON that the commands give out and turns it into bytes. Separate functions make the
 * objects for units, ports, settings, differences and findings, and JsonDocumentStart begins a
 * whole document, to which the callers add their own fields. Both ways out, PrintJson for an
 * indented document and UnitJsonLine for a unit on one line, go through JsonText, which puts the
 * identifying keys first and escapes characters that could act on a terminal. Nothing is kept
 * between calls.
 */
#include "cli/JsonOutput.h"

#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "cli/SettingsComparison.h"
#include "model/ControlNames.h"
#include "model/PrintableText.h"
#include "settings/SettingsWriter.h"

#include <QChar>
#include <QJsonDocument>
#include <QStringList>

namespace
{

// A string, or null when it is empty.
QJsonValue TextOrNull(const QString &text)
{
    // An empty text and one that was never known look alike to the reader: both become null, not
    // "".
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Four lowercase hexadecimal digits with leading zeros, as a string because JSON numbers have no
// hexadecimal form: 1027 gives "0403".
QString UsbNumber(int number)
{
    return QStringLiteral("%1").arg(number, 4, 16, QLatin1Char('0'));
}

// Qt escapes the controls below U+0020 in strings, and those outside them
// (the line feeds and the indentation) belong to the document.
bool NeedsEscape(char32_t character)
{
    return character >= 0x20 && ActsOnTerminal(character);
}

void AppendEscape(QString &text, char16_t unit)
{
    text += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
}

} // namespace

QJsonObject JsonDocumentStart(const QString &command, int status)
{
    // The order here does not reach the output, because QJsonObject sorts its keys; JsonText puts
    // these three in front again.
    return QJsonObject{{QStringLiteral("schema"), JSON_SCHEMA_VERSION},
                       {QStringLiteral("command"), command},
                       {QStringLiteral("status"), status}};
}

// The fields of the first list are present for each unit, with null for what is unknown, so a
// reader can count on the keys. Those added after the identification appear only when the outcome
// holds them.
QJsonObject UnitJson(const SerialPortDevice &unit, const UnitOutcome &outcome)
{
    // A unit that passed gets null for error and link_error, even if the outcome still carries a
    // failure text or a link error.
    const bool passed = outcome.status == ExitStatus::Success;
    QJsonObject object{
        {QStringLiteral("port"), unit.portName},
        {QStringLiteral("serial"), TextOrNull(unit.serialNumber)},
        {QStringLiteral("passed"), passed},
        {QStringLiteral("status"), StatusNumber(outcome.status)},
        {QStringLiteral("detail"), outcome.detail},
        {QStringLiteral("error"), passed ? QJsonValue(QJsonValue::Null) : outcome.failure},
        {QStringLiteral("series"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("revision"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("outdated"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("settings_sha256"), TextOrNull(outcome.settingsSha256)},
        {QStringLiteral("image_sha256"), TextOrNull(outcome.imageSha256)},
        {QStringLiteral("usb_path"), TextOrNull(unit.usbPath)},
        {QStringLiteral("started"),
         outcome.started.isValid() ? QJsonValue(outcome.started.toUTC().toString(Qt::ISODateWithMs))
                                   : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("duration_ms"), DurationMs(outcome)},
        {QStringLiteral("link_error"), passed || outcome.linkError == LinkError::None
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(LinkErrorCode(outcome.linkError))},
        {QStringLiteral("firmware_before"), TextOrNull(outcome.firmwareBefore)},
        {QStringLiteral("firmware_after"), TextOrNull(outcome.firmwareAfter)},
    };
    // Replaces the nulls set above. A unit that was not identified keeps them, so null for
    // outdated means unknown, which is not the same as false.
    if (outcome.identification.identified) {
        const DeviceIdentity &identity = outcome.identification.identity;
        object[QStringLiteral("series")] = QString(QLatin1Char(identity.series));
        object[QStringLiteral("revision")] = QString(QLatin1Char(identity.revision));
        object[QStringLiteral("outdated")] = FirmwareOutdated(identity.revision);
    }
    if (outcome.settings)
        object[QStringLiteral("settings")] = SettingsJson(*outcome.settings);
    // There are three cases: no key when the outcome has no file, null when it has an empty one,
    // otherwise the text.
    if (outcome.file)
        object[QStringLiteral("file")] = TextOrNull(*outcome.file);
    if (outcome.differences)
        object[QStringLiteral("differences")] = DifferencesJson(*outcome.differences);
    // An empty list leaves this key out, whereas an empty differences list above is still written
    // as [], which tells a comparison that found nothing from none made.
    if (!outcome.verifyDifferences.isEmpty()) {
        QJsonArray differing;
        for (const MemoryDifference &difference : outcome.verifyDifferences)
            differing.append(
                QJsonObject{{QStringLiteral("memory"), MemoryNumber(difference.memory)},
                            {QStringLiteral("file"), difference.file},
                            {QStringLiteral("unit"), difference.unit}});
        object[QStringLiteral("verify_differences")] = differing;
    }
    return object;
}

QJsonObject UnitsJsonDocument(const QString &command, ExitStatus status, const UnitOutcomes &units)
{
    QJsonObject document = JsonDocumentStart(command, StatusNumber(status));
    QJsonArray array;
    int failed = 0;
    for (const UnitOutcome &outcome : units) {
        array.append(UnitJson(outcome.unit, outcome));
        // Any status but Success counts as failed, that of an interrupted unit included, so the
        // two totals add up to the number of units: 5 units with 2 failed give passed 3 and failed
        // 2.
        failed += outcome.status != ExitStatus::Success ? 1 : 0;
    }
    document[QStringLiteral("units")] = array;
    document[QStringLiteral("passed")] = int(units.size()) - failed;
    document[QStringLiteral("failed")] = failed;
    return document;
}

QByteArray UnitJsonLine(const QString &command, const SerialPortDevice &unit,
                        const UnitOutcome &outcome)
{
    // The object already has the unit's own status, so with schema and command added JsonText
    // finds all three of its leading keys.
    QJsonObject object = UnitJson(unit, outcome);
    object[QStringLiteral("schema")] = JSON_SCHEMA_VERSION;
    object[QStringLiteral("command")] = command;
    object[QStringLiteral("time")] =
        outcome.ended.isValid() ? QJsonValue(outcome.ended.toUTC().toString(Qt::ISODateWithMs))
                                : QJsonValue(QJsonValue::Null);
    // Compact JSON has no line feed of its own and escapes those inside strings, so the one added
    // here is the only one and ends the record.
    return JsonText(object, false) + '\n';
}

QJsonObject PortJson(const SerialPortDevice &port, bool matching)
{
    // Vendor and product are null for a port that is not on USB, so that its numbers are not taken
    // for real ones such as "0000".
    return QJsonObject{
        {QStringLiteral("port"), port.portName},
        {QStringLiteral("matching"), matching},
        {QStringLiteral("vendor"),
         port.onUsb ? QJsonValue(UsbNumber(port.vendor)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("product"),
         port.onUsb ? QJsonValue(UsbNumber(port.product)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("description"), TextOrNull(port.description)},
        {QStringLiteral("serial"), TextOrNull(port.serialNumber)},
        {QStringLiteral("usb_path"), TextOrNull(port.usbPath)},
        {QStringLiteral("manufacturer"), TextOrNull(port.manufacturer)},
    };
}

QJsonArray SettingsJson(const QList<SettingValue> &settings)
{
    QJsonArray array;
    for (const SettingValue &setting : settings)
        array.append(QJsonObject{{QStringLiteral("name"), SettingName(setting.key)},
                                 {QStringLiteral("memory"), setting.key},
                                 {QStringLiteral("value"), setting.value}});
    return array;
}

QJsonArray DifferencesJson(const WindowlessControls &a, const WindowlessControls &b)
{
    return DifferencesJson(SettingDifferences(a, b));
}

QJsonArray DifferencesJson(const QList<SettingDifference> &found)
{
    QJsonArray differences;
    for (const SettingDifference &difference : found)
        differences.append(QJsonObject{{QStringLiteral("name"), SettingName(difference.key)},
                                       {QStringLiteral("memory"), difference.key},
                                       {QStringLiteral("a"), difference.a},
                                       {QStringLiteral("b"), difference.b}});
    return differences;
}

QJsonObject FindingJson(const SettingsFinding &finding)
{
    // The path is not part of a finding; JsonResults puts it once into the document, as file.
    return QJsonObject{{QStringLiteral("line"), finding.line},
                       {QStringLiteral("text"), finding.text},
                       {QStringLiteral("message"), finding.message}};
}

QByteArray JsonText(const QJsonObject &object, bool indented)
{
    const auto format = indented ? QJsonDocument::Indented : QJsonDocument::Compact;
    // QJsonObject keeps its keys in sorted order; the leading ones are put
    // in front by hand, so that a reader sees first which schema it is.
    QJsonObject rest = object;
    QStringList leading;
    // Each key found is also taken out of rest, or it would be written a second time with the
    // others. An object may lack any of the three.
    for (const QString &key :
         {QStringLiteral("schema"), QStringLiteral("command"), QStringLiteral("status")}) {
        if (!rest.contains(key))
            continue;
        // {"key":value} without its braces.
        const QByteArray pair =
            QJsonDocument(QJsonObject{{key, rest.take(key)}}).toJson(QJsonDocument::Compact);
        QString member = QString::fromUtf8(pair.mid(1, pair.size() - 2));
        // The value starts after the key, its two quotes and the colon, at key size + 3. For
        // status that is 6 + 3 = 9, where the space turns "status":0 into "status": 0.
        if (indented) // "key": value, as Qt indents the rest
            member = QStringLiteral("    ") + member.insert(key.size() + 3, QLatin1Char(' '));
        leading << member;
    }
    QString text = QString::fromUtf8(QJsonDocument(rest).toJson(format));
    if (!leading.isEmpty()) {
        const QString separator = indented ? QStringLiteral(",\n") : QStringLiteral(",");
        const qsizetype body = indented ? 2 : 1; // after "{\n" or "{"
        const bool restEmpty = rest.isEmpty();
        // With other members left, a separator must join the leading ones to them. With none left,
        // Qt's indented text is "{\n}\n", so a line feed takes the place of the comma to keep the
        // closing brace on its own line.
        text.insert(body, leading.join(separator) + (restEmpty ? QString() : separator) +
                              (indented && restEmpty ? QStringLiteral("\n") : QString()));
    }
    // Outside its strings JSON text is ASCII without DEL, so every character
    // escaped here stands in a string, where an escape means the same.
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text.at(at);
        char32_t character = unit.unicode();
        // A character above U+FFFF takes two units and must be judged as a whole, since neither
        // half tells what it is. A surrogate without its partner is judged by its own value.
        const bool pair =
            unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        if (pair)
            character = QChar::surrogateToUcs4(unit, text.at(at + 1));
        if (!NeedsEscape(character)) {
            escaped += unit;
            if (pair)
                escaped += text.at(++at);
            continue;
        }
        // Both halves of a pair are escaped, and ++at steps over the second so that the loop does
        // not handle it again.
        AppendEscape(escaped, unit.unicode());
        if (pair)
            AppendEscape(escaped, text.at(++at).unicode());
    }
    return escaped.toUtf8();
}

bool PrintJson(const QJsonObject &document)
{
    // Qt's indented text already ends with a line feed, so none is added. A failed write is only
    // reported here; the caller turns the false into a status.
    if (WriteOut(JsonText(document, true)))
        return true;
    Complain(OutputFailure());
    return false;
}
