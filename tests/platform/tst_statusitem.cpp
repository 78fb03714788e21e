#include "harness/DBusMenuReader.h"
#include "harness/Doubles.h"
#include "harness/TestMain.h"
#include "harness/TrayHost.h"
#include "platform/tray/StatusItem.h"
#include "platform/tray/StatusNotifierItemObject.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <sys/prctl.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

/// Records the signals an item sends on the bus.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    QStringList seen;
public Q_SLOTS:
    void newTitle() { seen.append(QStringLiteral("NewTitle")); }
    void newIcon() { seen.append(QStringLiteral("NewIcon")); }
    void newToolTip() { seen.append(QStringLiteral("NewToolTip")); }
    void newStatus(const QString& s) { seen.append(QStringLiteral("NewStatus ") + s); }
    void newLabel(const QString& l, const QString&) { seen.append(QStringLiteral("Label ") + l); }
    void nameOwnerChanged(const QString& name, const QString& before, const QString& after)
    {
        if (!name.startsWith(QLatin1String("org.kde.StatusNotifierItem-")))
            return;
        if (after.isEmpty())
            seen.append(QStringLiteral("Released ") + name);
        else if (before.isEmpty())
            seen.append(QStringLiteral("Taken ") + name);
    }
};

/// The part of GNOME Shell's extension interface that says which shell it is.
class FakeGnomeShell : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
    Q_PROPERTY(QString ShellVersion READ shellVersion)
public:
    explicit FakeGnomeShell(QString version) : m_version(std::move(version)) {}
    QString shellVersion() const { return m_version; }

private:
    const QString m_version;
};

struct Pixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Read straight off the wire rather than through the item's own marshalling.
QList<Pixmap> readPixmaps(const QDBusArgument& arg)
{
    QList<Pixmap> list;
    arg.beginArray();
    while (!arg.atEnd()) {
        Pixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.bytes;
        arg.endStructure();
        list.append(p);
    }
    arg.endArray();
    return list;
}

} // namespace

class StatusItemTest : public QObject
{
    Q_OBJECT

    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));

    QDBusMessage call(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, itemPath, interface, method);
        message.setArguments(args);
        // The item answers on this thread once it has handled the call, what it emits for
        // the call included: the wait must keep this thread's event loop running.
        return host.call(message, QDBus::BlockWithGui, 5000);
    }
    QVariantMap properties(const StatusItem& item)
    {
        const QDBusMessage reply =
            call(item.serviceName(), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("GetAll"), {itemInterface});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning() << reply.errorMessage();
            return {};
        }
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    bool nameOwned(const QString& name) { return host.interface()->isServiceRegistered(name); }
    // Qt sends a connection's match rules without waiting for them; a call to the bus made
    // after them is answered only once the bus has them, so no signal sent later is missed.
    void waitForMatchRules() { nameOwned(QStringLiteral("org.freedesktop.DBus")); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(host.isConnected()); }

    // Runs first: the note about a missing tray is written once per process.
    void withoutATrayLogsOnceAndKeepsWorking()
    {
        LogCapture log;
        StatusItem playPause(QStringLiteral("Tarvel.playPause"));
        StatusItem track(QStringLiteral("Tarvel.track"));
        // Not yet shown: not on the bus, and nothing to say.
        QVERIFY(!nameOwned(playPause.serviceName()));
        QVERIFY(log.lines.isEmpty());
        playPause.setVisible(true);
        track.setVisible(true);
        QTRY_COMPARE(log.lines,
                     QStringList{QStringLiteral("[Tarvel] No tray on the session bus (no "
                                                "org.kde.StatusNotifierWatcher); the status items "
                                                "will appear when one starts")});
        track.setLabel(QStringLiteral(" Song"));
        QVERIFY(nameOwned(track.serviceName()));
        QCOMPARE(properties(track).value(QStringLiteral("XAyatanaLabel")).toString(),
                 QStringLiteral(" Song"));

        // A tray that starts later hears from both, and so does a restarted one.
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(host);
        QVERIFY(watcher->registered());
        // One at a time, the last made first, so that the tray keeps their order.
        QTRY_COMPARE(watcher->registrations,
                     (QStringList{track.serviceName(), playPause.serviceName()}));
        // The tray goes: noticed once for both items; it comes back: both register again.
        watcher.reset();
        QTRY_COMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines[1], QStringLiteral("[Tarvel] The tray left the session bus (no "
                                              "org.kde.StatusNotifierWatcher); the status items "
                                              "will appear again when one starts"));
        watcher = std::make_unique<FakeStatusNotifierWatcher>(host);
        QVERIFY(watcher->registered());
        QTRY_COMPARE(watcher->registrations,
                     (QStringList{track.serviceName(), playPause.serviceName()}));
        // A hidden item stays out of a tray that comes back.
        playPause.setVisible(false);
        watcher.reset();
        watcher = std::make_unique<FakeStatusNotifierWatcher>(host);
        QVERIFY(watcher->registered());
        QTRY_COMPARE(watcher->registrations, QStringList{track.serviceName()});
        QTest::qWait(50);
        QCOMPARE(watcher->registrations, QStringList{track.serviceName()});
        QCOMPARE(log.lines.size(), 3);
    }

    void publishesEveryProperty()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        StatusItem playPause(QStringLiteral("Tarvel.playPause"));
        StatusItem track(QStringLiteral("Tarvel.track"));
        playPause.setVisible(true);
        track.setVisible(true);
        QTRY_COMPARE(QSet<QString>(watcher.registrations.begin(), watcher.registrations.end()),
                     (QSet<QString>{playPause.serviceName(), track.serviceName()}));
        QVERIFY(playPause.serviceName() != track.serviceName());
        QVERIFY(track.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-%1-")
                                                   .arg(QCoreApplication::applicationPid())));

        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x44));
        image.setPixel(1, 0, qRgba(0xAA, 0xBB, 0xCC, 0xFF));
        track.setImage(image);
        track.setLabel(QStringLiteral(" Song \u2013 Band"));
        track.setToolTip(QStringLiteral("Song\nBand"));
        QCOMPARE(track.toolTip(), QStringLiteral("Song\nBand"));
        QCOMPARE(track.label(), QStringLiteral(" Song \u2013 Band"));
        QCOMPARE(track.image(), image);

        const QVariantMap props = properties(track);
        QCOMPARE(props.value(QStringLiteral("Id")).toString(), QStringLiteral("Tarvel.track"));
        QCOMPARE(properties(playPause).value(QStringLiteral("Id")).toString(),
                 QStringLiteral("Tarvel.playPause"));
        QCOMPARE(props.value(QStringLiteral("Category")).toString(),
                 QStringLiteral("ApplicationStatus"));
        QCOMPARE(props.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(props.value(QStringLiteral("Title")).toString(), QStringLiteral("Tarvel"));
        QCOMPARE(props.value(QStringLiteral("XAyatanaLabel")).toString(),
                 QStringLiteral(" Song \u2013 Band"));
        QCOMPARE(props.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        // No menu, for a tray that is neither GNOME's nor Plasma's: no `Menu` either.
        QVERIFY(!props.contains(QStringLiteral("Menu")));
        QCOMPARE(props.value(QStringLiteral("IconName")).toString(), QString());
        QCOMPARE(props.value(QStringLiteral("IconAccessibleDesc")).toString(), QString());
        track.setIconDescription(QStringLiteral("Qobuz"));
        QCOMPARE(properties(track).value(QStringLiteral("IconAccessibleDesc")).toString(),
                 QStringLiteral("Qobuz"));
        // What hosts ask for besides: present, and empty.
        for (const char* name : {"IconThemePath", "OverlayIconName", "AttentionIconName",
                                 "AttentionMovieName", "AttentionAccessibleDesc"}) {
            QVERIFY2(props.contains(QString::fromLatin1(name)), name);
            QCOMPARE(props.value(QString::fromLatin1(name)).toString(), QString());
        }
        for (const char* name : {"OverlayIconPixmap", "AttentionIconPixmap"})
            QVERIFY(
                readPixmaps(qvariant_cast<QDBusArgument>(props.value(QString::fromLatin1(name))))
                    .isEmpty());

        const auto icon = qvariant_cast<QDBusArgument>(props.value(QStringLiteral("IconPixmap")));
        QCOMPARE(icon.currentSignature(), QStringLiteral("a(iiay)"));
        const QList<Pixmap> pixmaps = readPixmaps(icon);
        QCOMPARE(pixmaps.size(), 1);
        QCOMPARE(pixmaps[0].width, 2);
        QCOMPARE(pixmaps[0].height, 1);
        QCOMPARE(pixmaps[0].bytes, QByteArray("\x44\x11\x22\x33\xFF\xAA\xBB\xCC", 8));

        const auto tip = qvariant_cast<QDBusArgument>(props.value(QStringLiteral("ToolTip")));
        QCOMPARE(tip.currentSignature(), QStringLiteral("(sa(iiay)ss)"));
        QString iconName, title, description;
        tip.beginStructure();
        tip >> iconName;
        QVERIFY(readPixmaps(tip).isEmpty());
        tip >> title >> description;
        tip.endStructure();
        QCOMPARE(iconName, QString());
        QCOMPARE(title, QStringLiteral("Song"));
        QCOMPARE(description, QStringLiteral("Band"));

        // Trays that introspect first find the interface.
        const QString xml =
            call(track.serviceName(), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                 QStringLiteral("Introspect"))
                .arguments()
                .value(0)
                .toString();
        QVERIFY(xml.contains(QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">")));
        QVERIFY(xml.contains(QStringLiteral("<signal name=\"XAyatanaNewLabel\">")));

        track.setImage(QImage());
        const auto none =
            qvariant_cast<QDBusArgument>(properties(track).value(QStringLiteral("IconPixmap")));
        QVERIFY(readPixmaps(none).isEmpty());

        // A theme icon, a menu item, an exported menu.
        track.setIconName(QStringLiteral("media-playback-start"));
        track.setItemIsMenu(true);
        track.exportMenu();
        const QVariantMap after = properties(track);
        QCOMPARE(after.value(QStringLiteral("IconName")).toString(),
                 QStringLiteral("media-playback-start"));
        QCOMPARE(after.value(QStringLiteral("ItemIsMenu")).toBool(), true);
        QCOMPARE(qvariant_cast<QDBusObjectPath>(after.value(QStringLiteral("Menu"))).path(),
                 QStringLiteral("/MenuBar"));
        QCOMPARE(track.menuPath(), QStringLiteral("/MenuBar"));
        QVERIFY(!call(track.serviceName(), QStringLiteral("org.freedesktop.DBus.Introspectable"),
                      QStringLiteral("Introspect"))
                     .arguments()
                     .value(0)
                     .toString()
                     .contains(u"<interface name=\"local."));
        QDBusMessage version = QDBusMessage::createMethodCall(
            track.serviceName(), QStringLiteral("/MenuBar"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        version << QStringLiteral("com.canonical.dbusmenu") << QStringLiteral("Version");
        const QDBusMessage reply = host.call(version, QDBus::BlockWithGui, 5000);
        QCOMPARE(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toUInt(), 3u);
    }

    void toolTipLines_data()
    {
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addRow("one line") << QStringLiteral("Song") << QStringLiteral("Song") << QString();
        QTest::addRow("empty artist")
            << QStringLiteral("Song\n") << QStringLiteral("Song") << QString();
        QTest::addRow("more lines")
            << QStringLiteral("A\nB\nC") << QStringLiteral("A") << QStringLiteral("B\nC");
        QTest::addRow("markup stays text")
            << QStringLiteral("<b>Rock & Roll</b>\nA & B") << QStringLiteral("<b>Rock & Roll</b>")
            << QStringLiteral("A & B");
    }
    void toolTipLines()
    {
        QFETCH(QString, toolTip);
        QFETCH(QString, title);
        QFETCH(QString, description);
        StatusItem item(QStringLiteral("Tarvel.track"));
        item.setVisible(true);
        item.setToolTip(toolTip);
        const auto tip =
            qvariant_cast<QDBusArgument>(properties(item).value(QStringLiteral("ToolTip")));
        QString iconName, gotTitle, gotDescription;
        tip.beginStructure();
        tip >> iconName;
        readPixmaps(tip);
        tip >> gotTitle >> gotDescription;
        tip.endStructure();
        QCOMPARE(gotTitle, title);
        QCOMPARE(gotDescription, description);
    }

    void changesAreAnnounced()
    {
        StatusItem item(QStringLiteral("Tarvel.track"));
        item.setVisible(true);
        SignalLog signalLog;
        auto listen = [&](const char* name, const char* slot) {
            QVERIFY(host.connect(item.serviceName(), itemPath, itemInterface,
                                 QString::fromLatin1(name), &signalLog, slot));
        };
        listen("NewTitle", SLOT(newTitle()));
        listen("NewIcon", SLOT(newIcon()));
        listen("NewToolTip", SLOT(newToolTip()));
        listen("NewStatus", SLOT(newStatus(QString)));
        listen("XAyatanaNewLabel", SLOT(newLabel(QString, QString)));
        waitForMatchRules();

        // One change: one signal per kind, however many setters it took.
        item.setIconName(QStringLiteral("media-playback-pause"));
        item.setLabel(QStringLiteral(" Song"));
        item.setLabel(QStringLiteral(" Song")); // unchanged: not announced again
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::red);
        item.setImage(image);
        item.setIconDescription(QStringLiteral("Qobuz"));
        item.setToolTip(QStringLiteral("Song\nBand"));
        item.setTitle(QStringLiteral("Tarvel Track"));
        const QStringList all{QStringLiteral("Label  Song"), QStringLiteral("NewIcon"),
                              QStringLiteral("NewToolTip"), QStringLiteral("NewTitle")};
        QTRY_COMPARE(signalLog.seen, all);

        // The next change tells only what it changed; setting what is there tells nothing.
        signalLog.seen.clear();
        item.setLabel(QStringLiteral(" Other"));
        item.setImage(image);
        item.setToolTip(QStringLiteral("Song\nBand"));
        item.setTitle(QStringLiteral("Tarvel Track"));
        QTRY_COMPARE(signalLog.seen, QStringList{QStringLiteral("Label  Other")});
        signalLog.seen.clear();
        item.setIconDescription(QStringLiteral("Qobuz"));
        QTest::qWait(20);
        QCOMPARE(signalLog.seen, QStringList());
    }

    // A host that hears of a change fetches the property; if the item is gone by then,
    // some hosts fail. So an item that goes says nothing first, and shows up whole again.
    void aDepartingItemSendsNothingBeforeItGoes()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        StatusItem item(QStringLiteral("Tarvel.playPause"));
        item.setLabel(QStringLiteral(" Song"));
        item.setVisible(true);
        QTRY_COMPARE(watcher.registrations.size(), 1);
        const QString owner = item.connection().baseService();
        SignalLog signalLog;
        for (const auto& [name, slot] : {std::pair{"NewTitle", SLOT(newTitle())},
                                         {"NewIcon", SLOT(newIcon())},
                                         {"NewToolTip", SLOT(newToolTip())},
                                         {"NewStatus", SLOT(newStatus(QString))},
                                         {"XAyatanaNewLabel", SLOT(newLabel(QString, QString))}})
            QVERIFY(host.connect(owner, itemPath, itemInterface, QString::fromLatin1(name),
                                 &signalLog, slot));
        QVERIFY(host.connect(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &signalLog,
            SLOT(nameOwnerChanged(QString, QString, QString))));
        waitForMatchRules();

        // The track ends as the app quits: texts, icon and visibility change in one pass.
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        item.setImage(image);
        item.setLabel(QString());
        item.setToolTip(QStringLiteral("Qobuz"));
        item.setTitle(QStringLiteral("Play"));
        item.setVisible(false);
        const QString released = QStringLiteral("Released ") + item.serviceName();
        QTRY_VERIFY(signalLog.seen.contains(released));
        // What was posted for the change has run by now, and sent nothing.
        QTest::qWait(20);
        QCOMPARE(signalLog.seen, QStringList{released});
        // Changes while hidden reach no one; shown again, hosts read it whole.
        item.setLabel(QStringLiteral(" Next"));
        item.setVisible(true);
        QTRY_COMPARE(watcher.registrations.size(), 2);
        QTest::qWait(20);
        QCOMPARE(signalLog.seen,
                 (QStringList{released, QStringLiteral("Taken ") + item.serviceName()}));
        QCOMPARE(properties(item).value(QStringLiteral("XAyatanaLabel")).toString(),
                 QStringLiteral(" Next"));
    }

    void hidingReleasesTheName()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        StatusItem item(QStringLiteral("Tarvel.playPause"));
        QVERIFY(!item.isVisible());
        item.setVisible(true);
        QTRY_COMPARE(watcher.registrations.size(), 1);
        QVERIFY(item.isVisible());

        item.setVisible(false);
        QVERIFY(!item.isVisible());
        QTRY_VERIFY(!nameOwned(item.serviceName()));
        item.setVisible(false);
        QCOMPARE(watcher.registrations.size(), 1);

        item.setVisible(true);
        QTRY_COMPARE(watcher.registrations, (QStringList{item.serviceName(), item.serviceName()}));
        QVERIFY(nameOwned(item.serviceName()));
        QCOMPARE(properties(item).value(QStringLiteral("Status")).toString(),
                 QStringLiteral("Active"));
    }

    // A refusal is logged, and the item asks again, ever later, until the tray takes it: a
    // tray's name can come before its watcher object, which answers nothing when it comes.
    void refusedRegistrationIsLoggedAndTriedAgain()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        watcher.refuse = true;
        LogCapture log;
        ManualClock clock;
        StatusItem item(QStringLiteral("Tarvel.track"), StatusItem::Connection::own, &clock);
        item.setVisible(true);
        const QString refused = QStringLiteral("[Tarvel] Registering the status item Tarvel.track "
                                               "with the tray failed: Not today");
        QTRY_COMPARE(log.lines, QStringList{refused});
        QVERIFY(nameOwned(item.serviceName()));
        // Seconds before each new try.
        for (const int seconds : {1, 2, 4, 8}) {
            const qsizetype logged = log.lines.size();
            QTRY_COMPARE(clock.pendingCount(), 1);
            clock.advance(std::chrono::seconds(seconds) - Duration(1));
            QCOMPARE(clock.pendingCount(), 1);
            clock.advance(Duration(1));
            QTRY_VERIFY(clock.pendingCount() == 1 || log.lines.size() > logged);
        }
        // Three lines, then quiet while it goes on trying.
        QTRY_COMPARE(log.lines.count(refused), 3);
        watcher.refuse = false;
        QTRY_COMPARE(clock.pendingCount(), 1);
        clock.advance(std::chrono::seconds(16));
        QTRY_COMPARE(watcher.registrations, QStringList{item.serviceName()});
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(log.lines.count(refused), 3);
    }

    // An item without a menu, as each kind of tray is best served: GNOME's extension now
    // and then drops an item that has no menu, so it alone is given an empty one, which it
    // never opens; Plasma calls ContextMenu for the usual path for none; the others read a
    // menu at whatever path they are given and open it empty, unless there is no `Menu`.
    void eachTrayKindSeesTheMenuItIsBestServedBy()
    {
        StatusItem playPause(QStringLiteral("Tarvel.playPause"));
        playPause.setTitle(QStringLiteral("Pause"));
        playPause.setIconDescription(QStringLiteral("Pause"));
        // The tray here runs in this process: its name is the one the item reads.
        char ours[16] = {};
        prctl(PR_GET_NAME, ours);
        const auto restore = qScopeGuard([&] { prctl(PR_SET_NAME, ours); });
        const std::pair<const char*, const char*> trays[] = {
            {"gnome-shell", "/MenuBar"},
            {"kded5", "/NO_DBUSMENU"},
            {"plasmashell", "/NO_DBUSMENU"},
            {"lxqt-panel", nullptr},
            {"waybar", nullptr},
            {"wrapper-2.0", nullptr},
            // This test itself: a tray of no known kind.
            {ours, nullptr}};
        for (const auto& [program, menu] : trays) {
            prctl(PR_SET_NAME, program);
            FakeStatusNotifierWatcher watcher(host);
            QVERIFY(watcher.registered());
            playPause.setVisible(true);
            QTRY_COMPARE(watcher.registrations, QStringList{playPause.serviceName()});
            const QVariantMap all = properties(playPause);
            // With or without Menu, the rest is as it was.
            QCOMPARE(all.value(QStringLiteral("Id")).toString(),
                     QStringLiteral("Tarvel.playPause"));
            QCOMPARE(all.value(QStringLiteral("Title")).toString(), QStringLiteral("Pause"));
            QCOMPARE(all.value(QStringLiteral("IconAccessibleDesc")).toString(),
                     QStringLiteral("Pause"));
            QCOMPARE(all.contains(QStringLiteral("Menu")), menu != nullptr);
            const QString path = all.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
            QCOMPARE(path, QString::fromLatin1(menu));
            const QDBusMessage get =
                call(playPause.serviceName(), QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("Get"), {itemInterface, QStringLiteral("Menu")});
            if (menu) {
                QCOMPARE(get.type(), QDBusMessage::ReplyMessage);
                const QVariant value =
                    qvariant_cast<QDBusVariant>(get.arguments().value(0)).variant();
                QCOMPARE(value.value<QDBusObjectPath>().path(), path);
            } else {
                QCOMPARE(get.type(), QDBusMessage::ErrorMessage);
                QCOMPARE(get.errorName(),
                         QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
            }
            // Activated either way; on GNOME answered as cancelled, so that its extension
            // goes on sending Activate for a single click.
            QSignalSpy activated(&playPause, &StatusItem::activated);
            const QDBusMessage activate =
                host.call(QDBusMessage::createMethodCall(playPause.serviceName(), itemPath,
                                                         itemInterface, QStringLiteral("Activate"))
                              << 3 << 4,
                          QDBus::BlockWithGui, 5000);
            QTRY_COMPARE(activated.count(), 1);
            QCOMPARE(activate.type() == QDBusMessage::ErrorMessage, path == u"/MenuBar");
            if (path == u"/MenuBar") {
                QCOMPARE(activate.errorName(),
                         u"org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19");
                QDBusMessage layout = QDBusMessage::createMethodCall(
                    playPause.serviceName(), path, QStringLiteral("com.canonical.dbusmenu"),
                    QStringLiteral("GetLayout"));
                layout.setArguments({0, -1, QStringList()});
                const QDBusMessage reply = host.call(layout, QDBus::BlockWithGui, 5000);
                QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
                // (revision, (id, properties, children)): the root alone.
                const MenuNode root =
                    readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
                QCOMPARE(root.id, 0);
                QVERIFY(root.children.isEmpty());
            }
            playPause.setVisible(false);
        }
    }

    // GNOME 43's extension counts a press and its release as a double click while no
    // Activate has succeeded, so a cancelled answer keeps single clicks coming as Activate,
    // and it must have no menu to open. From 58 (Ubuntu 24.04 now, GNOME 46) a single click
    // only opens the item's menu, and one with nothing to show never opens: there the menu
    // holds one entry, its opening is the click, and the item goes and comes back, which
    // closes the shell's menu. 57 (Ubuntu 24.04 at its release) sends Activate on the
    // release and opens the menu too: one click, played or paused once.
    void gnomesSingleClickReachesTheItemOnEachVersionOfItsExtension()
    {
        using std::chrono::hours;
        using std::chrono::milliseconds;
        const struct
        {
            const char* shell;
            bool clickOpensMenu;
        } shells[] = {
            {"43.9", false}, // Debian 12
            {"46.0", true},  // Ubuntu 24.04
            {"48.7", true},  // Debian 13
            {"50.1", true},  // Ubuntu 26.04
            {"", false},     // a shell that does not say
        };
        char ours[16] = {};
        prctl(PR_GET_NAME, ours);
        const auto restore = qScopeGuard([&] { prctl(PR_SET_NAME, ours); });
        prctl(PR_SET_NAME, "gnome-shell");
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        // In a thread of its own, as the shell is a process of its own: the item asks it
        // while registering and waits for the answer.
        QThread shellThread;
        shellThread.start();
        const auto stop = qScopeGuard([&] {
            shellThread.quit();
            shellThread.wait();
        });
        int round = 0;
        for (const auto& [shell, clickOpensMenu] : shells) {
            const QString label = QString::fromLatin1(shell);
            QDBusConnection shellBus = QDBusConnection::connectToBus(
                QDBusConnection::SessionBus, QStringLiteral("gnome-shell-%1").arg(++round));
            const auto disconnect =
                qScopeGuard([&] { QDBusConnection::disconnectFromBus(shellBus.name()); });
            std::unique_ptr<FakeGnomeShell, void (*)(FakeGnomeShell*)> fake(
                new FakeGnomeShell(label), [](FakeGnomeShell* f) { f->deleteLater(); });
            fake->moveToThread(&shellThread);
            if (*shell) {
                QVERIFY(shellBus.registerObject(QStringLiteral("/org/gnome/Shell"), fake.get(),
                                                QDBusConnection::ExportAllProperties));
                QVERIFY(shellBus.registerService(QStringLiteral("org.gnome.Shell")));
            }
            watcher.registrations.clear();
            StatusItem playPause(QStringLiteral("Tarvel.playPause"));
            playPause.setClickTimings(milliseconds(0), hours(1));
            playPause.setTitle(QStringLiteral("Pause"));
            playPause.setVisible(true);
            QTRY_COMPARE(watcher.registrations, QStringList{playPause.serviceName()});
            SignalLog signalLog;
            QVERIFY(host.connect(playPause.connection().baseService(), itemPath, itemInterface,
                                 QStringLiteral("NewStatus"), &signalLog,
                                 SLOT(newStatus(QString))));
            waitForMatchRules();

            const auto menuCall = [&](const QString& method, const QVariantList& arguments) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    playPause.serviceName(), QStringLiteral("/MenuBar"),
                    QStringLiteral("com.canonical.dbusmenu"), method);
                message.setArguments(arguments);
                return host.call(message, QDBus::BlockWithGui, 5000);
            };
            const auto menuEvent = [&](const char* event) {
                return menuCall(QStringLiteral("Event"),
                                {0, QString::fromLatin1(event),
                                 QVariant::fromValue(QDBusVariant(0)), 0u})
                    .type();
            };
            const auto activate = [&] {
                return host
                    .call(QDBusMessage::createMethodCall(playPause.serviceName(), itemPath,
                                                         itemInterface, QStringLiteral("Activate"))
                              << 3 << 4,
                          QDBus::BlockWithGui, 5000)
                    .errorName();
            };
            const QStringList hiddenAndBack{QStringLiteral("NewStatus Passive"),
                                            QStringLiteral("NewStatus Active")};
            // What the menu shows: nothing, or the one entry that names the item.
            const QDBusMessage layout =
                menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
            QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
            const MenuNode root =
                readMenuNode(qvariant_cast<QDBusArgument>(layout.arguments().at(1)));
            QVERIFY2(root.children.size() == (clickOpensMenu ? 1 : 0), qPrintable(label));

            QSignalSpy activated(&playPause, &StatusItem::activated);
            if (clickOpensMenu) {
                // A single click: the menu opens; then the item hides, and is back.
                QCOMPARE(menuEvent("opened"), QDBusMessage::ReplyMessage);
                QTRY_COMPARE(activated.count(), 1);
                QTRY_COMPARE(signalLog.seen, hiddenAndBack);
                QCOMPARE(properties(playPause).value(QStringLiteral("Status")).toString(),
                         QStringLiteral("Active"));
                // Its closing is no click.
                QCOMPARE(menuEvent("closed"), QDBusMessage::ReplyMessage);
                signalLog.seen.clear();
            } else {
                // An empty menu's opening (the shell never shows it) is no click either.
                QCOMPARE(menuEvent("opened"), QDBusMessage::ReplyMessage);
            }
            // Activate, answered as cancelled, comes for a double click everywhere, and
            // for a single one before 58, which then also opens the menu: once either way.
            QCOMPARE(activate(), u"org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19");
            QTRY_COMPARE(activated.count(), clickOpensMenu ? 2 : 1);
            if (clickOpensMenu) {
                QCOMPARE(menuEvent("opened"), QDBusMessage::ReplyMessage);
                QTRY_COMPARE(signalLog.seen, hiddenAndBack);
                QCOMPARE(activated.count(), 2);
                // An opening long after an Activate is a click of its own.
                signalLog.seen.clear();
                playPause.setClickTimings(milliseconds(0), milliseconds(0));
                QCOMPARE(menuEvent("opened"), QDBusMessage::ReplyMessage);
                QTRY_COMPARE(activated.count(), 3);
                QTRY_COMPARE(signalLog.seen, hiddenAndBack);
            }
            QVERIFY2(clickOpensMenu || signalLog.seen.isEmpty(), qPrintable(label));
            playPause.setVisible(false);
        }
    }

    // A tray that lets go of an item still shown (GNOME's extension does, now and then, at
    // its first read, and its shell restarts the extension at every screen lock) is given it
    // again every time, at once the first time after each start of the tray and ever later
    // while the same tray goes on; an item that went is not.
    void aTrayThatKeepsDroppingTheItemsGetsThemBackEveryTime()
    {
        ManualClock clock;
        StatusItem playPause(QStringLiteral("Tarvel.playPause"), StatusItem::Connection::own,
                             &clock);
        StatusItem track(QStringLiteral("Tarvel.track"), StatusItem::Connection::own, &clock);
        playPause.setVisible(true);
        track.setVisible(true);
        const QStringList both{track.serviceName(), playPause.serviceName()};
        for (int start = 1; start <= 5; ++start) {
            // Each start of the tray is a connection of its own, as a restarted shell's is.
            const QString name = QStringLiteral("restarting-tray-%1").arg(start);
            const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(name); });
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            FakeStatusNotifierWatcher watcher(bus);
            QVERIFY(watcher.registered());
            QTRY_COMPARE(QSet<QString>(watcher.registrations.begin(), watcher.registrations.end()),
                         QSet<QString>(both.begin(), both.end()));
            waitForMatchRules();
            // Seconds to wait before the items come back after each drop.
            for (const int seconds : {0, 1, 2, 4}) {
                const qsizetype before = watcher.registrations.size();
                watcher.drop(track.serviceName());
                watcher.drop(playPause.serviceName());
                QTRY_COMPARE(clock.pendingCount(), 2);
                if (seconds > 0) {
                    clock.advance(std::chrono::seconds(seconds) - Duration(1));
                    QCOMPARE(clock.pendingCount(), 2);
                }
                clock.advance(seconds > 0 ? Duration(1) : Duration::zero());
                QCOMPARE(clock.pendingCount(), 0);
                QTRY_VERIFY(watcher.registrations.count(track.serviceName()) +
                                watcher.registrations.count(playPause.serviceName()) >=
                            before + 2);
                QVERIFY(watcher.registrations.mid(before).contains(track.serviceName()));
                QVERIFY(watcher.registrations.mid(before).contains(playPause.serviceName()));
            }
        }
        // However long a tray goes on dropping, an item comes back once a minute at least.
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        QTRY_VERIFY(watcher.registrations.size() >= 2);
        waitForMatchRules();
        for (int drop = 1; drop <= 12; ++drop) {
            const qsizetype before = watcher.registrations.count(track.serviceName());
            watcher.drop(track.serviceName());
            QTRY_COMPARE(clock.pendingCount(), 1);
            clock.advance(std::chrono::minutes(1));
            QTRY_VERIFY(watcher.registrations.count(track.serviceName()) > before);
        }
        // Drops of another item, or of one that is hidden, are not this item's to answer.
        watcher.drop(QStringLiteral("org.kde.StatusNotifierItem-someone-else"));
        playPause.setVisible(false);
        watcher.drop(playPause.serviceName());
        const qsizetype before = watcher.registrations.size();
        waitForMatchRules();
        QTest::qWait(50);
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(watcher.registrations.size(), before);
    }

    // A tray gone wrong that sends drop after drop: the item waits for no answer from the
    // bus for them, however many, stops hearing them, and registers again once.
    void aFloodOfDropsCostsOneRegistration()
    {
        ManualClock clock;
        const QString name = QStringLiteral("flooding-tray");
        const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(name); });
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        FakeStatusNotifierWatcher watcher(bus);
        QVERIFY(watcher.registered());
        StatusItem track(QStringLiteral("Tarvel.track"), StatusItem::Connection::own, &clock);
        track.setVisible(true);
        QTRY_COMPARE(watcher.registrations.size(), 1);
        waitForMatchRules();

        // What the item asks of the bus itself, until a call of this test's own comes after.
        const QString item = track.connection().baseService();
        QProcess monitor;
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--session"), QStringLiteral("--profile"),
                       QStringLiteral("type='method_call',destination='org.freedesktop.DBus',"
                                      "sender='%1'")
                           .arg(item),
                       QStringLiteral("type='method_call',destination='org.freedesktop.DBus',"
                                      "sender='%1'")
                           .arg(host.baseService())});
        QVERIFY(monitor.waitForStarted());
        QByteArray seen;
        const auto heard = [&](const char* member) {
            seen += monitor.readAllStandardOutput();
            return seen.contains(QByteArray(QByteArray("\t") + member + '\n'));
        };
        const auto ask = [&](const QString& member) {
            host.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), member));
        };
        // dbus-monitor says nothing when it is ready: asked until it has heard.
        QTRY_VERIFY((ask(QStringLiteral("GetId")), heard("GetId")));

        for (int n = 0; n < 50000; ++n)
            watcher.drop(track.serviceName());
        // Answered after the drops the same connection sent before: all of them handled.
        QDBusMessage read = QDBusMessage::createMethodCall(
            track.serviceName(), itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        read << itemInterface;
        QCOMPARE(bus.call(read, QDBus::BlockWithGui, 60000).type(), QDBusMessage::ReplyMessage);
        ask(QStringLiteral("ListNames"));
        QTRY_VERIFY(heard("ListNames"));
        // One thing asked, without waiting for an answer: that the bus pass on no more drops
        // until the item registers again (the match, and Qt's watch of the tray's owner).
        QStringList asked;
        for (const QByteArray& line : seen.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.value(0) == "mc" && fields.value(3) == item.toLatin1())
                asked.append(QString::fromLatin1(fields.value(7)));
        }
        QCOMPARE(QSet<QString>(asked.begin(), asked.end()),
                 QSet<QString>{QStringLiteral("RemoveMatch")});
        QVERIFY(asked.size() <= 2);
        monitor.kill();
        monitor.waitForFinished();

        QCOMPARE(clock.pendingCount(), 1);
        clock.runPending();
        QTRY_COMPARE(watcher.registrations.size(), 2);
        QTest::qWait(50);
        QCOMPARE(watcher.registrations.size(), 2);
    }

    // A host's calls that come while the item changes what it publishes (a menu now, where
    // it had none) are each answered, as success.
    void everyCallIsAnsweredWhileTheItemChanges()
    {
        StatusItem item(QStringLiteral("Tarvel.playPause"));
        item.setVisible(true);
        const QString owner = item.connection().baseService();
        std::vector<QDBusPendingCall> pending;
        for (int n = 0; n < 2000; ++n) {
            if (n == 1000)
                item.exportMenu();
            if (n % 100 == 0)
                item.setLabel(QStringLiteral(" Song %1").arg(n));
            pending.push_back(host.asyncCall(
                QDBusMessage::createMethodCall(owner, itemPath, itemInterface,
                                               QStringLiteral("Scroll"))
                << 1 << QStringLiteral("vertical")));
            if (n % 10 == 0)
                QCoreApplication::processEvents();
        }
        // The item answers on this thread: its event loop runs while the answers come.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pending.begin(), pending.end(),
                                             [](const QDBusPendingCall& call) {
                                                 return call.isFinished();
                                             }),
                                 20000);
        int answered = 0;
        for (const QDBusPendingCall& call : pending)
            answered += call.reply().type() == QDBusMessage::ReplyMessage;
        QCOMPARE(answered, 2000);
        QCOMPARE(qvariant_cast<QDBusObjectPath>(properties(item).value(QStringLiteral("Menu")))
                     .path(),
                 QStringLiteral("/MenuBar"));
    }

    void clicksReachTheItem()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        StatusItem item(QStringLiteral("Tarvel.track"));
        item.setVisible(true);
        QSignalSpy activated(&item, &StatusItem::activated);
        QSignalSpy secondary(&item, &StatusItem::secondaryActivated);
        QSignalSpy context(&item, &StatusItem::contextMenuRequested);
        QSignalSpy scrolled(&item, &StatusItem::scrolled);

        QDBusMessage reply =
            call(item.serviceName(), itemInterface, QStringLiteral("Activate"), {12, 34});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The bus thread answers as it passes the click on: the signal may come after the
        // reply (under load it did).
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toPoint(), QPoint(12, 34));

        call(item.serviceName(), itemInterface, QStringLiteral("SecondaryActivate"), {1, 2});
        call(item.serviceName(), itemInterface, QStringLiteral("ContextMenu"), {3, 4});
        call(item.serviceName(), itemInterface, QStringLiteral("Scroll"),
             {-120, QStringLiteral("horizontal")});
        QTRY_COMPARE(secondary.value(0).value(0).toPoint(), QPoint(1, 2));
        QTRY_COMPARE(context.value(0).value(0).toPoint(), QPoint(3, 4));
        QTRY_COMPARE(scrolled.value(0).value(0).toInt(), -120);
        QCOMPARE(scrolled.value(0).value(1).value<Qt::Orientation>(), Qt::Horizontal);
        QCOMPARE(activated.size(), 1);

        // Hosts count the wheel each their own way; the item tells which way it turned.
        // XFCE's panel plugins run in "wrapper-2.0" and send -1 for the wheel turned up;
        // the wrapper names its process after the plugin, as a link to it does here.
        QTemporaryDir folder;
        const QString wrapperFile = folder.filePath(QStringLiteral("wrapper-2.0"));
        QVERIFY(
            QFile::copy(QStandardPaths::findExecutable(QStringLiteral("dbus-send")), wrapperFile));
        const QString wrapper = folder.filePath(QStringLiteral("panel-2-systray"));
        QVERIFY(QFile::link(wrapperFile, wrapper));
        for (const auto& [program, sent, told] :
             {std::tuple{wrapper, -1, 1},
              {wrapper, 1, -1},
              {QStandardPaths::findExecutable(QStringLiteral("dbus-send")), 120, 120}}) {
            scrolled.clear();
            QProcess send;
            send.start(program,
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=") + item.serviceName(), itemPath,
                        itemInterface + QStringLiteral(".Scroll"),
                        QStringLiteral("int32:%1").arg(sent), QStringLiteral("string:vertical")});
            // The item answers from this thread's event loop.
            QTRY_VERIFY(send.state() == QProcess::NotRunning);
            QCOMPARE(send.exitCode(), 0);
            QTRY_COMPARE(scrolled.size(), 1);
            QCOMPARE(scrolled.value(0).value(0).toInt(), told);
        }

        // GNOME's middle click, which it sends instead of SecondaryActivate.
        QCOMPARE(call(item.serviceName(), itemInterface,
                      QStringLiteral("XAyatanaSecondaryActivate"),
                      {QVariant::fromValue(uint(1234))})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE(secondary.size(), 2);

        // The token a host hands over before Activate serves that one activation.
        QCOMPARE(item.takeActivationToken(), QString());
        call(item.serviceName(), itemInterface, QStringLiteral("ProvideXdgActivationToken"),
             {QStringLiteral("token-1")});
        call(item.serviceName(), itemInterface, QStringLiteral("Activate"), {0, 0});
        QTRY_COMPARE(activated.size(), 2);
        QCOMPARE(item.takeActivationToken(), QStringLiteral("token-1"));
        QCOMPARE(item.takeActivationToken(), QString());
        // Two clicks in a row, each with its own token, sent before the item has handled
        // either: each activation still gets its own.
        QStringList taken;
        connect(&item, &StatusItem::activated, this,
                [&] { taken.append(item.takeActivationToken()); });
        for (const char* token : {"token-2", "token-3"}) {
            QDBusMessage provide =
                QDBusMessage::createMethodCall(item.serviceName(), itemPath, itemInterface,
                                               QStringLiteral("ProvideXdgActivationToken"));
            provide << QString::fromLatin1(token);
            host.asyncCall(provide);
            QDBusMessage activate = QDBusMessage::createMethodCall(
                item.serviceName(), itemPath, itemInterface, QStringLiteral("Activate"));
            activate << 0 << 0;
            host.asyncCall(activate);
        }
        QTRY_COMPARE(taken, (QStringList{QStringLiteral("token-2"), QStringLiteral("token-3")}));
    }

    // Only the token the clicking host sent just before its click goes with it, and only
    // one the size of a real token: another peer's would launch Qobuz on its behalf, and a
    // huge one would not fit in the launch's environment.
    void onlyTheClickersOwnTokenServes()
    {
        FakeStatusNotifierWatcher watcher(host);
        QVERIFY(watcher.registered());
        StatusItem item(QStringLiteral("Tarvel.track"));
        item.setVisible(true);
        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer"));
        const auto closeOther = qScopeGuard(
            [] { QDBusConnection::disconnectFromBus(QStringLiteral("peer")); });
        QVERIFY(other.isConnected());
        const QString longest(StatusNotifierItemObject::maxActivationTokenBytes, u'k');
        const QString tooLong = QString(200 * 1024, u'k');

        struct Step
        {
            bool byHost; ///< else by the other peer
            const char* method;
            QString token;
        };
        const QString provide = QStringLiteral("ProvideXdgActivationToken");
        const struct
        {
            const char* name;
            QList<Step> steps; ///< then the host clicks
            QString expected;
        } cases[] = {
            {"the host's own", {{true, "ProvideXdgActivationToken", QStringLiteral("mine")}},
             QStringLiteral("mine")},
            {"another peer's", {{false, "ProvideXdgActivationToken", QStringLiteral("theirs")}},
             QString()},
            {"the host's, another's sent after it",
             {{true, "ProvideXdgActivationToken", QStringLiteral("mine")},
              {false, "ProvideXdgActivationToken", QStringLiteral("theirs")}},
             QStringLiteral("mine")},
            {"the host's, given for its right click",
             {{true, "ProvideXdgActivationToken", QStringLiteral("mine")}, {true, "ContextMenu", {}}},
             QString()},
            {"as long as a token may be", {{true, "ProvideXdgActivationToken", longest}}, longest},
            {"too long", {{true, "ProvideXdgActivationToken", tooLong}}, QString()},
            {"too long, after a good one",
             {{true, "ProvideXdgActivationToken", QStringLiteral("mine")},
              {true, "ProvideXdgActivationToken", tooLong}},
             QString()},
        };
        for (const auto& c : cases) {
            for (const Step& step : c.steps) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    item.serviceName(), itemPath, itemInterface, QString::fromLatin1(step.method));
                if (QLatin1String(step.method) == provide)
                    message << step.token;
                else
                    message << 0 << 0;
                const QDBusMessage reply =
                    (step.byHost ? host : other).call(message, QDBus::BlockWithGui, 5000);
                QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, c.name);
            }
            QSignalSpy activated(&item, &StatusItem::activated);
            call(item.serviceName(), itemInterface, QStringLiteral("Activate"), {0, 0});
            QTRY_VERIFY2(activated.size() == 1, c.name);
            QVERIFY2(item.takeActivationToken() == c.expected, c.name);
            // Once: the next click has none.
            call(item.serviceName(), itemInterface, QStringLiteral("Activate"), {0, 0});
            QTRY_VERIFY2(activated.size() == 2, c.name);
            QVERIFY2(item.takeActivationToken().isEmpty(), c.name);
        }
    }
};

TARVEL_GUI_TEST_MAIN(StatusItemTest)
#include "tst_statusitem.moc"
