#include "ProcWorkspace.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/workspace/X11Activation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvel {

namespace {

constexpr auto pollInterval = std::chrono::seconds(1);

int pidfdOpen(int pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signalNumber)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

/// The process ids listed in /proc, sorted.
std::vector<int> listProcesses()
{
    std::vector<int> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        long value = 0;
        for (; *name >= '0' && *name <= '9'; ++name)
            value = value * 10 + (*name - '0');
        if (*name == '\0' && value <= INT_MAX)
            pids.push_back(int(value));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<QString> executableOf(int pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path, target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, qsizetype(n)));
}

bool contains(const std::vector<int>& sorted, int pid)
{
    return std::binary_search(sorted.begin(), sorted.end(), pid);
}

void erase(std::vector<int>& sorted, int pid)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), pid);
    if (it != sorted.end() && *it == pid)
        sorted.erase(it);
}

/// Ends the watch of a descriptor from inside its notifier's own signal: the notifier goes
/// once that returns, and the descriptor only with it. Closed earlier, its number could be
/// handed to a new pidfd while the old notifier still claims it.
void retire(std::unique_ptr<QSocketNotifier> notifier, int fd)
{
    notifier->setEnabled(false);
    QObject::connect(notifier.get(), &QObject::destroyed, [fd] { ::close(fd); });
    notifier.release()->deleteLater();
}

} // namespace

std::optional<QString> applicationIdentifierOf(const QString& executablePath)
{
    QString path = executablePath;
    // The kernel marks an executable replaced or removed since the process started.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    const QFileInfo exe(path);
    const QDir executables = exe.dir();
    QDir contents = executables;
    if (executables.dirName() != QStringLiteral("MacOS") || !contents.cdUp() ||
        contents.dirName() != QStringLiteral("Contents"))
        return std::nullopt;
    QDir bundle = contents;
    if (!bundle.cdUp() || !bundle.dirName().endsWith(QStringLiteral(".app")))
        return std::nullopt;
    const auto info = readPropertyListDictionary(contents.filePath(QStringLiteral("Info.plist")));
    const QVariant id = info ? info->value(QStringLiteral("CFBundleIdentifier")) : QVariant();
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

bool isPlainExecutableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QStringLiteral("..")) &&
           !name.contains(QChar(u'\0'));
}

struct ProcWorkspace::Watch {
    int pidfd = -1;
    RunningApp app;
    std::unique_ptr<QSocketNotifier> notifier;
};

struct ProcWorkspace::Child {
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

ProcWorkspace::ProcWorkspace(Clock& clock, QStringList applicationFolders)
    : m_clock(clock), m_folders(std::move(applicationFolders))
{
}

bool ProcWorkspace::isInstalled(const QString& executablePath) const
{
    // The kernel gives the executable's path with every link resolved. Four levels up from
    // <folder>/X.app/Contents/MacOS/<file>, by text: the bundle may be gone by now.
    QString path = executablePath;
    for (int i = 0; i < 4 && path.lastIndexOf(u'/') > 0; ++i)
        path.truncate(path.lastIndexOf(u'/'));
    return std::any_of(m_folders.begin(), m_folders.end(), [&path](const QString& f) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
        return !canonical.isEmpty() && canonical == path;
    });
}

ProcWorkspace::~ProcWorkspace()
{
    stop();
    for (auto& [pidfd, child] : m_children) {
        child->notifier.reset();
        siginfo_t info{};
        ::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG);
        ::close(pidfd);
    }
}

Workspace::Token ProcWorkspace::addObserver(AppEvent::Kind kind, Observer observer)
{
    const Token token = m_nextToken++;
    m_observers.push_back({token, kind, std::move(observer)});
    if (!m_poll)
        start();
    return token;
}

void ProcWorkspace::removeObserver(Token token)
{
    std::erase_if(m_observers, [token](const Registration& r) { return r.token == token; });
    if (m_observers.empty())
        stop();
}

void ProcWorkspace::start()
{
    // What runs already is watched for its quit but was not launched now.
    m_settled = listProcesses();
    for (int pid : m_settled)
        look(pid, false);
    m_poll = m_clock.scheduleRepeating(pollInterval, [this] { scan(); });
}

void ProcWorkspace::stop()
{
    m_poll.reset();
    for (auto& [pidfd, watch] : m_watched) {
        watch->notifier.reset();
        ::close(pidfd);
    }
    m_watched.clear();
    m_settled.clear();
    m_young.clear();
}

void ProcWorkspace::scan()
{
    const std::vector<int> current = listProcesses();
    std::vector<int> settled;
    std::vector<int> young;
    settled.reserve(current.size());
    for (int pid : current) {
        if (contains(m_settled, pid)) {
            settled.push_back(pid);
        } else if (contains(m_young, pid)) {
            // A process first seen between fork and exec shows its parent's executable;
            // one more look a poll later catches the program it became.
            settled.push_back(pid);
            look(pid, true);
        } else {
            young.push_back(pid);
            look(pid, true);
        }
        if (!m_poll)
            return; // the last observer left while hearing of a launch
    }
    m_settled = std::move(settled);
    m_young = std::move(young);
}

void ProcWorkspace::look(int pid, bool announce)
{
    for (const auto& [pidfd, watch] : m_watched) {
        if (watch->app.pid == pid)
            return;
    }
    const std::optional<QString> exe = executableOf(pid);
    if (!exe || !exe->contains(QStringLiteral(".app/Contents/MacOS/")) || !isInstalled(*exe) ||
        !applicationIdentifierOf(*exe))
        return;
    // Open the pidfd first, then check the process again: the pidfd then surely refers to
    // the process that was looked at, even if the id is reused meanwhile.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0)
        return;
    const std::optional<QString> again = executableOf(pid);
    const std::optional<QString> id = again == exe ? applicationIdentifierOf(*again) : std::nullopt;
    if (!id) {
        ::close(pidfd);
        return;
    }
    auto watch = std::make_unique<Watch>();
    watch->pidfd = pidfd;
    watch->app = {pid, *id};
    watch->notifier = std::make_unique<QSocketNotifier>(qintptr(pidfd), QSocketNotifier::Read);
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this, pidfd] { quitNoticed(pidfd); });
    const RunningApp app = watch->app;
    m_watched.emplace(pidfd, std::move(watch));
    if (announce)
        deliver({AppEvent::Kind::launched, app});
}

void ProcWorkspace::quitNoticed(int pidfd)
{
    const auto it = m_watched.find(pidfd);
    if (it == m_watched.end())
        return;
    std::unique_ptr<Watch> watch = std::move(it->second);
    m_watched.erase(it);
    retire(std::move(watch->notifier), pidfd);
    // A process id is reused eventually; the next process with it must be looked at.
    erase(m_settled, watch->app.pid);
    erase(m_young, watch->app.pid);
    deliver({AppEvent::Kind::terminated, watch->app});
}

void ProcWorkspace::deliver(const AppEvent& event)
{
    // An observer may add or remove observers.
    const std::vector<Registration> observers = m_observers;
    for (const Registration& r : observers) {
        if (r.kind == event.kind)
            r.observer(event);
    }
}

void ProcWorkspace::signal(const RunningApp& app, int signalNumber)
{
    if (app.pid <= 0)
        return; // 0 and negative ids would signal whole process groups
    for (const auto& [pidfd, watch] : m_watched) {
        if (watch->app.pid == app.pid) {
            pidfdSendSignal(pidfd, signalNumber);
            return;
        }
    }
    ::kill(app.pid, signalNumber);
}

void ProcWorkspace::terminate(const RunningApp& app)
{
    signal(app, SIGTERM);
}

void ProcWorkspace::forceTerminate(const RunningApp& app)
{
    signal(app, SIGKILL);
}

void ProcWorkspace::activate(const RunningApp& app)
{
    // Wayland lets no client raise another's window; X11 window managers take a request.
    if (!activateX11Window(app.pid))
        log(QStringLiteral("Cannot bring ") + app.bundleID + QStringLiteral(" to the front on this desktop"));
}

void ProcWorkspace::openApplication(const QString& bundlePath)
{
    const QString name = QFileInfo(bundlePath).completeBaseName();
    const auto info = readPropertyListDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    const QVariant value = info ? info->value(QStringLiteral("CFBundleExecutable")) : QVariant();
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        log(QStringLiteral("Cannot open ") + name + QStringLiteral(": its Info.plist names no CFBundleExecutable"));
        return;
    }
    const QString executable = value.toString();
    if (!isPlainExecutableName(executable)) {
        log(QStringLiteral("Cannot open ") + name + QStringLiteral(": CFBundleExecutable \u201c") +
            executable + QStringLiteral("\u201d is not a plain file name in Contents/MacOS"));
        return;
    }
    QByteArray file = QFile::encodeName(bundlePath + QStringLiteral("/Contents/MacOS/") + executable);
    char* argv[] = {file.data(), nullptr};

    // Nothing of Tarvel's goes with it: no descriptors beyond the standard ones, which lead
    // nowhere, no signal dispositions or mask, no terminal, no working folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, short(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    pid_t pid = 0;
    // glibc reports a failed exec here too.
    const int failure = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        log(QStringLiteral("Opening ") + name + QStringLiteral(" failed: ") + errorText(failure));
        return;
    }
    // The child is ours until it ends; reap it then, so that no zombie is left. If Tarvel
    // ends first, the application carries on in its own session.
    const int pidfd = pidfdOpen(int(pid));
    if (pidfd < 0)
        return;
    auto child = std::make_unique<Child>();
    child->pidfd = pidfd;
    child->notifier = std::make_unique<QSocketNotifier>(qintptr(pidfd), QSocketNotifier::Read);
    QObject::connect(child->notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this, pidfd] { reap(pidfd); });
    m_children.emplace(pidfd, std::move(child));
}

void ProcWorkspace::reap(int pidfd)
{
    const auto it = m_children.find(pidfd);
    if (it == m_children.end())
        return;
    siginfo_t info{};
    if (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
        return; // not ended yet
    std::unique_ptr<Child> child = std::move(it->second);
    m_children.erase(it);
    retire(std::move(child->notifier), pidfd);
}

} // namespace tarvel
