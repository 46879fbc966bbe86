#include "model/MemoryControls.h"

#include "model/ValueEntry.h"

namespace
{

struct ControlEntry {
    const char *name;
    bool toneList;
    int itemCount;
};

// As the window's form declares them.
constexpr ControlEntry MAIN_WINDOW_CONTROLS[] = {
    {"MemList000", false, 8},      {"MemList001", false, 3}, {"MemList002", false, 2},
    {"MemList003", false, 10},     {"MemEdit004", false, 0}, {"MemEdit005", false, 0},
    {"MemEdit006", false, 0},      {"MemList007", false, 4}, {"MemList013", false, 10},
    {"MemEdit014", false, 0},      {"MemEdit015", false, 0}, {"MemEdit016", false, 0},
    {"MemList017", false, 4},      {"MemList020", false, 3}, {"MemList021", true, 13},
    {"MemList022", true, 13},      {"MemList040", false, 2}, {"MemEdit041", false, 0},
    {"MemEdit042_043", false, 0},  {"MemList044", false, 2}, {"MemEdit060", false, 0},
    {"MemList061", false, 2},      {"MemList062", false, 4}, {"MemEdit063", false, 0},
    {"MemEdit080", false, 0},      {"MemList081", false, 2}, {"MemEdit100", false, 0},
    {"MemEdit101", false, 0},      {"MemEdit102", false, 0}, {"MemEdit103", false, 0},
    {"MemList104", false, 5},      {"MemList105", false, 2}, {"MemEdit110", false, 0},
    {"MemList111", false, 2},      {"MemEdit112", false, 0}, {"MemEdit113", false, 0},
    {"MemEdit120", false, 0},      {"MemEdit121", false, 0}, {"MemEdit122", false, 0},
    {"MemEdit123", false, 0},      {"MemList124", false, 4}, {"MemEdit125_128", false, 0},
    {"MemList130", false, 7},      {"MemEdit131", false, 0}, {"MemEdit132", false, 0},
    {"MemList133", false, 2},      {"MemEdit134", false, 0}, {"MemEdit135", false, 0},
    {"MemEdit140_155h", false, 0},
};

// The revision whose memories the window enables at start.
constexpr char START_REVISION = 'a';

} // namespace

const QList<MemoryControl> &MainWindowMemoryControls()
{
    static const QList<MemoryControl> controls = [] {
        QList<MemoryControl> list;
        for (const ControlEntry &entry : MAIN_WINDOW_CONTROLS) {
            const QString name = QString::fromLatin1(entry.name);
            list << MemoryControl{name, ParseMemoryControlName(name), entry.toneList,
                                  entry.itemCount};
        }
        return list;
    }();
    return controls;
}

int ListItemForValue(const MemoryControlName &name, bool toneList, int itemCount,
                     std::uint8_t value)
{
    if (toneList)
        return ToneItem(value);
    if (value < itemCount)
        return value;
    if (name.first == 111 || name.first == 133)
        return 0;
    return itemCount - 1;
}

int ListItemValue(bool toneList, int item)
{
    return toneList ? ToneCode(item) : item;
}

void StoreListItem(const MemoryControlName &name, bool toneList, int item, MemoryImage &image)
{
    image[name.first] = static_cast<std::uint8_t>(ListItemValue(toneList, item));
}

QString EditTextForValue(const MemoryControlName &name, Value128 value)
{
    return name.hexadecimal ? FormatHex(value, name.last - name.first + 1)
                            : FormatDecimal(value.low);
}

QString StoreEditText(const QString &editName, const QString &text, MemoryImage &image)
{
    const MemoryField field = FieldOfEdit(editName);
    const ExitResult result = NormaliseOnExit(text, field);
    StoreRangeValue(image, field.first, field.last, result.value);
    return result.text;
}

WindowlessControls::WindowlessControls() : shown(Controls().size()), image(defaultImage)
{
    LoadControlsFromImage(defaultImage);
}

void WindowlessControls::LoadControlsFromImage(const MemoryImage &values)
{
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
    shown[control].item = item;
    StoreListItem(list.parsed, list.toneList, item, image);
}

void WindowlessControls::EnterText(int control, const QString &text)
{
    shown[control].text = StoreEditText(Controls().at(control).name, text, image);
}

QString WindowlessControls::Value(int control) const
{
    const MemoryControl &shownControl = Controls().at(control);
    if (shownControl.parsed.isEdit)
        return shown.at(control).text;
    return QString::number(ListItemValue(shownControl.toneList, shown.at(control).item));
}

bool WindowlessControls::Enabled(int control) const
{
    const MemoryControlName &name = Controls().at(control).parsed;
    for (int memory = name.first; memory <= name.last; ++memory)
        if (Supported(memory, START_REVISION))
            return true;
    return false;
}
