// A tray gone wrong that tells a real tarvel process 50,000 times over that it dropped the
// track item: how long the item then takes to answer a host's read, the longest wait of a
// read made while the drops come (and, for scale, of a call to the bus itself made beside
// it, which the flood slows down too), Tarvel's CPU time for the lot, and how often the item
// registered again. With TARVEL_BASELINE set to another build's program, both are measured
// and printed side by side.
//
// Run it on a bus of its own: dbus-run-session -- build/bin/bench_traydrops
#include "harness/ProgramHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tarvel::test;

namespace {

constexpr int drops = 50000;
constexpr int dropsPerRead = 500;

/// Only what an item needs of a tray to register: the watcher, which keeps count.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
public:
    QStringList registered;
public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { registered.append(service); }
};

bool waitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QDBusMessage readAll(const QString& service)
{
    QDBusMessage read = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    read << QStringLiteral("org.kde.StatusNotifierItem");
    return read;
}

struct Figures
{
    double answerAfterMs = -1;
    double longestReadMs = -1;
    double longestBusCallMs = -1;
    double cpuMs = -1;
    int registrations = 0;
};

Figures measure(const QString& program)
{
    Figures figures;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_traydrops-XXXXXX"));
    prepareProgramHome(dir.path());
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher;
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                       QDBusConnection::ExportAllSlots);
    bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    QDBusConnection probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("probe"));

    QProcess tarvel;
    const bool started = startInHome(tarvel, program, dir.path());
    // Without Qobuz only the track item shows.
    if (!started || !waitFor([&] { return !watcher.registered.isEmpty(); })) {
        std::fprintf(stderr, "%s did not register its item\n", qPrintable(program));
        return figures;
    }
    const QString item = watcher.registered.first();
    waitFor([] { return false; }, 500);
    const int registeredBefore = int(watcher.registered.size());

    std::vector<double> reads;
    std::vector<double> busCalls;
    const double cpuBefore = threadCpuMillis(tarvel.processId());
    QDBusMessage drop = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                   QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                   QStringLiteral("StatusNotifierItemUnregistered"));
    drop << item;
    for (int n = 1; n <= drops; ++n) {
        bus.send(drop);
        if (n % dropsPerRead != 0)
            continue;
        // A host's read from a connection of its own, while the drops go on, and a call to
        // the bus beside it.
        const auto timed = [&probe](const QDBusMessage& call, std::vector<double>& waits) {
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            auto* pending = new QDBusPendingCallWatcher(probe.asyncCall(call));
            QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending,
                             [&waits, timer, pending] {
                                 waits.push_back(double(timer->nsecsElapsed()) / 1e6);
                                 pending->deleteLater();
                             });
        };
        timed(readAll(item), reads);
        timed(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("/org/freedesktop/DBus"),
                                             QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("GetId")),
              busCalls);
        QCoreApplication::processEvents();
    }
    // Sent after every drop on the same connection: answered once all are handled.
    QElapsedTimer after;
    after.start();
    bus.call(readAll(item), QDBus::Block, 60000);
    figures.answerAfterMs = double(after.nsecsElapsed()) / 1e6;
    waitFor([&] { return reads.size() + busCalls.size() == 2 * drops / dropsPerRead; }, 60000);
    figures.cpuMs = threadCpuMillis(tarvel.processId()) - cpuBefore;
    figures.longestReadMs = reads.empty() ? -1 : *std::max_element(reads.begin(), reads.end());
    figures.longestBusCallMs =
        busCalls.empty() ? -1 : *std::max_element(busCalls.begin(), busCalls.end());
    waitFor([] { return false; }, 500);
    figures.registrations = int(watcher.registered.size()) - registeredBefore;

    tarvel.terminate();
    tarvel.waitForFinished(10000);
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "Run it on a bus of its own: dbus-run-session -- %s\n", argv[0]);
        return 2;
    }
    const auto programs = programsToMeasure(QStringLiteral(TARVEL_PROGRAM_PATH));
    std::printf("%d drops of the track item, a read from another host every %d\n", drops,
                dropsPerRead);
    std::printf("%-12s %18s %18s %18s %14s %14s\n", "", "answer after (ms)",
                "longest read (ms)", "bus beside (ms)", "CPU (ms)", "registrations");
    for (const auto& [label, program] : programs) {
        const Figures f = measure(program);
        std::printf("%-12s %18.1f %18.1f %18.1f %14.1f %14d\n", qPrintable(label),
                    f.answerAfterMs, f.longestReadMs, f.longestBusCallMs, f.cpuMs,
                    f.registrations);
    }
    return 0;
}

#include "bench_traydrops.moc"
