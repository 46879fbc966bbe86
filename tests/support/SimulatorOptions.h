#pragma once

#include "sim/Device.h"

#include <QString>
#include <QStringList>

// Gives a simulated device rure4-sim's device and fault options as its
// command line takes them ({"--silent-at", "42", "--short-identify"}), on top
// of what it has, so that a test's table names a misbehaviour as the
// simulator's user does. Returns what is wrong with the options; empty when
// the device took them all.
QString ApplySimulatorOptions(sim::Device &device, const QStringList &options);
