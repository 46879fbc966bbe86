/*
 * Holds the per-memory tables (factory values, limits, revisions, tone codes) and the functions
 * that read and write numbers over them. RangeOf joins the bytes of a range into a Value128 for
 * the range readers, and StoreRangeValue splits one back in the same byte order. Supported and
 * AdjustForRevision both rank revisions with CompareRevisions. The two tone tables are inverses of
 * each other and have to change together. settingsImage and deviceImage are the only data here
 * that can change at run time.
 */
#include "model/MemoryMap.h"

#include <initializer_list>
#include <utility>

namespace
{

struct Span {
    int first;
    int last;
    std::uint8_t value;
};

constexpr MemoryImage Fill(std::uint8_t background, std::initializer_list<Span> spans)
{
    MemoryImage image{};
    for (auto &byte : image)
        byte = background;
    // Both ends of a span are included, and a later span would overwrite an earlier one.
    for (const Span &span : spans)
        for (int m = span.first; m <= span.last; ++m)
            image[m] = span.value;
    return image;
}

constexpr std::array<char, MEMORY_COUNT> RevisionTable()
{
    // Entries start as NUL, which Supported reads as a memory that no revision has: memory 7
    // becomes 'a', memory 8 stays NUL.
    std::array<char, MEMORY_COUNT> table{};
    constexpr std::pair<int, int> supported[] = {{0, 7},     {13, 17},   {20, 22},   {30, 32},
                                                 {40, 44},   {60, 63},   {80, 81},   {100, 105},
                                                 {110, 113}, {120, 128}, {130, 135}, {140, 155}};
    for (auto [first, last] : supported)
        for (int m = first; m <= last; ++m)
            table[m] = 'a';
    return table;
}

constexpr std::array<std::uint8_t, 256> ToneIndexTable()
{
    // The extra element holds the string's terminating NUL. The letters must stand in the same
    // order as in toneIndexToValue, or ToneItem and ToneCode would disagree.
    constexpr char codes[TONE_COUNT + 1] = "EAIJCKLGDFMNB";
    std::array<std::uint8_t, 256> table{};
    // A byte that is no tone code leads to the last item, matching the fallback in ToneCode.
    for (auto &entry : table)
        entry = TONE_COUNT - 1;
    for (int item = 0; item < TONE_COUNT; ++item)
        table[static_cast<unsigned char>(codes[item])] = static_cast<std::uint8_t>(item);
    return table;
}

std::uint64_t HalfOf(const MemoryImage &table, int first, int last)
{
    std::uint64_t half = 0;
    // With first above last the loop does not run and the result is 0; RangeOf relies on this when
    // there is no high half.
    for (int m = first; m <= last; ++m)
        half = half * 256 + table[m];
    return half;
}

Value128 RangeOf(const MemoryImage &image, int first, int last)
{
    // The lowest memory is the most significant byte: memories 42 and 43 holding 1 and 2 give 1 *
    // 256 + 2 = 258. For memories 140 to 155, the bytes 140 to 147 go to high and 148 to 155 to
    // low. A range may have at most 16 memories.
    const int count = last - first + 1;
    const int highCount = count > 8 ? count - 8 : 0;
    Value128 value;
    value.high = HalfOf(image, first, first + highCount - 1);
    value.low = HalfOf(image, first + highCount, last);
    return value;
}

} // namespace

// Memories not listed, such as 110, hold the background value 255.
const MemoryImage defaultImage = Fill(
    255,
    {{0, 0, 3},      {1, 1, 2},     {2, 3, 0},     {4, 4, 2},     {5, 5, 3},     {6, 6, 23},
     {7, 7, 1},      {10, 10, 3},   {11, 11, 2},   {12, 13, 0},   {14, 14, 2},   {15, 15, 3},
     {16, 16, 23},   {17, 17, 1},   {20, 20, 2},   {21, 21, 69},  {22, 22, 66},  {23, 23, 0},
     {31, 31, 17},   {32, 32, 2},   {40, 40, 0},   {41, 41, 32},  {42, 43, 0},   {44, 44, 1},
     {60, 60, 8},    {61, 62, 1},   {63, 63, 0},   {80, 80, 8},   {81, 81, 1},   {100, 100, 8},
     {101, 101, 16}, {104, 104, 2}, {105, 105, 1}, {111, 111, 0}, {120, 120, 8}, {121, 121, 16},
     {124, 124, 2},  {125, 127, 0}, {128, 128, 1}, {130, 130, 0}, {131, 131, 2}, {133, 133, 0}});

// Both images start as zeros, not as the factory defaults.
MemoryImage settingsImage{};
MemoryImage deviceImage{};

const std::array<char, MEMORY_COUNT> memoryRevisionTable = RevisionTable();

const MemoryImage memoryMinimumTable =
    Fill(0, {{25, 25, 8}, {41, 41, 8}, {101, 101, 8}, {121, 121, 8}, {60, 60, 1}, {80, 80, 1}});

// Limits are kept per byte and joined by RangeMaximum. That gives a true limit for the edits over
// several memories because each of their bytes runs up to 255.
const MemoryImage memoryMaximumTable =
    Fill(0, {{0, 0, 7},       {1, 1, 2},       {2, 2, 1},       {3, 3, 9},      {4, 6, 255},
             {7, 7, 3},       {10, 10, 7},     {11, 11, 2},     {12, 12, 1},    {13, 13, 9},
             {14, 16, 255},   {17, 17, 3},     {20, 20, 2},     {21, 22, 255},  {30, 32, 255},
             {40, 40, 1},     {41, 41, 64},    {42, 43, 255},   {44, 44, 1},    {60, 60, 32},
             {61, 61, 1},     {62, 62, 3},     {63, 63, 255},   {80, 80, 32},   {81, 81, 1},
             {100, 100, 32},  {101, 101, 64},  {102, 103, 255}, {104, 104, 4},  {105, 105, 1},
             {110, 110, 255}, {111, 111, 1},   {112, 113, 255}, {120, 120, 32}, {121, 121, 64},
             {122, 123, 255}, {124, 124, 3},   {125, 128, 255}, {130, 130, 4},  {131, 132, 255},
             {133, 133, 1},   {134, 135, 255}, {140, 155, 255}});

const std::array<std::uint8_t, 256> toneValueToIndex = ToneIndexTable();
const std::array<char, TONE_COUNT> toneIndexToValue = {'E', 'A', 'I', 'J', 'C', 'K', 'L',
                                                       'G', 'D', 'F', 'M', 'N', 'B'};

// For revisions before 'f', values above 4 in memories 3 and 13 are reduced modulo 5. The record
// with revision NUL ends the loop in AdjustForRevision and must stay last.
const CompatibilityRecord compatibilityTable[] = {
    {3, 'f', 4, 2},
    {13, 'f', 4, 2},
    {0, '\0', 0, 0},
};

int CompareRevisions(char a, char b)
{
    // Plain char may be signed or unsigned depending on the platform; the casts give the same
    // order everywhere, with codes above 127 ranking below NUL.
    return static_cast<signed char>(a) - static_cast<signed char>(b);
}

bool Supported(int memory, char revision)
{
    if (memory < 0 || memory >= MEMORY_COUNT)
        return false;
    const char needed = memoryRevisionTable[memory];
    // Support carries forward: a memory that needs 'a' also counts as present in 'b' and later.
    return needed != '\0' && CompareRevisions(needed, revision) <= 0;
}

Value128 RangeValue(const MemoryImage &image, int first, int last)
{
    return RangeOf(image, first, last);
}

Value128 RangeMinimum(int first, int last)
{
    return RangeOf(memoryMinimumTable, first, last);
}

Value128 RangeMaximum(int first, int last)
{
    return RangeOf(memoryMaximumTable, first, last);
}

void StoreRangeValue(MemoryImage &image, int first, int last, Value128 value)
{
    const int count = last - first + 1;
    const int lowCount = count < 8 ? count : 8;
    // Works from the last memory backwards, lowest byte first: 258 in memories 42 and 43 puts 2 in
    // 43 and 1 in 42. From the ninth byte on it switches to high, since shifting low by 64 or more
    // is undefined. Bits beyond the range are dropped.
    for (int i = 0; i < count; ++i) {
        const int m = last - i;
        if (i < lowCount)
            image[m] = static_cast<std::uint8_t>(value.low >> (8 * i));
        else
            image[m] = static_cast<std::uint8_t>(value.high >> (8 * (i - lowCount)));
    }
}

int ToneItem(std::uint8_t value)
{
    return toneValueToIndex[value];
}

std::uint8_t ToneCode(int item)
{
    // Items out of range, negative ones included, become the last tone, so the table is never read
    // outside its bounds.
    if (item < 0 || item >= TONE_COUNT)
        item = TONE_COUNT - 1;
    return static_cast<std::uint8_t>(toneIndexToValue[item]);
}

std::uint8_t AdjustForRevision(int memory, std::uint8_t value, char revision, int *reports)
{
    for (const CompatibilityRecord *record = compatibilityTable; record->revision != '\0';
         ++record) {
        // A record applies only to a revision older than its own and a value above its limit. For
        // memory 3 and revision 'e', the value 7 becomes 7 % 5 = 2, which turns "Code + <CR><LF> +
        // End" into "Code + End".
        if (record->memory != memory || CompareRevisions(record->revision, revision) <= 0 ||
            value <= record->limit)
            continue;
        switch (record->action) {
        case 0:
            value = memoryMinimumTable[memory];
            break;
        case 1:
            value = record->limit;
            break;
        case 2:
            value = static_cast<std::uint8_t>(value % (record->limit + 1));
            break;
        default:
            break;
        }
        // Adds to the caller's count without resetting it, so one counter can serve many memories;
        // null means no count is wanted.
        if (reports)
            ++*reports;
    }
    return value;
}
