#pragma once

#include "Appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QHash>
#include <QVariant>
#include <functional>

namespace tarvel {

/// The desktop's appearance on Linux: the freedesktop appearance setting from the desktop
/// portal (read once it runs; Tarvel never starts it), followed as it changes; then, where the portal states no preference, the GTK
/// theme the desktop publishes over XSETTINGS (XFCE, MATE, GNOME on X11), LXQt's own theme
/// in an LXQt session (which has neither), or the theme GTK_THEME names. The font is
/// XSETTINGS' "Gtk/FontName", else the one LXQt gives its Qt applications.
class LinuxAppearance final : public Appearance
{
    Q_OBJECT
public:
    /// Reads XSETTINGS, where there is an X server to ask. Tests give their own.
    using XSettingsSource = std::function<QHash<QString, QVariant>()>;

    explicit LinuxAppearance(QDBusConnection bus, XSettingsSource xsettings = readXSettings);

    ColourScheme colourScheme() const override;
    std::optional<QFont> desktopFont() const override;

    /// Whether the portal has answered (or failed to) the first read.
    bool hasAsked() const { return m_asked; }

    /// The current XSETTINGS of the X server in DISPLAY; empty without one or without a
    /// settings manager.
    static QHash<QString, QVariant> readXSettings();
    /// LXQt's theme and font for Qt applications ("theme", "font") in an LXQt session, from
    /// its lxqt.conf; empty elsewhere.
    static QHash<QString, QVariant> readLxqtSettings();

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void setPortalScheme(ColourScheme scheme);

    QDBusConnection m_bus;
    XSettingsSource m_xsettings;
    ColourScheme m_portalScheme = ColourScheme::noPreference;
    bool m_asked = false;
};

} // namespace tarvel
