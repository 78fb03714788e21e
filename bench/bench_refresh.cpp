// The minute's refresh of the patcher with two installs, both patched and unchanged: what
// it costs, and how many times it opens each install's Info.plist and the icon (counted
// through inotify). Then the same after each Info.plist and the icon were replaced.
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;

namespace {

/// Counts the opens of files named `name` in the folders watched.
class Opens
{
public:
    // Non-blocking, so that drain() ends once the queue is empty; a blocking read would wait there
    // for the next open.
    Opens() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Opens() { ::close(m_fd); }
    // Watches the folder, not the file: a watch on a file stays with its inode and would miss the
    // one renamed into its place.
    void watch(const QString& folder)
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    // The total since the last reset(), summed over the folders watched; asking does not clear it.
    int of(const char* name)
    {
        drain();
        return int(m_counts.value(QByteArray(name)));
    }
    void reset()
    {
        // Opens still queued in the kernel would otherwise be counted after the reset.
        drain();
        m_counts.clear();
    }

private:
    void drain()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An open of the watched folder itself carries no name and has a length of 0.
                if (event->len)
                    ++m_counts[QByteArray(event->name)];
                // One read can return several events, each as long as its header plus its padded
                // name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    int m_fd;
    QHash<QByteArray, qint64> m_counts;
};

struct Setup
{
    Setup()
    {
        // Read as real installs are, long after they were written: their answers are kept.
        PropertyListCache::shared().setNow(
            [] { return PropertyListCache::wallClock() + 60'000'000'000; });
        // A copy in the temporary home, which refreshAfterChange can replace without touching the
        // real resources.
        const QString icon = t.home.path() + QStringLiteral("/Resources/QobuzIcon/Qobuz.icns");
        writeBytes(icon, readBytes(resourcesFolder() + QStringLiteral("/QobuzIcon/Qobuz.icns")));
        t.bundle.resources = t.home.path() + QStringLiteral("/Resources");
        apps = {makeInstall({.folder = t.home.applications()}),
                makeInstall({.folder = t.home.applications(),
                             .name = QStringLiteral("Qobuz Beta"),
                             .bundleID = QStringLiteral("com.qobuz.desktop.beta")})};
        // Watched only now, so that writing the files above is not counted.
        opens.watch(QFileInfo(icon).path());
        for (const QobuzApp& app : apps)
            opens.watch(app.url + QStringLiteral("/Contents"));
    }
    TestPlatform t;
    QList<QobuzApp> apps;
    Opens opens;
};

void refreshUnchanged(benchmark::State& state)
{
    Setup s;
    Patcher patcher(s.t.platform());
    // An untimed first refresh does the initial reading, and the reset drops its opens, so the
    // loop sees only repeats.
    patcher.refresh();
    s.opens.reset();
    qint64 refreshes = 0;
    for (auto _ : state) {
        patcher.refresh();
        ++refreshes;
    }
    // Both installs' files share one name, so the sum is divided by installs too: 200 opens in 100
    // refreshes of two installs give 1. The icon is a single file and is not.
    state.counters["Info.plist opens per refresh"] =
        double(s.opens.of("Info.plist")) / double(refreshes) / double(s.apps.size());
    state.counters["icon opens per refresh"] = double(s.opens.of("Qobuz.icns")) / double(refreshes);
}
BENCHMARK(refreshUnchanged)->Unit(benchmark::kMicrosecond);

void refreshAfterChange(benchmark::State& state)
{
    Setup s;
    Patcher patcher(s.t.platform());
    qint64 refreshes = 0;
    int opensOfInfo = 0, opensOfIcon = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QobuzApp& app : s.apps) {
            const QString info = infoPlistPath(app);
            // Same bytes, but renaming a new file over the old one changes what stands at the
            // path.
            writeBytes(info + QStringLiteral(".new"), readBytes(info));
            ::rename(QFile::encodeName(info + QStringLiteral(".new")).constData(),
                     QFile::encodeName(info).constData());
        }
        const QString icon = s.t.bundle.resources + QStringLiteral("/QobuzIcon/Qobuz.icns");
        writeBytes(icon + QStringLiteral(".new"), readBytes(icon));
        ::rename(QFile::encodeName(icon + QStringLiteral(".new")).constData(),
                 QFile::encodeName(icon).constData());
        // Copying the files above opened them under the names counted; only the refresh's own
        // opens may remain.
        s.opens.reset();
        state.ResumeTiming();
        patcher.refresh();
        // Reading the counts is kept out of the time. Each iteration starts from a reset, so its
        // totals can simply be added.
        state.PauseTiming();
        opensOfInfo += s.opens.of("Info.plist");
        opensOfIcon += s.opens.of("Qobuz.icns");
        ++refreshes;
        // The next iteration starts by pausing, which needs a running timer.
        state.ResumeTiming();
    }
    state.counters["Info.plist opens per refresh"] =
        double(opensOfInfo) / double(refreshes) / double(s.apps.size());
    state.counters["icon opens per refresh"] = double(opensOfIcon) / double(refreshes);
}
BENCHMARK(refreshAfterChange)->Unit(benchmark::kMicrosecond);

} // namespace

// BENCHMARK_MAIN would create no QCoreApplication; here one exists before the first Setup and
// outlives every run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
