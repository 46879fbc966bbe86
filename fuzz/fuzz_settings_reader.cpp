// Runs the settings file reader on any bytes through the load path of the
// programs without the window: the windowless controls, each accepted line
// put into its control and stored by the control's exit handler. Beyond what
// the sanitizers catch, it checks that every control then shows what it
// could show (a list one of its items, an edit its own text for the value
// stored, within its limits), and that a file saved from the controls after
// the load reads back into the same controls.

#include "model/MemoryControls.h"
#include "model/MemoryMap.h"
#include "settings/SettingsWriter.h"
#include "settings/WindowlessSettings.h"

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

WindowlessControls Load(const QByteArray &bytes)
{
    WindowlessControls controls;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    LoadSettingsIntoControls(buffer, controls);
    return controls;
}

void CheckShown(const WindowlessControls &controls)
{
    for (int index = 0; index < controls.Controls().size(); ++index) {
        const MemoryControl &control = controls.Controls().at(index);
        const MemoryControlName &name = control.parsed;
        if (!name.isEdit) {
            if (controls.Item(index) < 0 || controls.Item(index) >= control.itemCount)
                Fail("no such item",
                     control.name + QLatin1Char('#') + QString::number(controls.Item(index)));
            continue;
        }
        const Value128 value = RangeValue(controls.Image(), name.first, name.last);
        if (controls.Text(index) != EditTextForValue(name, value))
            Fail("edit text not its stored value's",
                 control.name + QLatin1Char('=') + controls.Text(index));
        if (value < control.Minimum() || value > control.Maximum())
            Fail("value outside the limits",
                 control.name + QLatin1Char('=') + controls.Text(index));
    }
}

struct Shown {
    QList<int> items;
    QStringList texts;
    MemoryImage image{};

    explicit Shown(const WindowlessControls &controls) : image(controls.Image())
    {
        for (int index = 0; index < controls.Controls().size(); ++index) {
            items << controls.Item(index);
            texts << controls.Text(index);
        }
    }
    bool operator==(const Shown &other) const = default;
};

// The bytes a save writes.
QByteArray Save(const WindowlessControls &controls)
{
    return SettingsFileContents(SettingsFileLines(controls));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Shown defaults{WindowlessControls()};
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const WindowlessControls loaded = Load(input);
    CheckShown(loaded);
    const Shown shown(loaded);
    // The defaults' own round trip is checked once, on the first input.
    static bool defaultsChecked = false;
    if (shown == defaults && defaultsChecked)
        return 0;
    defaultsChecked = defaultsChecked || shown == defaults;
    const QByteArray saved = Save(loaded);
    if (Shown(Load(saved)) != shown)
        Fail("saved file reads back differently", QString::fromLatin1(saved));
    return 0;
}
