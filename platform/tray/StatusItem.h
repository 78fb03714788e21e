#pragma once

#include "platform/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace tarvel {

class DBusMenuObject;
class StatusNotifierItemObject;

/// One item in the desktop's tray, published as a StatusNotifierItem on the session bus
/// under a name of its own and registered with the tray's watcher once it is shown, and
/// again whenever a watcher appears later. With no session bus or no tray it keeps its
/// state and says so in the log once; a tray that goes away is noted once too.
///
/// An item starts hidden, so that a tray never sees it before its owner has filled it in.
/// Hiding releases the item's bus name at once, so that the watcher drops it, and sends
/// nothing before: a host must not be left fetching properties of an item that is going.
/// Showing takes the name again and registers anew. A tray that drops an item while it is
/// shown is given it again, every time, ever less often while the same tray goes on.
///
/// Changes made in one pass of the event loop reach hosts as one set of signals, one per
/// kind of change, and only for what changed. Items register with the tray one at a time,
/// the last made first, so that a tray that places them in the order they come keeps them
/// in the same order every time. A connection the bus drops is noted in the log and made
/// again, and the item registers anew.
///
/// What the program's main connection sends (the media player's signal) reaches the bus
/// before the item's signals for the same change.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    /// Where an item is published. Each item needs a connection of its own, since hosts
    /// know an item by the connection its signals come from, but one of them may use the
    /// program's main connection: its signals then follow the media player's in the order
    /// they were sent, with nothing to wait for. Should the bus drop the main connection,
    /// the item goes on on one of its own.
    enum class Connection { own, main };

    /// `id` is the item's stable identity, which trays use to remember its place
    /// ("Tarvel.track", "Tarvel.playPause"). Hidden until `setVisible(true)`. `clock` spaces
    /// out registrations with a tray that keeps dropping the item; Qt's timers if none.
    explicit StatusItem(const QString& id, Connection connection = Connection::own,
                        Clock* clock = nullptr, QObject* parent = nullptr);
    ~StatusItem() override;

    QString id() const;
    /// The bus name the item is published under, "org.kde.StatusNotifierItem-PID-N".
    QString serviceName() const { return m_serviceName; }

    /// The application's name as trays show it in lists; "Tarvel" unless set.
    void setTitle(const QString& title);
    /// Text shown beside the icon where the tray supports it (the Ayatana label).
    void setLabel(const QString& label);
    QString label() const;
    /// The icon; a null image shows none. Hosts draw it where they find no `iconName`.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    /// An icon of the desktop's theme, which hosts prefer to the image and recolour to
    /// suit the panel; empty for none.
    void setIconName(const QString& name);
    QString iconName() const;
    /// Whether hosts open the exported menu on a primary click instead of calling Activate.
    /// Hosts read it when the item registers: set it before showing.
    void setItemIsMenu(bool itemIsMenu);
    bool itemIsMenu() const;
    /// The item's menu for hosts that draw it themselves, exported over
    /// com.canonical.dbusmenu on first use and named by the item's `Menu` property.
    DBusMenuObject& exportMenu();
    /// The path of the exported menu; while there is none, what `menuPathWithoutMenu` gives
    /// for the tray (empty: the item has no `Menu` property).
    QString menuPath() const;
    /// What a screen reader says for the icon (IconAccessibleDesc).
    void setIconDescription(const QString& description);
    QString iconDescription() const;
    /// The first line becomes the tooltip's title, the rest its text; plain text.
    void setToolTip(const QString& toolTip);
    QString toolTip() const { return m_toolTip; }
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    /// The token the tray last handed over for raising a window (ProvideXdgActivationToken,
    /// sent before Activate), and empty again once taken: a token serves one activation.
    QString takeActivationToken();

Q_SIGNALS:
    /// A primary click; the position is where the tray reports it, in screen coordinates
    /// (some trays report 0, 0).
    void activated(QPoint position);
    void secondaryActivated(QPoint position);
    void contextMenuRequested(QPoint position);
    /// The wheel over the item. `delta` is positive when the wheel turns away from the user
    /// (up, or right), whichever way the host counts: hosts disagree.
    void scrolled(int delta, Qt::Orientation orientation);

public:
    /// Whether the host program `name` (the file name of its program, else its /proc comm)
    /// sends a positive Scroll delta for the wheel turned towards the user, as GTK and
    /// Clutter count it, rather than away, as Qt does.
    static bool countsWheelDownAsPositive(const QString& name);
    /// Trays that treat an item without a menu each their own way, known by the program
    /// that owns the watcher (its program file, then its process name).
    enum class HostKind { gnome, plasma, other };
    static HostKind hostKind(const QStringList& watcherProgram);
    /// The `Menu` property of an item that exports no menu: GNOME's tray is given an empty
    /// one, Plasma the usual "/NO_DBUSMENU"; empty, for the others, leaves it out.
    static QString menuPathWithoutMenu(HostKind host);
    /// Whether GNOME's AppIndicator extension, in GNOME Shell `shellVersion`, may open the
    /// item's menu for a single click: its versions for GNOME 45 and later (from 58 a single
    /// click only opens the menu, and Activate comes for a double one), whereas 46, GNOME
    /// 43's, sends Activate for each click and must never be shown a menu.
    static bool gnomeClickOpensMenu(const QString& shellVersion);
    /// How long the item stays hidden after GNOME's extension opened its menu for a click
    /// (hiding the item is what closes that menu again), and how soon after an Activate an
    /// opening is the same click: 57 sends both for one.
    void setClickTimings(std::chrono::milliseconds reshowDelay, std::chrono::milliseconds pairing)
    {
        m_reshowDelay = reshowDelay;
        m_pairing = pairing;
    }
    /// The kind of tray the item last registered with; `other` before it has.
    HostKind host() const { return m_host; }
    /// The item's bus connection, for tests.
    QDBusConnection connection() const { return m_bus; }

private:
    friend class StatusItemRegistrar;
    enum Change : unsigned { titleChange = 1, iconChange = 2, toolTipChange = 4, labelChange = 8 };
    void changed(Change change);
    void announce();
    bool event(QEvent* event) override;
    void connectToBus();
    void connectObject();
    /// Publishes m_object at the item's path on m_bus.
    void publishObject();
    /// Whether the published object has a `Menu` property; swapped for the other kind if not.
    void publishMenuProperty(bool published);
    Q_SLOT void busLost();
    Q_SLOT void trayDropped(const QString& service, const QDBusMessage& signal);
    void registrationFailed(const QString& reason);
    /// Whether the item hears the tray's drops of it.
    void hearDrops(bool hear);
    void publish();
    void withdraw();
    void registerWithWatcher(const std::function<void()>& done);
    /// The program that owns `service` on the item's bus: the file name of its program,
    /// then its process name (/proc comm); empty if unknown.
    QStringList programOf(const QString& service) const;
    /// Asks the running GNOME Shell for its version.
    QString gnomeShellVersion() const;
    /// The placeholder menu's entries: one naming the item where a click opens the menu.
    void fillPlaceholderMenu();
    void clickedThroughMenu();
    void sendStatus(bool active);

    int m_number;
    bool m_onMainConnection;
    int m_connections = 0;
    std::unique_ptr<Clock> m_ownClock;
    Clock& m_clock;
    std::unique_ptr<StatusNotifierItemObject> m_object;
    QString m_connectionName; // empty on the main connection, which is not the item's to end
    QDBusConnection m_bus{QString()};
    QString m_serviceName;
    bool m_visible = false;
    DBusMenuObject* m_menu = nullptr;
    /// Whether m_menu is only the empty one GNOME's tray is given for an item without one.
    bool m_placeholderMenu = false;
    /// Whether a single click reaches the item only as its menu opening (GNOME's newer
    /// AppIndicator extension).
    bool m_clickOpensMenu = false;
    std::chrono::milliseconds m_reshowDelay{250};
    std::chrono::milliseconds m_pairing{1500};
    std::optional<std::chrono::steady_clock::time_point> m_lastActivation;
    HostKind m_host = HostKind::other;
    QImage m_image;
    QString m_toolTip;
    QDBusServiceWatcher* m_watcher = nullptr;
    unsigned m_changes = 0;
    /// Per calling connection, whether it counts the wheel GTK's way.
    QHash<QString, bool> m_wheelDownPositive;
    QString m_activationToken; // the one that came with the last Activate
    /// Whether the item holds its bus name, as it does while shown.
    bool m_nameOwned = false;
    /// The tray (the unique name of its watcher) whose drops `m_drops` counts.
    QString m_droppedBy;
    int m_drops = 0;
    /// Dropped, and not registered again yet.
    bool m_rejoining = false;
    /// Registrations the tray has refused or failed in a row.
    int m_refusals = 0;
    /// The tray (its unique name) that took the last registration, and the one a pending
    /// registration is not needed for if it is that one.
    QString m_registeredWith;
    QString m_registerUnless;
    bool m_hearsDrops = false;
    bool m_announcing = false;
    bool m_waitingForMain = false;
};

} // namespace tarvel
