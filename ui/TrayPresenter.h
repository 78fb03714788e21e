#pragma once

#include "bridge/NowPlaying.h"
#include "ui/MenuModel.h"

#include <QList>
#include <QString>

namespace tarvel {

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

/// The whole state: `record`, with the settings and the patch section as `settings` holds
/// them (its track fields are not read).
TrayState present(const NowPlaying& record, MenuState settings);

/// `state` for a new `record`: only the parts that follow the track are made again, the
/// rest stays as last presented.
void showTrack(TrayState& state, const NowPlaying& record, bool showsTrackInfo);

} // namespace TrayPresenter

} // namespace tarvel
