#include "support/TestApplication.h"

#include "app/Application.h"

#include <QTemporaryDir>

void PrepareTestApplication()
{
    InitializeApplication();
    if (qEnvironmentVariableIsEmpty("RURE4_SYSROOT")) {
        static QTemporaryDir emptyRoot;
        qputenv("RURE4_SYSROOT", emptyRoot.path().toLocal8Bit());
    }
}
