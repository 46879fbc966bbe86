/*
 * Holds the memory map to numbers written out by hand: factory values, supported memories, limits,
 * tone codes, the adjustment for older firmware and the parsing of control names. Expected images
 * are built by Expand from a background byte and a list of runs, then compared memory by memory
 * with the tables. Range functions are tested both ways, reading and storing big-endian values of
 * up to 128 bits. The last test works from the tables instead and checks that each control's entry
 * fits them. No test writes to a shared table, so their order does not matter.
 */
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/MemoryMap.h"
#include "support/SettingCounts.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

// A stretch of memories that hold the same value. Both ends belong to it, so a single memory has
// first equal to last.
struct Run {
    int first;
    int last;
    int value;
};

// Fills the image with the background and then writes the runs in order, so a later run wins where
// two overlap. {2, 3, 0} sets memories 2 and 3 to 0. Indexes are not checked here, so runs must
// stay below MEMORY_COUNT.
MemoryImage Expand(int background, std::initializer_list<Run> runs)
{
    MemoryImage image;
    image.fill(static_cast<std::uint8_t>(background));
    for (const Run &run : runs)
        for (int m = run.first; m <= run.last; ++m)
            image[m] = static_cast<std::uint8_t>(run.value);
    return image;
}

} // namespace

class MemoryMapTest : public QObject
{
    Q_OBJECT

private slots:
    // The one test that holds the map to its numbers; every other test takes
    // them from the map. A setting added or removed fails it until the
    // numbers here, and the texts for the user that name them, are changed.
    void theMapHasItsKnownCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("known");
        // The row's name is also the noun of the failure message, as in "the memory map now has 50
        // memory controls, not 49".
        QTest::newRow("memory controls") << MemoryControlCount() << 49;
        QTest::newRow("memories of firmware a") << TransferredMemoryCount('a') << 71;
        QTest::newRow("memories of firmware f") << TransferredMemoryCount('f') << 71;
        // The cast is needed because a value streamed into a row must have exactly the type of its
        // column, here int.
        QTest::newRow("memories Get and Send move") << int(TransferredMemories().size()) << 71;
    }
    void theMapHasItsKnownCounts()
    {
        QFETCH(int, count);
        QFETCH(int, known);
        // A plain comparison would show only the two numbers. This message also tells whoever
        // changed the map which texts have to follow.
        QVERIFY2(count == known,
                 qPrintable(QStringLiteral("the memory map now has %1 %2, not %3: a setting was "
                                           "added or removed. Change the number here and in the "
                                           "texts that name it (the README's and rure4-cli(1)'s "
                                           "progress examples, \"write 12 of 71 memories\"); "
                                           "see \"Adding a memory control\" in "
                                           "docs/ARCHITECTURE.md.")
                                .arg(count)
                                .arg(QString::fromLatin1(QTest::currentDataTag()))
                                .arg(known)));
    }

    void defaultImageIsTheFactoryConfiguration()
    {
        // Memories not named in a run have the factory value 255. The runs {125, 127, 0} and {128,
        // 128, 1} together give the range 125-128 the value 1.
        const MemoryImage expected =
            Expand(255, {{0, 0, 3},      {1, 1, 2},     {2, 3, 0},     {4, 4, 2},     {5, 5, 3},
                         {6, 6, 23},     {7, 7, 1},     {10, 10, 3},   {11, 11, 2},   {12, 13, 0},
                         {14, 14, 2},    {15, 15, 3},   {16, 16, 23},  {17, 17, 1},   {20, 20, 2},
                         {21, 21, 69},   {22, 22, 66},  {23, 23, 0},   {31, 31, 17},  {32, 32, 2},
                         {40, 40, 0},    {41, 41, 32},  {42, 43, 0},   {44, 44, 1},   {60, 60, 8},
                         {61, 62, 1},    {63, 63, 0},   {80, 80, 8},   {81, 81, 1},   {100, 100, 8},
                         {101, 101, 16}, {104, 104, 2}, {105, 105, 1}, {111, 111, 0}, {120, 120, 8},
                         {121, 121, 16}, {124, 124, 2}, {125, 127, 0}, {128, 128, 1}, {130, 130, 0},
                         {131, 131, 2},  {133, 133, 0}});
        for (int m = 0; m < MEMORY_COUNT; ++m)
            QVERIFY2(defaultImage[m] == expected[m], qPrintable(QString::number(m)));
        // Three memories that the runs leave out, checked without Expand. 30 and 134 are supported
        // memories whose factory value is 255, while 159 is not supported at all.
        QCOMPARE(defaultImage[30], 255);
        QCOMPARE(defaultImage[134], 255);
        QCOMPARE(defaultImage[159], 255);
    }

    void exactlyTheListedMemoriesAreSupported()
    {
        // Being in this list is separate from having a factory value: memories 10 to 12 and 23
        // have values in the default image but are not supported.
        const QList<int> supported = {0,   1,   2,   3,   4,   5,   6,   7,   13,  14,  15,  16,
                                      17,  20,  21,  22,  30,  31,  32,  40,  41,  42,  43,  44,
                                      60,  61,  62,  63,  80,  81,  100, 101, 102, 103, 104, 105,
                                      110, 111, 112, 113, 120, 121, 122, 123, 124, 125, 126, 127,
                                      128, 130, 131, 132, 133, 134, 135, 140, 141, 142, 143, 144,
                                      145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155};
        // The order counts as well: TransferredMemories must give the memories in ascending order.
        QCOMPARE(supported, TransferredMemories());
        for (int m = 0; m < MEMORY_COUNT; ++m) {
            const bool listed = supported.contains(m);
            // A zero character in the table marks a memory that no revision has.
            QCOMPARE(memoryRevisionTable[m], listed ? 'a' : '\0');
            QCOMPARE(Supported(m, 'a'), listed);
            QCOMPARE(Supported(m, 'f'), listed);
        }
    }

    void revisionsCompareAsSignedCharacters()
    {
        // A memory is supported from the revision in its table entry onward, so 'a' is the lowest
        // that passes for memory 0.
        QVERIFY(Supported(0, 'a'));
        QVERIFY(Supported(0, 'z'));
        QVERIFY(!Supported(0, 'A')); // 'A' is below 'a'
        QVERIFY(!Supported(0, '\0'));
        // A byte above 127 is negative, so below every letter.
        QVERIFY(!Supported(0, static_cast<char>(0xE1)));
        // Memory 8 has a zero entry. Every letter is above zero, so a bare comparison would accept
        // 'z'; the zero entry has to be treated apart.
        QVERIFY(!Supported(8, 'z'));
        // Indexes just outside the table must give false and not read beside it.
        QVERIFY(!Supported(-1, 'a'));
        QVERIFY(!Supported(MEMORY_COUNT, 'a'));
    }

    void limitTables()
    {
        // Six memories have a minimum above 0. Memory 25 is one of them although it is not
        // supported.
        const MemoryImage minimum = Expand(
            0, {{25, 25, 8}, {41, 41, 8}, {101, 101, 8}, {121, 121, 8}, {60, 60, 1}, {80, 80, 1}});
        // With a background of 0, a memory that no run names may hold only 0. Memory 41 ranges
        // from 8 to 64, and its factory value of 32 lies between.
        const MemoryImage maximum = Expand(
            0, {{0, 0, 7},       {1, 1, 2},       {2, 2, 1},       {3, 3, 9},      {4, 6, 255},
                {7, 7, 3},       {10, 10, 7},     {11, 11, 2},     {12, 12, 1},    {13, 13, 9},
                {14, 16, 255},   {17, 17, 3},     {20, 20, 2},     {21, 22, 255},  {30, 32, 255},
                {40, 40, 1},     {41, 41, 64},    {42, 43, 255},   {44, 44, 1},    {60, 60, 32},
                {61, 61, 1},     {62, 62, 3},     {63, 63, 255},   {80, 80, 32},   {81, 81, 1},
                {100, 100, 32},  {101, 101, 64},  {102, 103, 255}, {104, 104, 4},  {105, 105, 1},
                {110, 110, 255}, {111, 111, 1},   {112, 113, 255}, {120, 120, 32}, {121, 121, 64},
                {122, 123, 255}, {124, 124, 3},   {125, 128, 255}, {130, 130, 4},  {131, 132, 255},
                {133, 133, 1},   {134, 135, 255}, {140, 155, 255}});
        for (int m = 0; m < MEMORY_COUNT; ++m) {
            QVERIFY2(memoryMinimumTable[m] == minimum[m], qPrintable(QString::number(m)));
            QVERIFY2(memoryMaximumTable[m] == maximum[m], qPrintable(QString::number(m)));
        }
    }

    void rangeLimits_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<quint64>("minimumHigh");
        QTest::addColumn<quint64>("minimumLow");
        QTest::addColumn<quint64>("maximumHigh");
        QTest::addColumn<quint64>("maximumLow");
        QTest::newRow("041") << 41 << 41 << 0ull << 8ull << 0ull << 64ull;
        // Two memories with a maximum of 255 each make 255 * 256 + 255 = 65535.
        QTest::newRow("042-043") << 42 << 43 << 0ull << 0ull << 0ull << 65535ull;
        QTest::newRow("060") << 60 << 60 << 0ull << 1ull << 0ull << 32ull;
        QTest::newRow("125-128") << 125 << 128 << 0ull << 0ull << 0ull << 4294967295ull;
        // Sixteen memories fill both halves of the value, so the maximum has all bits set in each
        // half.
        QTest::newRow("140-155") << 140 << 155 << 0ull << 0ull << ~0ull << ~0ull;
    }
    void rangeLimits()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(quint64, minimumHigh);
        QFETCH(quint64, minimumLow);
        QFETCH(quint64, maximumHigh);
        QFETCH(quint64, maximumLow);
        QCOMPARE(RangeMinimum(first, last), (Value128{minimumHigh, minimumLow}));
        QCOMPARE(RangeMaximum(first, last), (Value128{maximumHigh, maximumLow}));
    }

    void rangeValuesAreBigEndian()
    {
        // Memories 125 to 127 hold 0 and 128 holds 1. Read with the lowest byte first, the same
        // range would give 16777216.
        QCOMPARE(RangeValue(defaultImage, 125, 128), (Value128{0, 1}));
        MemoryImage image{};
        image[42] = 1;
        image[43] = 2;
        // The first memory is the higher byte: 1 * 256 + 2 = 258.
        QCOMPARE(RangeValue(image, 42, 43), (Value128{0, 258}));
        for (int m = 140; m <= 155; ++m)
            image[m] = static_cast<std::uint8_t>(m - 139);
        // The bytes run from 1 to 16, all different, so a swapped byte or half would change the
        // result. Memories 140 to 147 form the high half.
        QCOMPARE(RangeValue(image, 140, 155),
                 (Value128{0x0102030405060708ull, 0x090A0B0C0D0E0F10ull}));
    }

    void storingSplitsTheValueOverTheMemories()
    {
        MemoryImage image{};
        StoreRangeValue(image, 42, 43, {0, 258});
        QCOMPARE(image[42], 1);
        QCOMPARE(image[43], 2);
        StoreRangeValue(image, 140, 155, {0x0102030405060708ull, 0x090A0B0C0D0E0F10ull});
        for (int m = 140; m <= 155; ++m)
            QCOMPARE(int(image[m]), m - 139);
        // Storing into one memory must leave its neighbours 3 and 5 at the zeros they started
        // with.
        StoreRangeValue(image, 4, 4, {0, 7});
        QCOMPARE(image[4], 7);
        QCOMPARE(image[3], 0);
        QCOMPARE(image[5], 0);
    }

    void valuesCompareHighHalfFirst()
    {
        // The left value is 2 to the power 64, one more than the right. Comparing the low halves
        // first would turn the order round.
        QVERIFY((Value128{1, 0}) > (Value128{0, ~0ull}));
        QVERIFY((Value128{0, 5}) < (Value128{0, 6}));
        QVERIFY((Value128{2, 2}) == (Value128{2, 2}));
    }

    void toneTables()
    {
        // A code's position is its item number: 'E' is item 0 and 'B' is item 12. The string's
        // closing zero is not a code and is not reached, as TONE_COUNT is 13.
        const char codes[] = "EAIJCKLGDFMNB";
        for (int item = 0; item < TONE_COUNT; ++item) {
            QCOMPARE(toneIndexToValue[item], codes[item]);
            QCOMPARE(ToneItem(static_cast<std::uint8_t>(codes[item])), item);
            QCOMPARE(ToneCode(item), std::uint8_t(codes[item]));
        }
        // Item 12 is both the item of 'B' and the answer for every byte that is no tone code. That
        // leaves 256 - 12 = 244 bytes that map to it.
        int twelves = 0;
        for (int value = 0; value < 256; ++value)
            twelves += toneValueToIndex[value] == 12;
        QCOMPARE(twelves, 256 - 12); // every byte but the twelve other codes
        // 'H' is not among the codes, so it falls back to the last item.
        QCOMPARE(ToneItem('H'), 12);
        QCOMPARE(ToneItem(0), 12);
        QCOMPARE(ToneItem(255), 12);
        QCOMPARE(ToneItem('L'), 6);
    }

    void adjustmentForOlderFirmware_data()
    {
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("value");
        QTest::addColumn<char>("revision");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("reports");
        // For a revision before 'f', a value above 4 in memory 3 or 13 is lowered by 5 and
        // reported once: 7 becomes 2, 9 becomes 4 and 5 becomes 0.
        QTest::newRow("003 7 to e") << 3 << 7 << 'e' << 2 << 1;
        QTest::newRow("013 9 to a") << 13 << 9 << 'a' << 4 << 1;
        QTest::newRow("003 5 to e") << 3 << 5 << 'e' << 0 << 1;
        // From revision 'f' onward the value stays as it is and nothing is reported.
        QTest::newRow("003 7 to f") << 3 << 7 << 'f' << 7 << 0;
        QTest::newRow("013 7 to g") << 13 << 7 << 'g' << 7 << 0;
        // The limit itself is still allowed: 4 is kept for revision 'e', while 5 in the row above
        // is lowered.
        QTest::newRow("003 4 to e") << 3 << 4 << 'e' << 4 << 0;
        QTest::newRow("003 0 to a") << 3 << 0 << 'a' << 0 << 0;
        QTest::newRow("other memory") << 7 << 3 << 'a' << 3 << 0;
        QTest::newRow("004 255 to a") << 4 << 255 << 'a' << 255 << 0;
    }
    void adjustmentForOlderFirmware()
    {
        QFETCH(int, memory);
        QFETCH(int, value);
        QFETCH(char, revision);
        QFETCH(int, expected);
        QFETCH(int, reports);
        // The function adds its reports to this counter, so it has to start at 0 for the
        // comparison below.
        int counted = 0;
        QCOMPARE(
            int(AdjustForRevision(memory, static_cast<std::uint8_t>(value), revision, &counted)),
            expected);
        QCOMPARE(counted, reports);
    }

    void compatibilityTableContents()
    {
        // The numbers behind the rows above: memory 3, revisions before 'f', values above the
        // limit 4.
        QCOMPARE(int(compatibilityTable[0].memory), 3);
        QCOMPARE(compatibilityTable[0].revision, 'f');
        QCOMPARE(int(compatibilityTable[0].limit), 4);
        QCOMPARE(compatibilityTable[0].action, 2);
        QCOMPARE(int(compatibilityTable[1].memory), 13);
        QCOMPARE(compatibilityTable[2].revision, '\0');
    }

    void controlNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("memoryControl");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("hexadecimal");
        QTest::addColumn<QString>("key");
        QTest::newRow("list") << "MemList000" << true << false << 0 << 0 << false << "000";
        QTest::newRow("edit") << "MemEdit004" << true << true << 4 << 4 << false << "004";
        // A name joins the two memories with an underscore, while the key joins them with a
        // hyphen, as the lines of a settings file do.
        QTest::newRow("range") << "MemEdit042_043" << true << true << 42 << 43 << false
                               << "042-043";
        QTest::newRow("hex") << "MemEdit140_155h" << true << true << 140 << 155 << true
                             << "140-155";
        // The prefix is recognised whatever its case, but the closing letter is not: in the next
        // row a capital H still parses as a range and does not make it hexadecimal.
        QTest::newRow("case") << "memedit125_128" << true << true << 125 << 128 << false
                              << "125-128";
        QTest::newRow("capital H")
            << "MemEdit140_155H" << true << true << 140 << 155 << false << "140-155";
        QTest::newRow("label") << "Label004" << false << false << 0 << 0 << false << "";
        QTest::newRow("button") << "GetButton" << false << false << 0 << 0 << false << "";
        // The prefix alone is not enough; without a number the name is no memory control.
        QTest::newRow("no digits") << "MemEditX" << false << false << 0 << 0 << false << "";
    }
    void controlNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, memoryControl);
        QFETCH(bool, edit);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, hexadecimal);
        QFETCH(QString, key);
        const MemoryControlName parsed = ParseMemoryControlName(name);
        QCOMPARE(parsed.isMemoryControl, memoryControl);
        // For other names only the first answer matters. The remaining columns of those rows are
        // filler.
        if (!memoryControl)
            return;
        QCOMPARE(parsed.isEdit, edit);
        QCOMPARE(parsed.first, first);
        QCOMPARE(parsed.last, last);
        QCOMPARE(parsed.hexadecimal, hexadecimal);
        QCOMPARE(MemoryKey(name), key);
    }

    void labelNames()
    {
        QCOMPARE(ParseMemoryLabelName("Label004").isLabel, true);
        QCOMPARE(ParseMemoryLabelName("Label004").last, 4);
        // The numbers are taken as they stand in the name: the label's range ends at 153 even
        // though the edit beside it in the table above reaches 155.
        const MemoryLabelName range = ParseMemoryLabelName("Label140_153");
        QVERIFY(range.isLabel);
        QCOMPARE(range.first, 140);
        QCOMPARE(range.last, 153);
        QCOMPARE(ParseMemoryLabelName("LABEL042_043").last, 43);
        // "Label" has to stand at the start of the name.
        QVERIFY(!ParseMemoryLabelName("SeriesLabel").isLabel);
        QVERIFY(!ParseMemoryLabelName("MemEdit004").isLabel);
    }

    // Each setting's entry and the per-memory tables describe the same
    // control: the first revision has every memory of it, its factory value
    // is one it can show, and an edit's character limit is the width of its
    // largest value.
    void theTablesFitEachSettingsEntry()
    {
        for (const MemoryControl &control : MainWindowMemoryControls()) {
            // Names the control in the failure messages, since one loop runs over all of them.
            const QByteArray what = control.name.toLatin1();
            const MemoryControlName &name = control.parsed;
            QVERIFY2(name.isMemoryControl, what);
            // The label text must end with the control's key, for example "(mem 042-043)" for
            // MemEdit042_043.
            QVERIFY2(
                control.labelText.endsWith(QStringLiteral("(mem %1)").arg(MemoryKey(control.name))),
                what);
            for (int memory = name.first; memory <= name.last; ++memory)
                QVERIFY2(memoryRevisionTable[memory] == 'a', what);
            QCOMPARE(control.Revision(), 'a');
            const Value128 factory = control.FactoryValue();
            if (!name.isEdit) {
                QVERIFY2(control.maxCharacters == 0 && !control.characterCode, what);
                QCOMPARE(control.itemCount, int(control.items.size()));
                if (control.toneList) {
                    QCOMPARE(control.itemCount, TONE_COUNT);
                    // The factory code must survive the way to an item and back. A byte that is no
                    // tone code, such as 'H', would come back as 'B' and fail.
                    QCOMPARE(toneIndexToValue[ToneItem(std::uint8_t(factory.low))],
                             char(factory.low));
                } else {
                    // A plain list stores the item number, so the factory value must lie below the
                    // number of items.
                    QVERIFY2(factory.low < std::uint64_t(control.itemCount), what);
                }
                continue;
            }
            QVERIFY2(control.items.isEmpty() && !control.toneList && control.itemCount == 0, what);
            QVERIFY2(control.Minimum() <= factory && factory <= control.Maximum(), what);
            // Hexadecimal edits need two digits a memory, so 140-155 needs 32. Decimal ones need
            // the digits of their maximum: 65535 gives 5 and 4294967295 gives 10. Only the low
            // half is measured, so a decimal range may span at most eight memories.
            const int width = name.hexadecimal ? 2 * (name.last - name.first + 1)
                                               : int(QString::number(control.Maximum().low).size());
            QCOMPARE(control.maxCharacters, width);
        }
    }
};

RURE4_TEST_MAIN(MemoryMapTest)
#include "tst_memorymap.moc"
