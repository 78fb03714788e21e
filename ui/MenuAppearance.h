#pragma once

#include "platform/appearance/Appearance.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <optional>

class QMenu;

namespace tarvel::MenuAppearance {

/// What text must reach against its ground, and what a focus mark must (WCAG 2).
constexpr double kTextContrast = 4.5;
constexpr double kMarkContrast = 3.0;

/// The contrast ratio of `foreground`, laid over `background` by its alpha, on `background`.
double contrast(const QColor& foreground, const QColor& background);

/// `colour` moved toward black or white, whichever lies further from `against`, just far
/// enough to reach `ratio` against it; unchanged when it already does.
QColor withContrast(const QColor& colour, const QColor& against, double ratio);

/// The ground the menu's entries are drawn on (Fusion lightens the base a little).
QColor menuGround(const QPalette& palette);

bool isDark(const QPalette& palette);

/// The palettes Tarvel's menu takes when the theme gives none of the scheme asked for.
QPalette lightPalette();
QPalette darkPalette();

/// The menu's palette: the platform theme's, unless the desktop asks for dark and the theme
/// stayed light (no theme for Qt on the desktop, or one that does not follow it); a dark
/// theme is kept, as is any theme when the desktop states no preference. Then every text
/// colour is raised to 4.5:1 against the ground it is drawn on, greyed text included
/// (status lines are greyed and must be read), and the highlight to 3:1 against the menu.
QPalette menuPalette(const QPalette& theme, ColourScheme scheme);

/// The menu's font: the theme's menu font where it gives one of its own (`themeMenu`
/// differs from `general`), else the desktop's published font, else `general` at no less
/// than the size desktops default to (10 points), which Qt's fallback of 9 falls short of.
QFont menuFont(const QFont& themeMenu, const QFont& general, const std::optional<QFont>& desktop);

/// Gives `menu` the palette and font above, from the application's and `appearance`.
void apply(QMenu& menu, const Appearance& appearance);

} // namespace tarvel::MenuAppearance
