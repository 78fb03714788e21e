// A real tarvel process while a loader plays, in a home of its own: its wakeups while one
// track plays unchanged, while the loader repeats the same line, and while the track and its
// cover change every 10 s; and what it keeps of its memory and threads after large covers
// (3000-pixel PNG and JPEG from a local HTTP server in a process of its own), right after
// them and after a quiet period. The bench is the loader: it listens on the socket Tarvel
// connects to and writes the lines a loader writes. With TARVEL_BASELINE set to another
// build's program, both are measured and printed side by side.
//
// Run it on a bus of its own; with a screen and a tray host on that bus it measures those as
// well, otherwise Tarvel runs offscreen:
//   TARVEL_BASELINE=/path/to/old/tarvel dbus-run-session -- build/bin/bench_playing
// BENCH_QUIET_SECONDS (60) and BENCH_PLAYING_SECONDS (60) shorten the periods; wakeups are
// scaled to a minute. USS counts the library pages no other process maps at that moment, so it
// moves with the bench's own processes; the anonymous memory is what the program itself holds.
#include "harness/Covers.h"
#include "harness/HttpServer.h"
#include "harness/ProgramHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <map>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tarvel::test;

namespace {

using namespace std::chrono_literals;

constexpr int coverSide = 3000;
QString coverPath(int format, int n)
{
    return QStringLiteral("/cover-%1-%2").arg(QLatin1StringView(coverFormats[format])).arg(n);
}

/// The server process: every cover address answers with the PNG or the JPEG; writes its port
/// to `out`, then serves until its parent goes.
[[noreturn]] void serve(int out)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int argc = 1;
    char name[] = "bench_playing_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HttpServer server;
    const QImage image = makeCover(coverSide);
    QByteArray sizes;
    for (int format = 0; format < 2; ++format) {
        const QByteArray body = encodeCover(image, format);
        sizes += QByteArray(coverFormats[format]) + ' ' + QByteArray::number(body.size()) + '\n';
        for (int n = 0; n < 200; ++n)
            server.on(coverPath(format, n),
                      HttpServer::answer(200, "image/" + QByteArray(coverFormats[format]).toLower(),
                                         body));
    }
    const QByteArray greeting = QByteArray::number(server.url({}).port()) + '\n' + sizes;
    if (::write(out, greeting.constData(), size_t(greeting.size())) < 0)
        ::_exit(1);
    ::close(out);
    app.exec();
    ::_exit(0);
}

QList<QByteArray> fileLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
}

qint64 field(const QString& path, const char* key)
{
    for (const QByteArray& line : fileLines(path)) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').constFirst().toLongLong();
    }
    return 0;
}

/// The voluntary context switches of a process, each of which ends a wakeup, counted thread
/// by thread: a thread that ends takes its own count with it.
class Wakeups
{
public:
    void watch(pid_t pid)
    {
        m_pid = pid;
        m_seen.clear();
        m_total = 0;
        sample();
    }
    void sample()
    {
        if (m_pid <= 0)
            return;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const long long now =
                field(tasks + u'/' + task + QStringLiteral("/status"), "voluntary_ctxt_switches:");
            long long& seen = m_seen[task];
            m_total += std::max(0LL, now - seen);
            seen = std::max(seen, now);
        }
    }
    long long total()
    {
        sample();
        return m_total;
    }

private:
    pid_t m_pid = 0;
    std::map<QString, long long> m_seen;
    long long m_total = 0;
};

Wakeups g_wakeups;

/// Runs the event loop (the loader's socket) for `duration`, or until `done`; looks at the
/// threads of the process watched now and then, so that short-lived ones are counted.
bool runFor(std::chrono::milliseconds duration, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    qint64 sampled = 0;
    while (timer.elapsed() < duration.count()) {
        if (done && done())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (timer.elapsed() - sampled >= 50) {
            sampled = timer.elapsed();
            g_wakeups.sample();
        }
    }
    return done && done();
}

struct Memory
{
    double rss = 0;  // MB
    double uss = 0;  // MB, private pages
    double anon = 0; // MB, anonymous pages: the heaps, stacks and other memory of its own
    double peak = 0; // MB, VmHWM
    int threads = 0;
    QString text() const
    {
        return QStringLiteral("%1 / %2 / %3 MB, %4 thr")
            .arg(rss, 0, 'f', 1)
            .arg(uss, 0, 'f', 1)
            .arg(anon, 0, 'f', 1)
            .arg(threads);
    }
};

Memory memoryOf(pid_t pid)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    Memory m;
    m.rss = double(field(proc + QStringLiteral("/status"), "VmRSS:")) / 1024;
    m.peak = double(field(proc + QStringLiteral("/status"), "VmHWM:")) / 1024;
    m.threads = int(field(proc + QStringLiteral("/status"), "Threads:"));
    m.uss = double(field(proc + QStringLiteral("/smaps_rollup"), "Private_Clean:") +
                   field(proc + QStringLiteral("/smaps_rollup"), "Private_Dirty:")) /
            1024;
    m.anon = double(field(proc + QStringLiteral("/smaps_rollup"), "Anonymous:")) / 1024;
    return m;
}

struct Figures
{
    Memory idle, afterTwo, quietAfterTwo, afterSeries, quietAfterSeries;
    double playingWakeups = 0;  // a minute, one track unchanged
    double repeatedWakeups = 0; // a minute, the same line every 4 s
    double changingWakeups = 0; // a minute, a new track and cover every 10 s
    QString failure;
};

/// A home with settings that skip the welcome; Tarvel's environment points into it.
class Home
{
public:
    Home()
    {
        root = dir.path();
        sockets = root + QStringLiteral("/Library/Application Support/Tarvel/sockets");
        covers = root + QStringLiteral("/.cache/app.tarvel.Tarvel/covers");
        QDir().mkpath(sockets);
        prepareProgramHome(root);
        m_environment = homeEnvironment(root);
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            m_environment.push_back("QT_QPA_PLATFORM=offscreen");
        for (QByteArray& entry : m_environment)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    char** environment() { return m_pointers.data(); }
    /// The cover file Tarvel writes for `address`.
    QString coverFile(const QString& address) const
    {
        return covers + u'/' +
               QString::fromLatin1(
                   QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex()) +
               QStringLiteral(".png");
    }

    QTemporaryDir dir;
    QString root, sockets, covers;

private:
    std::vector<QByteArray> m_environment;
    std::vector<char*> m_pointers;
};

pid_t spawn(const QByteArray& program, char** env)
{
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // BENCH_TARVEL_LOG names a file for Tarvel's log.
    const QByteArray log = qEnvironmentVariableIsSet("BENCH_TARVEL_LOG") ? qgetenv("BENCH_TARVEL_LOG")
                                                                         : QByteArray("/dev/null");
    posix_spawn_file_actions_addopen(&actions, 2, log.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    return failure == 0 ? pid : 0;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        runFor(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

QByteArray nowPlaying(int n, const QString& cover)
{
    const QJsonObject line{{QStringLiteral("type"), QStringLiteral("nowPlaying")},
                           {QStringLiteral("title"), QStringLiteral("Track %1").arg(n)},
                           {QStringLiteral("artist"), QStringLiteral("Band")},
                           {QStringLiteral("album"), QStringLiteral("Album")},
                           {QStringLiteral("artwork"), cover},
                           {QStringLiteral("playing"), true},
                           {QStringLiteral("source"), QStringLiteral("mediaSession")}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

int seconds(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

Figures measure(const QByteArray& program, int port)
{
    Figures f;
    Home home;
    QLocalServer loader;
    loader.setSocketOptions(QLocalServer::UserAccessOption);
    if (!loader.listen(home.sockets + QStringLiteral("/Qobuz.sock"))) {
        f.failure = QStringLiteral("cannot listen: ") + loader.errorString();
        return f;
    }
    const pid_t tarvel = spawn(program, home.environment());
    g_wakeups.watch(tarvel);
    if (!runFor(20s, [&] { return loader.hasPendingConnections(); })) {
        f.failure = QStringLiteral("tarvel did not connect");
        end(tarvel);
        return f;
    }
    std::unique_ptr<QLocalSocket> socket(loader.nextPendingConnection());
    // Tarvel's commands are read and dropped, as a loader would act on them.
    QObject::connect(socket.get(), &QLocalSocket::readyRead, socket.get(),
                     [s = socket.get()] { s->readAll(); });
    const auto say = [&](const QByteArray& line) {
        socket->write(line);
        socket->flush();
    };
    int track = 0;
    const auto play = [&](const QString& cover) {
        say(nowPlaying(++track, cover));
        if (cover.isEmpty())
            return true;
        return runFor(20s, [&] { return QFileInfo::exists(home.coverFile(cover)); });
    };
    const auto coverAddress = [&](int format) -> QString {
        return QStringLiteral("http://127.0.0.1:%1").arg(port) + coverPath(format, track);
    };
    const int quiet = seconds("BENCH_QUIET_SECONDS", 60);
    const int playing = seconds("BENCH_PLAYING_SECONDS", 60);
    const auto wakeupsOver = [&](int period, const std::function<void()>& during) {
        const long long before = g_wakeups.total();
        during();
        return double(g_wakeups.total() - before) * 60.0 / period;
    };

    // Playing, no cover yet: what Tarvel costs before any cover.
    play({});
    runFor(3s);
    f.idle = memoryOf(tarvel);
    f.playingWakeups = wakeupsOver(playing, [&] { runFor(std::chrono::seconds(playing)); });
    // A loader that says the same again (the page set the same metadata once more).
    f.repeatedWakeups = wakeupsOver(playing, [&] {
        const QByteArray same = nowPlaying(track, {});
        for (int t = 0; t < playing; t += 4) {
            say(same);
            runFor(4s);
        }
    });

    if (!play(coverAddress(0)) || !play(coverAddress(1))) {
        f.failure = QStringLiteral("no cover file within 20 s");
        end(tarvel);
        return f;
    }
    runFor(500ms);
    f.afterTwo = memoryOf(tarvel);
    runFor(std::chrono::seconds(quiet));
    f.quietAfterTwo = memoryOf(tarvel);

    // A new track with a new cover every 10 s, PNG and JPEG in turn.
    const int changes = std::max(1, playing / 10);
    f.changingWakeups = wakeupsOver(changes * 10, [&] {
        for (int i = 0; i < changes; ++i) {
            QElapsedTimer started;
            started.start();
            play(coverAddress(i % 2));
            runFor(std::chrono::milliseconds(10000 - started.elapsed()));
        }
    });
    f.afterSeries = memoryOf(tarvel);
    runFor(std::chrono::seconds(quiet));
    f.quietAfterSeries = memoryOf(tarvel);
    end(tarvel);
    return f;
}

void print(const std::vector<std::pair<QString, Figures>>& runs)
{
    const auto row = [&](const QString& name, auto cell) {
        QString line = name.leftJustified(52);
        for (const auto& [label, figures] : runs)
            line += cell(figures).leftJustified(30);
        std::printf("%s\n", qPrintable(line));
    };
    row(QString(), [&](const Figures& f) {
        for (const auto& [label, figures] : runs) {
            if (&figures == &f)
                return figures.failure.isEmpty() ? label
                                                : QString(label + QStringLiteral(": ") + f.failure);
        }
        return QString();
    });
    const auto number = [](double value) { return QString::number(value, 'f', 1); };
    row(QStringLiteral("wakeups a minute, one track playing unchanged"),
        [&](const Figures& f) { return number(f.playingWakeups); });
    row(QStringLiteral("  the loader repeating its line every 4 s"),
        [&](const Figures& f) { return number(f.repeatedWakeups); });
    row(QStringLiteral("  a new track and 3000 px cover every 10 s"),
        [&](const Figures& f) { return number(f.changingWakeups); });
    row(QStringLiteral("RSS / USS / anonymous, threads: playing, no cover"),
        [](const Figures& f) { return f.idle.text(); });
    row(QStringLiteral("  right after a PNG and a JPEG cover"),
        [](const Figures& f) { return f.afterTwo.text(); });
    row(QStringLiteral("  after a quiet period"), [](const Figures& f) { return f.quietAfterTwo.text(); });
    row(QStringLiteral("  right after a cover every 10 s"),
        [](const Figures& f) { return f.afterSeries.text(); });
    row(QStringLiteral("  after a quiet period"),
        [](const Figures& f) { return f.quietAfterSeries.text(); });
    row(QStringLiteral("  peak RSS (VmHWM)"), [](const Figures& f) {
        return QStringLiteral("%1 MB").arg(f.quietAfterSeries.peak, 0, 'f', 1);
    });
    row(QStringLiteral("quiet RSS above idle (must be < 8 MB), threads (<= 4)"),
        [](const Figures& f) {
            return QStringLiteral("%1 MB, %2 thr")
                .arg(std::max(f.quietAfterTwo.rss, f.quietAfterSeries.rss) - f.idle.rss, 0, 'f', 1)
                .arg(std::max(f.quietAfterTwo.threads, f.quietAfterSeries.threads));
        });
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "Run it on a bus of its own: dbus-run-session -- %s\n", argv[0]);
        return 1;
    }
    // The server runs in a process of its own, started before anything here uses threads.
    const auto [server, lines] = forkServer(serve);
    if (server < 0)
        return 1;
    const int port = lines.constFirst().toInt();
    for (const QByteArray& line : lines.mid(1))
        std::fprintf(stderr, "cover %dx%d %s bytes\n", coverSide, coverSide, line.constData());

    QCoreApplication app(argc, argv);
    std::vector<std::pair<QString, Figures>> runs;
    if (port > 0) {
        const QByteArray baseline = qgetenv("TARVEL_BASELINE");
        if (!baseline.isEmpty())
            runs.emplace_back(QStringLiteral("baseline"), measure(baseline, port));
        runs.emplace_back(QStringLiteral("this build"), measure(TARVEL_PROGRAM_PATH, port));
        print(runs);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return port > 0 ? 0 : 1;
}
