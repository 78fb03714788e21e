// Watching for Qobuz, measured on a real tarvel process in a home of its own: its wakeups
// while idle with no Qobuz running, the time from a launch of Qobuz to its page being
// patched again, from a new loader socket to the connection, and start-up with many
// processes on the machine. With TARVEL_BASELINE set to another build's program, both are
// measured and printed side by side.
//
// Run it on a bus of its own; it takes about three minutes per program:
//   TARVEL_BASELINE=/path/to/old/tarvel dbus-run-session -- build/bin/bench_watch
#include "harness/ProgramHome.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvel::test;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int launchSamples = 40;
constexpr int socketSamples = 25;
constexpr int startSamples = 9;

// Must not contain "loader.js", the text isPatched looks for, or a fresh page would count as
// patched.
const char* const page = "<!DOCTYPE html>\n<html>\n  <head>\n    <title>Qobuz</title>\n  </head>\n"
                         "  <body>\n    <script src=\"/bundle.js\"></script>\n  </body>\n</html>\n";

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Writes a neighbouring file and renames it over the old one, so a reader finds either the whole
// old page or the whole new one. Missing folders are made first, and a failed write ends the
// benchmark.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    // Flushes what QFile still buffers; renaming before this could put an incomplete file in
    // place.
    file.close();
    ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
             QFile::encodeName(path).constData());
}

// Folders in /proc whose names start with a digit are processes. Threads are not listed there, so
// they are not counted.
int processCount()
{
    return int(
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[1-9]*")}, QDir::Dirs).size());
}

/// Context switches of every thread of a process: each voluntary one ends a wakeup.
long long voluntarySwitches(pid_t pid)
{
    // A sum over the threads alive now: one that ends between two readings takes its count with
    // it.
    long long total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        // A thread may end between the listing and this open; it is then skipped.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The prefix is 24 characters long, hence mid(24). The "nonvoluntary" line does not
            // start with it and so stays out of the sum.
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
        }
    }
    return total;
}

/// A pause of up to `range`, so that samples do not keep step with a polling timer.
void jitter(std::chrono::milliseconds range)
{
    // A fixed seed gives the same sequence of pauses in every run of the benchmark. The state is
    // shared by all callers, so a second program measured in the same run continues the sequence.
    // The shift drops the low bits, which repeat quickly in this kind of generator. From 12345 the
    // first step gives 3554416254; shifted that is 13884438, so a range of 1000 ms pauses for 438
    // ms. The range must not be zero.
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds((state >> 8) % unsigned(range.count())));
}

// Starts a program with its output discarded and returns its pid, or 0 on failure, which end
// ignores. PATH is not searched, so `program` has to be a path. `args` is taken by value because
// argv points into its strings, which must live until posix_spawn returns.
pid_t spawn(const QByteArray& program, std::vector<QByteArray> args, char** env)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (QByteArray& a : args)
        argv.push_back(a.data());
    // Both argv and env have to end in a null pointer; Home adds the one for env.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failure =
        ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : 0;
}

void end(pid_t pid)
{
    // Covers the 0 of a failed spawn: kill with pid 0 would signal the benchmark's own process
    // group.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Allows 500 waits of 10 ms, about five seconds, for an orderly exit before SIGKILL. Returning
    // as soon as waitpid has reaped the child matters, since its pid may then be given to another
    // process.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

/// A listening socket at `path`; -1 when it cannot be made.
int listenAt(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path holds 108 bytes. Copying at most 107 into the zeroed structure leaves the
    // terminating zero in place.
    std::memcpy(address.sun_path, encoded.constData(),
                size_t(std::min<qsizetype>(encoded.size(), 107)));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Waits until `fd` is readable; false after `timeout`.
bool readable(int fd, std::chrono::milliseconds timeout)
{
    // For a listening socket, readable means a connection is waiting; for an inotify descriptor,
    // that events are queued. A timeout of 0 ms asks without waiting.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, int(timeout.count())) > 0;
}

// Rounds that ran out of time are counted in `missed` and leave no sample, so the percentiles
// describe the successful rounds alone.
struct Latencies
{
    std::vector<double> samples;
    int missed = 0;
    QString text() const
    {
        if (samples.empty())
            return QStringLiteral("none");
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        // Picks by rank from the sorted copy, clamped to the last element. With 40 samples, 0.5
        // gives index 20 and 0.99 gives 39, which is also the maximum; with 25 samples they are 12
        // and 24.
        const auto at = [&](double q) {
            return s[std::min(s.size() - 1, size_t(q * double(s.size())))];
        };
        QString t = QStringLiteral("%1 / %2 / %3 ms")
                        .arg(at(0.5), 0, 'f', 1)
                        .arg(at(0.99), 0, 'f', 1)
                        .arg(s.back(), 0, 'f', 1);
        if (missed)
            t += QStringLiteral(" (%1 missed)").arg(missed);
        return t;
    }
};

// Results for one size of the process table. The lists can differ in length: `patched` gets an
// entry when the page was seen patched, `wall` and `cpu` together when a connection came.
struct StartUp
{
    int processes = 0;
    std::vector<double> patched; // ms from exec to the page written with the loader
    std::vector<double> wall;    // ms from exec to the first connection
    std::vector<double> cpu;     // ms of CPU by then
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        // The middle of nine samples is index 4; for an even number this takes the upper of the
        // two middle ones. With no samples the result is 0, which the table prints as 0.0 ms.
        return v[v.size() / 2];
    }
};

// With BENCH_ONLY=startup everything but `startUps` keeps its default, so the table shows zeros
// and "none". `startUps` has one entry per process count, in the same order for each program, and
// print relies on that to pair them by index.
struct Figures
{
    int processes = 0;
    double wakeupsPerMinute = 0;
    double cpuPerMinute = 0;
    Latencies launch;
    Latencies socket;
    std::vector<StartUp> startUps;
};

/// A home with one Qobuz install whose executable sleeps, and settings that skip the
/// welcome.
class Home
{
public:
    Home() : dir(parentFolder() + QStringLiteral("/bench_watch-XXXXXX"))
    {
        root = dir.path();
        bundle = root + QStringLiteral("/Applications/Qobuz.app");
        executable = bundle + QStringLiteral("/Contents/MacOS/Qobuz");
        pagePath = bundle + QStringLiteral("/Contents/Resources/app/app.html");
        sockets = root + QStringLiteral("/Library/Application Support/Tarvel/sockets");
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.qobuz.desktop</string>"
                  "<key>CFBundleExecutable</key><string>Qobuz</string></dict></plist>\n");
        // QFile::copy does not create folders, so the one for the executable has to exist first.
        QDir().mkpath(QFileInfo(executable).path());
        // A real program under the bundle's path, so that starting it gives a process whose
        // executable is the one named in Info.plist.
        QFile::copy(QStringLiteral("/bin/sleep"), executable);
        QFile(executable)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        unpatch();
        if (!prepareProgramHome(root))
            std::abort();
        // The pointers are taken once the list is complete, and they point into the strings of
        // m_environment. That list must not be changed afterwards. Home cannot be copied, because
        // QTemporaryDir cannot, so the pointers stay with the strings they belong to.
        m_environment = homeEnvironment(root);
        m_environment.push_back("QT_QPA_PLATFORM=offscreen");
        for (QByteArray& entry : m_environment)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    char** environment() { return m_pointers.data(); }
    void unpatch() { writeFile(pagePath, page); }
    bool isPatched() const
    {
        // A page that cannot be opened counts as not patched, so the callers just go on waiting.
        QFile file(pagePath);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("loader.js");
    }

    // Deletes the folder when Home is destroyed, so both users of Home end their tarvel before
    // that.
    QTemporaryDir dir;
    QString root, bundle, executable, pagePath, sockets;

private:
    /// Memory rather than a disk: the page is written with fsync, whose time on a busy disk
    /// has nothing to do with watching. BENCH_HOME_PARENT chooses another place.
    static QString parentFolder()
    {
        if (qEnvironmentVariableIsSet("BENCH_HOME_PARENT"))
            return qEnvironmentVariable("BENCH_HOME_PARENT");
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                         : QDir::tempPath();
    }

    std::vector<QByteArray> m_environment;
    std::vector<char*> m_pointers;
};

/// Sleeping processes, to make the machine's process table long.
class Crowd
{
public:
    // `total` is for the whole machine, not for the processes added: with 300 already running,
    // 5000 forks 4700 and 200 forks none. Up to three rounds make good what ended or failed to
    // fork meanwhile.
    explicit Crowd(int total)
    {
        for (int round = 0; round < 3 && processCount() < total; ++round) {
            const int missing = total - processCount();
            for (int i = 0; i < missing; ++i) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    // The child must not leave this loop, or it would carry on with the benchmark
                    // as a second copy. It stays until the destructor's SIGKILL.
                    for (;;)
                        ::pause();
                }
                if (pid > 0)
                    m_pids.push_back(pid);
            }
        }
    }
    ~Crowd()
    {
        // All are killed before the first is waited for, so they exit side by side rather than one
        // after another.
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

Latencies measureLaunches(Home& home)
{
    Latencies result;
    // The watch is on the page's folder, since a watch on the file itself would stay with the old
    // file when a rename replaces it.
    const int notify = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(notify, QFile::encodeName(QFileInfo(home.pagePath).path()).constData(),
                        IN_MOVED_TO | IN_CLOSE_WRITE);
    char buffer[4096];
    for (int i = 0; i < launchSamples; ++i) {
        home.unpatch();
        jitter(1000ms);
        // Empties the queue of the events unpatch has just caused. The descriptor blocks, so it is
        // read just when readable has found something.
        while (readable(notify, 0ms))
            (void)!::read(notify, buffer, sizeof buffer);
        const auto start = Clock::now();
        // Sleeps for 600 seconds, far beyond the five-second limit below, so it does not quit by
        // itself during a round.
        const pid_t app = spawn(QFile::encodeName(home.executable), {"600"}, home.environment());
        bool patched = false;
        while (!patched && Clock::now() - start < 5s) {
            // An event ends this wait at once; the 100 ms only set how often the deadline is
            // checked when nothing happens.
            if (readable(notify, 100ms)) {
                (void)!::read(notify, buffer, sizeof buffer);
                // An event can also come from another file in the folder, such as a temporary one,
                // so the page's text decides.
                patched = home.isPatched();
            }
        }
        if (patched)
            result.samples.push_back(millis(Clock::now() - start));
        else
            ++result.missed;
        // Its quit refreshes too; let that pass before the next round.
        ::kill(app, SIGKILL);
        ::waitpid(app, nullptr, 0);
        std::this_thread::sleep_for(150ms);
    }
    ::close(notify);
    return result;
}

Latencies measureSockets(Home& home)
{
    Latencies result;
    for (int i = 0; i < socketSamples; ++i) {
        // A new name each round, so each socket is one tarvel has not seen before.
        const QString path = home.sockets + QStringLiteral("/Bench%1.sock").arg(i);
        jitter(2000ms);
        const auto start = Clock::now();
        const int listener = listenAt(path);
        // The kernel queues a connection on a listening socket before accept is called, so the
        // time ends when tarvel connects, without the accept.
        if (listener >= 0 && readable(listener, 5s)) {
            result.samples.push_back(millis(Clock::now() - start));
            ::close(::accept(listener, nullptr, nullptr));
        } else {
            ++result.missed;
        }
        ::close(listener);
        ::unlink(QFile::encodeName(path).constData());
        std::this_thread::sleep_for(100ms);
    }
    return result;
}

// Each round has a fresh Home with an unpatched page and its own tarvel. The crowd is built once,
// outlives all the rounds and is gone when the function returns, so the next size starts without
// it.
StartUp measureStartUp(const QByteArray& program, int processes)
{
    StartUp result;
    Crowd crowd(processes);
    result.processes = processCount();
    for (int i = 0; i < startSamples; ++i) {
        Home home;
        // Folder and listener exist before tarvel starts, so it can find a loader's socket from
        // the outset and no time is spent waiting for one to appear.
        QDir().mkpath(home.sockets);
        const int listener = listenAt(home.sockets + QStringLiteral("/Qobuz.sock"));
        const int notify = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(notify, QFile::encodeName(QFileInfo(home.pagePath).path()).constData(),
                            IN_MOVED_TO | IN_CLOSE_WRITE);
        const auto start = Clock::now();
        const pid_t tarvel = spawn(program, {}, home.environment());
        char buffer[4096];
        while (Clock::now() - start < 20s && readable(notify, 100ms)) {
            (void)!::read(notify, buffer, sizeof buffer);
            if (home.isPatched()) {
                result.patched.push_back(millis(Clock::now() - start));
                break;
            }
        }
        ::close(notify);
        // A connection made while the page was being waited for is still queued on the listener,
        // so it is not lost.
        if (readable(listener, 20s)) {
            result.wall.push_back(millis(Clock::now() - start));
            // Read while tarvel still runs; after end there would be no process left to ask.
            result.cpu.push_back(threadCpuMillis(tarvel));
        }
        ::close(listener);
        end(tarvel);
    }
    return result;
}

Figures measure(const QByteArray& program)
{
    Figures figures;
    // BENCH_ONLY=startup measures the start-up alone.
    if (qgetenv("BENCH_ONLY") != "startup") {
        // Lives for this block alone, so its folder is removed before the start-up rounds make
        // their own.
        Home home;
        const pid_t tarvel = spawn(program, {}, home.environment());
        // Started once the page is patched; then let start-up settle.
        for (int i = 0; i < 200 && !home.isPatched(); ++i)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(3s);
        figures.processes = processCount();
        // The idle period is measured first, because the launches and sockets that follow would
        // wake tarvel themselves. Both counters are totals since its start, so the readings before
        // the sleep are subtracted afterwards.
        const long long switches = voluntarySwitches(tarvel);
        const double cpu = threadCpuMillis(tarvel);
        // BENCH_IDLE_SECONDS shortens the idle period for a quick look.
        const int idleSeconds = qEnvironmentVariableIsSet("BENCH_IDLE_SECONDS")
                                    ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
                                    : 60;
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        // Scales a shortened period to a minute: 30 wakeups in 15 seconds are divided by 0.25 and
        // reported as 120.
        const double minutes = idleSeconds / 60.0;
        figures.wakeupsPerMinute = double(voluntarySwitches(tarvel) - switches) / minutes;
        figures.cpuPerMinute = (threadCpuMillis(tarvel) - cpu) / minutes;
        figures.launch = measureLaunches(home);
        figures.socket = measureSockets(home);
        end(tarvel);
    }
    // Targets for the machine's whole process count; the number reached is what gets recorded and
    // printed.
    for (int processes : {200, 5000})
        figures.startUps.push_back(measureStartUp(program, processes));
    return figures;
}

void print(const std::vector<std::pair<QString, Figures>>& runs)
{
    // Prints one line: the name padded to 44 characters, then a 32-character column per program,
    // filled by calling `cell` on its figures.
    const auto row = [&](const QString& name, auto cell) {
        QString line = name.leftJustified(44);
        for (const auto& [label, figures] : runs)
            line += cell(figures).leftJustified(32);
        std::printf("%s\n", qPrintable(line));
    };
    // The header. `cell` is given figures without their label, so the label is found by comparing
    // addresses, which works because row passes references into `runs` and not copies.
    row(QString(), [&](const Figures& f) {
        for (const auto& [label, figures] : runs) {
            if (&figures == &f)
                return label;
        }
        return QString();
    });
    row(QStringLiteral("processes on the machine"),
        [](const Figures& f) { return QString::number(f.processes); });
    row(QStringLiteral("idle wakeups a minute (60 s, no Qobuz)"),
        [](const Figures& f) { return QString::number(f.wakeupsPerMinute, 'f', 1); });
    row(QStringLiteral("idle CPU a minute"),
        [](const Figures& f) { return QStringLiteral("%1 ms").arg(f.cpuPerMinute, 0, 'f', 2); });
    row(QStringLiteral("launch -> re-patch, median / p99 / max"),
        [](const Figures& f) { return f.launch.text(); });
    row(QStringLiteral("socket -> connection, median / p99 / max"),
        [](const Figures& f) { return f.socket.text(); });
    // `runs` must not be empty; main adds this build in any case. The process count in the row's
    // name is the one recorded for the first program.
    for (size_t i = 0; i < runs.front().second.startUps.size(); ++i) {
        row(QStringLiteral("start-up at %1 processes: to patched page")
                .arg(runs.front().second.startUps[i].processes),
            [i](const Figures& f) {
                return QStringLiteral("%1 ms").arg(StartUp::median(f.startUps[i].patched), 0, 'f',
                                                   1);
            });
        row(QStringLiteral("  to connected"),
            [i](const Figures& f) {
                return QStringLiteral("%1 ms").arg(StartUp::median(f.startUps[i].wall), 0, 'f', 1);
            });
        row(QStringLiteral("  CPU by then"), [i](const Figures& f) {
            return QStringLiteral("%1 ms").arg(StartUp::median(f.startUps[i].cpu), 0, 'f', 1);
        });
    }
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "Run it on a bus of its own: dbus-run-session -- %s\n", "bench_watch");
        return 1;
    }
    std::vector<std::pair<QString, Figures>> runs;
    const QByteArray baseline = qgetenv("TARVEL_BASELINE");
    // Measured first, so it becomes the left column. An empty variable counts as unset, and the
    // two programs run one after the other so that they do not disturb each other.
    if (!baseline.isEmpty())
        runs.emplace_back(QStringLiteral("baseline"), measure(baseline));
    runs.emplace_back(QStringLiteral("this build"), measure(TARVEL_PROGRAM_PATH));
    print(runs);
    return 0;
}
