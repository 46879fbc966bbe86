/*
 * Defines the one string object behind the header's extern declaration.
 */
#include "model/DeviceFamily.h"

const QString deviceFamilyName = QStringLiteral("KOV");
