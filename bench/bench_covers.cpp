// What a large cover costs the program: a loader reports three tracks in a row, each with a
// new cover served from a local HTTP server in a process of its own; the menu and the media
// keys both want every cover. For each size and format:
//   time         from the "nowPlaying" line to the player's mpris:artUrl (manual time)
//   max_gap_ms   the longest gap between the ticks of a 10 ms timer on the main thread
//   peak_rss_MB  the process's peak resident memory while the covers come (VmHWM)
// Run on a bus of its own, one benchmark per process for clean peaks:
//   dbus-run-session -- build/bin/bench_covers --benchmark_filter=BM_Cover/3000/0
#include "../tests/bridge/Peer.h"
#include "app/MenuServicesForApp.h"
#include "app/Updater.h"
#include "bridge/QobuzBridge.h"
#include "harness/Covers.h"
#include "harness/HttpServer.h"
#include "harness/MprisClient.h"
#include "harness/TempHome.h"
#include "harness/TestPlatform.h"
#include "media/BridgePlayback.h"
#include "media/MediaKeys.h"
#include "patcher/Patcher.h"
#include "platform/covers/CoverCache.h"
#include "platform/covers/CoverDownloader.h"
#include "platform/mpris/MprisService.h"
#include "support/SupportFiles.h"
#include "ui/DesktopMenu.h"
#include "ui/StatusItemController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

using Clock = std::chrono::steady_clock;

QString coverPath(int side, int format, int n)
{
    return QStringLiteral("/cover-%1-%2-%3").arg(side).arg(format).arg(n);
}

/// The server process: answers every cover address; writes its port to `out`, then serves
/// until its parent goes.
[[noreturn]] void serve(int out)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int argc = 1;
    char name[] = "bench_covers_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HttpServer server;
    QByteArray sizes;
    for (const int side : {600, 3000}) {
        const QImage image = makeCover(side);
        for (int format = 0; format < 2; ++format) {
            const QByteArray body = encodeCover(image, format);
            sizes += QByteArray::number(side) + ' ' + coverFormats[format] + ' ' +
                     QByteArray::number(body.size()) + '\n';
            for (int n = 0; n < 100; ++n)
                server.on(coverPath(side, format, n),
                          HttpServer::answer(200, "image/" + QByteArray(coverFormats[format]).toLower(),
                                             body));
        }
    }
    // A body with no length, twice the size cap: what the reply holds before the cap stops it.
    for (int n = 0; n < 100; ++n)
        server.on(QStringLiteral("/streamed-%1").arg(n),
                  HttpServer::stream(2 * CoverDownloader::defaultSizeCap));
    const QByteArray port = QByteArray::number(server.url({}).port()) + '\n' + sizes;
    if (::write(out, port.constData(), size_t(port.size())) < 0)
        ::_exit(1);
    ::close(out);
    app.exec();
    ::_exit(0);
}

qint64 statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').constFirst().toLongLong();
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool waitFor(const std::function<bool()>& done,
             std::chrono::seconds timeout = std::chrono::seconds(20))
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

/// The program's objects that take part: the bridge with a loader on its socket, the menu,
/// the media keys with the real player, and the one cover service.
struct Program
{
    Program()
        : player(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("player"))),
          desktop(QStringLiteral("desktop"))
    {
        platform = t.platform();
        platform.nowPlayingCenter = &player;
        platform.remoteCommands = &player;
        platform.imageDownloader = &covers;
        platform.artworkStore = &files;
        SupportFiles::install(platform);
        peer = std::make_unique<Peer>(SupportFiles::socketsDirectory() +
                                      QStringLiteral("/Qobuz.sock"));
        patcher = std::make_unique<Patcher>(platform);
        bridge = std::make_unique<QobuzBridge>(platform);
        updater = std::make_unique<Updater>(platform);
        controller = std::make_unique<StatusItemController>(
            *bridge, *patcher, menuServices(*updater, *patcher, *bridge, platform), platform);
        keys = std::make_unique<MediaKeys>(platform, std::make_unique<BridgePlayback>(*bridge));
        ready = !peer->readLine().isEmpty() && !player.serviceName().isEmpty();
    }

    /// The artUrl of the last Metadata change the desktop saw.
    QString artUrl() const
    {
        for (qsizetype i = desktop.changes.size() - 1; i >= 0; --i) {
            const QVariant metadata = desktop.changes.at(i).value(QStringLiteral("Metadata"));
            if (metadata.isValid())
                return metadata.toMap().value(QStringLiteral("mpris:artUrl")).toString();
        }
        return {};
    }

    void play(int n, const QUrl& cover)
    {
        const QJsonObject line{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                               {QStringLiteral("title"), QStringLiteral("Track %1").arg(n)},
                               {QStringLiteral("artist"), QStringLiteral("Band")},
                               {QStringLiteral("album"), QStringLiteral("Album")},
                               {QStringLiteral("artwork"), cover.toString()},
                               {QStringLiteral("playing"), true}};
        peer->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    TestPlatform t;
    CoverCache files{CoverCache::directoryFor(QStringLiteral("app.tarvel.Tarvel"))};
    CoverDownloader covers{files};
    MprisService player;
    MprisClient desktop;
    Platform platform;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Patcher> patcher;
    std::unique_ptr<QobuzBridge> bridge;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<StatusItemController> controller;
    std::unique_ptr<MediaKeys> keys;
    bool ready = false;
};

Program* g_program = nullptr;
int g_port = 0;
int g_track = 0;

/// The main thread's responsiveness: the longest time between two ticks of a 10 ms timer.
struct GapMeter
{
    GapMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, since.restart()); });
        since.start();
        timer.start(10);
    }
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
};

void BM_Cover(benchmark::State& state)
{
    if (!g_program->ready) {
        state.SkipWithError("no session bus or no bridge connection");
        return;
    }
    const int side = int(state.range(0));
    const int format = int(state.range(1));
    state.SetLabel(coverFormats[format]);
    const qint64 idle = statusKilobytes("VmRSS:");
    resetPeakMemory();
    GapMeter gaps;
    for (auto _ : state) {
        const int n = g_track++;
        QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(g_port) +
                     coverPath(side, format, n));
        const auto start = Clock::now();
        g_program->play(n, address);
        const QString expected = QUrl::fromLocalFile(g_program->files.pathFor(address)).toString();
        if (!waitFor([&] { return g_program->artUrl() == expected; })) {
            state.SkipWithError("no mpris:artUrl within 20 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!waitFor([&] {
                return g_program->controller->artworkCache().contains(
                    CoverAddress(address.toString()));
            })) {
            state.SkipWithError("no cover in the menu within 20 s");
            return;
        }
    }
    // Whatever is left to do afterwards counts as well.
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 200; });
    state.counters["max_gap_ms"] = double(gaps.longest);
    state.counters["peak_rss_MB"] = double(statusKilobytes("VmHWM:")) / 1024;
    state.counters["idle_rss_MB"] = double(idle) / 1024;
}

// A body without a length, twice the cap: the memory it costs before the cap stops it.
void BM_StreamedPastTheCap(benchmark::State& state)
{
    if (!g_program->ready) {
        state.SkipWithError("no session bus or no bridge connection");
        return;
    }
    const qint64 idle = statusKilobytes("VmRSS:");
    resetPeakMemory();
    for (auto _ : state) {
        const QUrl address(
            QStringLiteral("http://127.0.0.1:%1/streamed-%2").arg(g_port).arg(g_track));
        bool ended = false;
        const auto connection = QObject::connect(
            &g_program->covers, &CoverDownloader::downloadEnded,
            [&](const QUrl& url, CoverDownloader::Outcome) { ended = ended || url == address; });
        const auto start = Clock::now();
        auto task =
            g_program->covers.download(address, CoverRequest{80, false}, [](const Cover&) {});
        const bool done = waitFor([&] { return ended; });
        QObject::disconnect(connection);
        if (!done) {
            state.SkipWithError("the download did not end within 20 s");
            return;
        }
        ++g_track;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["peak_rss_MB"] = double(statusKilobytes("VmHWM:")) / 1024;
    state.counters["idle_rss_MB"] = double(idle) / 1024;
}

BENCHMARK(BM_Cover)
    ->ArgsProduct({{600, 3000}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedPastTheCap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The server runs in a process of its own, so that its buffers do not count here.
    const auto [server, lines] = forkServer(serve);
    if (server < 0)
        return 1;
    g_port = lines.constFirst().toInt();
    for (const QByteArray& line : lines.mid(1))
        std::fprintf(stderr, "cover %s bytes\n", line.constData());

    TempHome home;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Program program;
        g_program = &program;
        if (g_port > 0)
            benchmark::RunSpecifiedBenchmarks();
        g_program = nullptr;
    }
    benchmark::Shutdown();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "max RSS of the whole run: %.1f MB\n", double(usage.ru_maxrss) / 1024);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
