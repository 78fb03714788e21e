/*
 * Acts as a client of a media player on the session bus, either directly or through the playerctl
 * program. Calls and program runs wait in a nested event loop, so a player in this process can
 * answer meanwhile. PropertiesChanged signals are collected in three lists that grow together, so
 * one index describes one signal. Replies and signals both pass through `unpack` before a test
 * reads them.
 */
#include "MprisClient.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace tarvel::test {

MprisClient::MprisClient(const QString& connectionName)
    : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The empty service name accepts the signal from any sender on this path.
    connection.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

MprisClient::~MprisClient()
{
    const QString name = connection.name();
    // Qt keeps a connection open while a QDBusConnection object refers to it, so this one is let
    // go first; the name had to be read before that.
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QDBusMessage MprisClient::call(const QString& service, const QString& interface,
                               const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = connection.asyncCall(message, 5000);
    QDBusPendingCallWatcher watcher(pending);
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    // Skips the wait when the reply is already there, as no further signal would come.
    if (!watcher.isFinished())
        finished.wait(5000);
    return pending.reply();
}

QVariantMap unpack(const QVariantMap& map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = it.value().value<QDBusArgument>();
            // The signature decides the cast. In a metadata map, a value of type a{sv} becomes a
            // QVariantMap and is unpacked in turn, and a list of strings inside it becomes a
            // QStringList. Other types stay as QDBusArgument.
            if (argument.currentSignature() == u"a{sv}")
                result.insert(it.key(), unpack(qdbus_cast<QVariantMap>(argument)));
            else if (argument.currentSignature() == u"as")
                result.insert(it.key(), qdbus_cast<QStringList>(argument));
            else
                result.insert(it.key(), it.value());
        } else {
            result.insert(it.key(), it.value());
        }
    }
    return result;
}

QVariantMap MprisClient::properties(const QString& service, const QString& interface)
{
    const QDBusMessage reply = call(service, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("GetAll"), {interface});
    // An error, a timeout and an empty reply all look the same to the caller: an empty map.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return unpack(qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>()));
}

bool MprisClient::waitForChanges(qsizetype count)
{
    // Counts all signals held in `changes`, not just those since this call: with two already
    // there, waiting for one more takes a count of 3. Gives up with false after five seconds.
    return QTest::qWaitFor([&] { return changes.size() >= count; }, 5000);
}

void MprisClient::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalid)
{
    changedInterfaces.append(interface);
    changes.append(unpack(changed));
    invalidated.append(invalid);
}

ClientRun runClient(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    ClientRun run;
    // The spy's wait runs the event loop, which QProcess::waitForFinished would not do.
    if (!process.waitForStarted(5000) || !finished.wait(5000)) {
        // A program that fails to start or takes too long is ended here, and the result keeps its
        // exit code of -1 and empty output.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also gives -1, since the exit code means nothing then.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

ClientRun runPlayerctl(const QStringList& arguments)
{
    return runClient(QStringLiteral("playerctl"),
                     QStringList{QStringLiteral("-p"), QStringLiteral("tarvel")} + arguments);
}

QString playerctl(const QStringList& arguments)
{
    return runPlayerctl(arguments).output;
}

} // namespace tarvel::test
