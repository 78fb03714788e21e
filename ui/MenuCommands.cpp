/*
 * Carries out what the user chooses in the menu. Each command goes to the part that does the work:
 * playback, settings, the bridge to the running app, the patcher, or a callback that may be unset
 * and is then passed over. Changes to the theme and the accent keep one order: the setting is
 * stored, the config is written from it, and the bridge is told last. A colour from the dialog
 * joins the same path as an accent chosen in the menu.
 */
#include "MenuCommands.h"

#include "bridge/QobuzBridge.h"
#include "media/BridgePlayback.h"
#include "patcher/Patcher.h"
#include "platform/Platform.h"
#include "platform/RunningApps.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "platform/urls/UrlOpener.h"
#include "support/AccentColours.h"
#include "support/SupportFiles.h"
#include "ui/MenuSources.h"

#include <QColor>

namespace tarvel {

namespace {
// The toggle writes this key but reads the current value through SupportFiles, so both must mean
// the same setting.
const QString themeEnabledKey = QStringLiteral("themeEnabled");
} // namespace

MenuCommands::MenuCommands(QobuzBridge& bridge, Patcher& patcher, const MenuServices& services,
                           const MenuSources& sources, const Platform& platform)
    : m_bridge(bridge), m_patcher(patcher), m_playback(std::make_unique<BridgePlayback>(bridge)),
      m_services(services), m_sources(sources), m_platform(platform)
{
}

// Defined here because destroying m_playback needs the complete BridgePlayback, which is included
// above.
MenuCommands::~MenuCommands() = default;

void MenuCommands::run(MenuCommand command, const std::optional<QString>& argument)
{
    switch (command) {
    case MenuCommand::none:
        break;
    case MenuCommand::showQobuz:
        showQobuz();
        break;
    // The menu sends even without a title, unlike the media keys.
    case MenuCommand::previousTrack:
        m_playback->sendToActiveConnection(commands::previous);
        break;
    case MenuCommand::togglePlayPause:
        m_playback->sendToActiveConnection(commands::togglePlay);
        break;
    case MenuCommand::nextTrack:
        m_playback->sendToActiveConnection(commands::next);
        break;
    case MenuCommand::toggleTrackInfo:
        // Stored before the callback runs, so that a listener asking for the setting gets the new
        // value.
        m_platform.settings->setBool(MenuSources::showsTrackInfoKey, !m_sources.showsTrackInfo());
        if (onShowsTrackInfoChanged)
            onShowsTrackInfoChanged();
        break;
    case MenuCommand::toggleOpenImmersiveOnPlay:
        m_bridge.setOpensImmersiveOnPlay(!m_bridge.opensImmersiveOnPlay());
        break;
    case MenuCommand::toggleTheme:
        m_platform.settings->setBool(themeEnabledKey, !SupportFiles::themeEnabled(m_platform));
        // The config writer is handed only the platform, so the new value reaches it through the
        // settings and must be stored by now.
        SupportFiles::writeConfig(m_platform);
        m_bridge.send(commands::reloadStyles);
        break;
    case MenuCommand::applyAccent:
        applyAccent(argument);
        break;
    case MenuCommand::openColourPanel:
        if (onOpenColourPanel)
            onOpenColourPanel();
        break;
    case MenuCommand::reloadQobuz:
        // The files are put in place before the reload is sent; the other way round, the page
        // could load without them.
        SupportFiles::install(m_platform);
        m_bridge.send(commands::reload);
        break;
    case MenuCommand::restartApp:
        if (argument)
            restartInstall(*argument);
        break;
    case MenuCommand::openAppManagementSettings: {
        QStringList subjects;
        for (const QobuzApp& app : m_patcher.appsNeedingPermission())
            subjects.append(app.url);
        m_platform.urlOpener->openURL(appManagementSettingsURL, subjects);
        break;
    }
    case MenuCommand::patch:
        // Set before the refresh, so that the refresh already runs with automatic patching on.
        m_patcher.autoPatch = true;
        m_patcher.refresh();
        break;
    case MenuCommand::unpatch:
        m_patcher.unpatchAll();
        break;
    case MenuCommand::toggleLaunchAtLogin:
        // Both callbacks are needed, since the state to set is the opposite of the one read.
        if (m_services.setLaunchesAtLogin && m_services.launchesAtLogin)
            m_services.setLaunchesAtLogin(!m_services.launchesAtLogin());
        break;
    case MenuCommand::checkForUpdates:
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
        break;
    case MenuCommand::uninstall:
        if (m_services.uninstall)
            m_services.uninstall();
        break;
    case MenuCommand::quit:
        if (onQuit)
            onQuit();
        break;
    }
}

void MenuCommands::applyAccent(const std::optional<QString>& code)
{
    // No code means no accent of the user's own: the key is removed instead of stored empty, and
    // the message goes out without an argument.
    if (code)
        m_platform.settings->setString(MenuSources::accentKey, *code);
    else
        m_platform.settings->remove(MenuSources::accentKey);
    SupportFiles::writeConfig(m_platform);
    if (code)
        m_bridge.send(commands::setAccent, CommandArgument(*code));
    else
        m_bridge.send(commands::setAccent);
}

bool MenuCommands::colourPanelChanged(const QColor& colour)
{
    const std::optional<QString> code = codeFromColour(colour);
    // A colour without a code, or one equal to the accent in use, is dropped, so a dialog that
    // reports the same colour again causes no write and no message. The return value tells whether
    // the accent was applied.
    if (!code || m_sources.accent() == code)
        return false;
    applyAccent(code);
    return true;
}

// Prefers an install that is both connected and running, then any running one, and otherwise opens
// the first install. With two running and only the second connected, the second is raised. With no
// installs nothing happens.
void MenuCommands::showQobuz(const QString& activationToken)
{
    const QList<QobuzApp>& apps = m_patcher.apps;
    const QStringList names = m_bridge.connectionNames();
    const RunningApps& running = *m_platform.runningApps;
    auto isRunning = [&](const QobuzApp& app) {
        return !running.runningApplications(app.bundleID).isEmpty();
    };
    const QobuzApp* chosen = nullptr;
    for (const QobuzApp& app : apps) {
        if (names.contains(displayName(app)) && isRunning(app)) {
            chosen = &app;
            break;
        }
    }
    for (qsizetype i = 0; !chosen && i < apps.size(); ++i) {
        if (isRunning(apps[i]))
            chosen = &apps[i];
    }
    if (chosen) {
        // Asked again because the app may have quit since it was chosen; with no instance left,
        // control falls through to opening an install.
        const QList<RunningApp> instances = running.runningApplications(chosen->bundleID);
        if (!instances.isEmpty()) {
            m_platform.workspace->activate(instances.first());
            return;
        }
    }
    // Wayland lets a new window come forward only with the token of the user's click; a
    // running app cannot be raised with it from outside.
    if (!apps.isEmpty())
        m_patcher.openInstall(apps.first(), activationToken);
}

void MenuCommands::restartInstall(const QString& bundleID)
{
    // The id is looked up in the current list, so one that is no longer installed does nothing.
    // Returning right after the restart also means the loop never goes on over a list the restart
    // may have changed.
    for (const QobuzApp& app : m_patcher.apps) {
        if (app.bundleID == bundleID) {
            m_patcher.restart(app);
            return;
        }
    }
}

} // namespace tarvel
