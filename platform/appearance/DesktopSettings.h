#pragma once

#include "Appearance.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

namespace tarvel::DesktopSettings {

// How the desktop's answers are read, apart from how they are fetched.

/// The portal's `color-scheme` value (a number, possibly wrapped in D-Bus variants, as
/// `Read` wraps it twice): 1 dark, 2 light; anything else, no preference.
ColourScheme colourSchemeFromPortal(const QVariant& value);

/// A GTK theme's name ("Adwaita-dark", "Adwaita:dark", "Arc-Dark") read as a colour scheme:
/// dark when it names a dark variant, otherwise no preference, since most theme names say
/// nothing either way.
ColourScheme colourSchemeFromThemeName(const QString& name);

/// An XSETTINGS property (the freedesktop XSETTINGS format: its integers and strings; colours
/// are skipped). Malformed data gives the settings read before the fault.
QHash<QString, QVariant> parseXSettings(const QByteArray& data);

/// A Pango font description ("Sans 10", "Noto Sans Bold 11", "Cantarell 11px"): the family
/// and the size, in points unless it says "px". None when it names no size.
std::optional<QFont> fontFromDescription(const QString& description);

} // namespace tarvel::DesktopSettings
