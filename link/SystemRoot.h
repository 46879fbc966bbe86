#pragma once

#include <QString>

// The directory that stands for "/" when the program looks at the system's
// devices: the environment variable RURE4_SYSROOT when set, else "/".
// Tests and demonstrations point it at a fake tree.
QString SystemRoot();
