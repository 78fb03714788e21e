// The CPU cost of watching for Qobuz: the once-a-second poll of /proc, which reads only
// processes not seen before, and the full query of an app's running instances, which reads
// every process's executable.
#include "platform/Clock.h"
#include "platform/linux/InotifyWatcher.h"
#include "platform/linux/ProcProcesses.h"
#include "platform/linux/ProcWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

/// A clock whose timers never fire: the benchmark calls the poll itself.
class IdleClock final : public tarvel::Clock {
public:
    tarvel::TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::unique_ptr<tarvel::RepeatingTimer> scheduleRepeating(tarvel::Duration,
                                                              std::function<void()>) override
    {
        return std::make_unique<tarvel::RepeatingTimer>();
    }
    void runAfter(tarvel::Duration, std::function<void()>) override {}
};

int processCount()
{
    return int(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[1-9]*")}, QDir::Dirs).size());
}

void pollOfProc(benchmark::State& state)
{
    IdleClock clock;
    tarvel::InotifyWatcher watcher;
    tarvel::ProcWorkspace workspace(clock, watcher, {QDir::homePath() + QStringLiteral("/Applications")});
    const auto token = workspace.addObserver(tarvel::AppEvent::Kind::launched, [](const tarvel::AppEvent&) {});
    for (auto _ : state)
        workspace.scan();
    workspace.removeObserver(token);
    state.counters["processes"] = processCount();
}
BENCHMARK(pollOfProc)->Unit(benchmark::kMicrosecond);

void queryOfRunningInstances(benchmark::State& state)
{
    // A bundle that nothing runs from: every process is looked at, none matches.
    const QString bundle = QDir::tempPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvel::processesInsideBundle(bundle));
    state.counters["processes"] = processCount();
}
BENCHMARK(queryOfRunningInstances)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
