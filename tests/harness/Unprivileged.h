#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace tarvel::test {

/// File permissions bind root only in part, so tests of refused writes cannot run as root.
/// When the process runs as root, this runs the whole test program again as the user
/// nobody (a copy of it, from a folder that user may enter), waits, and returns its exit
/// status; otherwise it returns -1 and the caller goes on as usual.
int rerunAsNobodyWhenRoot(int argc, char** argv);

/// The command prefix that runs a program as the user nobody.
QStringList asNobody();

/// Runs the current test function (and data row) again in a child started through
/// `wrapper`, from a copy of this program in a folder that everyone may enter (the build
/// tree may lie out of nobody's reach), with `extra` added to its environment. The current
/// test fails unless the child ran that very function and passed it.
void rerunCurrentTest(const QStringList& wrapper = asNobody(), const QProcessEnvironment& extra = {});

} // namespace tarvel::test

/// Like TARVEL_GUI_TEST_MAIN, but never as root.
#define TARVEL_UNPRIVILEGED_GUI_TEST_MAIN(TestClass)                                          \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        if (const int status = tarvel::test::rerunAsNobodyWhenRoot(argc, argv); status >= 0) \
            return status;                                                                   \
        tarvel::test::isolateProcessHome();                                                  \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                   \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                         \
        QApplication app(argc, argv);                                                        \
        QApplication::setQuitOnLastWindowClosed(false);                                      \
        TestClass test;                                                                      \
        return QTest::qExec(&test, argc, argv);                                              \
    }
