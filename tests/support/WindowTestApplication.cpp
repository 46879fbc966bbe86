/*
 * Sets up the application for tests that open windows, and makes each message window that nobody
 * expected fail the running test with its caption and text.
 */
#include "support/TestApplication.h"

#include "app/Application.h"
#include "dialogs/MessageWindow.h"

void ExpectNoMessageWindow()
{
    SetMessageWindowHook([](const MessageWindowCall &call, bool *) {
        QTest::qFail(
            qPrintable("unexpected message window \"" + call.caption + "\": " + call.message),
            __FILE__, __LINE__);
        return 1;
    });
}

void PrepareWindowTestApplication()
{
    InitializeApplication();
    ExpectNoMessageWindow();
    PrepareTestApplication();
}
