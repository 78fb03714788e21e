#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace tarvel {

/// Gives a bus name back without waiting for the bus's answer, for objects that leave the
/// bus as the program ends: a bus that is going away at the same moment (at logout) must
/// not hold the program up. The bus releases the name anyway once the connection closes.
inline void releaseBusName(const QDBusConnection& connection, const QString& name)
{
    QDBusMessage release = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
    release << name;
    release.setAutoStartService(false);
    connection.send(release);
}

} // namespace tarvel
