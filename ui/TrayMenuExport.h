#pragma once

#include "platform/tray/TrayMenu.h"
#include "ui/MenuModel.h"

#include <functional>

namespace tarvel {

/// The menu as tray hosts draw it: the playback row as three plain entries, the accent row
/// as a submenu of check marks (one ticked), the settings as check marks; `trackIcon` is the track
/// line's picture (PNG), `symbolIcon` the picture (PNG) of a playback symbol ("play.fill").
QList<TrayMenuEntry> trayMenuEntries(const QList<MenuEntry>& entries, const QByteArray& trackIcon,
                                     const std::function<QByteArray(const QString&)>& symbolIcon);

} // namespace tarvel
