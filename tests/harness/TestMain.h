#pragma once

#include "TempHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

/// Like QTEST_GUILESS_MAIN, but the whole test process runs in a temporary home.
#define TARVEL_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        tarvel::test::isolateProcessHome();                                                  \
        QCoreApplication app(argc, argv);                                                    \
        TestClass test;                                                                      \
        return QTest::qExec(&test, argc, argv);                                              \
    }

/// The same with a QApplication on the offscreen platform (unless the test run chose one).
#define TARVEL_GUI_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        tarvel::test::isolateProcessHome();                                                  \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                   \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                         \
        QApplication app(argc, argv);                                                        \
        QApplication::setQuitOnLastWindowClosed(false);                                      \
        TestClass test;                                                                      \
        return QTest::qExec(&test, argc, argv);                                              \
    }
