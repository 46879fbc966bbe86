#pragma once

#include <QCoreApplication>
#include <QTest>

#ifdef RURE4_WINDOW_TESTS
#include <QApplication>
#endif

// Points the port scan at an empty system root unless the test names one, so
// that no test ever sees the machine's own serial ports.
void PrepareTestApplication();

#ifdef RURE4_WINDOW_TESTS

// Sets up the application as the window program's entry point does, then as
// PrepareTestApplication.
void PrepareWindowTestApplication();

// A message window that a test does not answer would wait for a click that
// never comes; until a test sets its own hook, any message fails the test
// instead. The message window's own tests clear the hook to see the window.
void ExpectNoMessageWindow();

// A test of the windows (linking rure4testwindows) runs in a QApplication,
// any other in a QCoreApplication, as QTEST_MAIN chooses.
#define RURE4_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        PrepareWindowTestApplication();                                                            \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#else

#define RURE4_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        PrepareTestApplication();                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
