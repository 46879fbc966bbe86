#include "settings/SettingsCheck.h"

#include "model/ControlNames.h"
#include "model/MemoryMap.h"
#include "model/ValueEntry.h"

#include <QCoreApplication>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("SettingsCheck", text);
}

constexpr qsizetype SHOWN_TEXT_LENGTH = 60;
constexpr std::uint64_t LARGEST_DECIMAL = std::numeric_limits<std::int64_t>::max();
const QByteArray UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Hands out the file's bytes one at a time with the number of the line each
// stands on.
class NumberedBytes
{
public:
    explicit NumberedBytes(QIODevice &device) : device(device) {}

    // The next byte, or -1 at the end of the data or after a read error.
    int Next()
    {
        if (position == block.size()) {
            block = device.read(64 * 1024);
            position = 0;
            if (block.isEmpty())
                return -1;
        }
        const int c = static_cast<unsigned char>(block.at(position++));
        if (c == '\n' && afterCarriageReturn) {
            afterCarriageReturn = false;
            return c; // the second byte of CR LF ends no further line
        }
        line = nextLine;
        afterCarriageReturn = c == '\r';
        if (c == '\r' || c == '\n')
            ++nextLine;
        return c;
    }

    // The line of the byte Next returned last.
    qint64 Line() const { return line; }

private:
    QIODevice &device;
    QByteArray block;
    qsizetype position = 0;
    qint64 line = 1;
    qint64 nextLine = 1;
    bool afterCarriageReturn = false;
};

bool IsLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

bool IsSpaceBetweenLines(int c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The line as the user would find it in an editor: printable ASCII, any
// other byte as "?", at most SHOWN_TEXT_LENGTH characters.
QString Shown(const QByteArray &line)
{
    QString text;
    for (char c : line.left(SHOWN_TEXT_LENGTH))
        text += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('?');
    if (line.size() > SHOWN_TEXT_LENGTH)
        text += QStringLiteral("...");
    return text.trimmed();
}

bool IsDigitOf(char c, bool hexadecimal)
{
    if (c >= '0' && c <= '9')
        return true;
    return hexadecimal && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

// The value part of a memory line as the reader takes it: the first run of
// the control's digits, and whether the line holds anything else than
// blanks, one "=" or ":" and that run.
struct ValueText {
    QByteArray digits;
    bool plain = false;
};

ValueText ReadValueText(const QByteArray &rest, bool hexadecimal)
{
    ValueText value;
    qsizetype i = 0;
    while (i < rest.size() && !IsDigitOf(rest.at(i), hexadecimal))
        ++i;
    const qsizetype start = i;
    while (i < rest.size() && IsDigitOf(rest.at(i), hexadecimal))
        ++i;
    value.digits = rest.mid(start, i - start);

    qsizetype j = 0;
    while (j < start && IsBlank(rest.at(j)))
        ++j;
    if (j < start && (rest.at(j) == '=' || rest.at(j) == ':'))
        ++j;
    while (j < start && IsBlank(rest.at(j)))
        ++j;
    qsizetype k = i;
    while (k < rest.size() && IsBlank(rest.at(k)))
        ++k;
    value.plain = !value.digits.isEmpty() && j == start && k == rest.size();
    return value;
}

// The run read as an unsigned decimal number; empty when it is longer than
// 64-bit signed numbers reach, which the reader takes as 0.
std::optional<std::uint64_t> DecimalNumber(const QByteArray &digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = c - '0';
        if (value > (LARGEST_DECIMAL - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The run read as a hexadecimal number of up to 128 bits; empty beyond.
std::optional<Value128> HexNumber(const QByteArray &digits)
{
    Value128 value;
    for (char c : digits) {
        if (value.high >> 60)
            return std::nullopt;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value.high = (value.high << 4) | (value.low >> 60);
        value.low = (value.low << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

QString FormatLimit(Value128 value, const MemoryControlName &name)
{
    return name.hexadecimal ? FormatHex(value, name.last - name.first + 1)
                            : FormatDecimal(value.low);
}

class Checker
{
public:
    Checker(const QList<SettingsControl> &controls, SettingsSeries series)
        : controls(controls), series(series)
    {
    }

    void Examine(qint64 number, const QByteArray &line)
    {
        if (line.size() < 6 || line.left(6).toLower() != "memory") {
            Find(number, line, Tr("not a memory line; ignored"));
            return;
        }
        const std::optional<SettingsAssignment> assignment =
            ReadSettingsLine(line, controls, series);
        if (!assignment) {
            if (line.size() < 9 || (line.size() > 9 && line.at(9) == '-' && line.size() < 13))
                Find(number, line, Tr("no whole memory number after \"Memory\"; ignored"));
            else
                Find(number, line,
                     Tr("no setting has the key %1; ignored").arg(QString::fromLatin1(Key(line))));
            return;
        }
        const SettingsControl &control = controls.at(assignment->control);
        const MemoryControlName name = ParseMemoryControlName(control.name);
        const bool hexadecimal = name.isEdit && name.hexadecimal;
        const ValueText value = ReadValueText(line.mid(Key(line).size() + 6), hexadecimal);
        if (name.isEdit)
            ExamineEdit(number, line, *assignment, name, value);
        else
            ExamineList(number, line, *assignment, control, value, Key(line) == "000");
        if (assignment->accepted) {
            const auto earlier = lastSet.constFind(assignment->control);
            if (earlier != lastSet.cend())
                Find(earlier->first, earlier->second,
                     Tr("set again on line %1; this line has no effect").arg(number));
            lastSet.insert(assignment->control, {number, line});
        }
    }

    void FindBeforeHeader(qint64 number, const QByteArray &text)
    {
        QByteArray content = text;
        if (number == 1 && content.startsWith(UTF8_BYTE_ORDER_MARK))
            content.remove(0, UTF8_BYTE_ORDER_MARK.size());
        if (!content.trimmed().isEmpty())
            Find(number, content, Tr("before the header; ignored"));
    }

    QList<SettingsFinding> Findings()
    {
        std::stable_sort(
            findings.begin(), findings.end(),
            [](const SettingsFinding &a, const SettingsFinding &b) { return a.line < b.line; });
        return findings;
    }

private:
    static QByteArray Key(const QByteArray &line)
    {
        return line.size() > 9 && line.at(9) == '-' ? line.mid(6, 7) : line.mid(6, 3);
    }

    void Find(qint64 number, const QByteArray &line, const QString &message)
    {
        findings << SettingsFinding{number, Shown(line), message};
    }

    void ExamineList(qint64 number, const QByteArray &line, const SettingsAssignment &assignment,
                     const SettingsControl &control, const ValueText &value, bool baudRateKey)
    {
        const std::optional<std::uint64_t> written = DecimalNumber(value.digits);
        const QString shownValue = QString::fromLatin1(value.digits);
        if (!assignment.accepted) {
            if (control.toneList)
                Find(number, line, Tr("%1 is not a tone code (0 to 255); ignored").arg(shownValue));
            else
                Find(number, line,
                     Tr("%1 is not an item of the list (0 to %2); ignored")
                         .arg(shownValue)
                         .arg(control.itemCount - 1));
            return;
        }
        const QString read =
            QString::number(control.toneList ? ToneCode(assignment.item) : assignment.item);
        if (value.digits.isEmpty()) {
            Find(number, line, Tr("no number; read as %1").arg(read));
        } else if (!value.plain) {
            Find(number, line, Tr("not a plain number; read as %1").arg(read));
        } else if (!written) {
            Find(number, line, Tr("too large a number; read as %1").arg(read));
        } else if (control.toneList && ToneCode(assignment.item) != *written) {
            Find(number, line,
                 Tr("%1 is not one of the tone codes; read as %2").arg(shownValue, read));
        } else if (series == SettingsSeries::Previous && baudRateKey && *written < 2) {
            Find(number, line,
                 Tr("the previous series' baud rate %1 has no counterpart; read as %2")
                     .arg(shownValue, read));
        }
    }

    void ExamineEdit(qint64 number, const QByteArray &line, const SettingsAssignment &assignment,
                     const MemoryControlName &name, const ValueText &value)
    {
        const QString shownValue = QString::fromLatin1(value.digits);
        if (!assignment.accepted) {
            Find(number, line,
                 Tr("%1 is outside the limits %2 to %3; ignored")
                     .arg(shownValue.isEmpty() ? QStringLiteral("0") : shownValue,
                          FormatLimit(RangeMinimum(name.first, name.last), name),
                          FormatLimit(RangeMaximum(name.first, name.last), name)));
            return;
        }
        std::optional<Value128> written;
        if (name.hexadecimal) {
            written = HexNumber(value.digits);
        } else if (const std::optional<std::uint64_t> decimal = DecimalNumber(value.digits)) {
            written = Value128{0, *decimal};
        }
        if (value.digits.isEmpty())
            Find(number, line, Tr("no number; read as %1").arg(assignment.text));
        else if (!value.plain)
            Find(number, line, Tr("not a plain number; read as %1").arg(assignment.text));
        else if (!written || *written != TextValue(assignment.text, name.hexadecimal))
            Find(number, line, Tr("too large a number; read as %1").arg(assignment.text));
    }

    const QList<SettingsControl> &controls;
    const SettingsSeries series;
    QList<SettingsFinding> findings;
    // The last line that set each control: its number and text.
    QHash<int, std::pair<qint64, QByteArray>> lastSet;
};

SettingsSeries HeaderSeries(const QByteArray &header)
{
    if (header == SETTINGS_FILE_HEADER)
        return SettingsSeries::Current;
    if (header == PREVIOUS_SERIES_HEADER)
        return SettingsSeries::Previous;
    return SettingsSeries::None;
}

} // namespace

SettingsCheck CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls)
{
    SettingsCheck result;
    NumberedBytes bytes(file);
    QList<std::pair<qint64, QByteArray>> beforeHeader;

    // Everything up to the first "[" is passed over, then the header runs to
    // the next "]"; only headers as long as the known ones can match.
    int c;
    QByteArray text;
    qint64 textLine = 1;
    auto passOver = [&] {
        if (!text.isEmpty())
            beforeHeader.append({textLine, text});
        text.clear();
    };
    for (;;) {
        c = bytes.Next();
        if (c < 0)
            return result;
        if (c == '[')
            break;
        if (IsLineEnd(c)) {
            passOver();
            continue;
        }
        if (text.isEmpty())
            textLine = bytes.Line();
        text += static_cast<char>(c);
    }
    passOver();

    constexpr qsizetype KNOWN_LENGTH = sizeof SETTINGS_FILE_HEADER - 1;
    QByteArray header(1, '[');
    do {
        c = bytes.Next();
        if (c < 0)
            return result;
        if (header.size() <= KNOWN_LENGTH)
            header += static_cast<char>(c);
    } while (c != ']');
    result.series = HeaderSeries(header);
    if (result.series == SettingsSeries::None)
        return result;

    Checker checker(controls, result.series);
    for (const auto &[number, passedOver] : beforeHeader)
        checker.FindBeforeHeader(number, passedOver);

    c = bytes.Next();
    for (;;) {
        while (IsSpaceBetweenLines(c))
            c = bytes.Next();
        if (c < 0)
            break;
        const qint64 number = bytes.Line();
        QByteArray line;
        while (c >= 0 && !IsLineEnd(c)) {
            line += static_cast<char>(c);
            c = bytes.Next();
        }
        checker.Examine(number, line);
    }
    result.findings = checker.Findings();
    return result;
}
