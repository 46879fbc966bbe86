#pragma once

// The rules of typing numbers into the memory edits: which keys pass, when a
// changed text is kept, and what leaving an edit makes of its text.
// Pure functions; no window code.

#include "model/MemoryMap.h"

#include <QString>
#include <QStringView>

#include <cstdint>

// The memories an edit stands for, taken from its name, with their limits.
struct MemoryField {
    int first = 0;
    int last = 0;
    bool hexadecimal = false;
    Value128 minimum;
    Value128 maximum;

    int Count() const { return last - first + 1; }
};

MemoryField FieldOfEdit(const QString &editName);

// Digits, the control characters of copy, backspace, paste, cut and undo,
// and in a hexadecimal edit the letters a-f and A-F. Only ASCII digits count.
bool KeyPasses(QChar key, bool hexadecimal);

// Up to 16 trailing characters form the low half, the ones before them the
// high half. A part that is empty or not hexadecimal reads as 0; a number
// beyond 128 bits reads as all ones, so that it is clamped to the maximum.
Value128 ReadHexText(QStringView text);

struct DecimalReading {
    bool isNumber = false;
    std::uint64_t value = 0;
};

// A signed decimal number between optional blanks, as an unsigned 64-bit
// value: a negative number wraps to a value above every limit, and a number
// beyond 64 bits saturates instead of wrapping.
DecimalReading ReadDecimalText(QStringView text);

// The value the change check compares; a decimal text that is not a number
// reads as 0.
Value128 TextValue(QStringView text, bool hexadecimal);

// What a field may hold at all: ASCII digits alone and, in a hexadecimal
// field, the letters A to F in either case. The empty text qualifies.
bool FieldMayHold(QStringView text, bool hexadecimal);

// Whether a text the user produced may stand in the edit: one the field may
// hold, within the edit's character limit, and a number the limits allow
// (a decimal one is checked against the maximum only). maxCharacters is the
// most characters the edit takes; 0 or less means no limit.
bool ChangePasses(const QString &text, const MemoryField &field, int maxCharacters);

// A change that made a text longer than its limit keeps of the characters it
// inserted as many as fit ("1234" pasted over the whole of an edit of three
// characters gives "123"); before is the text before the change. Where the
// change put its characters in place of the selection it had (start and
// length, a length of 0 for the caret alone), that is what it replaced;
// otherwise what it replaced is told by the characters before and after it
// that stayed. caret is where the inserted characters end.
struct FittedText {
    QString text;
    int caret = 0;
};
FittedText FitInsertion(const QString &before, const QString &after, int maxCharacters,
                        int selectionStart = -1, int selectionLength = 0);

struct ExitResult {
    QString text;   // what the edit shows after it is left
    Value128 value; // what is stored into the field's memories
};

// The text brought within the field's limits and into its format.
ExitResult NormaliseOnExit(const QString &text, const MemoryField &field);

// Each of count bytes as two upper-case hexadecimal digits, the most
// significant byte first.
QString FormatHex(Value128 value, int count);
QString FormatDecimal(std::uint64_t value);
