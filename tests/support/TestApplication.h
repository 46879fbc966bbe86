#pragma once

#include <QApplication>
#include <QTest>

// Sets up the application as the program's entry point does, and points the
// port scan at an empty system root unless the test names one, so that no
// test ever sees the machine's own serial ports.
void PrepareTestApplication();

// A message window that a test does not answer would wait for a click that
// never comes; until a test sets its own hook, any message fails the test
// instead. The message window's own tests clear the hook to see the window.
void ExpectNoMessageWindow();

#define RURE4_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        PrepareTestApplication();                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
