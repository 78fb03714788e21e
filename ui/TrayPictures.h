#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

class QColor;

namespace tarvel::TrayPictures {

/// The tray's pictures are squares of this many points.
inline constexpr qreal traySide = 18;
inline constexpr qreal trayCoverRadius = 3;
/// The cover in the menu's track line.
inline constexpr qreal menuCoverSide = 40;
inline constexpr qreal menuCoverRadius = 4;
/// Tray pixmaps are made at twice the point size; trays scale them to their own.
inline constexpr qreal trayPixelRatio = 2;
/// Panels draw a menu entry's icon at 16 points.
inline constexpr int exportedIconPixels = 32;

/// The menu's cover is drawn for the screen, and never below two pixels per point.
qreal menuCoverRatio();

/// `image` stretched to a square of `side` points and clipped to rounded corners of
/// `radius`, at `devicePixelRatio` pixels per point.
QImage roundedImage(const QImage& image, qreal side, qreal radius, qreal devicePixelRatio = 2);

/// The play/pause item's picture: what plays now, not what a click will do.
QImage playPause(bool playing);
/// A cover as the track item shows it.
QImage trayCover(const QImage& cover);
/// A cover as the menu's track line shows it.
QIcon menuCover(const QImage& cover);

/// The patch section's symbols, drawn to read at the menu's icon size; none for an empty
/// name.
QIcon patchSymbol(const QString& name, const QColor& colour);

/// The playback symbol as the exported menu's entries show it: on the tray's canvas, which
/// reads in light and in dark menus alike, the three symbols of one height; empty for another
/// symbol. Drawn once per symbol.
QByteArray exportedSymbolPng(const QString& name);
/// `icon` as a PNG of `pixels` square, as the exported menu carries an entry's icon.
QByteArray iconPng(const QIcon& icon, int pixels = exportedIconPixels);

/// The "MenuBar" image from `resourceDirectory`, or a null image when it is missing.
QImage menuBarImage(const QString& resourceDirectory);

} // namespace tarvel::TrayPictures
