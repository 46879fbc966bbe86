#pragma once

// The device's configuration: 160 one-byte memories, the three images that
// hold them, and the constant tables that describe every memory.
// Plain data and pure rules; no window code.

#include <array>
#include <cstdint>

constexpr int MEMORY_COUNT = 160;

using MemoryImage = std::array<std::uint8_t, MEMORY_COUNT>;

extern const MemoryImage defaultImage;
extern MemoryImage settingsImage;
extern MemoryImage deviceImage;

// Lowest firmware revision letter that supports each memory, NUL where the
// memory is never transferred.
extern const std::array<char, MEMORY_COUNT> memoryRevisionTable;
extern const MemoryImage memoryMinimumTable;
extern const MemoryImage memoryMaximumTable;

constexpr int TONE_COUNT = 13;
extern const std::array<std::uint8_t, 256> toneValueToIndex;
extern const std::array<char, TONE_COUNT> toneIndexToValue;

struct CompatibilityRecord {
    std::uint8_t memory;
    char revision; // NUL ends the table
    std::uint8_t limit;
    std::int32_t action; // 0 minimum, 1 limit, 2 modulo (limit + 1)
};
extern const CompatibilityRecord compatibilityTable[];

// Revision letters compare by their codes as signed 8-bit values.
int CompareRevisions(char a, char b);

// True when the memory exists in firmware of the given revision.
bool Supported(int memory, char revision);

// An unsigned number of up to 128 bits, kept as two 64-bit halves.
struct Value128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

constexpr bool operator==(Value128 a, Value128 b)
{
    return a.high == b.high && a.low == b.low;
}
constexpr bool operator!=(Value128 a, Value128 b)
{
    return !(a == b);
}
constexpr bool operator<(Value128 a, Value128 b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}
constexpr bool operator>(Value128 a, Value128 b)
{
    return b < a;
}
constexpr bool operator<=(Value128 a, Value128 b)
{
    return !(b < a);
}
constexpr bool operator>=(Value128 a, Value128 b)
{
    return !(a < b);
}

// Memories first..last read big-endian (first memory most significant);
// more than eight memories put the leading ones into the high half.
Value128 RangeValue(const MemoryImage &image, int first, int last);
Value128 RangeMinimum(int first, int last);
Value128 RangeMaximum(int first, int last);
// Splits a value back over first..last, the last memory taking the lowest byte.
void StoreRangeValue(MemoryImage &image, int first, int last, Value128 value);

int ToneItem(std::uint8_t value);
std::uint8_t ToneCode(int item);

// The value as firmware of the given revision can take it. reports counts the
// compatibility records that changed it (each reports the memory once).
std::uint8_t AdjustForRevision(int memory, std::uint8_t value, char revision,
                               int *reports = nullptr);
