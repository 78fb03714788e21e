#pragma once

#include "ui/PatchSection.h"

#include <QList>
#include <QString>
#include <optional>

namespace tarvel {

/// What choosing a menu entry runs: one of the controller's actions.
enum class MenuCommand {
    none,
    showQobuz,
    previousTrack,
    togglePlayPause,
    nextTrack,
    toggleTrackInfo,
    toggleOpenImmersiveOnPlay,
    toggleTheme,
    applyAccent, ///< with the colour code, or none for the theme's own accent
    openColourPanel,
    reloadQobuz,
    restartApp, ///< with the install's bundle identifier
    openAppManagementSettings,
    patch,
    unpatch,
    toggleLaunchAtLogin,
    checkForUpdates,
    uninstall,
    quit,
};

/// One entry of the menu as plain data: what every renderer of the menu (the desktop menu
/// with its custom rows, the menu exported to tray hosts) shows and runs.
struct MenuEntry
{
    /// A row is drawn by its own view in the desktop menu; its children are what a plain
    /// menu shows in its place (the playback buttons, the accent swatches).
    enum class Kind { item, separator, playbackRow, accentRow };
    enum class Tick { none, checkmark, radio };

    QString key; ///< stable across openings
    Kind kind = Kind::item;
    QString title; ///< plain text
    /// The whole text of a title that was cut, for the tooltip and for screen readers;
    /// empty when the title is whole.
    QString description;
    QString symbol; ///< logical symbol name ("checkmark.circle"), empty for none
    bool enabled = true;
    bool hidden = false;
    Tick tick = Tick::none;
    bool checked = false;
    MenuCommand command = MenuCommand::none;
    std::optional<QString> argument;
    QList<MenuEntry> children;
};

bool operator==(const MenuEntry& a, const MenuEntry& b);

/// Everything the menu shows, read afresh each time it is about to open.
struct MenuState
{
    QString title;
    QString artist;
    QString album;
    bool isPlaying = false;
    bool showsTrackInfo = true;
    bool opensImmersiveOnPlay = false;
    bool themeEnabled = true;
    std::optional<QString> accent;
    bool launchAtLogin = false;
    bool updateAvailable = false;
    bool canCheckForUpdates = false;
    QList<PatchSectionLine> patchSection;
};

namespace MenuModel {

inline const QString trackKey = QStringLiteral("track");
inline const QString detailKey = QStringLiteral("detail");
inline const QString playbackKey = QStringLiteral("playback");
inline const QString trackInfoKey = QStringLiteral("trackInfo");
inline const QString immersiveKey = QStringLiteral("immersive");
inline const QString themeKey = QStringLiteral("theme");
inline const QString showQobuzKey = QStringLiteral("showQobuz");
inline const QString reloadQobuzKey = QStringLiteral("reloadQobuz");
inline const QString loginKey = QStringLiteral("login");
inline const QString updateKey = QStringLiteral("update");
inline const QString uninstallKey = QStringLiteral("uninstall");
inline const QString quitKey = QStringLiteral("quit");
inline const QString accentKey = QStringLiteral("accent");
inline const QString patchSectionStartKey = QStringLiteral("separator.patch");
inline const QString patchSectionEndKey = QStringLiteral("separator.patchEnd");
inline const QString customThemeTitle =
    QStringLiteral(QT_TRANSLATE_NOOP("MenuModel", "Use Custom Theme"));
/// The title of the accent row where a menu shows it as a submenu.
inline const QString accentTitle = QStringLiteral(QT_TRANSLATE_NOOP("MenuModel", "Accent Colour"));

/// The menu's entries in their fixed order, the patch section between its separators.
QList<MenuEntry> entries(const MenuState& state);
/// The entries `entries` begins with, the ones that follow the track: its two lines, a
/// separator and the playback row.
QList<MenuEntry> trackEntries(const MenuState& state);

/// The entry with `key`, looked for in the rows too; none when there is no such entry.
const MenuEntry* find(const QList<MenuEntry>& entries, const QString& key);

} // namespace MenuModel

} // namespace tarvel
