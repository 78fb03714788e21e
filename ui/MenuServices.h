#pragma once

#include <functional>

namespace tarvel {

/// What the menu reaches beyond its own library, as the program hands it over: the
/// updater, the login item and uninstalling.
struct MenuServices
{
    std::function<bool()> updateAvailable;
    /// Whether a check for updates can start now.
    std::function<bool()> canCheckForUpdates;
    std::function<void()> checkForUpdates;
    std::function<bool()> launchesAtLogin;
    std::function<void(bool)> setLaunchesAtLogin;
    std::function<void()> uninstall;
};

} // namespace tarvel
