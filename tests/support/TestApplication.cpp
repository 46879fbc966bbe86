#include "support/TestApplication.h"

#include "app/Application.h"
#include "dialogs/MessageWindow.h"

#include <QTemporaryDir>

void ExpectNoMessageWindow()
{
    SetMessageWindowHook([](const MessageWindowCall &call, bool *) {
        QTest::qFail(
            qPrintable("unexpected message window \"" + call.caption + "\": " + call.message),
            __FILE__, __LINE__);
        return 1;
    });
}

void PrepareTestApplication()
{
    InitializeApplication();
    ExpectNoMessageWindow();
    if (qEnvironmentVariableIsEmpty("RURE4_SYSROOT")) {
        static QTemporaryDir emptyRoot;
        qputenv("RURE4_SYSROOT", emptyRoot.path().toLocal8Bit());
    }
}
