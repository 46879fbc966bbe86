// Runs the settings file reader on any bytes against a model of the main
// window's 49 memory controls, applied as the window applies each line.
// Beyond what the sanitizers catch, it stops at the first assignment that
// does not fit its control, and checks that a file written from the model
// after the load reads back into the same model.

#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/MemoryMap.h"
#include "model/ValueEntry.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsWriter.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void Fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "settings reader: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

const QList<SettingsControl> &Controls()
{
    static const QList<SettingsControl> controls = [] {
        QList<SettingsControl> list;
        for (const MemoryControl &control : MainWindowMemoryControls())
            list << SettingsControl{control.name, control.toneList, control.itemCount};
        return list;
    }();
    return controls;
}

// Worked out once, as the window works them out once per file.
const SettingsKeys &Keys()
{
    static const SettingsKeys keys(Controls());
    return keys;
}

// What each control shows: an item number for a list, the text of an edit.
struct Shown {
    QList<int> items;
    QStringList texts;

    bool operator==(const Shown &other) const = default;
};

Shown Defaults()
{
    Shown shown;
    for (const SettingsControl &control : Controls()) {
        const MemoryControlName name = ParseMemoryControlName(control.name);
        if (!name.isEdit) {
            shown.items << ListItemForValue(name, control.toneList, control.itemCount,
                                            defaultImage[name.first]);
            shown.texts << QString();
        } else {
            shown.items << -1;
            shown.texts << EditTextForValue(name, RangeValue(defaultImage, name.first, name.last));
        }
    }
    return shown;
}

// Each control's memories and limits, worked out once.
struct Field {
    MemoryControlName name;
    int count = 0;
    Value128 minimum;
    Value128 maximum;
};

const QList<Field> &Fields()
{
    static const QList<Field> fields = [] {
        QList<Field> list;
        for (const SettingsControl &control : Controls()) {
            Field field;
            field.name = ParseMemoryControlName(control.name);
            field.count = field.name.last - field.name.first + 1;
            field.minimum = RangeMinimum(field.name.first, field.name.last);
            field.maximum = RangeMaximum(field.name.first, field.name.last);
            list << field;
        }
        return list;
    }();
    return fields;
}

// The edit's text must be what the edit itself would write for a value
// within its limits.
void CheckEditText(int index, const QString &text)
{
    const Field &field = Fields().at(index);
    Value128 value;
    if (field.name.hexadecimal) {
        if (text.size() != 2 * field.count)
            Fail("hexadecimal text of the wrong length", text);
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const int digit = u >= '0' && u <= '9'   ? u - '0'
                              : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                     : -1;
            if (digit < 0)
                Fail("not an upper-case hexadecimal digit", text);
            value.high = (value.high << 4) | (value.low >> 60);
            value.low = (value.low << 4) | static_cast<std::uint64_t>(digit);
        }
    } else {
        // Digits only, without leading zeros, within 64 bits.
        if (text.isEmpty() || text.size() > 20 || (text.size() > 1 && text.front() == u'0'))
            Fail("decimal text not in its shortest form", text);
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u < '0' || u > '9' || value.low > (~std::uint64_t{0} - (u - '0')) / 10)
                Fail("decimal text not in its shortest form", text);
            value.low = value.low * 10 + (u - '0');
        }
    }
    if (value < field.minimum || value > field.maximum)
        Fail("value outside the limits", Controls().at(index).name + QLatin1Char('=') + text);
}

Shown Load(const QByteArray &bytes, Shown shown)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    ReadSettingsFile(buffer, Keys(), [&](const SettingsAssignment &line) {
        if (line.control < 0 || line.control >= Controls().size())
            Fail("no such control", QString::number(line.control));
        const SettingsControl &control = Controls().at(line.control);
        if (!line.accepted)
            return;
        if (control.name.startsWith(QLatin1String("MemList"))) {
            if (line.item < 0 || line.item >= control.itemCount)
                Fail("no such item", control.name + QLatin1Char('#') + QString::number(line.item));
            shown.items[line.control] = line.item;
        } else {
            CheckEditText(line.control, line.text);
            shown.texts[line.control] = line.text;
        }
    });
    return shown;
}

QByteArray Save(const Shown &shown)
{
    QList<QByteArray> lines;
    lines.reserve(Controls().size());
    for (int i = 0; i < Controls().size(); ++i) {
        const SettingsControl &control = Controls().at(i);
        QString value = shown.texts.at(i);
        if (control.name.startsWith(QLatin1String("MemList")))
            value = QString::number(ListItemValue(control.toneList, shown.items.at(i)));
        lines << SettingsFileLine(control.name, value);
    }
    return SettingsFileContents(lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Shown defaults = Defaults();
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Shown loaded = Load(input, defaults);
    // The defaults' own round trip is checked once, on the first input.
    static bool defaultsChecked = false;
    if (loaded == defaults && defaultsChecked)
        return 0;
    defaultsChecked = defaultsChecked || loaded == defaults;
    const QByteArray saved = Save(loaded);
    if (Load(saved, defaults) != loaded)
        Fail("saved file reads back differently", QString::fromLatin1(saved));
    return 0;
}
