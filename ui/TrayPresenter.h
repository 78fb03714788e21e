#pragma once

#include "bridge/NowPlaying.h"
#include "patcher/Patcher.h"
#include "ui/MenuModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>

namespace tarvel {

/// The patcher's installs and their statuses, with what else decides the patch section's
/// lines: the names of the live connections and whether an install runs.
struct PatchStatuses
{
    QList<QobuzApp> apps;
    std::map<QString, Patcher::Status> statuses;
    QSet<QString> connectionNames;
    /// By bundle identifier.
    std::function<bool(const QString&)> isRunning;
};

/// What the two tray items and both menus show, as plain data.
struct TrayState
{
    /// The record shown.
    NowPlaying record;

    // The track item.
    QString label;
    QString toolTip;
    /// Whether the item shows the track's cover, once there is one, rather than Tarvel's own
    /// picture.
    bool showsCover = true;
    /// What the cover stands for, said for it where it shows.
    QString coverDescription;

    // The play/pause item.
    bool playing = false;
    /// What plays now, not what a click will do: said for the picture, and its title.
    QString playPauseDescription;
    /// Only while there is a track.
    bool playPauseVisible = false;

    /// The menus' state and their entries made from it.
    MenuState menu;
    QList<MenuEntry> entries;
};

namespace TrayPresenter {

/// The whole state: `record`, with the menus' settings as `settings` holds them (its track
/// fields and patch section are not read) and the patch section made from `patches`.
TrayState present(const NowPlaying& record, MenuState settings, const PatchStatuses& patches);

/// `state` for a new `record`: only the parts that follow the track are made again, the
/// rest stays as last presented.
void showTrack(TrayState& state, const NowPlaying& record, bool showsTrackInfo);

} // namespace TrayPresenter

} // namespace tarvel
