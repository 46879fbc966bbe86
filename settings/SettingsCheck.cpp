#include "settings/SettingsCheck.h"

#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/MemoryMap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QIODevice>

#include <functional>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("SettingsCheck", text);
}

constexpr qsizetype SHOWN_TEXT_LENGTH = 60;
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
            block.resize(BLOCK_SIZE);
            const qint64 got = ended ? 0 : device.read(block.data(), BLOCK_SIZE);
            block.resize(got > 0 ? got : 0);
            position = 0;
            if (got < 0)
                failed = true;
            if (got <= 0) {
                ended = true;
                return -1;
            }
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

    // Appends the bytes up to the next line end to text, as far as text
    // stays within SETTINGS_LINE_LIMIT, adds their number to length, and
    // returns that line end as Next would, or -1 at the end of the data.
    int AppendRestOfLine(QByteArray &text, qint64 &length)
    {
        for (;;) {
            if (position == block.size()) {
                const int c = Next();
                if (c < 0 || c == '\r' || c == '\n')
                    return c;
                Append(text, length, &block.constData()[position - 1], 1);
                continue;
            }
            const char *start = block.constData() + position;
            const char *end = block.constData() + block.size();
            const char *stop = start;
            while (stop != end && *stop != '\r' && *stop != '\n')
                ++stop;
            if (stop != start) {
                Append(text, length, start, stop - start);
                position += stop - start;
                line = nextLine;
                afterCarriageReturn = false;
            }
            if (stop != end)
                return Next();
        }
    }

    // The line of the byte Next returned last.
    qint64 Line() const { return line; }

    // A read failed: the data ended early.
    bool Failed() const { return failed; }

private:
    static constexpr qint64 BLOCK_SIZE = 64 * 1024;

    static void Append(QByteArray &text, qint64 &length, const char *bytes, qint64 count)
    {
        length += count;
        const qint64 room = SETTINGS_LINE_LIMIT - text.size();
        if (room > 0)
            text.append(bytes, qsizetype(std::min(room, count)));
    }

    QIODevice &device;
    QByteArray block;
    qsizetype position = 0;
    qint64 line = 1;
    qint64 nextLine = 1;
    bool afterCarriageReturn = false;
    bool ended = false;
    bool failed = false;
};

bool IsLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The line as the user would find it in an editor: printable ASCII, any
// other byte as "?", at most SHOWN_TEXT_LENGTH characters.
QString Shown(const QByteArray &line)
{
    const bool cut = line.size() > SHOWN_TEXT_LENGTH;
    const qsizetype length = cut ? SHOWN_TEXT_LENGTH : line.size();
    QString text(length + (cut ? 3 : 0), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < length; ++i) {
        const char c = line.at(i);
        out[i] = QLatin1Char(c >= 0x20 && c < 0x7F ? c : '?');
    }
    if (cut)
        out[length] = out[length + 1] = out[length + 2] = QLatin1Char('.');
    return std::move(text).trimmed();
}

// Whether the value holds nothing but blanks, one "=" or ":" and the digit
// run that the reader took.
bool IsPlain(QByteArrayView line, const SettingsLineParts &parts)
{
    if (parts.digitsLength == 0)
        return false;
    const qsizetype start = parts.digitsStart;
    qsizetype j = parts.valueStart;
    while (j < start && IsBlank(line.at(j)))
        ++j;
    if (j < start && (line.at(j) == '=' || line.at(j) == ':'))
        ++j;
    while (j < start && IsBlank(line.at(j)))
        ++j;
    qsizetype k = start + parts.digitsLength;
    while (k < line.size() && IsBlank(line.at(k)))
        ++k;
    return j == start && k == line.size();
}

// A translated text with a line number in it, filled in for every line
// without going through QString::arg when the number is its only "%1" and
// it holds no other "%".
class NumberText
{
public:
    explicit NumberText(const QString &text) : text(text)
    {
        const qsizetype at = text.indexOf(QLatin1StringView("%1"));
        plain = at >= 0 && text.count(QLatin1Char('%')) == 1 &&
                (at + 2 == text.size() || !text.at(at + 2).isDigit());
        if (plain) {
            before = text.left(at);
            after = text.mid(at + 2);
        }
    }

    QString Filled(qint64 number) const
    {
        if (!plain)
            return text.arg(number);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        QString filled;
        filled.reserve(before.size() + (end - digits) + after.size());
        filled.append(before).append(QLatin1StringView(digits, end - digits)).append(after);
        return filled;
    }

private:
    QString text;
    bool plain = false;
    QString before;
    QString after;
};

// Explains each line as the reader reads it. The finding that a later line
// sets the same control again belongs to the earlier line, so the check
// knows beforehand where each setting line is followed (a first pass over
// the file, see FindNextSetters) and tells every line's findings as soon as
// the line has been read.
class Checker
{
public:
    Checker(const SettingsKeys &keys, SettingsSeries series, const SettingsFindingSink &found)
        : keys(keys), series(series), found(found)
    {
    }

    // The line numbers of the next line that sets the same control, one for
    // each setting line in file order: 0 for a line that no later line
    // overrides, otherwise the distance in lines.
    struct NextSetters {
        std::vector<quint32> distance;
        QHash<qsizetype, qint64> beyond; // distances too large for quint32
        qint64 Next(qsizetype setter, qint64 line) const
        {
            if (setter >= qsizetype(distance.size()) || distance[std::size_t(setter)] == 0)
                return 0;
            const quint32 d = distance[std::size_t(setter)];
            return d == std::numeric_limits<quint32>::max() ? beyond.value(setter) : line + d;
        }
    };

    void KnowNextSetters(NextSetters next) { nextSetters = std::move(next); }

    // A line of the given length, of which line holds the start when it is
    // longer than SETTINGS_LINE_LIMIT.
    void Examine(qint64 number, const QByteArray &line, qint64 length)
    {
        if (length > SETTINGS_LINE_LIMIT) {
            Find(number, line, tooLong);
            return;
        }
        const SettingsLineParts parts = ReadSettingsLineParts(line, keys, series);
        switch (parts.kind) {
        case SettingsLineParts::Kind::TooLong:
            Find(number, line, tooLong);
            return;
        case SettingsLineParts::Kind::NotMemoryLine:
            Find(number, line, notMemoryLine);
            return;
        case SettingsLineParts::Kind::NoWholeKey:
            Find(number, line, Tr("no whole memory number after \"Memory\"; ignored"));
            return;
        case SettingsLineParts::Kind::UnknownKey:
            Find(number, line,
                 Tr("no setting has the key %1; ignored").arg(QString::fromLatin1(parts.key)));
            return;
        case SettingsLineParts::Kind::Setting:
            break;
        }
        const SettingsAssignment &assignment = parts.assignment;
        const SettingsKeys::Control &control = keys.At(assignment.control);
        const Value value{parts.digitsLength > 0
                              ? QByteArrayView(line).sliced(parts.digitsStart, parts.digitsLength)
                              : QByteArrayView(),
                          IsPlain(line, parts)};
        if (control.name.isEdit)
            ExamineEdit(number, line, parts, control, value);
        else
            ExamineList(number, line, parts, control, value);
        if (!assignment.accepted)
            return;
        if (const qint64 next = nextSetters.Next(setters++, number))
            Find(number, line, setAgain.Filled(next));
    }

    // A line before the header, of which text holds the start when it is
    // longer than SETTINGS_LINE_LIMIT.
    void FindBeforeHeader(qint64 number, const QByteArray &text, qint64 length)
    {
        QByteArray content = text;
        if (number == 1 && content.startsWith(UTF8_BYTE_ORDER_MARK))
            content.remove(0, UTF8_BYTE_ORDER_MARK.size());
        if (length > text.size() || !content.trimmed().isEmpty())
            Find(number, content, Tr("before the header; ignored"));
    }

private:
    // The value as written: the reader's digit run within the line, and
    // whether the line holds nothing else but blanks and one "=" or ":".
    struct Value {
        QByteArrayView digits;
        bool plain = false;
    };

    void Find(qint64 number, const QByteArray &line, const QString &message)
    {
        found(SettingsFinding{number, Shown(line), message});
    }

    void ExamineList(qint64 number, const QByteArray &line, const SettingsLineParts &parts,
                     const SettingsKeys::Control &control, const Value &value)
    {
        const SettingsAssignment &assignment = parts.assignment;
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
        const int readValue = ListItemValue(control.toneList, assignment.item);
        const QString read = QString::number(readValue);
        if (value.digits.isEmpty()) {
            Find(number, line, Tr("no number; read as %1").arg(read));
        } else if (!value.plain) {
            Find(number, line, Tr("not a plain number; read as %1").arg(read));
        } else if (parts.tooLarge) {
            Find(number, line, Tr("too large a number; read as %1").arg(read));
        } else if (control.toneList && std::uint64_t(readValue) != parts.number.low) {
            Find(number, line,
                 Tr("%1 is not one of the tone codes; read as %2").arg(shownValue, read));
        } else if (parts.previousBaudRate && parts.number.low < 2) {
            Find(number, line,
                 Tr("the previous series' baud rate %1 has no counterpart; read as %2")
                     .arg(shownValue, read));
        }
    }

    void ExamineEdit(qint64 number, const QByteArray &line, const SettingsLineParts &parts,
                     const SettingsKeys::Control &control, const Value &value)
    {
        const SettingsAssignment &assignment = parts.assignment;
        const QString shownValue = QString::fromLatin1(value.digits);
        if (!assignment.accepted) {
            Find(number, line,
                 Tr("%1 is outside the limits %2 to %3; ignored")
                     .arg(shownValue.isEmpty() ? QStringLiteral("0") : shownValue,
                          EditTextForValue(control.name, control.minimum),
                          EditTextForValue(control.name, control.maximum)));
            return;
        }
        if (value.digits.isEmpty())
            Find(number, line, Tr("no number; read as %1").arg(assignment.text));
        else if (!value.plain)
            Find(number, line, Tr("not a plain number; read as %1").arg(assignment.text));
        else if (parts.tooLarge)
            Find(number, line, Tr("too large a number; read as %1").arg(assignment.text));
    }

    const SettingsKeys &keys;
    const SettingsSeries series;
    const SettingsFindingSink &found;
    // The findings most lines have, translated once.
    const QString notMemoryLine = Tr("not a memory line; ignored");
    const QString tooLong =
        Tr("longer than %1 bytes; ignored").arg(QString::number(SETTINGS_LINE_LIMIT));
    const NumberText setAgain{Tr("set again on line %1; this line has no effect")};
    NextSetters nextSetters;
    qsizetype setters = 0; // the setting lines examined so far
};

// A line's number, its text (no more than its first SETTINGS_LINE_LIMIT
// bytes) and its whole length.
using LineSink = std::function<void(qint64 number, const QByteArray &text, qint64 length)>;

SettingsSeries ScanSettingsBytes(NumberedBytes &bytes, const LineSink &beforeHeader,
                                 const std::function<void(SettingsSeries)> &header,
                                 const LineSink &line)
{
    // Everything up to the first "[" is passed over, then the header runs to
    // the next "]"; only headers as long as the known ones can match.
    int c;
    QByteArray text;
    qint64 textLength = 0;
    qint64 textLine = 1;
    auto passOver = [&] {
        if (textLength > 0)
            beforeHeader(textLine, text, textLength);
        text.clear();
        textLength = 0;
    };
    for (;;) {
        c = bytes.Next();
        if (c < 0)
            return SettingsSeries::None;
        if (c == '[')
            break;
        if (IsLineEnd(c)) {
            passOver();
            continue;
        }
        if (textLength == 0)
            textLine = bytes.Line();
        if (++textLength <= SETTINGS_LINE_LIMIT)
            text += static_cast<char>(c);
    }
    passOver();

    SettingsHeaderText headerText;
    do {
        c = bytes.Next();
        if (c < 0)
            return SettingsSeries::None;
    } while (!headerText.Add(static_cast<char>(c)));
    const SettingsSeries series = headerText.Series();
    if (series == SettingsSeries::None)
        return series;
    header(series);

    QByteArray content;
    c = bytes.Next();
    for (;;) {
        while (IsSpaceBetweenSettingsLines(c))
            c = bytes.Next();
        if (c < 0)
            break;
        const qint64 number = bytes.Line();
        content.resize(0);
        content += static_cast<char>(c);
        qint64 length = 1;
        c = bytes.AppendRestOfLine(content, length);
        line(number, content, length);
    }
    return series;
}

// Goes through the file as the reader does: the lines passed over before the
// header go to beforeHeader, a known header's series to header, and then
// each line, without its line end and the blanks before it, to line. Only
// the start of a line longer than SETTINGS_LINE_LIMIT is held. Returns the
// header's series; readFailed tells whether the data ended in a read error.
SettingsSeries ScanSettingsFile(QIODevice &file, const LineSink &beforeHeader,
                                const std::function<void(SettingsSeries)> &header,
                                const LineSink &line, bool *readFailed)
{
    NumberedBytes bytes(file);
    const SettingsSeries series = ScanSettingsBytes(bytes, beforeHeader, header, line);
    *readFailed = bytes.Failed();
    return series;
}

// The first of two passes: where each setting line is followed by the next
// line that sets the same control.
Checker::NextSetters FindNextSetters(QIODevice &file, const SettingsKeys &keys,
                                     SettingsSeries *series, bool *readFailed)
{
    Checker::NextSetters next;
    // For each control: the index of its last setting line and that line's
    // number.
    QHash<int, std::pair<qsizetype, qint64>> last;
    SettingsSeries read = SettingsSeries::None;
    *series = ScanSettingsFile(
        file, [](qint64, const QByteArray &, qint64) {},
        [&](SettingsSeries known) { read = known; },
        [&](qint64 number, const QByteArray &line, qint64 length) {
            if (length > SETTINGS_LINE_LIMIT)
                return;
            const std::optional<SettingsAssignment> assignment = ReadSettingsLine(line, keys, read);
            if (!assignment || !assignment->accepted)
                return;
            const auto earlier = last.constFind(assignment->control);
            if (earlier != last.cend()) {
                const auto [setter, earlierLine] = *earlier;
                const qint64 distance = number - earlierLine;
                if (distance < std::numeric_limits<quint32>::max()) {
                    next.distance[std::size_t(setter)] = quint32(distance);
                } else {
                    next.distance[std::size_t(setter)] = std::numeric_limits<quint32>::max();
                    next.beyond.insert(setter, number);
                }
            }
            last.insert(assignment->control, {qsizetype(next.distance.size()), number});
            next.distance.push_back(0);
        },
        readFailed);
    return next;
}

// Two passes over a file that can be read again from its position.
SettingsSeries CheckFileTwice(QIODevice &file, const SettingsKeys &keys,
                              const SettingsFindingSink &found)
{
    const qint64 start = file.pos();
    SettingsSeries series = SettingsSeries::None;
    bool readFailed = false;
    Checker::NextSetters next = FindNextSetters(file, keys, &series, &readFailed);
    if (readFailed)
        return SettingsSeries::None;
    if (series == SettingsSeries::None || !file.seek(start))
        return series;
    Checker checker(keys, series, found);
    checker.KnowNextSetters(std::move(next));
    ScanSettingsFile(
        file,
        [&](qint64 number, const QByteArray &text, qint64 length) {
            checker.FindBeforeHeader(number, text, length);
        },
        [](SettingsSeries) {},
        [&](qint64 number, const QByteArray &line, qint64 length) {
            checker.Examine(number, line, length);
        },
        &readFailed);
    return series;
}

} // namespace

SettingsSeries CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls,
                                 const SettingsFindingSink &found)
{
    const SettingsKeys keys(controls);
    if (!file.isSequential())
        return CheckFileTwice(file, keys, found);

    // Data that can be read only once is taken in whole, up to the size
    // limit, and then checked like a file.
    QByteArray contents;
    for (;;) {
        const qsizetype held = contents.size();
        const qint64 room = SETTINGS_FILE_SIZE_LIMIT + 1 - held;
        if (room <= 0)
            return SettingsSeries::None;
        const qint64 block = std::min<qint64>(room, 64 * 1024);
        contents.resize(held + qsizetype(block));
        const qint64 got = file.read(contents.data() + held, block);
        contents.resize(held + qsizetype(std::max<qint64>(got, 0)));
        if (got < 0)
            return SettingsSeries::None;
        if (got == 0)
            break;
    }
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    return CheckFileTwice(buffer, keys, found);
}

SettingsCheck CheckSettingsFile(QIODevice &file, const QList<SettingsControl> &controls)
{
    SettingsCheck check;
    check.series = CheckSettingsFile(
        file, controls, [&](const SettingsFinding &finding) { check.findings << finding; });
    return check;
}
