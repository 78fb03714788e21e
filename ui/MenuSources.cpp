/*
 * Collects what the menus show beside the track from the settings, the bridge, the patcher and the
 * program's services. Nothing is cached, so a change shows at the next call. It keeps references
 * only, so the objects given to the constructor must outlive it.
 */
#include "MenuSources.h"

#include "bridge/QobuzBridge.h"
#include "patcher/Patcher.h"
#include "platform/Platform.h"
#include "platform/RunningApps.h"
#include "platform/Settings.h"
#include "support/SupportFiles.h"

namespace tarvel {

const QString MenuSources::showsTrackInfoKey = QStringLiteral("showsTrackInfo");
const QString MenuSources::accentKey = QStringLiteral("accent");

MenuSources::MenuSources(QobuzBridge& bridge, Patcher& patcher, const MenuServices& services,
                         const Platform& platform)
    : m_bridge(bridge), m_patcher(patcher), m_services(services), m_platform(platform)
{
}

bool MenuSources::showsTrackInfo() const
{
    return m_platform.settings->boolValue(showsTrackInfoKey, true);
}

std::optional<QString> MenuSources::accent() const
{
    return m_platform.settings->stringValue(accentKey);
}

MenuState MenuSources::settings() const
{
    MenuState state;
    state.showsTrackInfo = showsTrackInfo();
    state.opensImmersiveOnPlay = m_bridge.opensImmersiveOnPlay();
    state.themeEnabled = SupportFiles::themeEnabled(m_platform);
    state.accent = accent();
    // Each service is tested before it is called, because calling an empty std::function throws;
    // one that was not set reads as false.
    state.launchAtLogin = m_services.launchesAtLogin && m_services.launchesAtLogin();
    state.updateAvailable = m_services.updateAvailable && m_services.updateAvailable();
    state.canCheckForUpdates = m_services.canCheckForUpdates && m_services.canCheckForUpdates();
    return state;
}

PatchStatuses MenuSources::patchStatuses() const
{
    PatchStatuses patches;
    patches.apps = m_patcher.apps;
    patches.statuses = m_patcher.statuses;
    for (const QString& name : m_bridge.connectionNames())
        patches.connectionNames.insert(name);
    // Captures the list of running apps, not this object, so the function may outlive MenuSources
    // but not that list. It looks when it is called, so its answer can be newer than the
    // connection names gathered above.
    patches.isRunning = [&running = *m_platform.runningApps](const QString& id) {
        return !running.runningApplications(id).isEmpty();
    };
    return patches;
}

} // namespace tarvel
