#include "app/AppDelegate.h"
#include "platform/Log.h"
#include "platform/MainBundle.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcessControl.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
