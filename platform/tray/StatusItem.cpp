#include "StatusItem.h"

#include "DBusMenuAdaptor.h"
#include "DBusMenuObject.h"
#include "StatusNotifierItemAdaptor.h"
#include "StatusNotifierItemObject.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace tarvel {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString exportedMenuPath = QStringLiteral("/MenuBar");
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

} // namespace

StatusItem::StatusItem(const QString& id, QObject* parent)
    : QObject(parent), m_number(++itemsMade),
      m_object(std::make_unique<StatusNotifierItemObject>()),
      m_connectionName(QStringLiteral("tarvel-status-item-%1").arg(m_number)),
      // A connection of its own per item: each is published at the path trays expect,
      // /StatusNotifierItem, under its own name.
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(m_number))
{
    registerStatusNotifierTypes();
    m_object->m_id = id;
    new StatusNotifierItemAdaptor(m_object.get()); // owned by the object
    connect(m_object.get(), &StatusNotifierItemObject::activated, this, &StatusItem::activated);
    connect(m_object.get(), &StatusNotifierItemObject::secondaryActivated, this,
            &StatusItem::secondaryActivated);
    connect(m_object.get(), &StatusNotifierItemObject::contextMenuRequested, this,
            &StatusItem::contextMenuRequested);
    connect(m_object.get(), &StatusNotifierItemObject::scrolled, this, &StatusItem::scrolled);

    if (!m_bus.isConnected()) {
        if (!std::exchange(reportedNoBus, true))
            log(QStringLiteral("No session bus for the status items: ") +
                m_bus.lastError().message());
        return;
    }
    if (!m_bus.registerObject(itemPath, m_object.get(), QDBusConnection::ExportAdaptors))
        log(QStringLiteral("Publishing the status item ") + id + QStringLiteral(" failed: ") +
            m_bus.lastError().message());
    // A tray that starts (or restarts) after us knows nothing of the items until they
    // register with it again.
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration |
                                            QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        noTrayLogged = false;
        if (m_visible)
            registerWithWatcher();
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [] {
        noteNoTray(QStringLiteral("The tray left the session bus (no "
                                  "org.kde.StatusNotifierWatcher); the status items will "
                                  "appear again when one starts"));
    });
}

StatusItem::~StatusItem()
{
    if (m_bus.isConnected()) {
        if (m_menu)
            m_bus.unregisterObject(exportedMenuPath);
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterService(m_serviceName);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString StatusItem::id() const
{
    return m_object->m_id;
}

QString StatusItem::label() const
{
    return m_object->m_label;
}

void StatusItem::setTitle(const QString& title)
{
    if (title == m_object->m_title)
        return;
    m_object->m_title = title;
    Q_EMIT m_object->NewTitle();
}

void StatusItem::setLabel(const QString& label)
{
    if (label == m_object->m_label)
        return;
    m_object->m_label = label;
    Q_EMIT m_object->XAyatanaNewLabel(label, m_object->labelGuide());
}

void StatusItem::setImage(const QImage& image)
{
    m_image = image;
    IconPixmapList icon;
    if (!image.isNull())
        icon.append(IconPixmap::fromImage(image));
    if (icon == m_object->m_icon)
        return;
    m_object->m_icon = std::move(icon);
    Q_EMIT m_object->NewIcon();
}

void StatusItem::setIconName(const QString& name)
{
    if (name == m_object->m_iconName)
        return;
    m_object->m_iconName = name;
    Q_EMIT m_object->NewIcon();
}

QString StatusItem::iconName() const
{
    return m_object->m_iconName;
}

void StatusItem::setItemIsMenu(bool itemIsMenu)
{
    m_object->m_itemIsMenu = itemIsMenu;
}

bool StatusItem::itemIsMenu() const
{
    return m_object->m_itemIsMenu;
}

DBusMenuObject& StatusItem::exportMenu()
{
    if (m_menu)
        return *m_menu;
    m_menu = new DBusMenuObject(m_object.get());
    new DBusMenuAdaptor(m_menu); // owned by the menu
    m_object->m_menuPath = exportedMenuPath;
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
    m_object->m_toolTip = std::move(tip);
    Q_EMIT m_object->NewToolTip();
}

void StatusItem::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_object->m_active = visible;
    if (visible) {
        publish();
        Q_EMIT m_object->NewStatus(m_object->status());
    } else {
        Q_EMIT m_object->NewStatus(m_object->status());
        withdraw();
    }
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
    registerWithWatcher();
}

void StatusItem::withdraw()
{
    // The watcher follows the name and drops the item once it is released.
    if (m_bus.isConnected())
        m_bus.unregisterService(m_serviceName);
}

void StatusItem::registerWithWatcher()
{
    if (!m_bus.interface()->isServiceRegistered(watcherService)) {
        noteNoTray(QStringLiteral("No tray on the session bus (no org.kde.StatusNotifierWatcher); "
                                  "the status items will appear when one starts"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<> reply = *finished;
                if (reply.isError())
                    log(QStringLiteral("Registering the status item ") + id() +
                        QStringLiteral(" with the tray failed: ") + reply.error().message());
            });
}

} // namespace tarvel
