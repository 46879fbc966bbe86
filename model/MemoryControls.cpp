/*
 * Holds the table of the main window's memory controls and the rules that turn memory bytes into
 * shown items or texts and back. Settings builds the table through small helpers, and
 * MainWindowMemoryControls hands out the single copy on which the lookups rely. WindowlessControls
 * adds two pieces of state: what each control shows, and the image that edits are stored into.
 * Loading changes only the first, while SelectItem and EnterText change both through StoreListItem
 * and StoreEditText. Byte order, limits and tone codes come from model/MemoryMap.cpp.
 */
#include "model/MemoryControls.h"

#include "model/ValueEntry.h"

namespace
{

MemoryControl Control(const char *name, const char *labelText)
{
    MemoryControl control;
    control.name = QString::fromLatin1(name);
    // The memories come from the name alone, so a misspelt name would leave parsed at its
    // defaults, which stand for memory 0.
    control.parsed = ParseMemoryControlName(control.name);
    control.labelText = QString::fromLatin1(labelText);
    return control;
}

MemoryControl List(const char *name, const char *labelText, const QStringList &items,
                   bool toneList = false)
{
    MemoryControl control = Control(name, labelText);
    control.items = items;
    control.itemCount = int(items.size());
    control.toneList = toneList;
    return control;
}

MemoryControl ToneList(const char *name, const char *labelText, const QStringList &items)
{
    return List(name, labelText, items, true);
}

MemoryControl Edit(const char *name, const char *labelText, int maxCharacters,
                   bool characterCode = false)
{
    MemoryControl control = Control(name, labelText);
    control.maxCharacters = maxCharacters;
    control.characterCode = characterCode;
    return control;
}

MemoryControl FirstItemForUnknownValues(MemoryControl list)
{
    list.firstItemForUnknownValues = true;
    return list;
}

MemoryControl CharacterEdit(const char *name, const char *labelText, int maxCharacters)
{
    return Edit(name, labelText, maxCharacters, true);
}

// The main window's settings in window order (ascending first memory).
QList<MemoryControl> Settings()
{
    // Items 5 to 9 repeat items 0 to 4 with <CR><LF> added, so an item modulo 5 loses only that
    // part. AdjustForRevision depends on this order when it reduces a value for an older revision.
    const QStringList sendDataConfig = {"Code Only",
                                        "Start + Code",
                                        "Code + End",
                                        "Start + Code + End",
                                        "Start + Code with Separator + End",
                                        "Code + <CR><LF>",
                                        "Start + Code + <CR><LF>",
                                        "Code + <CR><LF> + End",
                                        "Start + Code + <CR><LF> + End",
                                        "Start + Code with Separator + <CR><LF> + End"};
    const QStringList conversionFormats = {"Raw", "Decimal", "Hexadecimal", "Binary"};
    // Item N sounds the tone whose code is toneIndexToValue[N].
    const QStringList tones = {"1 Beep",    "2 Beeps",   "3 Beeps",   "4 Beeps", "5 Beeps",
                               "1x2 Blips", "2x2 Blips", "3x2 Blips", "Silence", "Warble",
                               "Ramp Up",   "Ramp Down", "Blarp"};
    const QStringList trackTypes = {"Track 1", "Track 2/3"};
    const QStringList parities = {"Start & End Even", "Start Odd & End Even",
                                  "Start Even & End Odd", "Start & End Odd"};
    const QStringList bitOrders = {"MSB First (LSB Last)", "LSB First"};
    const QStringList noYes = {"No", "Yes"};
    // An entry's position is the control index that WindowlessControls and model/Differences.cpp
    // use, and outside the tone lists an item's position is the value stored in memory. Reordering
    // either one changes what existing indices or saved values mean. The character limits follow
    // the largest value: MemEdit125_128 takes 10 characters because four memories hold up to
    // 4294967295.
    return {
        List("MemList000", "Baud Rate (mem 000)",
             {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}),
        List("MemList001", "Parity (mem 001)", {"Even", "Odd", "None"}),
        List("MemList002", "Handshaking (mem 002)", {"None", "Hardware"}),
        List("MemList003", "Send Data Config (mem 003)", sendDataConfig),
        CharacterEdit("MemEdit004", "Start Data Character (mem 004)", 3),
        CharacterEdit("MemEdit005", "End Data Character (mem 005)", 3),
        CharacterEdit("MemEdit006", "Separator Character (mem 006)", 3),
        List("MemList007", "RS232 Conversion Format (mem 007)", conversionFormats),
        List("MemList013", "Send Data Config (mem 013)", sendDataConfig),
        CharacterEdit("MemEdit014", "Start Data Character (mem 014)", 3),
        CharacterEdit("MemEdit015", "End Data Character (mem 015)", 3),
        CharacterEdit("MemEdit016", "Separator Character (mem 016)", 3),
        List("MemList017", "USB Conversion Format (mem 017)", conversionFormats),
        List("MemList020", "USB && RS232 Filter Type (mem 020)",
             {"No Filtering", "Filter", "Filter & Send Good"}),
        ToneList("MemList021", "Good Response Character (mem 021)", tones),
        ToneList("MemList022", "Bad Response Character (mem 022)", tones),
        List("MemList040", "Type of Data Bits to Read (mem 040)", {"Factory ID", "User Memory"}),
        Edit("MemEdit041", "No. bits to Read (mem 041)", 2),
        Edit("MemEdit042_043", "Memory Read Address (mem 042-043)", 5),
        List("MemList044", "Tavrin Conversion Format (mem 044)", {"Decimal", "Base 12"}),
        Edit("MemEdit060", "No. Characters to Read  (mem 060)", 2),
        List("MemList061", "Track Data Type (mem 061)", trackTypes),
        List("MemList062", "Read from Start or End (mem 062)",
             {"Start", "End", "Start after Seperator", "End after Seperator"}),
        Edit("MemEdit063", "No. Characters to skip from start (mem 063)", 3),
        Edit("MemEdit080", "No. Characters to Transmit  (mem 080)", 2),
        List("MemList081", "Track Data Type (mem 081)", trackTypes),
        Edit("MemEdit100", "No. Bits in Site Code (mem 100)", 2),
        Edit("MemEdit101", "No. Bits in User Code (mem 101)", 2),
        Edit("MemEdit102", "No. Bits for Start Parity (mem 102)", 3),
        Edit("MemEdit103", "No. Bits for End Parity (mem 103)", 3),
        List("MemList104", "Parity Polarity (mem 104)",
             parities + QStringList{"Don't Check Parity"}),
        List("MemList105", "Transmit Received Site Code (mem 105)", noYes),
        Edit("MemEdit110", "Custom total no. of bits (mem 110)", 3),
        FirstItemForUnknownValues(List("MemList111", "LSB received first (mem 111)", bitOrders)),
        Edit("MemEdit112", "Site Code start bit no. (mem 112)", 3),
        Edit("MemEdit113", "User Code start bit no. (mem 113)", 3),
        Edit("MemEdit120", "No. Bits in Site Code (mem 120)", 2),
        Edit("MemEdit121", "No. Bits in User Code (mem 121)", 2),
        Edit("MemEdit122", "No. Bits for Start Parity (mem 122)", 3),
        Edit("MemEdit123", "No. Bits for End Parity (mem 123)", 3),
        List("MemList124", "Parity Polarity (mem 124)", parities),
        Edit("MemEdit125_128", "Site Code (mem 125-128)", 10),
        List("MemList130", "Transmit Mode (mem 130)",
             {"Standard", "4 bit burst", "4 bit burst (no * or #)", "8 bit burst",
              "8 bit burst (no * or #)", "4 bit burst with # at end", "8 bit burst with # at end"}),
        Edit("MemEdit131", "Burst Mode Delay (mem 131)", 3),
        Edit("MemEdit132", "Custom total no. of bits (mem 132)", 3),
        FirstItemForUnknownValues(List("MemList133", "LSB transmitted first (mem 133)", bitOrders)),
        Edit("MemEdit134", "Site Code start bit no. (mem 134)", 3),
        Edit("MemEdit135", "User Code start bit no. (mem 135)", 3),
        Edit("MemEdit140_155h", "Default Custom Pattern (mem 140-155)", 32),
    };
}

// The revision whose memories the window enables at start.
constexpr char START_REVISION = 'a';

} // namespace

Value128 MemoryControl::FactoryValue() const
{
    // By default memories 125 to 127 hold 0 and 128 holds 1, so MemEdit125_128 gives 1.
    return RangeValue(defaultImage, parsed.first, parsed.last);
}

Value128 MemoryControl::Minimum() const
{
    return RangeMinimum(parsed.first, parsed.last);
}

Value128 MemoryControl::Maximum() const
{
    // Both memories of MemEdit042_043 have the maximum 255, so its limit is 255 * 256 + 255 =
    // 65535.
    return RangeMaximum(parsed.first, parsed.last);
}

char MemoryControl::Revision() const
{
    char lowest = '\0';
    for (int memory = parsed.first; memory <= parsed.last; ++memory) {
        const char needed = memoryRevisionTable[memory];
        // NUL marks a memory that no revision has, so it must not win as the lowest. In lowest it
        // means that no revision has been found yet.
        if (needed != '\0' && (lowest == '\0' || CompareRevisions(needed, lowest) < 0))
            lowest = needed;
    }
    return lowest;
}

const QList<MemoryControl> &MainWindowMemoryControls()
{
    // Built on the first call and kept until the program ends, so references and pointers into the
    // list, such as the one MemoryControlNamed returns, stay valid.
    static const QList<MemoryControl> controls = Settings();
    return controls;
}

const MemoryControl *MemoryControlNamed(const QString &name)
{
    // The name must match in letter case too, although ParseMemoryControlName ignores the case of
    // the prefix.
    for (const MemoryControl &control : MainWindowMemoryControls())
        if (control.name == name)
            return &control;
    return nullptr;
}

int ListItemForValue(const MemoryControlName &name, bool toneList, int itemCount,
                     std::uint8_t value)
{
    // Tone codes are letters, not positions, so they must be looked up before value is compared
    // with itemCount.
    if (toneList)
        return ToneItem(value);
    if (value < itemCount)
        return value;
    // Only a value beyond the items gets this far. The list is found by its first memory: the
    // value 255 shows item 0 in MemList111, but item 4, the last of five, in MemList104.
    for (const MemoryControl &control : MainWindowMemoryControls())
        if (!control.parsed.isEdit && control.parsed.first == name.first)
            return control.firstItemForUnknownValues ? 0 : itemCount - 1;
    return itemCount - 1;
}

int ListItemValue(bool toneList, int item)
{
    return toneList ? ToneCode(item) : item;
}

void StoreListItem(const MemoryControlName &name, bool toneList, int item, MemoryImage &image)
{
    // Only the first memory is written. The cast keeps the low byte, so item -1 of an ordinary
    // list is stored as 255, while a tone list stores its last tone.
    image[name.first] = static_cast<std::uint8_t>(ListItemValue(toneList, item));
}

QString EditTextForValue(const MemoryControlName &name, Value128 value)
{
    // FormatHex is given the number of memories, 16 for memories 140 to 155. The decimal form uses
    // only the low 64 bits, which hold up to eight memories; the longest decimal edit in the table
    // has four.
    return name.hexadecimal ? FormatHex(value, name.last - name.first + 1)
                            : FormatDecimal(value.low);
}

QString StoreEditText(const QString &editName, const QString &text, MemoryImage &image)
{
    const MemoryField field = FieldOfEdit(editName);
    // The stored value and the returned text come from this one result, so the caller must show
    // the returned text in place of what was typed.
    const ExitResult result = NormaliseOnExit(text, field);
    StoreRangeValue(image, field.first, field.last, result.value);
    return result.text;
}

// shown gets its full size first because the load writes into it by index. image needs its own
// copy of the defaults, since the load does not touch it.
WindowlessControls::WindowlessControls() : shown(Controls().size()), image(defaultImage)
{
    LoadControlsFromImage(defaultImage);
}

void WindowlessControls::LoadControlsFromImage(const MemoryImage &values)
{
    // Loading stores nothing: a value beyond a list's items shows a substitute item, and image
    // keeps its former contents. A caller that wants the values in image as well must call
    // SetImage.
    for (int index = 0; index < Controls().size(); ++index) {
        const MemoryControl &control = Controls().at(index);
        const MemoryControlName &name = control.parsed;
        if (name.isEdit) {
            shown[index].text = EditTextForValue(name, RangeValue(values, name.first, name.last));
        } else {
            shown[index].item =
                ListItemForValue(name, control.toneList, control.itemCount, values[name.first]);
        }
    }
}

void WindowlessControls::SelectItem(int control, int item)
{
    const MemoryControl &list = Controls().at(control);
    // The item is kept as given, without a range check. For MemList021, item 1 is shown as 1 but
    // stored as the code 'A' (65).
    shown[control].item = item;
    StoreListItem(list.parsed, list.toneList, item, image);
}

void WindowlessControls::EnterText(int control, const QString &text)
{
    // The text kept is the normalised one, so Text and Value return what was accepted, not what
    // was typed.
    shown[control].text = StoreEditText(Controls().at(control).name, text, image);
}

QString WindowlessControls::Value(int control) const
{
    const MemoryControl &shownControl = Controls().at(control);
    if (shownControl.parsed.isEdit)
        return shown.at(control).text;
    // This goes by the item shown, not by image, so after a load it can differ from the byte
    // stored there.
    return QString::number(ListItemValue(shownControl.toneList, shown.at(control).item));
}

bool WindowlessControls::Enabled(int control) const
{
    const MemoryControlName &name = Controls().at(control).parsed;
    // A range is enabled as a whole: one supported memory is enough, even if others in it are not.
    for (int memory = name.first; memory <= name.last; ++memory)
        if (Supported(memory, START_REVISION))
            return true;
    return false;
}
