#include "StatusItem.h"

#include "DBusMenuAdaptor.h"
#include "DBusMenuObject.h"
#include "StatusNotifierItemObject.h"
#include "platform/Log.h"
#include "platform/qt/BusNames.h"
#include "platform/qt/QtClock.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace tarvel {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString exportedMenuPath = QStringLiteral("/MenuBar");
const QEvent::Type announceEvent = QEvent::Type(QEvent::registerEventType());
int itemsMade = 0;
// Both items meet the same missing tray or bus; one line in the log says it.
bool reportedNoBus = false;
// Whether the log already says that there is no tray, so that both items' notices of
// one coming or going make one line.
bool noTrayLogged = false;

void noteNoTray(const QString& line)
{
    if (!std::exchange(noTrayLogged, true))
        log(line);
}

/// Writes a field of what the item publishes; the next read sees it.
template <typename Field, typename Value>
void store(StatusNotifierItemObject& object, Field& field, Value&& value)
{
    field = std::forward<Value>(value);
    object.changed();
}

/// How long an item waits before it registers again after the `drops`th drop by the same
/// tray: at once the first time, as GNOME's extension drops an item at its first read now
/// and then, and ever longer after, up to a minute, so that a tray that drops every item it
/// is given costs one registration a minute.
Duration rejoinDelay(int drops)
{
    if (drops <= 1)
        return Duration::zero();
    return std::min(Duration(1000LL << std::min(drops - 2, 6)), Duration(60000));
}

} // namespace

/// Registers the items with the tray one at a time, the most recently made first. Trays
/// that append each item as it registers then show them in the same order after every
/// restart; registrations racing from separate connections would not.
class StatusItemRegistrar
{
public:
    static StatusItemRegistrar& instance()
    {
        static StatusItemRegistrar registrar;
        return registrar;
    }

    void add(StatusItem* item) { m_items.push_back(item); }
    void remove(StatusItem* item)
    {
        std::erase(m_items, item);
        std::erase(m_pending, item);
        if (m_inFlight == item) {
            m_inFlight = nullptr;
            schedule();
        }
    }
    /// The item whose connection speaks for all of them when the tray comes and goes,
    /// so that one appearance makes one round of registrations.
    bool isLead(const StatusItem* item) const
    {
        return !m_items.empty() && m_items.front() == item;
    }
    /// `unlessRegisteredWith`: a tray (its unique name) that needs nothing if it already has
    /// the item; a request without one always registers.
    void request(StatusItem* item, const QString& unlessRegisteredWith = {})
    {
        if (std::find(m_pending.begin(), m_pending.end(), item) == m_pending.end()) {
            m_pending.push_back(item);
            item->m_registerUnless = unlessRegisteredWith;
        } else if (unlessRegisteredWith.isEmpty()) {
            item->m_registerUnless.clear();
        }
        schedule();
    }
    /// A tray that has just appeared: the items it has not had from us yet. Its appearance
    /// can come after an item shown meanwhile has registered with it already.
    /// A tray that went, even one whose connection takes the name again, has none of them.
    void forgetRegistrations()
    {
        for (StatusItem* item : m_items)
            item->m_registeredWith.clear();
    }
    void requestAllShown(const QString& tray)
    {
        for (StatusItem* item : m_items) {
            if (item->m_visible)
                request(item, tray);
        }
    }
    void cancel(StatusItem* item) { std::erase(m_pending, item); }

private:
    void schedule()
    {
        if (std::exchange(m_scheduled, true))
            return;
        // Once the current pass is done, so that items shown together register in order.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { instance().drain(); }, Qt::QueuedConnection);
    }
    void drain()
    {
        m_scheduled = false;
        if (m_inFlight || m_pending.empty())
            return;
        const auto next = std::max_element(
            m_pending.begin(), m_pending.end(),
            [](const StatusItem* a, const StatusItem* b) { return a->m_number < b->m_number; });
        StatusItem* item = *next;
        m_pending.erase(next);
        if (!item->m_registerUnless.isEmpty() && item->m_registerUnless == item->m_registeredWith) {
            drain();
            return;
        }
        m_inFlight = item;
        item->registerWithWatcher([this, item] {
            if (m_inFlight != item)
                return;
            m_inFlight = nullptr;
            drain();
        });
    }

    std::vector<StatusItem*> m_items;
    std::vector<StatusItem*> m_pending;
    StatusItem* m_inFlight = nullptr;
    bool m_scheduled = false;
};

StatusItem::StatusItem(const QString& id, Connection connection, Clock* clock, QObject* parent)
    : QObject(parent), m_number(++itemsMade), m_onMainConnection(connection == Connection::main),
      m_ownClock(clock ? nullptr : std::make_unique<QtClock>()),
      m_clock(clock ? *clock : *m_ownClock), m_object(std::make_unique<StatusNotifierItemObject>()),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(m_number))
{
    registerStatusNotifierTypes();
    StatusItemRegistrar::instance().add(this);
    m_object->m_id = id;
    connectObject();
    connectToBus();
}

void StatusItem::connectObject()
{
    connect(m_object.get(), &StatusNotifierItemObject::activated, this,
            [this](QPoint position, const QString& token) {
                m_activationToken = token;
                m_lastActivation = std::chrono::steady_clock::now();
                Q_EMIT activated(position);
            });
    connect(m_object.get(), &StatusNotifierItemObject::secondaryActivated, this,
            &StatusItem::secondaryActivated);
    connect(m_object.get(), &StatusNotifierItemObject::contextMenuRequested, this,
            &StatusItem::contextMenuRequested);
    connect(m_object.get(), &StatusNotifierItemObject::scrolled, this,
            [this](int delta, bool horizontal, const QString& caller) {
                auto known = m_wheelDownPositive.constFind(caller);
                if (known == m_wheelDownPositive.cend())
                    known = m_wheelDownPositive.insert(
                        caller, countsWheelDownAsPositive(programOf(caller).value(0)));
                Q_EMIT scrolled(*known ? -delta : delta,
                                horizontal ? Qt::Horizontal : Qt::Vertical);
            });
}

void StatusItem::publishMenuProperty(bool published)
{
    store(*m_object, m_object->m_hasMenu, published);
}

StatusItem::~StatusItem()
{
    StatusItemRegistrar::instance().remove(this);
    // Off the connection's tree before the objects go, whatever the bus is doing: the
    // connection holds on to what it publishes until told. Nothing here waits for the bus.
    m_bus.unregisterObject(itemPath);
    if (m_menu)
        m_bus.unregisterObject(exportedMenuPath);
    if (m_nameOwned && m_bus.isConnected())
        releaseBusName(m_bus, m_serviceName);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void StatusItem::connectToBus()
{
    // A connection per item: each is published at the path trays expect,
    // /StatusNotifierItem, under its own name.
    if (m_onMainConnection && m_connections++ == 0) {
        m_connectionName.clear();
        m_bus = QDBusConnection::sessionBus();
    } else {
        m_connectionName =
            QStringLiteral("tarvel-status-item-%1-%2").arg(m_number).arg(++m_connections);
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    }
    if (!m_bus.isConnected()) {
        if (!std::exchange(reportedNoBus, true))
            log(QStringLiteral("No session bus for the status items: ") +
                m_bus.lastError().message());
        return;
    }
    publishObject();
    if (m_menu && !m_bus.registerObject(exportedMenuPath, m_menu, QDBusConnection::ExportAdaptors))
        log(QStringLiteral("Publishing the menu of the status item ") + id() +
            QStringLiteral(" failed: ") + m_bus.lastError().message());
    // The bus may drop a connection (a message past its limits); libdbus then says so here.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                  QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                  this, SLOT(busLost()));
    m_hearsDrops = false;
    hearDrops(true);
    if (m_watcher) {
        m_watcher->setConnection(m_bus);
        return;
    }
    // A tray that starts (or restarts) after us knows nothing of the items until they
    // register with it again.
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange |
                                            QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& left, const QString& tray) {
                if (!StatusItemRegistrar::instance().isLead(this))
                    return;
                if (!left.isEmpty())
                    StatusItemRegistrar::instance().forgetRegistrations();
                if (tray.isEmpty())
                    return;
                noTrayLogged = false;
                StatusItemRegistrar::instance().requestAllShown(tray);
            });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [] {
        noteNoTray(QStringLiteral("The tray left the session bus (no "
                                  "org.kde.StatusNotifierWatcher); the status items will "
                                  "appear again when one starts"));
    });
}

void StatusItem::publishObject()
{
    // An object that answers calls itself: a host's GetAll is one prepared map, and the
    // `Menu` property comes and goes without another object taking this one's place.
    if (!m_bus.registerVirtualObject(itemPath, m_object.get()))
        log(QStringLiteral("Publishing the status item ") + id() + QStringLiteral(" failed: ") +
            m_bus.lastError().message());
}

void StatusItem::busLost()
{
    // Made again from the event loop, not from inside the dying connection's dispatch.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_bus.isConnected())
                return;
            log(QStringLiteral("The status item ") + id() +
                QStringLiteral(" lost its session bus connection; connecting again"));
            // Off the old connection's tree, so that it holds nothing of the item's after.
            m_bus.unregisterObject(itemPath);
            if (m_menu)
                m_bus.unregisterObject(exportedMenuPath);
            m_nameOwned = false;
            if (!m_connectionName.isEmpty())
                QDBusConnection::disconnectFromBus(m_connectionName);
            connectToBus();
            if (m_visible)
                publish();
        },
        Qt::QueuedConnection);
}

QStringList StatusItem::programOf(const QString& service) const
{
    if (service.isEmpty() || !m_bus.isConnected())
        return {};
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(service);
    if (!pid.isValid())
        return {};
    // The program file first: XFCE's plugin wrapper renames its process after the plugin
    // ("panel-2-systray").
    const QString process = QStringLiteral("/proc/%1/").arg(pid.value());
    QStringList names;
    const QString program = QFileInfo(QFile::symLinkTarget(process + u"exe")).fileName();
    if (!program.isEmpty())
        names << program;
    QFile comm(process + u"comm");
    if (comm.open(QIODevice::ReadOnly))
        names << QString::fromUtf8(comm.readAll().trimmed());
    return names;
}

bool StatusItem::countsWheelDownAsPositive(const QString& name)
{
    // XFCE's plugin wrapper sends -1 for the wheel turned up, lxqt-panel +120 (both seen
    // on the bus). GNOME Shell and waybar pass on Clutter's and GTK's deltas, which count
    // downwards as XFCE's do; Plasma counts as Qt does.
    static const QStringList gtkHosts{QStringLiteral("wrapper-2.0"), QStringLiteral("xfce4-panel"),
                                      QStringLiteral("gnome-shell"), QStringLiteral("waybar")};
    return gtkHosts.contains(name);
}

StatusItem::HostKind StatusItem::hostKind(const QStringList& watcherProgram)
{
    if (watcherProgram.contains(u"gnome-shell"))
        return HostKind::gnome;
    // Plasma's watcher runs in kded; plasmashell keeps one of its own when kded has none.
    static const QStringList plasma{QStringLiteral("kded5"), QStringLiteral("kded6"),
                                    QStringLiteral("plasmashell")};
    for (const QString& name : watcherProgram)
        if (plasma.contains(name))
            return HostKind::plasma;
    return HostKind::other;
}

QString StatusItem::menuPathWithoutMenu(HostKind host)
{
    switch (host) {
    case HostKind::gnome:
        // GNOME's extension counts an item without a menu as never ready: it polls for one
        // after registering it, and a poll that meets a property it has just dropped drops
        // the item, so the play/pause item went missing now and then. It never opens an
        // empty menu.
        return exportedMenuPath;
    case HostKind::plasma:
        // Plasma calls ContextMenu for this path.
        return QStringLiteral("/NO_DBUSMENU");
    case HostKind::other:
        break;
    }
    // XFCE's tray, lxqt-panel and waybar read a menu at any path they are given, log that
    // there is none, and open it empty on a right click; without the property lxqt-panel
    // and waybar call ContextMenu instead, and XFCE's tray shows its own menu.
    return {};
}

bool StatusItem::gnomeClickOpensMenu(const QString& shellVersion)
{
    // Debian's and Ubuntu's packages carry no version of the extension: the shell's tells
    // the modules-era ones (GNOME 45 on) from the older.
    bool known = false;
    const int shell = shellVersion.section(u'.', 0, 0).toInt(&known);
    return known && shell >= 45;
}

QString StatusItem::gnomeShellVersion() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("ShellVersion")});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
}

void StatusItem::fillPlaceholderMenu()
{
    // A menu with nothing to show never opens, and so never says it was clicked.
    QList<TrayMenuEntry> entries;
    if (m_clickOpensMenu) {
        TrayMenuEntry entry;
        entry.key = QStringLiteral("item");
        entry.label = m_object->m_title;
        entries.append(entry);
    }
    m_menu->setEntries(entries);
}

void StatusItem::clickedThroughMenu()
{
    // 57 sends Activate on the click's release and opens the menu a double-click time later.
    if (!m_lastActivation || std::chrono::steady_clock::now() - *m_lastActivation >= m_pairing)
        Q_EMIT activated(QPoint());
    // The extension opened the menu for the click; hiding the item closes it (the shell
    // closes the menu of a button that goes), and it comes back once the extension has
    // seen it go, which it does at most every 60 ms.
    sendStatus(false);
    QTimer::singleShot(m_reshowDelay, this, [this] {
        if (m_visible)
            sendStatus(true);
    });
}

void StatusItem::sendStatus(bool active)
{
    store(*m_object, m_object->m_active, active);
    QDBusMessage signal =
        QDBusMessage::createSignal(itemPath, itemInterface, QStringLiteral("NewStatus"));
    signal.setArguments({active ? QStringLiteral("Active") : QStringLiteral("Passive")});
    m_bus.send(signal);
}

QString StatusItem::id() const
{
    return m_object->m_id;
}

QString StatusItem::label() const
{
    return m_object->m_label;
}

void StatusItem::changed(Change change)
{
    // A hidden item has no host to tell; showing it again registers it, and hosts then
    // read everything afresh.
    if (!m_visible)
        return;
    m_changes |= change;
    if (std::exchange(m_announcing, true))
        return;
    // Low priority: what else this change posts, such as the media player's signal that
    // sound menus and media keys watch, reaches the bus first.
    QCoreApplication::postEvent(this, new QEvent(announceEvent), Qt::LowEventPriority);
}

bool StatusItem::event(QEvent* event)
{
    if (event->type() != announceEvent)
        return QObject::event(event);
    announce();
    return true;
}

void StatusItem::announce()
{
    if (!m_visible || !m_bus.isConnected()) {
        m_announcing = false;
        m_waitingForMain = false;
        m_changes = 0;
        return;
    }
    // The media player's signal goes out on the program's main connection. An item there
    // sends after it; another connection the bus reads apart, so the item waits for the
    // answer to a call made on the main one, which comes only once the bus has passed that
    // signal on. Either way the tray hears after the sound menus.
    QDBusConnection main = QDBusConnection::sessionBus();
    if (main.isConnected() && main.name() != m_bus.name() && !m_waitingForMain) {
        m_waitingForMain = true;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        auto* pending = new QDBusPendingCallWatcher(main.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    announce();
                });
        return;
    }
    m_waitingForMain = false;
    m_announcing = false;
    const unsigned changes = std::exchange(m_changes, 0);
    // Sent as messages at the item's path: Qt's relay of an object's signals builds each
    // one at "/" and copies it to move it there.
    const auto send = [this](const QString& name, const QVariantList& arguments = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(itemPath, itemInterface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    };
    if (changes & labelChange)
        send(QStringLiteral("XAyatanaNewLabel"), {m_object->m_label, m_object->labelGuide()});
    if (changes & iconChange)
        send(QStringLiteral("NewIcon"));
    if (changes & toolTipChange)
        send(QStringLiteral("NewToolTip"));
    if (changes & titleChange)
        send(QStringLiteral("NewTitle"));
}

void StatusItem::setTitle(const QString& title)
{
    if (title == m_object->m_title)
        return;
    store(*m_object, m_object->m_title, title);
    changed(titleChange);
    if (m_placeholderMenu)
        fillPlaceholderMenu();
}

void StatusItem::setLabel(const QString& label)
{
    if (label == m_object->m_label)
        return;
    store(*m_object, m_object->m_label, label);
    changed(labelChange);
}

void StatusItem::setImage(const QImage& image)
{
    // The same picture again (a change that leaves it as it was) is not converted again.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    IconPixmapList icon;
    if (!image.isNull())
        icon.append(IconPixmap::fromImage(image));
    if (icon == m_object->m_icon)
        return;
    store(*m_object, m_object->m_icon, std::move(icon));
    changed(iconChange);
}

void StatusItem::setIconName(const QString& name)
{
    if (name == m_object->m_iconName)
        return;
    store(*m_object, m_object->m_iconName, name);
    changed(iconChange);
}

QString StatusItem::iconName() const
{
    return m_object->m_iconName;
}

void StatusItem::setIconDescription(const QString& description)
{
    if (description == m_object->m_iconDescription)
        return;
    store(*m_object, m_object->m_iconDescription, description);
    // No signal of its own: hosts read the description with the icon.
    changed(iconChange);
}

QString StatusItem::iconDescription() const
{
    return m_object->m_iconDescription;
}

void StatusItem::setItemIsMenu(bool itemIsMenu)
{
    store(*m_object, m_object->m_itemIsMenu, itemIsMenu);
}

bool StatusItem::itemIsMenu() const
{
    return m_object->m_itemIsMenu;
}

DBusMenuObject& StatusItem::exportMenu()
{
    m_placeholderMenu = false;
    if (m_menu) {
        store(*m_object, m_object->m_menuPath, exportedMenuPath);
        return *m_menu;
    }
    // Beside the item's object, not under it: the menu is answered on the main thread.
    m_menu = new DBusMenuObject(this);
    new DBusMenuAdaptor(m_menu); // owned by the menu
    connect(m_menu, &DBusMenuObject::opened, this, [this](int id) {
        if (id == 0 && m_placeholderMenu && m_clickOpensMenu)
            clickedThroughMenu();
    });
    publishMenuProperty(true);
    store(*m_object, m_object->m_menuPath, exportedMenuPath);
    if (m_bus.isConnected() &&
        !m_bus.registerObject(exportedMenuPath, m_menu, QDBusConnection::ExportAdaptors))
        log(QStringLiteral("Publishing the menu of the status item ") + id() +
            QStringLiteral(" failed: ") + m_bus.lastError().message());
    return *m_menu;
}

QString StatusItem::menuPath() const
{
    return m_object->m_menuPath;
}

void StatusItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    ToolTip tip;
    const qsizetype lineEnd = toolTip.indexOf(u'\n');
    tip.title = lineEnd < 0 ? toolTip : toolTip.left(lineEnd);
    tip.description = lineEnd < 0 ? QString() : toolTip.mid(lineEnd + 1);
    if (tip == m_object->m_toolTip)
        return;
    store(*m_object, m_object->m_toolTip, std::move(tip));
    changed(toolTipChange);
}

void StatusItem::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    store(*m_object, m_object->m_active, visible);
    // Either way nothing is announced: a host reads a new item whole, and one that is
    // going must not be sent off to fetch what it is about to drop.
    m_changes = 0;
    if (visible)
        publish();
    else
        withdraw();
}

QString StatusItem::takeActivationToken()
{
    return std::exchange(m_activationToken, QString());
}

void StatusItem::publish()
{
    if (!m_bus.isConnected())
        return;
    if (!m_bus.registerService(m_serviceName)) {
        log(QStringLiteral("Publishing the status item ") + id() + QStringLiteral(" failed: ") +
            m_bus.lastError().message());
        return;
    }
    m_nameOwned = true;
    StatusItemRegistrar::instance().request(this);
}

void StatusItem::hearDrops(bool hear)
{
    if (hear == m_hearsDrops || !m_bus.isConnected())
        return;
    m_hearsDrops = hear;
    // Only the drops of this item: the bus passes on no other's.
    const QStringList thisItem{m_serviceName};
    const QString path = QStringLiteral("/StatusNotifierWatcher");
    const QString name = QStringLiteral("StatusNotifierItemUnregistered");
    if (hear)
        m_bus.connect(watcherService, path, watcherService, name, thisItem, QString(), this,
                      SLOT(trayDropped(QString, QDBusMessage)));
    else
        m_bus.disconnect(watcherService, path, watcherService, name, thisItem, QString(), this,
                         SLOT(trayDropped(QString, QDBusMessage)));
}

void StatusItem::trayDropped(const QString& service, const QDBusMessage& signal)
{
    // The tray let go of an item that is still here and shown. GNOME's extension does so
    // when a check of its own races with its first read of the item ("While initalizing
    // proxy"), and its shell turns the extension off and on at every screen lock;
    // registering again makes it read the item afresh. Always, for as long as the item is
    // shown, but ever less often while the same tray keeps dropping it. Drops that come
    // before the item has registered again are one drop, and cost nothing.
    if (service != m_serviceName || !m_visible || !m_nameOwned || m_rejoining)
        return;
    if (signal.service() != m_droppedBy) {
        // A tray that has started again counts afresh.
        m_droppedBy = signal.service();
        m_drops = 0;
    }
    ++m_drops;
    m_rejoining = true;
    m_registeredWith.clear();
    // Until the item registers again, a tray that goes on dropping it is not heard: a
    // flood of drops would otherwise reach the main thread one by one.
    hearDrops(false);
    if (m_drops <= 3)
        log(QStringLiteral("The tray dropped the status item ") + id() +
            QStringLiteral("; registering it again"));
    else if (m_drops == 4)
        log(QStringLiteral("The tray keeps dropping the status item ") + id() +
            QStringLiteral("; registering it again less often"));
    m_clock.runAfter(rejoinDelay(m_drops), [self = QPointer<StatusItem>(this)] {
        if (!self || !self->m_rejoining)
            return;
        if (self->m_visible && self->m_nameOwned)
            StatusItemRegistrar::instance().request(self);
        else
            self->m_rejoining = false;
    });
}

void StatusItem::registrationFailed(const QString& reason)
{
    // A tray's name can come before its watcher object does (Plasma's kded, started on
    // demand, answered "No such object path" at first) and nothing says when the object
    // is there: try again, ever later, for as long as the item is shown.
    ++m_refusals;
    if (m_refusals <= 3)
        log(QStringLiteral("Registering the status item ") + id() +
            QStringLiteral(" with the tray failed: ") + reason);
    m_clock.runAfter(rejoinDelay(m_refusals + 1), [self = QPointer<StatusItem>(this)] {
        if (self && self->m_visible && self->m_nameOwned)
            StatusItemRegistrar::instance().request(self);
    });
}

void StatusItem::withdraw()
{
    StatusItemRegistrar::instance().cancel(this);
    m_rejoining = false;
    m_registeredWith.clear();
    // The watcher follows the name and drops the item once it is released.
    if (m_bus.isConnected() && std::exchange(m_nameOwned, false))
        m_bus.unregisterService(m_serviceName);
}

void StatusItem::registerWithWatcher(const std::function<void()>& done)
{
    // Drops heard from here on are of this registration. Heard again before the tray
    // has it: the bus takes the match before it passes the registration on.
    m_rejoining = false;
    hearDrops(true);
    if (!m_bus.isConnected() || !m_visible) {
        done();
        return;
    }
    if (!m_bus.interface()->isServiceRegistered(watcherService)) {
        noteNoTray(QStringLiteral("No tray on the session bus (no org.kde.StatusNotifierWatcher); "
                                  "the status items will appear when one starts"));
        done();
        return;
    }
    const HostKind host = hostKind(programOf(watcherService));
    if (host != m_host) {
        m_host = host;
        // The menu's layout may follow the host.
        if (m_menu && !m_placeholderMenu)
            m_menu->invalidate();
    }
    if (!m_menu || m_placeholderMenu) {
        const bool gnome = host == HostKind::gnome;
        if (gnome && !m_menu)
            exportMenu();
        m_placeholderMenu = m_menu != nullptr;
        m_clickOpensMenu = gnome && m_placeholderMenu && gnomeClickOpensMenu(gnomeShellVersion());
        if (m_placeholderMenu)
            fillPlaceholderMenu();
        const QString path = menuPathWithoutMenu(host);
        publishMenuProperty(!path.isEmpty());
        store(*m_object, m_object->m_menuPath, path);
        store(*m_object, m_object->m_activateAnsweredCancelled, gnome && m_placeholderMenu);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, done](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<> reply = *finished;
                m_registeredWith.clear();
                if (reply.isError()) {
                    registrationFailed(reply.error().message());
                } else {
                    m_refusals = 0;
                    m_registeredWith = reply.reply().service();
                }
                done();
            });
}

} // namespace tarvel
