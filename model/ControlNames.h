#pragma once

// The memory numbers that a control or label carries in its name:
// MemEdit004, MemEdit042_043, MemEdit140_155h, MemList000, Label042_043.

#include <QList>
#include <QString>

struct MemoryControlName {
    bool isMemoryControl = false;
    bool isEdit = false; // "memedit"; otherwise a list ("memlist")
    int first = 0;
    int last = 0;
    bool hexadecimal = false;
};

struct MemoryLabelName {
    bool isLabel = false;
    int first = 0;
    int last = 0;
};

// Positions count from 1 on the name as spelt: the prefix is compared without
// regard to case, the numbers stand at 8-10 and, after "_" at 11, at 12-14.
MemoryControlName ParseMemoryControlName(const QString &name);
MemoryLabelName ParseMemoryLabelName(const QString &name);

// The key that settings files and the report use: "004", "042-043", "140-155".
QString MemoryKey(const QString &controlName);

// A memory's number as three digits, "003", as messages name it.
QString MemoryNumber(int memory);
// Memories in ascending order as a reader is given them: "003, 010-012, 140".
QString MemoryRanges(const QList<int> &memories);
