#pragma once

#include "ui/MenuModel.h"
#include "ui/MenuServices.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QColor;

namespace tarvel {

class MenuSources;
class Patcher;
class PlaybackBridge;
class QobuzBridge;
struct Platform;

/// Carries out what the user chooses in either menu or on the tray items: the settings,
/// "config.json", the messages to the loaders, the patcher's actions and the playback
/// commands. Holds no view; what only a view can do (the colour dialog, quitting through
/// its action) it hands back through the callbacks.
class MenuCommands
{
public:
    MenuCommands(QobuzBridge& bridge, Patcher& patcher, const MenuServices& services,
                 const MenuSources& sources, const Platform& platform);
    ~MenuCommands();

    void run(MenuCommand command, const std::optional<QString>& argument = std::nullopt);

    /// Brings Qobuz forward: the connected install that runs, else one that runs, else the
    /// first install is opened, with the activation token a tray gave for the click.
    void showQobuz(const QString& activationToken = {});
    /// A colour the user picked in the colour dialog; true when it changed the accent.
    bool colourPanelChanged(const QColor& colour);

    /// Run after "showsTrackInfo" changed.
    std::function<void()> onShowsTrackInfoChanged;
    /// Opens the colour dialog.
    std::function<void()> onOpenColourPanel;
    std::function<void()> onQuit;

private:
    void applyAccent(const std::optional<QString>& code);
    void restartInstall(const QString& bundleID);

    QobuzBridge& m_bridge;
    Patcher& m_patcher;
    /// The one way a playback command reaches Qobuz, shared with the media keys' kind.
    std::unique_ptr<PlaybackBridge> m_playback;
    const MenuServices& m_services;
    const MenuSources& m_sources;
    const Platform& m_platform;
};

} // namespace tarvel
