#pragma once

namespace tarvel::test {

/// File permissions bind root only in part, so tests of refused writes cannot run as root.
/// When the process runs as root, this runs the whole test program again as the user
/// nobody (a copy of it, from a folder that user may enter), waits, and returns its exit
/// status; otherwise it returns -1 and the caller goes on as usual.
int rerunAsNobodyWhenRoot(int argc, char** argv);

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
