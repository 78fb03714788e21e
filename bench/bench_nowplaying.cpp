// How long the desktop waits to hear of a new track, the whole way: from a "nowPlaying" line
// written by a loader into its socket, through the bridge, the media keys and the MPRIS
// player, to the PropertiesChanged signal seen by another client on the bus; beside a bare
// D-Bus round trip (Peer.Ping) between the same two connections. Run on a bus of its own:
//   dbus-run-session -- build/bin/bench_nowplaying
#include "bridge/QobuzBridge.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/InotifyWatcher.h"
#include "platform/mpris/MprisService.h"
#include "platform/qt/JsonFileSettings.h"
#include "platform/qt/QtClock.h"
#include "support/SupportFiles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

class Listener : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void changed(const QString&, const QVariantMap&, const QStringList&) { ++count; }
};

// Sleeps between events, as the program's idle event loop does.
bool waitFor(const std::function<bool()>& done,
             std::chrono::seconds timeout = std::chrono::seconds(5))
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

/// The loader's end of the socket, the bridge with the media keys and the player, and a
/// desktop client on the bus.
struct Path
{
    Path()
        : settings(QDir::homePath() + QStringLiteral("/settings.json")),
          service(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player"))),
          client(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client")))
    {
        platform.clock = &clock;
        platform.fileWatcher = &watcher;
        platform.notifications = &notifications;
        platform.settings = &settings;
        platform.nowPlayingCenter = &service;
        platform.remoteCommands = &service;

        QDir().mkpath(tarvel::SupportFiles::socketsDirectory());
        if (!server.listen(tarvel::SupportFiles::socketsDirectory() +
                           QStringLiteral("/Qobuz.sock")))
            return;
        bridge = std::make_unique<tarvel::QobuzBridge>(platform);
        keys = std::make_unique<tarvel::MediaKeys>(
            platform, std::make_unique<tarvel::BridgePlayback>(*bridge));
        if (!waitFor([&] { return server.hasPendingConnections(); }))
            return;
        loader.reset(server.nextPendingConnection());
        // The bridge's greeting shows that the connection is ready.
        if (!waitFor([&] { return loader->bytesAvailable() > 0 || loader->waitForReadyRead(10); }))
            return;
        loader->readAll();
        listening = client.connect(QString(), tarvel::MprisService::objectPath,
                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &listener,
                                   SLOT(changed(QString, QVariantMap, QStringList)));
    }

    bool ready() const
    {
        return listening && loader && !service.serviceName().isEmpty() && client.isConnected();
    }

    tarvel::QtClock clock;
    tarvel::InotifyWatcher watcher;
    tarvel::NotificationCenter notifications;
    tarvel::JsonFileSettings settings;
    tarvel::MprisService service;
    QDBusConnection client;
    tarvel::Platform platform;
    QLocalServer server;
    std::unique_ptr<QLocalSocket> loader;
    std::unique_ptr<tarvel::QobuzBridge> bridge;
    std::unique_ptr<tarvel::MediaKeys> keys;
    Listener listener;
    bool listening = false;
};

Path* g_path = nullptr;

QByteArray nowPlayingLine(int n)
{
    return QByteArray(R"({"type":"nowPlaying","title":"Track )") + QByteArray::number(n) +
           R"(","artist":"Band","album":"Album","artwork":"","playing":true,"source":"mediaSession"})"
           "\n";
}

void BM_NowPlayingLineToPropertiesChanged(benchmark::State& state)
{
    if (!g_path->ready()) {
        state.SkipWithError("no session bus, or the bridge did not connect");
        return;
    }
    static int n = 0; // every line must differ from the last, or nothing changes
    for (auto _ : state) {
        const int before = g_path->listener.count;
        const QByteArray line = nowPlayingLine(n++ % 2);
        const auto start = Clock::now();
        g_path->loader->write(line);
        g_path->loader->flush();
        if (!waitFor([&] { return g_path->listener.count > before; })) {
            state.SkipWithError("no PropertiesChanged");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// Answered by libdbus in the player's connection: the bus's own cost of one message each way.
void BM_PeerPing(benchmark::State& state)
{
    if (!g_path->ready()) {
        state.SkipWithError("no session bus, or the bridge did not connect");
        return;
    }
    for (auto _ : state) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            g_path->service.serviceName(), tarvel::MprisService::objectPath,
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        const auto start = Clock::now();
        QDBusPendingCallWatcher watcher(g_path->client.asyncCall(call));
        waitFor([&] { return watcher.isFinished(); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (watcher.isError()) {
            state.SkipWithError(qPrintable(watcher.error().message()));
            return;
        }
    }
}

BENCHMARK(BM_NowPlayingLineToPropertiesChanged)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerPing)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The support folder and the settings live in a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Path path;
        g_path = &path;
        benchmark::RunSpecifiedBenchmarks();
        g_path = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

#include "bench_nowplaying.moc"
