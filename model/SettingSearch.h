#pragma once

// Finding a setting by what the user types, and counting changed settings by
// the page that holds them: plain rules on MainWindowMemoryControls(), whose
// controls are named by their index.

#include <QList>
#include <QString>

#include <optional>

// The memory number in a text typed to find a setting: one to three digits,
// optionally after "Memory" or "mem" (any case, spaces allowed), as "4",
// "004", "Memory004" or "mem 4", and all of it optionally in brackets as the
// captions show it, "(mem 004)"; none for any other text.
std::optional<int> TypedMemoryNumber(const QString &text);

// The controls that match a typed text: first those holding the memory it
// names, then those whose caption (as SettingCaption gives it) contains the
// text, ignoring case and the spaces around it; each control once, each
// group in window order. None for a blank text.
QList<int> MatchingSettings(const QString &text);

// How many of the changed controls each page holds: pageOf gives each
// control's page (-1 for none), and the result has pageCount counts.
QList<int> ChangesPerPage(const QList<int> &changed, const QList<int> &pageOf, int pageCount);
