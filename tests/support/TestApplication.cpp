/*
 * Gives tests an empty system root, kept by a static until exit, when RURE4_SYSROOT is unset or
 * empty.
 */
#include "support/TestApplication.h"

#include <QTemporaryDir>

void PrepareTestApplication()
{
    if (qEnvironmentVariableIsEmpty("RURE4_SYSROOT")) {
        static QTemporaryDir emptyRoot;
        qputenv("RURE4_SYSROOT", emptyRoot.path().toLocal8Bit());
    }
}
