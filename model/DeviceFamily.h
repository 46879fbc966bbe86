#pragma once

#include <QString>

// The product word of the device's name, inserted into messages, the
// settings-file header and the report: "KOV".
extern const QString deviceFamilyName;
