#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace tarvel::test {

/// The tray's side: a StatusNotifierWatcher on a connection of its own, as a desktop's
/// tray would run it, which records the items that register.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    /// Registers on `bus`; `registered()` tells whether the bus took the name.
    explicit FakeStatusNotifierWatcher(QDBusConnection bus);
    ~FakeStatusNotifierWatcher() override;
    bool registered() const { return m_registered; }
    /// Says on the bus that the tray let go of `service`, as trays do when they drop an item.
    void drop(const QString& service);
    QStringList registeredItems() const { return registrations; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    QStringList registrations;
    bool refuse = false;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace tarvel::test
