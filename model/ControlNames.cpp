/*
 * Turns control and label names into memory numbers, and memory numbers back into text. Both
 * parsers read fixed positions through NumberAt and CharAt, and return a default result with its
 * flag false as soon as a check fails. MemoryKey copies its digits from the name without those
 * checks, so it relies on a well-formed name.
 */
#include "model/ControlNames.h"

#include "model/MemoryMap.h"

namespace
{

// The three-digit number at 1-based position pos, or -1.
int NumberAt(const QString &name, int pos)
{
    if (name.size() < pos + 2)
        return -1;
    int number = 0;
    for (int i = pos - 1; i < pos + 2; ++i) {
        const QChar c = name.at(i);
        // Only ASCII digits pass; QChar::isDigit would also accept digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

bool CharAt(const QString &name, int pos, char wanted)
{
    return name.size() >= pos && name.at(pos - 1) == QLatin1Char(wanted);
}

} // namespace

MemoryControlName ParseMemoryControlName(const QString &name)
{
    MemoryControlName result;
    const QString prefix = name.left(7).toLower();
    const bool edit = prefix == QLatin1String("memedit");
    if (!edit && prefix != QLatin1String("memlist"))
        return result;
    const int first = NumberAt(name, 8);
    if (first < 0)
        return result;
    int last = first;
    // Only edits span a range; for a list, whatever follows the first number is ignored.
    if (edit && CharAt(name, 11, '_'))
        last = NumberAt(name, 12);
    // A malformed second number makes last -1, which is below first, so the name is rejected here.
    if (first >= MEMORY_COUNT || last < first || last >= MEMORY_COUNT)
        return result;
    result.isMemoryControl = true;
    result.isEdit = edit;
    result.first = first;
    result.last = last;
    result.hexadecimal = edit && name.endsWith(QLatin1Char('h'));
    return result;
}

MemoryLabelName ParseMemoryLabelName(const QString &name)
{
    MemoryLabelName result;
    if (name.left(5).toLower() != QLatin1String("label"))
        return result;
    const int first = NumberAt(name, 6);
    if (first < 0)
        return result;
    int last = first;
    if (CharAt(name, 9, '_'))
        last = NumberAt(name, 10);
    if (first >= MEMORY_COUNT || last < first || last >= MEMORY_COUNT)
        return result;
    result.isLabel = true;
    result.first = first;
    result.last = last;
    return result;
}

QString MemoryKey(const QString &controlName)
{
    // mid counts from 0, so position 8 of the name is index 7: "MemEdit140_155h" gives "140" and
    // "155", and the "h" is dropped.
    QString key = controlName.mid(7, 3);
    if (CharAt(controlName, 11, '_'))
        key += QLatin1Char('-') + controlName.mid(11, 3);
    return key;
}

QString MemoryNumber(int memory)
{
    return QStringLiteral("%1").arg(memory, 3, 10, QLatin1Char('0'));
}

QString MemoryRanges(const QList<int> &memories)
{
    QStringList ranges;
    for (qsizetype at = 0; at < memories.size();) {
        qsizetype end = at;
        // The run grows while the next number is exactly one higher: 10, 11, 12 become "010-012",
        // while a repeated number starts a new entry.
        while (end + 1 < memories.size() && memories[end + 1] == memories[end] + 1)
            ++end;
        ranges << (end == at ? MemoryNumber(memories[at])
                             : MemoryNumber(memories[at]) + u'-' + MemoryNumber(memories[end]));
        at = end + 1;
    }
    return ranges.join(QStringLiteral(", "));
}
