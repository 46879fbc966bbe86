#pragma once

// What each memory control stands for, told to the user: its caption, its
// memories, what it accepts, how its value is written and its factory value.
// The window's tooltips and the help document's sections per setting are
// both made from these facts, so that they say the same.

#include "model/MemoryControls.h"

#include <QString>
#include <QStringList>

struct SettingFacts {
    QString controlName;    // "MemEdit042_043"
    QString caption;        // "Memory Read Address", as the label shows it
    QString memories;       // "Memory 004", "Memories 042-043 (042 most significant)"
    QString accepted;       // "8 to 64", or "one of the list's items"
    QStringList items;      // a list's items with their values: "2 = None"
    QString notation;       // how the value is written into the memory
    QString factoryDefault; // as the control shows it
    QString anchor;         // the help section's anchor: "setting-042-043"
};

// A label's text without its "(mem NNN)" ending, with "&&" as one "&" and the
// single "&" of a keyboard accelerator left out: what the label shows.
QString SettingCaption(const QString &labelText);

// The anchor of a control's section in the help document.
QString SettingAnchor(const QString &controlName);

// The facts of one memory control, as its entry in MainWindowMemoryControls()
// gives them.
SettingFacts DescribeSetting(const MemoryControl &control);
// The facts of one memory control; labelText is its label's text and items
// a list's items (empty for an edit), as given.
SettingFacts DescribeSetting(const MemoryControl &control, const QString &labelText,
                             const QStringList &items);

// The tooltip, as rich text (item texts such as "Code + <CR><LF>" are escaped).
QString SettingTooltip(const SettingFacts &facts);

// The same facts as plain text for a screen reader, one a line, without the
// caption (the control's name) and without markup.
QString SettingDescription(const SettingFacts &facts);

// The help document's section for the setting, HTML with the anchor as id.
QString SettingHelpSection(const SettingFacts &facts);
