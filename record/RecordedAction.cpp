#include "record/RecordedAction.h"

QString MemoriesText(const QList<int> &memories)
{
    QString text;
    text.reserve(memories.size() * 2);
    for (const int value : memories) {
        if (value == MEMORY_UNKNOWN)
            text += QLatin1String("??");
        else if (value < 0 || value > 0xFF)
            text += QLatin1String("--");
        else
            text += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

bool MemoriesFromText(const QString &text, QList<int> *memories)
{
    memories->clear();
    if (text.isEmpty())
        return true;
    if (text.size() != RECORDED_MEMORY_COUNT * 2)
        return false;
    QList<int> read;
    read.reserve(RECORDED_MEMORY_COUNT);
    for (qsizetype at = 0; at < text.size(); at += 2) {
        const QStringView pair = QStringView(text).mid(at, 2);
        if (pair == QLatin1String("--")) {
            read << MEMORY_NOT_TOUCHED;
            continue;
        }
        if (pair == QLatin1String("??")) {
            read << MEMORY_UNKNOWN;
            continue;
        }
        bool ok = false;
        const int value = pair.toInt(&ok, 16);
        if (!ok || pair.at(0) == u'+' || pair.at(0) == u'-' || pair.at(0).isSpace())
            return false;
        read << value;
    }
    *memories = read;
    return true;
}

bool Touched(int memoryValue)
{
    return memoryValue == MEMORY_UNKNOWN || (memoryValue >= 0 && memoryValue <= 0xFF);
}

QList<int> LastHeldMemories(const QList<RecordedAction> &newestFirst)
{
    QList<int> held(RECORDED_MEMORY_COUNT, MEMORY_NOT_TOUCHED);
    bool touched = false;
    for (const RecordedAction &action : newestFirst) {
        if (action.memories.size() != RECORDED_MEMORY_COUNT)
            continue;
        for (int memory = 0; memory < RECORDED_MEMORY_COUNT; ++memory)
            if (held[memory] == MEMORY_NOT_TOUCHED && Touched(action.memories[memory])) {
                held[memory] = action.memories[memory];
                touched = true;
            }
    }
    return touched ? held : QList<int>();
}
