#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tarvel::MenuPlacement {

/// A session where a client can place its own menu at the tray: X11, not Wayland
/// (whichever platform Qt runs on there, the tray's positions are not screen positions).
bool canPlaceOwnMenu(const QString& qtPlatform, const QString& sessionType,
                     const QString& waylandDisplay);

/// Where a menu of `menu`'s size opens for a click at `click`: there, unless the click
/// lies outside the screen's work area `available`, on a panel; then beside the panel,
/// never over it.
QPoint menuPosition(QPoint click, QSize menu, const QRect& available);

} // namespace tarvel::MenuPlacement
