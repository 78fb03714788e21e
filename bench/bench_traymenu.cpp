// What a track change costs on the bus: the program (bridge, tray items with their exported
// menus, media keys) in this process, a tray host in a child process that reads both items
// and their menus as panels do and answers every update signal as they do: GetAll after an
// item's signal, GetLayout and then GetGroupProperties after LayoutUpdated, nothing more
// after ItemsPropertiesUpdated, whose properties it applies. Prints, per track change:
//   cpu_us         this process's CPU (user + system), less what the same time costs idle
//   signals        signals the host received from the program
//   calls          calls the host made in answer (each is two messages: call and reply)
//   messages       signals + 2 * calls
// then what a hostile peer's GetGroupProperties (700k copies of one id) and EventGroup (10k
// clicks on one check mark) cost, as round trips seen by that peer.
// Run on a bus of its own:
//   dbus-run-session -- build/bin/bench_traymenu [changes]
#include "../tests/bridge/Peer.h"
#include "app/MenuServicesForApp.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "harness/TempHome.h"
#include "harness/TestPlatform.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "patcher/Patcher.h"
#include "platform/tray/DBusMenuTypes.h"
#include "platform/mpris/MprisService.h"
#include "support/SupportFiles.h"
#include "ui/DesktopMenu.h"
#include "ui/StatusItemController.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Walks one menu node as the protocol lays it out: id, property map, then an array of children.
// The parent's id goes in before its children's, so a root 0 with children 1 and 2, where 2 holds
// 3, gives 0, 1, 2, 3.
void collectIds(const QDBusArgument& argument, QList<int>& ids)
{
    int id = 0;
    QVariantMap properties;
    // A QDBusArgument is a cursor: fields have to be taken in wire order. The properties are read
    // only to get past them to the children.
    argument.beginStructure();
    argument >> id >> properties;
    ids.append(id);
    argument.beginArray();
    while (!argument.atEnd()) {
        // Children arrive wrapped in variants, and Qt leaves a structure inside a variant
        // undecoded, as another QDBusArgument. That is what the recursion reads.
        QDBusVariant child;
        argument >> child;
        collectIds(qvariant_cast<QDBusArgument>(child.variant()), ids);
    }
    argument.endArray();
    argument.endStructure();
}

/// The tray host: a watcher that items register with, and a client of each item and menu.
class Host : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Host(QDBusConnection bus) : m_bus(std::move(bus))
    {
        // The object goes up before the name, so whoever sees the name appear finds the watcher
        // already there. Qt exports public slots only, so the private handlers below stay off the
        // bus.
        m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                             QDBusConnection::ExportAllSlots |
                                 QDBusConnection::ExportAllProperties);
        m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // Running totals since the host started, first reads included; main subtracts two readings.
    // Only the asynchronous call() adds to callCount, so the requests in hostile() stay out of it.
    qint64 signalCount = 0;
    qint64 callCount = 0;

public Q_SLOTS:
    // `service` is used as the bus name, with fixed paths for the item and its menu. A repeated
    // registration returns early, so an item is neither listed nor read twice.
    void RegisterStatusNotifierItem(const QString& service)
    {
        if (m_items.contains(service))
            return;
        m_items.append(service);
        // Subscriptions come before the first read below, so a change that falls between the two
        // is still heard.
        for (const char* name :
             {"NewIcon", "NewToolTip", "NewTitle", "NewStatus", "NewAttentionIcon"})
            m_bus.connect(service, QStringLiteral("/StatusNotifierItem"), itemInterface,
                          QString::fromLatin1(name), this, SLOT(itemChanged(QDBusMessage)));
        m_bus.connect(service, QStringLiteral("/StatusNotifierItem"), itemInterface,
                      QStringLiteral("XAyatanaNewLabel"), this, SLOT(itemChanged(QDBusMessage)));
        m_bus.connect(service, QStringLiteral("/MenuBar"), menuInterface,
                      QStringLiteral("LayoutUpdated"), this, SLOT(layoutUpdated(QDBusMessage)));
        m_bus.connect(service, QStringLiteral("/MenuBar"), menuInterface,
                      QStringLiteral("ItemsPropertiesUpdated"), this,
                      SLOT(propertiesUpdated(QDBusMessage)));
        getAll(service);
        getLayout(service, 0);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private Q_SLOTS:
    void itemChanged(const QDBusMessage& signal)
    {
        ++signalCount;
        // For a received signal, service() is the sender's name on the bus, so the read goes back
        // to the connection that signalled.
        getAll(signal.service());
    }
    void layoutUpdated(const QDBusMessage& signal)
    {
        ++signalCount;
        // LayoutUpdated carries a revision and then the parent whose children changed, so only
        // that subtree is read again. A missing argument turns into 0, the root. With a good reply
        // this costs 5 messages: the signal, plus two calls and their replies.
        getLayout(signal.service(), signal.arguments().value(1).toInt());
    }
    void propertiesUpdated(const QDBusMessage&) { ++signalCount; }

private:
    void call(const QString& service, const QString& path, const QString& interface,
              const QString& method, const QVariantList& arguments,
              const std::function<void(const QDBusMessage&)>& then = {})
    {
        // Counted when sent, whatever the reply turns out to be. The call is asynchronous, so the
        // host goes on hearing signals meanwhile; the watcher deletes itself once finished.
        ++callCount;
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [then](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (then)
                        then(finished->reply());
                });
    }
    void getAll(const QString& service)
    {
        call(service, QStringLiteral("/StatusNotifierItem"),
             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
             {itemInterface});
    }
    void getLayout(const QString& service, int parent)
    {
        // Depth -1 asks for the whole subtree, and an empty name list for all properties.
        call(service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("GetLayout"),
             {parent, -1, QStringList()}, [this, service](const QDBusMessage& reply) {
                 // A good reply holds the revision and the layout. Anything else ends the exchange
                 // here, and the second call is neither sent nor counted.
                 if (reply.arguments().size() != 2)
                     return;
                 QList<int> ids;
                 collectIds(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), ids);
                 call(service, QStringLiteral("/MenuBar"), menuInterface,
                      QStringLiteral("GetGroupProperties"),
                      {QVariant::fromValue(ids), QStringList()});
             });
    }

public:
    /// A hostile peer's requests to the first item's menu: 700k copies of one id in
    /// GetGroupProperties, then EventGroup with 10k clicks on one check mark. Each is a
    /// blocking round trip; returns the milliseconds of each and the entries of the first
    /// reply.
    QByteArray hostile()
    {
        // Three figures, as in the normal answer, so main parses both alike.
        if (m_items.isEmpty())
            return "0 0 0";
        const QString service = m_items.constFirst();
        // Hides the member call(): this one blocks, is timed, and leaves callCount alone. The 60 s
        // limit replaces Qt's shorter default, which a slow answer might overrun.
        const auto call = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                service, QStringLiteral("/MenuBar"), menuInterface, method);
            message.setArguments(arguments);
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = m_bus.call(message, QDBus::Block, 60000);
            return std::pair{double(timer.nsecsElapsed()) / 1e6, reply};
        };
        // Depth 1 brings the root and its direct children, so the check mark is looked for at the
        // top level only.
        const auto [_, layout] = call(QStringLiteral("GetLayout"), {0, 1, QStringList()});
        // Stays 0, the root's id, unless an entry with the label below turns up.
        int tick = 0;
        if (layout.arguments().size() == 2) {
            const QDBusArgument root = qvariant_cast<QDBusArgument>(layout.arguments().at(1));
            int id = 0;
            QVariantMap properties;
            root.beginStructure();
            root >> id >> properties;
            root.beginArray();
            while (!root.atEnd()) {
                QDBusVariant child;
                root >> child;
                // Each entry has a cursor of its own, so leaving its children unread does not
                // disturb the walk over the root's array.
                const QDBusArgument entry = qvariant_cast<QDBusArgument>(child.variant());
                entry.beginStructure();
                entry >> id >> properties;
                entry.endStructure();
                if (properties.value(QStringLiteral("label")).toString() ==
                    QLatin1String("Show Track Information"))
                    tick = id;
            }
        }
        // The request is large as well: 700,000 ids of 4 bytes come to 2.8 MB of array.
        const auto [groupMs, group] = call(QStringLiteral("GetGroupProperties"),
                                           {QVariant::fromValue(QList<int>(700000, tick)),
                                            QStringList()});
        // Counted after the timer has stopped, so decoding the reply is not part of groupMs. The
        // count shows whether repeated ids were answered one by one or merged.
        qsizetype entries = 0;
        if (!group.arguments().isEmpty()) {
            // One entry per id answered.
            const QDBusArgument items = qvariant_cast<QDBusArgument>(group.arguments().at(0));
            items.beginArray();
            while (!items.atEnd()) {
                int id = 0;
                QVariantMap properties;
                items.beginStructure();
                items >> id >> properties;
                items.endStructure();
                ++entries;
            }
        }
        QDBusMessage flood = QDBusMessage::createMethodCall(
            service, QStringLiteral("/MenuBar"), menuInterface, QStringLiteral("EventGroup"));
        // Qt can marshal these custom types only once they are registered, and this process runs
        // none of the program's menu code that might have done it.
        registerDBusMenuTypes();
        flood.setArguments({QVariant::fromValue(DBusMenuEventList(
            10000, DBusMenuEvent{tick, QStringLiteral("clicked"), QDBusVariant(0), 0u}))});
        // Started once the message is built, so the time covers the flood and the GetLayout behind
        // it but not the making of 10,000 events.
        QElapsedTimer timer;
        timer.start();
        const QDBusMessage floodReply = m_bus.call(flood, QDBus::Block, 60000);
        if (floodReply.type() != QDBusMessage::ReplyMessage)
            std::fprintf(stderr, "EventGroup: %s\n", qPrintable(floodReply.errorMessage()));
        // Then a call behind it: the clicks have run once it is answered.
        call(QStringLiteral("GetLayout"), {0, 0, QStringList()});
        const double eventMs = double(timer.nsecsElapsed()) / 1e6;
        // Order matters: main scans milliseconds, entries, milliseconds, separated by spaces.
        return QByteArray::number(groupMs, 'f', 1) + ' ' + QByteArray::number(entries) + ' ' +
               QByteArray::number(eventMs, 'f', 1);
    }

private:
    QDBusConnection m_bus;
    QStringList m_items;
};

/// The child: runs the host, and writes its counts to `out` each time `in` has a line.
[[noreturn]] void runHost(int argc, char** argv, int in, int out)
{
    QCoreApplication app(argc, argv);
    Host host(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host")));
    // The notifier runs on the same event loop as the D-Bus slots, so a request is answered
    // between two signals and the counts are not read halfway through a handler.
    QSocketNotifier asked(in, QSocketNotifier::Read);
    QObject::connect(&asked, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // Zero bytes means main has closed its end. quit() only asks the loop to stop and the rest
        // of the lambda still runs, hence the n > 0 test before looking at the buffer.
        if (n <= 0)
            QCoreApplication::quit();
        // The first byte selects the work: 'h' runs the hostile requests, anything else, such as
        // the "?" from ask(), returns signals, calls and items in the order ask() scans them.
        const QByteArray line =
            n > 0 && buffer[0] == 'h'
                ? QByteArray(host.hostile() + '\n')
                : QByteArray(QByteArray::number(host.signalCount) + ' ' +
                             QByteArray::number(host.callCount) + ' ' +
                             QByteArray::number(host.items().size()) + '\n');
        (void)!::write(out, line.constData(), size_t(line.size()));
    });
    // Runs until the pipe closes or main's SIGTERM arrives. It must not return into main, whose
    // locals, such as the temporary home, exist here as forked copies.
    app.exec();
    ::_exit(0);
}

struct Counts
{
    qint64 signalCount = 0;
    qint64 callCount = 0;
    qint64 items = 0;
};

// Blocks without running the event loop, so nothing here answers the bus meanwhile. That suits
// this request, which the host answers from its own counters. A failed read gives zeros.
Counts ask(int to, int from)
{
    (void)!::write(to, "?\n", 2);
    char buffer[128] = {};
    const ssize_t n = ::read(from, buffer, sizeof buffer - 1);
    Counts counts;
    if (n > 0)
        std::sscanf(buffer, "%lld %lld %lld", &counts.signalCount, &counts.callCount,
                    &counts.items);
    return counts;
}

// Waits with the event loop running. A plain sleep would stop the very program being measured,
// since its sockets and timers are served from this loop.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuMicroseconds()
{
    // RUSAGE_SELF takes in all threads of this process but not the child, so the host's work stays
    // out of the figure.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// One record per line; compact JSON has no line breaks of its own. Neighbouring numbers differ in
// both title and artist: 5 gives "Track 5" by "Band 2", 6 gives "Track 6" by "Band 0".
QByteArray trackLine(int n)
{
    const QJsonObject line{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                           {QStringLiteral("title"), QStringLiteral("Track %1").arg(n)},
                           {QStringLiteral("artist"), QStringLiteral("Band %1").arg(n % 3)},
                           {QStringLiteral("album"), QStringLiteral("Album")},
                           {QStringLiteral("playing"), true}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and becomes 1, which also keeps the divisions by
    // `changes` below from dividing by zero.
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    TempHome home;
    int toHost[2];
    int fromHost[2];
    if (::pipe(toHost) != 0 || ::pipe(fromHost) != 0)
        return 1;
    // Forked before any Qt application or bus connection exists, because neither can be shared
    // across a fork; each process makes its own.
    const pid_t host = ::fork();
    if (host == 0) {
        ::close(toHost[1]);
        ::close(fromHost[0]);
        // The unused ends are closed first. If the child kept the write end of its own input, it
        // would never see end of file when main closes its copy.
        runHost(argc, argv, toHost[0], fromHost[1]);
    }
    ::close(toHost[0]);
    ::close(fromHost[1]);
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // This scope ends before the host is stopped, so the program's objects are taken down
        // while the bus connection, the host and the application still exist.
        TestPlatform t;
        MprisService player(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player")));
        Platform platform = t.platform();
        platform.nowPlayingCenter = &player;
        platform.remoteCommands = &player;
        SupportFiles::install(platform);
        Peer peer(SupportFiles::socketsDirectory() + QStringLiteral("/Qobuz.sock"));
        Patcher patcher(platform);
        QobuzBridge bridge(platform);
        Updater updater(platform);
        StatusItemController controller(bridge, patcher,
                                        menuServices(updater, patcher, bridge, platform), platform);
        MediaKeys keys(platform, std::make_unique<BridgePlayback>(bridge));
        // The first line from the bridge is the sign that it has connected. On the early return,
        // process exit closes the pipe and the child quits by itself.
        if (peer.readLine().isEmpty()) {
            std::fprintf(stderr, "the bridge never connected\n");
            return 1;
        }
        // Both items on the bus and read, as a panel has them.
        for (int n = 0; n < 5; ++n) {
            peer.write(trackLine(n));
            spin(100);
        }
        // What the same time costs with nothing changing, taken off the figure.
        const double idleStart = cpuMicroseconds();
        // Same count and same wait as the measured loop, about 5 s each for 200 changes, so the
        // cost of the timers and loops cancels out.
        for (int n = 0; n < changes; ++n)
            spin(25);
        const double idle = cpuMicroseconds() - idleStart;
        // Taken before the CPU reading, so that the exchange with the host falls outside the
        // measured span.
        const Counts before = ask(toHost[1], fromHost[0]);
        const double cpuBefore = cpuMicroseconds();
        // Numbering goes on from the five warm-up tracks, so the first measured record already is
        // a change.
        for (int n = 5; n < 5 + changes; ++n) {
            peer.write(trackLine(n));
            spin(25);
        }
        // Read before the settling wait below, which the idle run has no counterpart for.
        const double cpu = cpuMicroseconds() - cpuBefore;
        // The pipe and the bus are not ordered with each other: the host needs time to receive the
        // last signals and answer them before it is asked for totals.
        spin(200);
        const Counts after = ask(toHost[1], fromHost[0]);
        // With 200 changes, 600 signals and 400 calls, this prints 3.00 signals, 2.00 calls and 3
        // + 2 * 2 = 7.00 messages.
        const double signalsPer = double(after.signalCount - before.signalCount) / changes;
        const double callsPer = double(after.callCount - before.callCount) / changes;
        std::printf("items read by the host: %lld\n", after.items);
        std::printf("per track change (%d changes):\n", changes);
        std::printf("  cpu_us    %.0f (%.0f with the idle time, %.0f idle)\n",
                    (cpu - idle) / changes, cpu / changes, idle / changes);
        std::printf("  signals   %.2f\n  calls     %.2f\n  messages  %.2f\n", signalsPer,
                    callsPer, signalsPer + 2 * callsPer);
        // A hostile peer; an even number of clicks that each toggled would end where it began.
        const bool shownBefore = controller.showsTrackInfo();
        (void)!::write(toHost[1], "h\n", 2);
        QByteArray answer;
        // ask() would not do here: the host's blocking calls are answered by objects in this
        // process, so a blocking read would leave both sides waiting until the calls time out. The
        // notifier keeps the event loop serving them.
        QSocketNotifier replied(fromHost[0], QSocketNotifier::Read);
        QEventLoop wait;
        QObject::connect(&replied, &QSocketNotifier::activated, [&] {
            char buffer[128] = {};
            if (::read(fromHost[0], buffer, sizeof buffer - 1) > 0)
                answer = buffer;
            // Also reached at end of file or on an error; the answer then stays empty and the
            // figures below keep their zeros.
            wait.quit();
        });
        wait.exec();
        // Lets work the clicks may have queued run before the setting is compared.
        spin(200);
        double groupMs = 0, eventMs = 0;
        long long entries = 0;
        std::sscanf(answer.constData(), "%lf %lld %lf", &groupMs, &entries, &eventMs);
        std::printf("hostile peer:\n  GetGroupProperties, 700k copies of one id: %.1f ms, "
                    "%lld entries in the reply\n",
                    groupMs, entries);
        std::printf("  EventGroup, 10k clicks on a check mark: %.1f ms; the setting toggled "
                    "to %s\n",
                    eventMs, controller.showsTrackInfo() == shownBefore ? "its old value" : "the other");
    }
    ::close(toHost[1]);
    ::kill(host, SIGTERM);
    ::waitpid(host, nullptr, 0);
    ::close(fromHost[0]);
    return 0;
}

#include "bench_traymenu.moc"
