/*
 * Answers for the desktop's look by combining a remembered portal value with sources that are read
 * afresh on each query. The portal's reply and its change signal both arrive through the event
 * loop and end in one setter, which emits changed() only when the value differs. Until the portal
 * states a preference, colourScheme() falls back to XSETTINGS, LXQt's files and GTK_THEME. A
 * change in those fallbacks emits nothing; it shows the next time someone asks. The font never
 * comes from the portal.
 */
#include "LinuxAppearance.h"

#include "DesktopSettings.h"
#include "platform/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace tarvel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colourSchemeKey = QStringLiteral("color-scheme");

// xcb_connect() returns an object even when it fails, and that one too has to be given to
// xcb_disconnect().
struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
// XCB allocates its replies with malloc and leaves them to the caller to free.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

// Waits for the server's reply. The 0 asks it to create the atom if it does not exist yet, so
// XCB_ATOM_NONE here means that the request failed.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData());
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// The signal is connected before the first read is sent, so a change made between the two is not
// missed.
LinuxAppearance::LinuxAppearance(QDBusConnection bus, XSettingsSource xsettings)
    : m_bus(std::move(bus)), m_xsettings(std::move(xsettings))
{
    // QtDBus matches a slot by its argument types, and knows QDBusVariant only once it is
    // registered; without this, nothing in the program may have done so yet, and the
    // connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    // Naming the service makes the bus deliver the signal only from the portal's owner.
    if (!m_bus.connect(portalService, portalPath, settingsInterface,
                       QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant))))
        log(QStringLiteral("Cannot follow the desktop's colour scheme: %1")
                .arg(m_bus.lastError().message()));
    // Read when the portal is there, now or once the desktop has started it, rather than
    // have the bus start it (and its backends) for Tarvel.
    auto* watcher = new QDBusServiceWatcher(portalService, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    // This also runs when a portal that had gone away comes back, so a value that changed
    // meanwhile is picked up.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { read(QStringLiteral("ReadOne")); });
    // Asked without waiting: a portal that is busy must not hold up the menu.
    read(QStringLiteral("ReadOne"));
}

// Sends the call and returns at once; the reply is handled later in the lambda. The watcher is a
// child of this object, so an answer still outstanding at destruction reaches nobody.
void LinuxAppearance::read(const QString& method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceGroup << colourSchemeKey;
    // With no portal running, the call then ends in an error instead of starting one.
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](auto* w) {
        // The watcher is still emitting its signal here, so it may only be deleted later.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 have only `Read`.
            if (method == QLatin1String("ReadOne") &&
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                // This happens at most once, since the second call's method is no longer
                // `ReadOne`. m_asked stays false until that call has ended too.
                read(QStringLiteral("Read"));
                return;
            }
            // A failed read counts as asked but leaves m_portalScheme alone, so a value learnt
            // earlier stays in force.
            m_asked = true;
            return;
        }
        m_asked = true;
        if (!reply.arguments().isEmpty())
            setPortalScheme(DesktopSettings::colourSchemeFromPortal(reply.arguments().first()));
    });
}

// The portal sends this signal for its other settings as well, hence the filter on group and key.
// The value goes back into a QVariant because the reader shared with the replies does the
// unwrapping.
void LinuxAppearance::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value)
{
    if (group == appearanceGroup && key == colourSchemeKey)
        setPortalScheme(DesktopSettings::colourSchemeFromPortal(QVariant::fromValue(value)));
}

void LinuxAppearance::setPortalScheme(ColourScheme scheme)
{
    // A signal that repeats what a read has already given must not make listeners restyle again.
    if (scheme == m_portalScheme)
        return;
    // Stored before the signal goes out, because a listener may call colourScheme() from its slot.
    m_portalScheme = scheme;
    Q_EMIT changed();
}

ColourScheme LinuxAppearance::colourScheme() const
{
    if (m_portalScheme != ColourScheme::noPreference)
        return m_portalScheme;
    // The source runs on every call that gets this far; the default one opens a connection to the
    // X server each time. A source that is an empty function counts as having no settings.
    const QHash<QString, QVariant> xsettings = m_xsettings ? m_xsettings() : QHash<QString, QVariant>();
    if (xsettings.value(QStringLiteral("Gtk/ApplicationPreferDarkTheme")).toInt() == 1)
        return ColourScheme::dark;
    // Theme names can only say dark or nothing, so a plain "Adwaita" from XSETTINGS does not
    // settle it: "Adwaita:dark" in GTK_THEME still gives dark. All three values are fetched before
    // the first is tested.
    for (const QString& theme :
         {xsettings.value(QStringLiteral("Net/ThemeName")).toString(),
          readLxqtSettings().value(QStringLiteral("theme")).toString(),
          qEnvironmentVariable("GTK_THEME")}) {
        const ColourScheme named = DesktopSettings::colourSchemeFromThemeName(theme);
        if (named != ColourScheme::noPreference)
            return named;
    }
    return ColourScheme::noPreference;
}

std::optional<QFont> LinuxAppearance::desktopFont() const
{
    const QHash<QString, QVariant> xsettings = m_xsettings ? m_xsettings() : QHash<QString, QVariant>();
    // A description without a size gives no font, and the search moves on to LXQt.
    if (auto font = DesktopSettings::fontFromDescription(
            xsettings.value(QStringLiteral("Gtk/FontName")).toString()))
        return font;
    // LXQt writes the font as Qt describes one.
    const QString lxqt = readLxqtSettings().value(QStringLiteral("font")).toString();
    QFont font;
    if (!lxqt.isEmpty() && font.fromString(lxqt))
        return font;
    return std::nullopt;
}

QHash<QString, QVariant> LinuxAppearance::readLxqtSettings()
{
    // The variable is a colon-separated list, so LXQt may be one of several names in it.
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("LXQt"),
                                                                            Qt::CaseInsensitive))
        return {};
    // The user's file, then the session's shipped defaults, as LXQt itself looks.
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders += dirs.split(u':', Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/share");
    QHash<QString, QVariant> out;
    // The first file that has a key wins, for each key separately: a user's file with only a theme
    // still gets its font from a later folder.
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/lxqt/lxqt.conf");
        if (!QFileInfo::exists(path))
            continue;
        QSettings conf(path, QSettings::IniFormat);
        // QSettings reads an ini file's [General] keys as keys of no group.
        if (!out.contains(QStringLiteral("theme")) && conf.contains(QStringLiteral("theme")))
            out.insert(QStringLiteral("theme"), conf.value(QStringLiteral("theme")));
        if (!out.contains(QStringLiteral("font")) && conf.contains(QStringLiteral("Qt/font")))
            out.insert(QStringLiteral("font"), conf.value(QStringLiteral("Qt/font")));
    }
    return out;
}

QHash<QString, QVariant> LinuxAppearance::readXSettings()
{
    if (!std::getenv("DISPLAY"))
        return {};
    // xcb_connect() fills this in from DISPLAY: ":0.1" gives 1, and with it the selection
    // _XSETTINGS_S1.
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return {};
    const xcb_atom_t selection = atom(c, "_XSETTINGS_S" + QByteArray::number(screenNumber));
    const xcb_atom_t property = atom(c, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return {};
    // The settings manager of a screen owns that screen's selection, and its window carries the
    // property. No owner means no manager is running.
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return {};
    // The length is counted in units of four bytes, so at most 65536 * 4 = 262144 bytes are
    // fetched.
    const Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, property, property, 0, 1 << 16), nullptr));
    // The settings are a string of bytes, format 8. A property that does not exist is reported
    // with format 0 and is turned away here too.
    if (!value || value->format != 8)
        return {};
    const QByteArray data(static_cast<const char*>(xcb_get_property_value(value.get())),
                          xcb_get_property_value_length(value.get()));
    return DesktopSettings::parseXSettings(data);
}

} // namespace tarvel
