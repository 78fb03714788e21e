/*
 * Builds the plain state behind the tray items and the menus from a playback record, settings and
 * patch statuses. A full presentation fills the menu state, makes the entries from it, then
 * derives the items' texts. A track change patches a state already presented, through the same two
 * helpers.
 */
#include "TrayPresenter.h"

#include "ui/MenuTexts.h"
#include "ui/PatchSection.h"
#include "ui/PlaybackControlsView.h"

namespace tarvel::TrayPresenter {

namespace {

void presentItems(TrayState& state)
{
    const NowPlaying& record = state.record;
    const bool showsTrackInfo = state.menu.showsTrackInfo;
    state.label = MenuTexts::menuBarTitle(record.title, record.artist, showsTrackInfo);
    state.toolTip = MenuTexts::tooltip(record.title, record.artist);
    state.showsCover = showsTrackInfo;
    // A cover stands for the track it belongs to.
    state.coverDescription = showsTrackInfo ? record.title : MenuTexts::idleTooltip;
    state.playing = record.isPlaying;
    state.playPauseDescription = PlaybackControlsView::accessibilityDescription(
        PlaybackControlsView::Control::playPause, record.isPlaying);
    state.playPauseVisible = !record.title.isEmpty();
}

void takeTrack(MenuState& menu, const NowPlaying& record)
{
    menu.title = record.title;
    menu.artist = record.artist;
    menu.album = record.album;
    menu.isPlaying = record.isPlaying;
}

} // namespace

TrayState present(const NowPlaying& record, MenuState settings, const PatchStatuses& patches)
{
    TrayState state;
    state.record = record;
    state.menu = std::move(settings);
    takeTrack(state.menu, record);
    // An unset callback counts as not running, since calling an empty std::function would throw.
    const auto isRunning = [&patches](const QString& id) {
        return patches.isRunning && patches.isRunning(id);
    };
    state.menu.patchSection =
        patchSectionLines(patches.apps, patches.statuses, patches.connectionNames, isRunning);
    state.entries = MenuModel::entries(state.menu);
    presentItems(state);
    return state;
}

void showTrack(TrayState& state, const NowPlaying& record, bool showsTrackInfo)
{
    state.record = record;
    takeTrack(state.menu, record);
    state.menu.showsTrackInfo = showsTrackInfo;
    const QList<MenuEntry> track = MenuModel::trackEntries(state.menu);
    // Replaced by position, so the full list must open with these same entries in this order. The
    // second bound leaves a state with no entries yet empty.
    for (qsizetype i = 0; i < track.size() && i < state.entries.size(); ++i)
        state.entries[i] = track[i];
    // The entries outside the track's are not rebuilt, so this tick would otherwise keep its old
    // value.
    for (MenuEntry& entry : state.entries) {
        if (entry.key == MenuModel::trackInfoKey)
            entry.checked = showsTrackInfo;
    }
    presentItems(state);
}

} // namespace tarvel::TrayPresenter
