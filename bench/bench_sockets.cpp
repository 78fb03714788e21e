// The bridge under bursts in the sockets folder and beside loaders that listen late, on the
// real clock and real file watching, in a home of its own:
// - 3000 files appearing at once (stale socket files, then plain files): the longest gap of
//   the main thread and its CPU, while they appear and over the two rescans after;
// - loaders that bind, wait 5 ms, then listen: the time from the bind to the connection.
//
//   build/bin/bench_sockets            (BENCH_FILES and BENCH_LATE_SAMPLES change the sizes)
#include "bridge/QobuzBridge.h"
#include "harness/Doubles.h"
#include "harness/TempHome.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/InotifyWatcher.h"
#include "platform/qt/QtClock.h"
#include "support/SupportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvel;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

double millis(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double threadCpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(),
                std::min(sizeof address.sun_path - 1, size_t(encoded.size())));
    return address;
}

/// A bound socket that does not listen yet; -1 when it cannot be made.
int bindAt(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// The platform a bridge needs, with the program's own clock and watcher.
struct Services
{
    test::TempHome home;
    QtClock clock;
    InotifyWatcher watcher;
    NotificationCenter notifications;
    test::MemorySettings settings;
    Platform platform;
    Services()
    {
        platform.clock = &clock;
        platform.fileWatcher = &watcher;
        platform.notifications = &notifications;
        platform.settings = &settings;
        QDir().mkpath(SupportFiles::socketsDirectory());
    }
};

/// The longest time the main thread went without turning its event loop, seen by a 1 ms
/// timer, and the main thread's CPU, over windows that `mark` closes.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_last = SteadyClock::now();
        m_cpu = threadCpuMillis();
        m_longest = {};
        m_timer.start();
    }
    struct Window
    {
        double longestGap = 0;
        double cpu = 0;
    };
    Window mark()
    {
        const auto now = SteadyClock::now();
        Window w{millis(std::max(m_longest, now - m_last)), threadCpuMillis() - m_cpu};
        m_cpu = threadCpuMillis();
        m_longest = {};
        m_last = now;
        return w;
    }

private:
    QTimer m_timer;
    SteadyClock::time_point m_last;
    SteadyClock::duration m_longest{};
    double m_cpu = 0;
};

/// Runs the event loop until `done` is set by another thread, or for `limit`.
void runUntil(const std::atomic<bool>& done, std::chrono::milliseconds limit)
{
    QTimer poll;
    QEventLoop loop;
    const auto until = SteadyClock::now() + limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done || SteadyClock::now() >= until)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

void runFor(std::chrono::milliseconds span)
{
    const std::atomic<bool> never = false;
    runUntil(never, span);
}

enum class Kind { staleSockets, plainFiles };

void burst(Kind kind, int count)
{
    Services services;
    QobuzBridge bridge(services.platform);
    GapMeter meter;
    meter.start();
    runFor(1000ms);
    const GapMeter::Window idle = meter.mark();

    const QString folder = SupportFiles::socketsDirectory();
    std::atomic<bool> made = false;
    double making = 0;
    std::thread maker([&] {
        const auto start = SteadyClock::now();
        for (int i = 0; i < count; ++i) {
            const QString path = folder + QStringLiteral("/Stale %1").arg(i);
            if (kind == Kind::staleSockets) {
                const int fd = bindAt(path + QStringLiteral(".sock"));
                if (fd >= 0)
                    ::close(fd);
            } else {
                QFile file(path + QStringLiteral(".txt"));
                (void)file.open(QIODevice::WriteOnly);
            }
        }
        making = millis(SteadyClock::now() - start);
        made = true;
    });
    runUntil(made, 600s);
    maker.join();
    // What the files' events still queue, then the rescans that retry what has no listener.
    runFor(1000ms);
    const GapMeter::Window appearing = meter.mark();
    runFor(4000ms);
    const GapMeter::Window after = meter.mark();

    std::printf("%d %s, made in %.0f ms (idle: the meter's own 1 ms timer costs %.0f ms of CPU "
                "a second):\n",
                count, kind == Kind::staleSockets ? "stale socket files" : "plain files", making,
                idle.cpu);
    std::printf("  while they appear and 1 s after: longest main-thread gap %.1f ms, "
                "main-thread CPU %.0f ms\n",
                appearing.longestGap, appearing.cpu);
    std::printf("  the next 4 s (two rescans):      longest main-thread gap %.1f ms, "
                "main-thread CPU %.0f ms\n",
                after.longestGap, after.cpu);
    std::fflush(stdout);
}

void lateListeners(int samples, std::chrono::milliseconds lateness)
{
    Services services;
    QobuzBridge bridge(services.platform);
    const QString folder = SupportFiles::socketsDirectory();
    std::vector<double> latencies;
    int missed = 0;
    std::atomic<bool> done = false;
    std::thread loaders([&] {
        for (int i = 0; i < samples; ++i) {
            const QString path = folder + QStringLiteral("/Late%1.sock").arg(i);
            const auto start = SteadyClock::now();
            const int fd = bindAt(path);
            std::this_thread::sleep_for(lateness);
            pollfd entry{fd, POLLIN, 0};
            if (fd >= 0 && ::listen(fd, 4) == 0 && ::poll(&entry, 1, 5000) > 0) {
                latencies.push_back(millis(SteadyClock::now() - start));
                ::close(::accept(fd, nullptr, nullptr));
            } else {
                ++missed;
            }
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            std::this_thread::sleep_for(50ms);
        }
        done = true;
    });
    runUntil(done, 600s);
    loaders.join();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1,
                                                      size_t(q * double(latencies.size())))];
    };
    std::printf("%d loaders listening %lld ms after bind: bind -> connection median %.1f ms, "
                "p90 %.1f ms, max %.1f ms, %d missed\n",
                samples, static_cast<long long>(lateness.count()), at(0.5), at(0.9),
                latencies.empty() ? 0.0 : latencies.back(), missed);
    std::fflush(stdout);
}

int envOr(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    test::isolateProcessHome();
    QCoreApplication app(argc, argv);
    const int files = envOr("BENCH_FILES", 3000);
    burst(Kind::staleSockets, files);
    burst(Kind::plainFiles, files);
    lateListeners(envOr("BENCH_LATE_SAMPLES", 20), 5ms);
    return 0;
}
