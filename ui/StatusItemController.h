#pragma once

#include "bridge/NowPlaying.h"
#include "platform/Artwork.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/tray/TrayMenu.h"
#include "ui/ArtworkCache.h"
#include "ui/MenuModel.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QColor;
class QColorDialog;
class QMenu;
class QStyle;

namespace tarvel {

class AccentPickerView;
class Patcher;
class PlaybackControlsView;
class QobuzBridge;
class StatusItem;
class Updater;

/// Tarvel's presence in the tray: the play/pause item, the track item and the menu that
/// opens from it. It shows the bridge's track and runs what the user chooses in the menu.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    /// The "showsTrackInfo" setting: the track's title and cover in the tray.
    static const QString showsTrackInfoKey;

    StatusItemController(QobuzBridge& bridge, Patcher& patcher, Updater& updater,
                         const Platform& platform);
    ~StatusItemController() override;

    /// True unless the setting holds false.
    bool showsTrackInfo() const;

    /// Brings the check marks, the update entry, the accent row and the patch section up to
    /// date; runs each time the menu is about to open.
    void refreshMenu();
    /// Sets every entry's enabled state: the update entry only while a check can start,
    /// every other entry with an action always, lines without one never.
    void validateMenuItems();
    /// Handles "Tarvel.nowPlayingDidChange".
    void nowPlayingChanged();

    void updateDisplay(const NowPlaying& record);
    void updateArtwork(const std::optional<CoverAddress>& address);
    void setArtwork(const std::optional<QImage>& image);
    static QFont fontWithWeight(const QFont& font, QFont::Weight weight);
    void rebuildPatchSection();

    /// Opens the menu at `position` (beside the panel, see `menuPosition`), or at the
    /// pointer when the tray gives none; not while an alert is open, and never where it
    /// cannot be placed at the item (Wayland). A click while the menu is open, or the
    /// click outside it that has just closed it, closes it instead.
    void openMenu(QPoint position);

    /// Runs what a menu entry runs, whichever menu it was chosen in.
    void run(MenuCommand command, const std::optional<QString>& argument = std::nullopt);
    /// The menu's entries as last built: at each opening and as the track changes.
    const QList<MenuEntry>& menuEntries() const { return m_entries; }
    /// Whether Tarvel's own menu can be placed at the tray (X11); elsewhere the track item
    /// asks the tray to draw the exported menu.
    bool placesOwnMenu() const { return m_placesOwnMenu; }
    // The menu and the status items, for the program's wiring and for tests.
    QMenu* menu() const { return m_menu.get(); }
    StatusItem& playButtonItem() const { return *m_playButtonItem; }
    StatusItem& statusItem() const { return *m_statusItem; }
    QAction* trackItem() const { return m_trackItem; }
    QAction* detailItem() const { return m_detailItem; }
    QAction* immersiveItem() const { return m_immersiveItem; }
    QAction* themeItem() const { return m_themeItem; }
    QAction* trackInfoItem();
    QAction* loginItem();
    QAction* updateItem();
    QAction* patchSectionStart() const { return m_patchSectionStart; }
    PlaybackControlsView& playbackControls() const { return *m_playbackControls; }
    AccentPickerView& accentPicker() const { return *m_accentPicker; }
    const ArtworkCache& artworkCache() const { return m_artworkCache; }
    /// The colour dialog, once `openColourPanel` has made it.
    QColorDialog* colourPanel() const { return m_colourPanel.get(); }

public Q_SLOTS:
    void togglePlayPause();
    void nextTrack();
    void previousTrack();
    void toggleTrackInfo();
    void toggleOpenImmersiveOnPlay();
    void toggleTheme();
    void applyAccent(const std::optional<QString>& code);
    void openColourPanel();
    void colourPanelChanged(const QColor& colour);
    void showQobuz();
    /// `showQobuz` with the activation token a tray gave for the click, when it gave one.
    void showQobuzWith(const QString& activationToken);
    void reloadQobuz();
    void toggleLaunchAtLogin();
    void checkForUpdates();
    void uninstall();
    void patch();
    void unpatch();
    void restartApp(QAction* item);
    void openAppManagementSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void sendPlaybackCommand(const QString& command);
    void bindItem(QAction* item, const QString& key);
    QAction* makeItem(const QString& key);
    MenuState menuState() const;
    /// Builds the entries afresh and hands them to the tray's copy of the menu.
    void publishMenu();
    /// Tells the exported menu that its entries changed.
    void exportTrayMenu();
    /// The entries as the exported menu carries them.
    QList<TrayMenuEntry> trayMenu();
    /// Shows `entry` on the menu's own action for it.
    void showEntry(const QString& key);
    void restartInstall(const QString& bundleID);
    QImage menuBarImage() const;
    void artworkArrived(const CoverAddress& address, const QImage& image);

    std::unique_ptr<StatusItem> m_playButtonItem;
    std::unique_ptr<StatusItem> m_statusItem;
    QobuzBridge& m_bridge;
    Patcher& m_patcher;
    Updater& m_updater;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_trackItem = nullptr;
    QAction* m_detailItem = nullptr;
    PlaybackControlsView* m_playbackControls = nullptr;
    QAction* m_immersiveItem = nullptr;
    QAction* m_trackInfoItem = nullptr;
    QAction* m_themeItem = nullptr;
    QAction* m_loginItem = nullptr;
    QAction* m_updateItem = nullptr;
    AccentPickerView* m_accentPicker = nullptr;
    QAction* m_patchSectionStart = nullptr;
    ArtworkCache m_artworkCache;
    std::unique_ptr<ImageDownload> m_artworkTask;

    const Platform& m_platform;
    NotificationCenter::Token m_observer = 0;
    QAction* m_quitItem = nullptr;
    std::unique_ptr<QStyle> m_menuStyle;
    /// The "MenuBar" image, or a null image when the resource is missing.
    QImage m_menuBarImage;
    /// Pictures a track change would otherwise draw or encode again, each with what it
    /// was made from: the play/pause symbols (paused, playing), the cover as the tray and
    /// the menu show it, and the menu's cover as the exported menu carries it.
    QImage m_playPauseImages[2];
    qint64 m_coverSource = 0;
    QImage m_trayCover;
    QIcon m_menuCover;
    qint64 m_exportedIconKey = 0;
    QByteArray m_exportedIcon;
    std::unique_ptr<QColorDialog> m_colourPanel;
    /// The record last shown, which the menu's track lines follow.
    NowPlaying m_shownRecord;
    /// What the entries were last built from. A track change updates only its track's
    /// part; the rest is read afresh as a menu opens and after each command.
    MenuState m_menuState;
    QList<MenuEntry> m_entries;
    /// The menu's plain entries by key, and back.
    QHash<QString, QAction*> m_actions;
    QHash<QAction*, QString> m_keys;
    bool m_placesOwnMenu = true;
    // Set while `openMenu` pops up a menu it has just refreshed to measure it.
    bool m_menuRefreshed = false;
    /// When a click outside the open menu last closed it: the tray hears that click too.
    std::optional<TimePoint> m_closedByClickAt;
    /// Download completions and view callbacks hold this weakly.
    std::shared_ptr<StatusItemController*> m_self;
};

} // namespace tarvel
