#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/Translations.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/OpenFileLimit.h"
#include "platform/linux/ProcessControl.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char* argv[])
{
    // Before anything opens files: sockets other processes leave in Tarvel's folder must
    // not use up the session's few hundred.
    tarvel::raiseOpenFileLimit();
    // Answered before Qt looks for a display or anything touches the bus.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::optional<tarvel::CommandLineAnswer> answer;
    {
        // Translators need an application object; a plain one needs no display.
        QCoreApplication early(argc, argv);
        tarvel::installTranslations(
            early, tarvel::translationsFolder(QCoreApplication::applicationFilePath()),
            environment);
        answer = tarvel::answerCommandLine(arguments, environment);
    }
    if (answer) {
        std::fputs(answer->standardOutput.toLocal8Bit().constData(), stdout);
        std::fputs(answer->standardError.toLocal8Bit().constData(), stderr);
        return answer->exitCode;
    }

#if defined(__GLIBC__)
    // A fixed threshold: by default glibc raises it to the size of the largest block freed,
    // so that after one downloaded cover every buffer below that size comes from the heap,
    // which keeps what it is given back for good. Large buffers are mapped and unmapped.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    QApplication app(argc, argv);
    tarvel::installTranslations(
        app, tarvel::translationsFolder(QCoreApplication::applicationFilePath()), environment);
    // Tarvel has no window; closing an alert must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    tarvel::LinuxPlatform system(QCoreApplication::applicationFilePath());
    const tarvel::Platform& platform = system.platform();
    const QString id = platform.bundle->bundleIdentifier().value_or(QStringLiteral("tarvel"));
    if (!tarvel::acquireSingleInstanceLock(id)) {
        tarvel::log(QStringLiteral("Tarvel is already running"));
        return 0;
    }
    tarvel::handleTerminationSignals([] { QCoreApplication::quit(); });

    auto delegate = std::make_unique<tarvel::AppDelegate>(platform);
    QTimer::singleShot(0, [&delegate] { delegate->applicationDidFinishLaunching(); });
    QApplication::exec();
    delegate.reset();
    return 0;
}
