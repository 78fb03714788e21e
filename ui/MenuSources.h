#pragma once

#include "ui/MenuModel.h"
#include "ui/MenuServices.h"
#include "ui/TrayPresenter.h"

#include <QString>
#include <optional>

namespace tarvel {

class Patcher;
class QobuzBridge;
struct Platform;

/// Reads what the menus show beside the track, afresh at each call: the settings, the
/// updater's and the login item's states, and the patch statuses with what decides their
/// lines.
class MenuSources
{
public:
    /// The "showsTrackInfo" setting: the track's title and cover in the tray.
    static const QString showsTrackInfoKey;
    static const QString accentKey;

    MenuSources(QobuzBridge& bridge, Patcher& patcher, const MenuServices& services,
                const Platform& platform);

    /// True unless the setting holds false.
    bool showsTrackInfo() const;
    /// The accent colour's code as stored, none for the theme's own.
    std::optional<QString> accent() const;
    /// The menus' settings; the track's fields and the patch section are left empty.
    MenuState settings() const;
    PatchStatuses patchStatuses() const;

private:
    QobuzBridge& m_bridge;
    Patcher& m_patcher;
    const MenuServices& m_services;
    const Platform& m_platform;
};

} // namespace tarvel
