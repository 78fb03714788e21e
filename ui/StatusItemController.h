#pragma once

#include "bridge/NowPlaying.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/tray/TrayMenu.h"
#include "ui/MenuCommands.h"
#include "ui/MenuSources.h"
#include "ui/TrackCover.h"
#include "ui/TrayPresenter.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <memory>
#include <vector>
#include <optional>

class QColor;

namespace tarvel {

class DesktopMenu;
class Patcher;
class QobuzBridge;
class StatusItem;

/// Tarvel's presence in the tray: the play/pause item, the track item and the menu that
/// opens from it. It takes each record the bridge publishes to the items and the menus,
/// and hands what the user chooses to the menu's commands.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    /// The "showsTrackInfo" setting: the track's title and cover in the tray.
    static inline const QString& showsTrackInfoKey = MenuSources::showsTrackInfoKey;

    StatusItemController(QobuzBridge& bridge, Patcher& patcher, MenuServices services,
                         const Platform& platform);
    ~StatusItemController() override;

    /// True unless the setting holds false.
    bool showsTrackInfo() const { return m_sources.showsTrackInfo(); }

    /// Brings the check marks, the update entry, the accent row and the patch section up to
    /// date; runs each time the menu is about to open.
    void refreshMenu();
    /// Sets every entry's enabled state: the update entry only while a check can start,
    /// every other entry with an action always, lines without one never.
    void validateMenuItems();

    /// Shows `record` on the items and in the menus.
    void updateDisplay(const NowPlaying& record);

    /// Opens the menu at `position` (beside the panel, see `MenuPlacement::menuPosition`),
    /// or at the pointer when the tray gives none; not while an alert is open, and never
    /// where it cannot be placed at the item (Wayland). A click while the menu is open, or
    /// the click outside it that has just closed it, closes it instead.
    void openMenu(QPoint position);

    /// Runs what a menu entry runs, whichever menu it was chosen in.
    void run(MenuCommand command, const std::optional<QString>& argument = std::nullopt);
    /// A colour picked in the colour dialog.
    void colourPanelChanged(const QColor& colour);
    /// What the items and the menus show now.
    const TrayState& state() const { return m_state; }
    /// The menu's entries as last built: at each opening and as the track changes.
    const QList<MenuEntry>& menuEntries() const { return m_state.entries; }
    /// Whether Tarvel's own menu can be placed at the tray (X11); elsewhere the track item
    /// asks the tray to draw the exported menu.
    bool placesOwnMenu() const { return m_placesOwnMenu; }

    // The pieces, for the program's wiring and for tests.
    MenuCommands& commands() { return m_commands; }
    DesktopMenu& desktopMenu() const { return *m_desktopMenu; }
    StatusItem& playButtonItem() const { return *m_playButtonItem; }
    StatusItem& statusItem() const { return *m_statusItem; }
    const ArtworkCache& artworkCache() const { return m_cover.cache(); }

private:
    /// Reads the menus' state afresh and hands the entries to the tray's copy of the menu.
    void publishMenu();
    /// Tells the exported menu that its entries changed.
    void exportTrayMenu();
    /// The entries as the exported menu carries them.
    QList<TrayMenuEntry> trayMenu();
    /// Shows the track's cover, or Tarvel's own picture while there is none.
    void showCover();

    std::unique_ptr<StatusItem> m_playButtonItem;
    std::unique_ptr<StatusItem> m_statusItem;
    const Platform& m_platform;
    std::vector<NotificationCenter::Token> m_observers;
    bool m_publishQueued = false;
    MenuServices m_services;
    MenuSources m_sources;
    MenuCommands m_commands;
    std::unique_ptr<DesktopMenu> m_desktopMenu;
    TrackCover m_cover;

    /// The "MenuBar" image, or a null image when the resource is missing.
    QImage m_menuBarImage;
    /// Pictures a track change would otherwise draw or encode again, each with what it
    /// was made from: the play/pause symbols (paused, playing), and the menu's cover as
    /// the exported menu carries it.
    QImage m_playPauseImages[2];
    qint64 m_exportedIconKey = 0;
    QByteArray m_exportedIcon;
    /// What the items and the menus show. A track change updates only its track's part;
    /// the rest is read afresh as a menu opens and after each command.
    TrayState m_state;
    bool m_placesOwnMenu = true;
    // Set while `openMenu` pops up a menu it has just refreshed to measure it.
    bool m_menuRefreshed = false;
    /// When a click outside the open menu last closed it: the tray hears that click too.
    std::optional<TimePoint> m_closedByClickAt;
};

} // namespace tarvel
