#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tarvel::test {

/// A D-Bus client of the MPRIS player in the same process. Its calls are asynchronous, so
/// the player can answer from the same event loop.
class MprisClient : public QObject
{
    Q_OBJECT
public:
    explicit MprisClient(const QString& connectionName);
    ~MprisClient() override;

    QDBusMessage call(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    /// Every property of `interface`, with nested maps and lists unpacked.
    QVariantMap properties(const QString& service, const QString& interface);
    /// Runs the event loop until `count` PropertiesChanged signals have arrived in all.
    bool waitForChanges(qsizetype count);

    QDBusConnection connection;
    QList<QVariantMap> changes;    // the changed properties of each signal
    QStringList changedInterfaces; // and the interface it named
    QList<QStringList> invalidated;

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalid);
};

/// A D-Bus map with its nested maps unpacked.
QVariantMap unpack(const QVariantMap& map);

/// Runs a program to its end while the event loop goes on; its standard output, trimmed.
struct ClientRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};
ClientRun runClient(const QString& program, const QStringList& arguments);

/// `playerctl -p tarvel` with `arguments`, as a desktop's media controls would ask.
ClientRun runPlayerctl(const QStringList& arguments);
/// The same, giving its trimmed output only.
QString playerctl(const QStringList& arguments);

} // namespace tarvel::test
