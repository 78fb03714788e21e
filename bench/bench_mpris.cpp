// How long the desktop waits to learn of a new track: from the bridge's change notification
// to the PropertiesChanged signal seen by another client on the bus, beside a bare D-Bus
// round trip on the same bus. Run on a bus of its own:
//   dbus-run-session -- build/bin/bench_mpris
#include "media/MediaKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/mpris/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

class Bridge final : public tarvel::PlaybackBridge
{
public:
    explicit Bridge(tarvel::NotificationCenter& center) : m_center(center) {}
    Track nowPlayingTrack() const override { return track; }
    void sendToActiveConnection(const QString&) override {}
    const void* notificationObject() const override { return this; }
    void publish(const Track& record)
    {
        track = record;
        m_center.post(tarvel::notifications::nowPlayingDidChange, this);
    }
    Track track;

private:
    tarvel::NotificationCenter& m_center;
};

class Listener : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void changed(const QString&, const QVariantMap&, const QStringList&) { ++count; }
};

struct Bus
{
    Bus()
        : service(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player"))),
          client(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"))),
          bridge(notifications)
    {
        platform.notifications = &notifications;
        platform.nowPlayingCenter = &service;
        platform.remoteCommands = &service;
        keys = std::make_unique<tarvel::MediaKeys>(platform, bridge);
        connected = client.connect(QString(), tarvel::MprisService::objectPath,
                                   QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"), &listener,
                                   SLOT(changed(QString, QVariantMap, QStringList)));
    }
    bool ready() const
    {
        return connected && !service.serviceName().isEmpty() && client.isConnected();
    }
    bool connected = false;

    tarvel::NotificationCenter notifications;
    tarvel::MprisService service;
    QDBusConnection client;
    Bridge bridge;
    tarvel::Platform platform;
    std::unique_ptr<tarvel::MediaKeys> keys;
    Listener listener;
};

Bus* g_bus = nullptr;

// Sleeps between events, as the program's idle event loop does. False when `done` did not
// come true within the timeout, so a lost signal ends the run instead of hanging it.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(5))
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

void BM_TrackChangeToPropertiesChanged(benchmark::State& state)
{
    if (!g_bus->ready()) {
        state.SkipWithError("no session bus");
        return;
    }
    static int n = 0; // the benchmark runs several times; each track must differ from the last
    for (auto _ : state) {
        const int before = g_bus->listener.count;
        const auto start = Clock::now();
        g_bus->bridge.publish({QStringLiteral("Track %1").arg(n++ % 2), QStringLiteral("Artist"),
                               QStringLiteral("Album"), std::nullopt, true});
        if (!waitFor([&] { return g_bus->listener.count > before; })) {
            state.SkipWithError("no PropertiesChanged within 5 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void roundTrip(benchmark::State& state, const QString& interface, const QString& method,
               const QVariantList& args)
{
    if (!g_bus->ready()) {
        state.SkipWithError("no session bus");
        return;
    }
    for (auto _ : state) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            g_bus->service.serviceName(), tarvel::MprisService::objectPath, interface, method);
        call.setArguments(args);
        const auto start = Clock::now();
        QDBusPendingCallWatcher watcher(g_bus->client.asyncCall(call));
        if (!waitFor([&] { return watcher.isFinished(); })) {
            state.SkipWithError("no reply within 5 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (watcher.isError()) {
            state.SkipWithError(qPrintable(watcher.error().message()));
            return;
        }
    }
}

// Answered by libdbus in the player's connection, without reaching the event loop there.
void BM_PeerPing(benchmark::State& state)
{
    roundTrip(state, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {});
}

// Answered by the player itself, through its adaptor.
void BM_GetPlaybackStatus(benchmark::State& state)
{
    roundTrip(state, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
              {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus")});
}

BENCHMARK(BM_TrackChangeToPropertiesChanged)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerPing)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPlaybackStatus)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bus bus;
    g_bus = &bus;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bus = nullptr;
    return 0;
}

#include "bench_mpris.moc"
