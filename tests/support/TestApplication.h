#pragma once

#include <QApplication>
#include <QTest>

// Sets up the application as the program's entry point does, and points the
// port scan at an empty system root unless the test names one, so that no
// test ever sees the machine's own serial ports.
void PrepareTestApplication();

#define RURE4_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        PrepareTestApplication();                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
