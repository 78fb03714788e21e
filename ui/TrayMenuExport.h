#pragma once

#include "platform/tray/TrayMenu.h"
#include "ui/MenuModel.h"

#include <functional>

namespace tarvel {

/// How a tray host lays out the menu it draws.
enum class TrayMenuLayout {
    /// Every entry where the desktop menu has it: for hosts that open submenus beside the
    /// menu.
    full,
    /// A short top level, for hosts that open a submenu inside the menu itself (GNOME), where
    /// an open submenu gets only the height the rest of the menu leaves it: the track lines,
    /// the playback entries, the accent submenu, then the settings and the Qobuz entries as
    /// submenus of their own, and "Quit Tarvel".
    compact,
};

/// The menu as tray hosts draw it: the playback row as three plain entries, the accent row
/// as a submenu of check marks (one ticked), the settings as check marks, an entry's
/// description as its accessible description. `trackIcon` is the track line's picture (PNG),
/// `symbolIcon` the picture (PNG) of a playback symbol ("play.fill").
QList<TrayMenuEntry> trayMenuEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                     const std::function<QByteArray(const QString&)>& symbolIcon,
                                     TrayMenuLayout layout = TrayMenuLayout::full);

namespace TrayMenuExport {
inline const QString settingsKey = QStringLiteral("settings");
inline const QString qobuzKey = QStringLiteral("qobuz");
/// The title of the submenu of settings in the compact layout.
inline const QString settingsTitle = QStringLiteral(QT_TRANSLATE_NOOP("MenuModel", "Settings"));
} // namespace TrayMenuExport

} // namespace tarvel
