/*
 * Reads the root directory from the environment on each call; an empty variable counts as unset.
 */
#include "link/SystemRoot.h"

#include <QtGlobal>

QString SystemRoot()
{
    const QString root = qEnvironmentVariable("RURE4_SYSROOT");
    return root.isEmpty() ? QStringLiteral("/") : root;
}
