#pragma once

#include "model/MemoryControls.h"

#include <QStringList>

// One line for each control whose value differs, in window order: the
// settings file's key and both values, "Memory004: 2 -> 5".
QStringList DifferingSettings(const WindowlessControls &a, const WindowlessControls &b);
