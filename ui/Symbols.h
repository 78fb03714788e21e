#pragma once

#include <QColor>
#include <QPainterPath>
#include <QSize>
#include <QString>

class QImage;

/// The playback symbols, drawn in code under their logical names: "play.fill",
/// "pause.fill", "backward.fill" and "forward.fill".
namespace tarvel::Symbols {

/// The symbol's shape, centred on the origin at the size of a 15-point symbol (about 14
/// points tall), corners softened; empty for an unknown name. A shared copy of the one made
/// for the name.
QPainterPath outline(const QString& name);

/// The symbol scaled to fit `size` (in device-independent pixels), centred, in `colour` on
/// a transparent ground; a null image for an unknown name. For the tray's play/pause item.
QImage image(const QString& name, QSize size, qreal devicePixelRatio, const QColor& colour);

/// The symbol as a menu entry's picture, beside the other playback entries: every symbol at
/// one scale, play and pause as tall as `size`, the two-triangle symbols narrower than their
/// `outline` so that they fit a square at nearly that height. A null image for an unknown
/// name.
QImage entryImage(const QString& name, QSize size, qreal devicePixelRatio, const QColor& colour);

} // namespace tarvel::Symbols
