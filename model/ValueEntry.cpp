/*
 * Turns the text of a memory field into a number and back, and decides what the field takes.
 * KeyPasses, ChangePasses and FitInsertion deal with text while it is being changed;
 * NormaliseOnExit brings the finished text within the limits. Hexadecimal values use all 128 bits,
 * decimal ones only the low half. Nothing is kept between calls: the limits travel in the
 * MemoryField that FieldOfEdit fills.
 */
#include "model/ValueEntry.h"

#include "model/ControlNames.h"

#include <algorithm>
#include <limits>

namespace
{

constexpr std::uint64_t ALL_ONES = std::numeric_limits<std::uint64_t>::max();

// QChar::isDigit() would also take digits of other scripts, whose codes less '0' are not their
// values.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int HexDigit(QChar c)
{
    if (IsAsciiDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// A part that is not hexadecimal reads as 0; overflow tells whether its
// value needs more than 64 bits.
std::uint64_t ReadHexPart(QStringView part, bool &overflow)
{
    std::uint64_t value = 0;
    overflow = false;
    for (QChar c : part) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            // A bad character outweighs an overflow met earlier, so the part reads as 0 and is not
            // taken for a number that is too large.
            overflow = false;
            return 0;
        }
        // The shift below would push these top four bits out. Leading zeros never set the flag, so
        // a part may have more than 16 digits and still fit.
        if (value >> 60)
            overflow = true;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool IsPlainDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

} // namespace

MemoryField FieldOfEdit(const QString &editName)
{
    const MemoryControlName name = ParseMemoryControlName(editName);
    MemoryField field;
    field.first = name.first;
    field.last = name.last;
    field.hexadecimal = name.hexadecimal;
    field.minimum = RangeMinimum(name.first, name.last);
    field.maximum = RangeMaximum(name.first, name.last);
    return field;
}

bool KeyPasses(QChar key, bool hexadecimal)
{
    switch (key.unicode()) {
    // Paste passes as a key whatever the clipboard holds, so the text it produces has to be judged
    // by ChangePasses.
    case 3:  // copy
    case 8:  // backspace
    case 22: // paste
    case 24: // cut
    case 26: // undo
        return true;
    default:
        return IsAsciiDigit(key) || (hexadecimal && HexDigit(key) >= 0);
    }
}

// The split is counted from the right, the last 16 digits forming the low half: "1" followed by 16
// zeros gives high 1 and low 0. A character that is not hexadecimal zeroes only the half it stands
// in.
Value128 ReadHexText(QStringView text)
{
    constexpr qsizetype HALF_DIGITS = 16;
    bool overflow = false;
    if (text.size() <= HALF_DIGITS)
        return {0, ReadHexPart(text, overflow)};
    const qsizetype highDigits = text.size() - HALF_DIGITS;
    const std::uint64_t high = ReadHexPart(text.first(highDigits), overflow);
    // Only the high part can overflow, as the low one has exactly 16 digits. All ones compares at
    // or above any maximum, so the number cannot wrap round to a small one.
    if (overflow)
        return {ALL_ONES, ALL_ONES};
    return {high, ReadHexPart(text.sliced(highDigits), overflow)};
}

// Takes blanks, one optional sign, digits and blanks again, in that order. Anything else, or no
// digit at all, gives the default reading.
DecimalReading ReadDecimalText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digitsStart = i;
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (; i < size && IsAsciiDigit(text[i]); ++i) {
        const std::uint64_t digit = text[i].unicode() - '0';
        // Tested before multiplying, since the product itself could wrap. At 1844674407370955161 a
        // next digit of 5 just fits in 64 bits and a 6 does not. The loop runs on after that, so
        // that the rest of the text is still checked.
        if (magnitude > (ALL_ONES - digit) / 10)
            saturated = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    const bool anyDigit = i > digitsStart;
    while (i < size && IsBlank(text[i]))
        ++i;
    if (!anyDigit || i != size)
        return {};
    if (saturated)
        magnitude = ALL_ONES;
    if (!negative || magnitude == 0)
        return {true, magnitude};
    // The signed reading as unsigned: two's complement, the most negative
    // 64-bit number for anything below it.
    constexpr std::uint64_t MOST_NEGATIVE = std::uint64_t{1} << 63;
    // The subtraction wraps modulo 2 to the 64th: "-5" becomes 18446744073709551611. It therefore
    // compares as a very large number, and NormaliseOnExit answers with the maximum if that is
    // smaller.
    return {true, magnitude <= MOST_NEGATIVE ? 0 - magnitude : MOST_NEGATIVE};
}

Value128 TextValue(QStringView text, bool hexadecimal)
{
    if (hexadecimal)
        return ReadHexText(text);
    return {0, ReadDecimalText(text).value};
}

bool FieldMayHold(QStringView text, bool hexadecimal)
{
    for (QChar c : text) {
        // Stricter than ReadDecimalText, which also reads a sign and blanks.
        if (!(hexadecimal ? HexDigit(c) >= 0 : IsAsciiDigit(c)))
            return false;
    }
    return true;
}

bool ChangePasses(const QString &text, const MemoryField &field, int maxCharacters)
{
    if (maxCharacters > 0 && text.size() > maxCharacters)
        return false;
    if (!FieldMayHold(text, field.hexadecimal))
        return false;
    // Lets the user clear the field. An empty hexadecimal text would read as 0 and fail any
    // minimum above that.
    if (text.isEmpty())
        return true;
    const Value128 value = TextValue(text, field.hexadecimal);
    // Hexadecimal text has to meet both limits at every change. With decimal limits of 8 to 64,
    // "6" passes on the way to "64", while "65" is refused.
    if (field.hexadecimal)
        return field.minimum <= value && value <= field.maximum;
    // The minimum waits for the exit: a text may pass through smaller values
    // while it is typed.
    return value.low <= field.maximum.low;
}

// Shortens the inserted part and keeps the text around it, returning also the position just after
// what was kept of the insertion. With "AB" put into the middle of "1234" and a maximum of 5,
// start and end are 2 and room is 1, giving "12A34" and position 3.
FittedText FitInsertion(const QString &before, const QString &after, int maxCharacters,
                        int selectionStart, int selectionLength)
{
    if (maxCharacters <= 0 || after.size() <= maxCharacters)
        return {after, int(after.size())};
    // What the change kept of the text before it: characters at the start
    // and at the end.
    qsizetype start = 0;
    qsizetype end = 0;
    const qsizetype keptAfterSelection = before.size() - selectionStart - selectionLength;
    // The selection is used only if both texts agree outside it. It settles what comparing alone
    // cannot: "13" pasted before "12" with a maximum of 3 gives "112", where the comparison below
    // would take the first 1 as kept and give "132".
    if (selectionStart >= 0 && selectionLength >= 0 && keptAfterSelection >= 0 &&
        after.size() >= selectionStart + keptAfterSelection &&
        QStringView(after).left(selectionStart) == QStringView(before).left(selectionStart) &&
        QStringView(after).right(keptAfterSelection) ==
            QStringView(before).right(keptAfterSelection)) {
        start = selectionStart;
        end = keptAfterSelection;
    } else {
        const qsizetype shorter = std::min(before.size(), after.size());
        while (start < shorter && before[start] == after[start])
            ++start;
        // Stopping at shorter - start keeps the two kept parts from overlapping: "11" changed to
        // "111" gives a start of 2 and an end of 0.
        while (end < shorter - start &&
               before[before.size() - 1 - end] == after[after.size() - 1 - end])
            ++end;
    }
    const qsizetype inserted = after.size() - start - end;
    // When the kept parts alone reach the maximum, room is 0 and the whole insertion is dropped.
    const qsizetype room = std::max<qsizetype>(0, maxCharacters - (start + end));
    const qsizetype kept = std::min(inserted, room);
    return {after.left(start + kept) + after.right(end), int(start + kept)};
}

ExitResult NormaliseOnExit(const QString &text, const MemoryField &field)
{
    if (field.hexadecimal) {
        // An empty field takes the minimum. Other text is clamped and rewritten at full width in
        // capitals, so "1f" within the limits of a two-memory field becomes "001F".
        Value128 value = text.isEmpty() ? field.minimum : ReadHexText(text);
        if (value > field.maximum)
            value = field.maximum;
        if (value < field.minimum)
            value = field.minimum;
        return {FormatHex(value, field.Count()), value};
    }
    const DecimalReading reading = ReadDecimalText(text);
    // Text that is not a number can only have been pasted: it counts as empty.
    if (!reading.isNumber)
        return {FormatDecimal(field.minimum.low), field.minimum};
    const Value128 value{0, reading.value};
    if (value > field.maximum)
        return {FormatDecimal(field.maximum.low), field.maximum};
    if (value < field.minimum)
        return {FormatDecimal(field.minimum.low), field.minimum};
    // Digits within the limits stay as typed, leading zeros included; a sign
    // or blanks are dropped.
    if (IsPlainDigits(text))
        return {text, value};
    // Reached only with a sign or blanks in the text: "+012" becomes "12", where "012" was
    // returned unchanged.
    return {FormatDecimal(value.low), value};
}

QString FormatHex(Value128 value, int count)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const int lowCount = count < 8 ? count : 8;
    // Left unset because the loop writes exactly two characters for each memory.
    QString text(2 * count, Qt::Uninitialized);
    QChar *out = text.data();
    for (int fromLast = count - 1; fromLast >= 0; --fromLast) {
        // Memories are counted from the last: 0 to 7 lie in the low half, later ones in the high
        // half. With a count of 10 the first byte written is the high half shifted by 8, and the
        // third is the low half shifted by 56.
        const std::uint64_t half = fromLast < lowCount ? value.low : value.high;
        const int shift = 8 * (fromLast < lowCount ? fromLast : fromLast - lowCount);
        const auto byte = static_cast<unsigned>((half >> shift) & 0xFF);
        *out++ = QLatin1Char(DIGITS[byte >> 4]);
        *out++ = QLatin1Char(DIGITS[byte & 0xF]);
    }
    return text;
}

QString FormatDecimal(std::uint64_t value)
{
    return QString::number(static_cast<qulonglong>(value));
}
