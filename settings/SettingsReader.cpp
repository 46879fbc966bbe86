#include "settings/SettingsReader.h"

#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/MemoryMap.h"
#include "model/ValueEntry.h"

#include <QIODevice>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

// A key of up to seven bytes and its length in one number.
quint64 PackedKey(QByteArrayView key)
{
    quint64 packed = quint64(key.size()) << 56;
    for (qsizetype i = 0; i < key.size(); ++i)
        packed |= quint64(static_cast<unsigned char>(key[i])) << (8 * i);
    return packed;
}

// The lengths a key in a line can have: one number, or two joined by "_".
constexpr qsizetype KEY_LENGTHS[] = {3, 7};

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c)
{
    if (IsDecimalDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::uint64_t LARGEST_DECIMAL = std::numeric_limits<std::int64_t>::max();

// Takes one line byte by byte and keeps only what the line can still mean:
// its first 13 bytes (keyword and key), the number that the value's digit
// run spells so far and the line's length. A line of any length therefore
// needs no more memory; one longer than SETTINGS_LINE_LIMIT means nothing.
class LineReader
{
public:
    LineReader(const SettingsKeys &keys, SettingsSeries series) : keys(keys), series(series) {}

    void Add(char c)
    {
        ++length;
        if (length > SETTINGS_LINE_LIMIT)
            tooLong = true;
        if (length <= HEAD_LENGTH)
            head[length - 1] = c;
        if (ignored || tooLong)
            return;
        if (length <= 6) {
            ignored = LowerAscii(c) != "memory"[length - 1];
            return;
        }
        if (length <= 9)
            return;
        if (length == 10) {
            if (c == '-')
                return;
            FindControl(3);
            AddValue(c);
            return;
        }
        if (head[9] == '-' && length <= 13) {
            if (length == 13)
                FindControl(7);
            return;
        }
        AddValue(c);
    }

    // Nothing more of the line can change what it means: it is not a memory
    // line, names no control, or its value's digit run has ended.
    // Only the length of the rest counts then.
    bool Settled() const { return ignored || runEnded || tooLong; }

    // Bytes of the line passed over once it is settled.
    void Skipped(qint64 count)
    {
        length += count;
        if (length > SETTINGS_LINE_LIMIT)
            tooLong = true;
    }

    // A whole line, without its line end.
    void AddLine(QByteArrayView line)
    {
        qsizetype i = 0;
        for (; i < line.size() && !Settled(); ++i)
            Add(line[i]);
        Skipped(line.size() - i);
    }

    std::optional<SettingsAssignment> Finish()
    {
        if (tooLong || ignored || length < 9)
            return std::nullopt;
        if (length == 9)
            FindControl(3);
        else if (head[9] == '-' && length < 13)
            return std::nullopt;
        if (ignored)
            return std::nullopt;
        return control->name.isEdit ? EditAssignment() : ListAssignment();
    }

    // Finish, with the parts of the line that explain its result.
    SettingsLineParts Parts()
    {
        SettingsLineParts parts;
        if (tooLong) {
            parts.kind = SettingsLineParts::Kind::TooLong;
            return parts;
        }
        const std::optional<SettingsAssignment> assignment = Finish();
        if (length < 6 || (ignored && !unknownKey))
            return parts;
        parts.kind = SettingsLineParts::Kind::NoWholeKey;
        if (keyLength == 0)
            return parts;
        parts.key = QByteArray(head + 6, keyLength);
        parts.valueStart = 6 + keyLength;
        parts.kind = SettingsLineParts::Kind::UnknownKey;
        if (!assignment)
            return parts;
        parts.kind = SettingsLineParts::Kind::Setting;
        parts.digitsStart = runStart;
        parts.digitsLength = runLength;
        parts.tooLarge = hexadecimal ? highTooLarge : decimalTooLarge;
        parts.number = Number();
        parts.previousBaudRate = PreviousBaudRate();
        parts.assignment = *assignment;
        return parts;
    }

private:
    static constexpr int HEAD_LENGTH = 13;

    // The key is the three bytes after the keyword or, when a "-" follows,
    // both numbers joined by the "_" that the control names use.
    void FindControl(int size)
    {
        char key[7];
        std::memcpy(key, head + 6, 3);
        if (size == 7) {
            key[3] = '_';
            std::memcpy(key + 4, head + 10, 3);
        }
        keyLength = size;
        threeDigitKeyIsZero = size == 3 && std::memcmp(key, "000", 3) == 0;
        controlIndex = keys.Find(QByteArrayView(key, size));
        if (controlIndex < 0) {
            ignored = true;
            unknownKey = true;
            return;
        }
        control = &keys.At(controlIndex);
        hexadecimal = control->name.isEdit && control->name.hexadecimal;
    }

    // The value is the first run of the control's digits; separators, signs
    // and whatever follows the run do not count.
    void AddValue(char c)
    {
        if (ignored || runEnded)
            return;
        const int digit = hexadecimal ? HexDigitValue(c) : (IsDecimalDigit(c) ? c - '0' : -1);
        if (digit < 0) {
            runEnded = inRun;
            return;
        }
        if (!inRun)
            runStart = length - 1;
        ++runLength;
        inRun = true;
        if (hexadecimal)
            AddHexDigit(digit);
        else
            AddDecimalDigit(digit);
    }

    void AddDecimalDigit(int digit)
    {
        if (decimalTooLarge)
            return;
        if (low > (LARGEST_DECIMAL - digit) / 10)
            decimalTooLarge = true;
        else
            low = low * 10 + digit;
    }

    // The last 16 digits form the low half and the digits before them the
    // high half, so every digit shifts one nibble from low into high.
    void AddHexDigit(int digit)
    {
        const std::uint64_t carry = low >> 60;
        low = (low << 4) | static_cast<std::uint64_t>(digit);
        if (highTooLarge)
            return;
        if (high >> 60)
            highTooLarge = true;
        else
            high = (high << 4) | carry;
    }

    std::uint64_t DecimalValue() const { return decimalTooLarge ? 0 : low; }

    // The run's number as the line's value.
    Value128 Number() const
    {
        if (hexadecimal)
            return Value128{highTooLarge ? 0 : high, low};
        return Value128{0, DecimalValue()};
    }

    // The previous series counted its baud rates from two lower rates.
    bool PreviousBaudRate() const
    {
        return series == SettingsSeries::Previous && threeDigitKeyIsZero && !control->name.isEdit;
    }

    SettingsAssignment Assignment() const
    {
        SettingsAssignment assignment;
        assignment.control = controlIndex;
        return assignment;
    }

    SettingsAssignment ListAssignment() const
    {
        SettingsAssignment assignment = Assignment();
        std::uint64_t value = DecimalValue();
        if (PreviousBaudRate())
            value = value < 2 ? 0 : value - 2;
        if (control->toneList) {
            if (value <= 255) {
                assignment.accepted = true;
                assignment.item = ToneItem(static_cast<std::uint8_t>(value));
            }
        } else if (value < static_cast<std::uint64_t>(control->itemCount)) {
            assignment.accepted = true;
            assignment.item = static_cast<int>(value);
        }
        return assignment;
    }

    SettingsAssignment EditAssignment() const
    {
        SettingsAssignment assignment = Assignment();
        const Value128 number = Number();
        if (number < control->minimum || number > control->maximum)
            return assignment;
        assignment.accepted = true;
        assignment.text = EditTextForValue(control->name, number);
        return assignment;
    }

    const SettingsKeys &keys;
    const SettingsSeries series;

    qint64 length = 0;
    char head[HEAD_LENGTH] = {};
    bool ignored = false;
    bool tooLong = false;

    const SettingsKeys::Control *control = nullptr;
    int controlIndex = -1;
    int keyLength = 0; // 0 until the key is whole
    bool unknownKey = false;
    bool hexadecimal = false;
    bool threeDigitKeyIsZero = false;

    bool inRun = false;
    bool runEnded = false;
    qint64 runStart = -1;
    qint64 runLength = 0;
    std::uint64_t low = 0; // the decimal value, or the hexadecimal low half
    std::uint64_t high = 0;
    bool decimalTooLarge = false;
    bool highTooLarge = false;
};

// Hands out a device's bytes one at a time, reading ahead in blocks of up to
// 64 KB; a smaller file needs only a block of its own size.
class ByteSource
{
public:
    static constexpr qint64 BLOCK_SIZE = 64 * 1024;

    explicit ByteSource(QIODevice &device)
        : device(device), block(BlockSize(device), Qt::Uninitialized)
    {
    }

    // The next byte, or -1 at the end of the data or after a read error.
    int Next()
    {
        if (position == filled && !Refill())
            return -1;
        return static_cast<unsigned char>(data[position++]);
    }

    // Passes over the rest of a line: returns the CR or LF that ends it, or
    // -1 at the end of the data, and adds the bytes passed over to skipped.
    int SkipLine(qint64 *skipped)
    {
        for (;;) {
            if (position == filled && !Refill())
                return -1;
            const char *begin = data + position;
            const std::size_t count = std::size_t(filled - position);
            const auto *lf = static_cast<const char *>(std::memchr(begin, '\n', count));
            const std::size_t before = lf ? std::size_t(lf - begin) : count;
            const auto *cr = static_cast<const char *>(std::memchr(begin, '\r', before));
            const char *end = cr ? cr : lf;
            if (end) {
                *skipped += end - begin;
                position += (end - begin) + 1;
                return *end;
            }
            *skipped += filled - position;
            position = filled;
        }
    }

private:
    // A file that tells no size (a pipe, a file of /proc) gets a whole block.
    static qint64 BlockSize(const QIODevice &device)
    {
        const qint64 remaining = device.isSequential() ? 0 : device.size() - device.pos();
        return remaining > 0 && remaining < BLOCK_SIZE ? remaining : BLOCK_SIZE;
    }

    bool Refill()
    {
        if (ended)
            return false;
        filled = device.read(data, block.size());
        position = 0;
        if (filled <= 0) {
            filled = 0;
            ended = true;
        }
        return !ended;
    }

    QIODevice &device;
    QByteArray block;
    char *data = block.data();
    qint64 filled = 0;
    qint64 position = 0;
    bool ended = false;
};

// Skips to the first "[" and takes everything up to the next "]".
SettingsSeries ReadHeader(ByteSource &source)
{
    int c;
    do {
        c = source.Next();
        if (c < 0)
            return SettingsSeries::None;
    } while (c != '[');

    SettingsHeaderText header;
    do {
        c = source.Next();
        if (c < 0)
            return SettingsSeries::None;
    } while (!header.Add(static_cast<char>(c)));
    return header.Series();
}

} // namespace

bool IsSpaceBetweenSettingsLines(int c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v';
}

bool SettingsHeaderText::Add(char c)
{
    constexpr qsizetype KNOWN_LENGTH = sizeof SETTINGS_FILE_HEADER - 1;
    static_assert(sizeof PREVIOUS_SERIES_HEADER == sizeof SETTINGS_FILE_HEADER);
    if (text.size() <= KNOWN_LENGTH)
        text += c;
    return c == ']';
}

SettingsSeries SettingsHeaderText::Series() const
{
    if (text == SETTINGS_FILE_HEADER)
        return SettingsSeries::Current;
    if (text == PREVIOUS_SERIES_HEADER)
        return SettingsSeries::Previous;
    return SettingsSeries::None;
}

SettingsKeys::SettingsKeys(const QList<SettingsControl> &list)
{
    controls.reserve(list.size());
    for (const SettingsControl &control : list) {
        Control described;
        described.name = ParseMemoryControlName(control.name);
        described.toneList = control.toneList;
        described.itemCount = control.itemCount;
        if (described.name.isMemoryControl) {
            described.minimum = RangeMinimum(described.name.first, described.name.last);
            described.maximum = RangeMaximum(described.name.first, described.name.last);
            const QByteArray numbers = control.name.mid(7).toLower().toLatin1();
            for (qsizetype length : KEY_LENGTHS) {
                if (numbers.size() < length)
                    continue;
                const quint64 key = PackedKey(QByteArrayView(numbers).first(length));
                if (!firstByKey.contains(key))
                    firstByKey.insert(key, int(controls.size()));
            }
        }
        controls << described;
    }
}

int SettingsKeys::Find(QByteArrayView key) const
{
    if (key.size() > 7)
        return -1;
    return firstByKey.value(PackedKey(key), -1);
}

SettingsSeries ReadSettingsFile(QIODevice &file, const SettingsKeys &keys,
                                const SettingsApply &apply)
{
    ByteSource source(file);
    const SettingsSeries series = ReadHeader(source);
    if (series == SettingsSeries::None)
        return series;

    int c = source.Next();
    for (;;) {
        while (IsSpaceBetweenSettingsLines(c))
            c = source.Next();
        if (c < 0)
            break;
        LineReader line(keys, series);
        while (c >= 0 && c != '\r' && c != '\n') {
            line.Add(static_cast<char>(c));
            if (line.Settled()) {
                qint64 skipped = 0;
                c = source.SkipLine(&skipped);
                line.Skipped(skipped);
            } else {
                c = source.Next();
            }
        }
        if (const std::optional<SettingsAssignment> assignment = line.Finish())
            apply(*assignment);
    }
    return series;
}

SettingsSeries ReadSettingsFile(QIODevice &file, const QList<SettingsControl> &controls,
                                const SettingsApply &apply)
{
    return ReadSettingsFile(file, SettingsKeys(controls), apply);
}

std::optional<SettingsAssignment> ReadSettingsLine(QByteArrayView line, const SettingsKeys &keys,
                                                   SettingsSeries series)
{
    LineReader reader(keys, series);
    reader.AddLine(line);
    return reader.Finish();
}

std::optional<SettingsAssignment>
ReadSettingsLine(QByteArrayView line, const QList<SettingsControl> &controls, SettingsSeries series)
{
    return ReadSettingsLine(line, SettingsKeys(controls), series);
}

SettingsLineParts ReadSettingsLineParts(QByteArrayView line, const SettingsKeys &keys,
                                        SettingsSeries series)
{
    LineReader reader(keys, series);
    reader.AddLine(line);
    return reader.Parts();
}
