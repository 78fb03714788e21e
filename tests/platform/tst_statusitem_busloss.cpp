#include "harness/Doubles.h"
#include "harness/PrivateBus.h"
#include "harness/TempHome.h"
#include "harness/TrayHost.h"
#include "platform/tray/StatusItem.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// Small enough that an item's reply with a large icon passes it, and the bus then
// drops the item's connection, as it does for a reply past its array limit.
constexpr int kMessageLimit = 32 * 1024;

/// Counts the label signals a host hears.
class LabelSignals : public QObject
{
    Q_OBJECT
public:
    int heard = 0;
public Q_SLOTS:
    void label() { ++heard; }
};

} // namespace

/// The items on a bus of their own whose limits the test sets.
class StatusItemBusLossTest : public QObject
{
    Q_OBJECT
    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));

    QDBusMessage getAll(const StatusItem& item) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            item.serviceName(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        message << QStringLiteral("org.kde.StatusNotifierItem");
        return message;
    }

    /// Gives `track` an icon whose reply passes the bus's limit, so that the bus drops the
    /// item's connection when a host reads it; the item must say so once and register again.
    void loseConnection(StatusItem& track, FakeStatusNotifierWatcher& watcher, LogCapture& log)
    {
        QImage huge(128, 128, QImage::Format_ARGB32);
        huge.fill(Qt::green);
        track.setImage(huge);
        QCOMPARE(host.call(getAll(track), QDBus::BlockWithGui, 5000).type(),
                 QDBusMessage::ErrorMessage);
        QTRY_COMPARE(log.lines,
                     QStringList{QStringLiteral("[Tarvel] The status item Tarvel.track lost its "
                                                "session bus connection; connecting again")});
        QTRY_COMPARE(watcher.registrations, QStringList{track.serviceName()});
    }

    /// The item's Id as a host reads it; empty if the read fails.
    QString readId(const StatusItem& item)
    {
        const QDBusMessage reply = host.call(getAll(item), QDBus::BlockWithGui, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qdbus_cast<QVariantMap>(reply.arguments().value(0))
            .value(QStringLiteral("Id"))
            .toString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(host.isConnected()); }

    void aDroppedConnectionIsLoggedAndTheItemComesBack()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        LogCapture log;
        StatusItem playPause(QStringLiteral("Tarvel.playPause"));
        StatusItem track(QStringLiteral("Tarvel.track"));
        playPause.setVisible(true);
        track.setVisible(true);
        QTRY_COMPARE(watcher.registrations.size(), 2);
        watcher.registrations.clear();

        loseConnection(track, watcher, log);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host.interface()->isServiceRegistered(track.serviceName()));
        QVERIFY(host.interface()->isServiceRegistered(playPause.serviceName()));

        // On its new connection it answers as before.
        track.setImage(QImage(4, 4, QImage::Format_ARGB32));
        QCOMPARE(readId(track), QStringLiteral("Tarvel.track"));
        QCOMPARE(log.lines.size(), 1);
    }

    // Last: the program's main connection does not come back.
    void anItemOnTheMainConnectionGoesOnOnItsOwn()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        LogCapture log;
        StatusItem track(QStringLiteral("Tarvel.track"), StatusItem::Connection::main);
        track.setVisible(true);
        QTRY_COMPARE(watcher.registrations, QStringList{track.serviceName()});
        QCOMPARE(track.connection().baseService(), QDBusConnection::sessionBus().baseService());
        watcher.registrations.clear();

        loseConnection(track, watcher, log);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        track.setImage(QImage(4, 4, QImage::Format_ARGB32));
        QCOMPARE(readId(track), QStringLiteral("Tarvel.track"));

        // With the main connection gone there is nothing to wait for: changes go out.
        LabelSignals heard;
        QVERIFY(host.connect(QString(), QStringLiteral("/StatusNotifierItem"),
                             QStringLiteral("org.kde.StatusNotifierItem"),
                             QStringLiteral("XAyatanaNewLabel"), &heard, SLOT(label())));
        // The match rule is in place once the bus has answered a later call.
        QVERIFY(host.interface()->isServiceRegistered(track.serviceName()));
        track.setLabel(QStringLiteral(" Song"));
        QTRY_COMPARE(heard.heard, 1);
        QCOMPARE(log.lines.size(), 1);
    }
};

int main(int argc, char** argv)
{
    tarvel::test::isolateProcessHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    PrivateBus bus(QStringLiteral("<limit name=\"max_message_size\">%1</limit>").arg(kMessageLimit));
    if (!bus.isRunning())
        return 1;

    int status = 0;
    {
        StatusItemBusLossTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}
#include "tst_statusitem_busloss.moc"
