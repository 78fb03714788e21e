/*
 * Binds the menu's actions to the updater, the login item and the uninstaller through lambdas that
 * hold references. Each state is read anew when the menu asks, and the four objects passed in must
 * outlive the returned services.
 */
#include "MenuServicesForApp.h"

#include "app/LaunchAtLogin.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "uninstall/Uninstaller.h"

#include <QCoreApplication>

namespace tarvel {

MenuServices menuServices(Updater& updater, Patcher& patcher, QobuzBridge& bridge,
                          const Platform& platform)
{
    MenuServices services;
    services.updateAvailable = [&updater] { return updater.updateAvailable; };
    services.canCheckForUpdates = [&updater] { return updater.canCheck(); };
    services.checkForUpdates = [&updater] { updater.check(); };
    services.launchesAtLogin = [&platform] { return isLaunchAtLoginEnabled(platform); };
    services.setLaunchesAtLogin = [&platform](bool enabled) {
        setLaunchAtLogin(platform, enabled);
    };
    // Quitting is handed over as a callback, so the uninstaller decides when it happens, and its
    // commands go out through the bridge.
    services.uninstall = [&patcher, &bridge, &platform] {
        Uninstaller::run(
            patcher, [&bridge](const QString& command) { bridge.send(command); }, platform,
            [] { QCoreApplication::quit(); });
    };
    return services;
}

} // namespace tarvel
