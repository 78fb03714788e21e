/*
 * Plays the desktop tray on a D-Bus connection, so that tray code can be tested without a desktop.
 * Items register through an exported slot and are recorded, or turned away while refuse is set.
 */
#include "TrayHost.h"

#include <QDBusError>
#include <QDBusMessage>

namespace tarvel::test {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection bus) : m_bus(std::move(bus))
{
    // The object is exported before the name is claimed, so whoever sees the name appear can call
    // it at once. If the export fails, the name is not requested.
    m_registered = m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                        QDBusConnection::ExportAllSlots |
                                            QDBusConnection::ExportAllProperties) &&
                   m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void FakeStatusNotifierWatcher::drop(const QString& service)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                     QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                     QStringLiteral("StatusNotifierItemUnregistered"));
    signal << service;
    m_bus.send(signal);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    m_bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    // The error reply needs the context of a D-Bus call, so refusal works only for calls arriving
    // over the bus.
    if (refuse)
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Not today"));
    else
        registrations.append(service);
}

} // namespace tarvel::test
