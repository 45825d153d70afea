/*
 * Expands to a main() for a test program: it creates the Application from the command line, then
 * the test object, and returns the result of QTest::qExec run on that object with the same
 * arguments.
 */
#pragma once
// main() for test programs that need the system's application object.
#include "platform/forms.h"
#include <QtTest>

// The Application is constructed before TestObject, so the test object's constructor already runs
// with the application object alive.
#define TESSOMAR_TEST_MAIN(TestObject)                                   \
    int main(int argc, char** argv)                                      \
    {                                                                    \
        Application app(argc, argv);                                     \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }
