#pragma once

// The main window's memory controls as plain data, and what they show and
// store, without a window: what a program without the window needs to load,
// save, compare and report settings exactly as the window does. The window's
// tests hold this list and these rules against the window itself.

#include "model/ControlNames.h"
#include "model/MemoryMap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One setting of the main window: everything known of a memory control,
// read by whatever shows, checks, stores, compares, reports or explains it.
// The form places the control and carries the same caption, items and
// character limit (the window's tests hold the two together); the
// per-memory facts (factory value, limits, the revision that has the memory)
// are the memory map's tables, which the accessors read.
struct MemoryControl {
    QString name; // "MemList000", "MemEdit042_043", "MemEdit140_155h"
    MemoryControlName parsed;
    bool toneList = false;      // a list that stores tone codes (MemList021, MemList022)
    int itemCount = 0;          // lists only
    QString labelText;          // the label's text as the form spells it: "Baud Rate (mem 000)"
    QStringList items;          // lists only: the item texts, item N first standing for value N
    int maxCharacters = 0;      // edits only: the most characters the user may type
    bool characterCode = false; // an edit holding the code of a character the device sends
    // A list whose memory holds a value beyond its items shows its first item
    // rather than its last.
    bool firstItemForUnknownValues = false;

    // The factory value of the control's memories (one number over a range).
    Value128 FactoryValue() const;
    // An edit's limits; a list is bounded by its items instead.
    Value128 Minimum() const;
    Value128 Maximum() const;
    // The lowest firmware revision that has any of the control's memories,
    // NUL when none is ever transferred.
    char Revision() const;
};

// Every memory control of the main window, in window order (ascending first
// memory).
const QList<MemoryControl> &MainWindowMemoryControls();
// The control of that name, or null.
const MemoryControl *MemoryControlNamed(const QString &name);

// The item a list shows for the value of its memory: the value itself when
// the list has that item; a tone list the item of the tone code; else the
// first item for the lists that say so and the last item for the others.
int ListItemForValue(const MemoryControlName &name, bool toneList, int itemCount,
                     std::uint8_t value);
// What a list's item stands for: the item number or, for a tone list, the
// item's tone code. The list's exit handler stores it into the list's memory,
// and the settings file and the report write it.
int ListItemValue(bool toneList, int item);
// A list's exit handler: the value of the item into the list's memory.
void StoreListItem(const MemoryControlName &name, bool toneList, int item, MemoryImage &image);

// The text an edit shows for the value of its memories: hexadecimal with two
// digits a memory, or decimal.
QString EditTextForValue(const MemoryControlName &name, Value128 value);
// An edit's exit handler: the text is brought within the edit's limits and
// into its format, and its value stored into the edit's memories. Returns the
// text the edit shows afterwards.
QString StoreEditText(const QString &editName, const QString &text, MemoryImage &image);

// The window's memory controls without widgets, for programs without the
// window: what the controls show (an item of a list, the text of an edit) and
// the image their exit handlers store into, as a window started afresh holds
// them: the controls show the factory defaults and the image is a copy of
// them.
class WindowlessControls
{
public:
    WindowlessControls();

    const QList<MemoryControl> &Controls() const { return MainWindowMemoryControls(); }

    // Every control shows its memories' values in the image, as the window's
    // LoadControlsFromImage does; the stored image does not change.
    void LoadControlsFromImage(const MemoryImage &image);

    // A list's item is selected and its exit handler stores it: the item
    // number, or the tone code of a tone list.
    void SelectItem(int control, int item);
    // An edit is given the text and left: the text is brought within the
    // edit's limits and into its format, and the value stored.
    void EnterText(int control, const QString &text);

    int Item(int control) const { return shown.at(control).item; }
    QString Text(int control) const { return shown.at(control).text; }
    // The value as the settings file and the report write it: an edit's
    // text; a list's item number, or for a tone list the item's tone code.
    QString Value(int control) const;
    // Enabled as the window enables it at start: when any of the control's
    // memories exists in firmware of the first revision.
    bool Enabled(int control) const;

    // What the exit handlers stored (the window's settingsImage).
    const MemoryImage &Image() const { return image; }
    void SetImage(const MemoryImage &stored) { image = stored; }

private:
    struct Shown {
        int item = -1;
        QString text;
    };
    QList<Shown> shown;
    MemoryImage image;
};
