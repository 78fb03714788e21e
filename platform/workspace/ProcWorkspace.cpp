#include "ProcWorkspace.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/workspace/X11Activation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <ctime>
#include <unistd.h>

extern char** environ;

namespace tarvel {

namespace {

constexpr auto pollInterval = std::chrono::seconds(1);
// After an executable was opened, /proc is read at once and a few times more: the kernel
// tells of the open before the process shows its new program, and a second instance may
// be a moment behind the first. These looks read only processes new since the last full
// reading; the last one, made only while the file is still held open, reads them all, for
// a process that was there before and runs the executable now.
constexpr int confirmDelays[] = {2, 8, 32, 128, 512}; // milliseconds, each after the last

int pidfdOpen(int pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signalNumber)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

bool hasEnded(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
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

/// The executable of a process, without the mark the kernel adds to one replaced or
/// removed since the process started.
std::optional<QString> executableOf(int pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path, target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    QString exe = QFile::decodeName(QByteArray(target, qsizetype(n)));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe;
}

struct ProcessStat
{
    int parent = 0;
    unsigned long long startTime = ULLONG_MAX; // clock ticks since boot
};

std::optional<ProcessStat> statOf(int pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const QByteArray line(buffer, qsizetype(n));
    // The command name (field 2) may hold spaces and parentheses; fields resume after the
    // last ')', with field 3.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() <= 19)
        return std::nullopt;
    return ProcessStat{fields[1].toInt(), fields[19].toULongLong()};
}

/// The symbolic links that resolving `path` goes through, links to links included.
QStringList linksOnTheWay(const QString& path)
{
    QStringList links;
    QStringList pending{QDir::cleanPath(path)};
    while (!pending.isEmpty() && links.size() < 40) {
        for (QString step = pending.takeFirst(); !QFileInfo(step).isRoot();
             step = QFileInfo(step).path()) {
            if (!QFileInfo(step).isSymLink() || links.contains(step))
                continue;
            links.append(step);
            char target[PATH_MAX];
            const ssize_t n = ::readlink(QFile::encodeName(step).constData(), target, sizeof target);
            if (n <= 0 || n >= ssize_t(sizeof target))
                continue;
            const QString to = QFile::decodeName(QByteArray(target, qsizetype(n)));
            pending.append(QDir::cleanPath(QDir(QFileInfo(step).path()).absoluteFilePath(to)));
        }
    }
    return links;
}

/// Now, in the clock ticks since boot that /proc gives start times in.
unsigned long long bootTicksNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    return static_cast<unsigned long long>(now.tv_sec) * ticks +
           static_cast<unsigned long long>(now.tv_nsec) / (1000000000ull / ticks);
}

unsigned long long inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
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

bool isInside(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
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

/// Whether `install` differs from `other` as a replaced bundle or executable does.
bool sameInstall(const ProcWorkspace::Install& install, const ProcWorkspace::Install& other)
{
    return install.bundle == other.bundle && install.executable == other.executable &&
           install.bundleID == other.bundleID && install.bundleInode == other.bundleInode &&
           install.executableInode == other.executableInode;
}

/// The main processes of `install` among the running processes, with their start times.
std::vector<std::pair<unsigned long long, int>>
mainProcessesOf(const ProcWorkspace::Install& install)
{
    std::vector<std::pair<unsigned long long, int>> found;
    if (install.executable.isEmpty())
        return found;
    for (int pid : listProcesses()) {
        if (executableOf(pid) != install.executable)
            continue;
        const std::optional<ProcessStat> stat = statOf(pid);
        if (!stat)
            continue;
        const std::optional<QString> parent = executableOf(stat->parent);
        if (parent && isInside(*parent, install.bundle))
            continue;
        found.emplace_back(stat->startTime, pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::vector<ProcWorkspace::Install> findInstalls(const QStringList& applicationFolders)
{
    std::vector<ProcWorkspace::Install> installs;
    for (const QString& folder : applicationFolders) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({QStringLiteral("*.app")},
                          QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            ProcWorkspace::Install install;
            install.bundle = QFileInfo(dir.absoluteFilePath(name)).canonicalFilePath();
            if (install.bundle.isEmpty() ||
                std::any_of(installs.begin(), installs.end(),
                            [&](const auto& i) { return i.bundle == install.bundle; }))
                continue;
            const auto info =
                readPropertyListDictionary(install.bundle + QStringLiteral("/Contents/Info.plist"));
            const QVariant id =
                info ? info->value(QStringLiteral("CFBundleIdentifier")) : QVariant();
            if (id.typeId() == QMetaType::QString)
                install.bundleID = id.toString();
            const QVariant executable =
                info ? info->value(QStringLiteral("CFBundleExecutable")) : QVariant();
            if (executable.typeId() == QMetaType::QString &&
                isPlainExecutableName(executable.toString())) {
                install.expectedExecutable =
                    install.bundle + QStringLiteral("/Contents/MacOS/") + executable.toString();
                install.executable = QFileInfo(install.expectedExecutable).canonicalFilePath();
            }
            install.bundleInode = inodeOf(install.bundle);
            if (!install.executable.isEmpty())
                install.executableInode = inodeOf(install.executable);
            installs.push_back(std::move(install));
        }
    }
    return installs;
}

bool isPlainExecutableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QStringLiteral("..")) &&
           !name.contains(QChar(u'\0'));
}

struct ProcWorkspace::Watch
{
    int pidfd = -1;
    RunningApp app;
    QString bundle;
    unsigned long long startTime = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

struct ProcWorkspace::Child
{
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

ProcWorkspace::ProcWorkspace(Clock& clock, FileWatcher& watcher, QStringList applicationFolders)
    : m_clock(clock), m_watcher(watcher), m_folders(std::move(applicationFolders))
{
    m_confirm.setSingleShot(true);
    QObject::connect(&m_confirm, &QTimer::timeout, &m_context, [this] { confirmLaunches(); });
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
    if (!m_started)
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
    m_started = true;
    arm(false);
    // What runs already is watched for its quit but was not launched now. This one full
    // reading of /proc waits for the event loop, so that the first patch does not wait for
    // it; whatever needs its answer earlier reads it then.
    m_initialLookPending = true;
    m_startTick = bootTicksNow();
    QMetaObject::invokeMethod(
        &m_context, [this] { lookAtRunning(); }, Qt::QueuedConnection);
}

void ProcWorkspace::lookAtRunning()
{
    if (!m_started || !m_initialLookPending)
        return;
    m_initialLookPending = false;
    // Started since the watches were set: launched, not found running. (A process started in
    // the same tick just before counts as launched too, which costs a refresh at most.)
    m_announceFrom = m_startTick;
    lookAtAll(false);
    m_announceFrom = ULLONG_MAX;
}

void ProcWorkspace::lookAtAll(bool announce)
{
    ++m_procScans;
    std::vector<int> current = listProcesses();
    for (int pid : current) {
        look(pid, announce);
        if (!m_started)
            return; // the last observer left while hearing of a launch
    }
    m_known = std::move(current);
    m_lastListing.clear();
}

void ProcWorkspace::stop()
{
    m_started = false;
    m_initialLookPending = false;
    m_poll.reset();
    m_confirm.stop();
    m_watches.clear();
    m_installs.clear();
    for (auto& [pidfd, watch] : m_watched) {
        watch->notifier.reset();
        ::close(pidfd);
    }
    m_watched.clear();
    m_settled.clear();
    m_young.clear();
    m_known.clear();
    m_lastListing.clear();
    m_opensPending = 0;
    m_confirmForced = false;
}

bool ProcWorkspace::watchPath(const QString& path, unsigned changes, FileWatcher::Handler handler)
{
    FileWatcher::Result result = m_watcher.watch(path, changes, std::move(handler));
    if (result.watch) {
        m_watches.push_back(std::move(result.watch));
        return true;
    }
    if ((result.error == ENOENT || result.error == ENOTDIR) && m_vanishedRearms < 3) {
        // Removed since the installs were read (a bundle deleted mid-update): a change to
        // arm for again, not a watch that failed. A path that keeps vanishing is one.
        m_vanished = true;
        rearmSoon();
        return false;
    }
    m_unwatched = true;
    if (!m_fallbackLogged) {
        m_fallbackLogged = true;
        log(QStringLiteral("Watching ") + path + QStringLiteral(" failed (") +
            watchErrorText(result.error) +
            QStringLiteral("); looking for launches in /proc every second instead"));
    }
    return false;
}

void ProcWorkspace::watchForCreation(const QString& path)
{
    // Watch the nearest folder that exists for the next step towards `path`.
    QString missing = QDir::cleanPath(path);
    QString parent = QFileInfo(missing).path();
    while (!QFileInfo(parent).isDir() && parent != missing) {
        missing = parent;
        parent = QFileInfo(missing).path();
    }
    const QString name = QFileInfo(missing).fileName();
    watchPath(parent, FileWatcher::entryAdded,
              [this, name](unsigned changes, const QString& entry) {
                  if (entry == name || (changes & (FileWatcher::gone | FileWatcher::lost)))
                      rearmSoon();
              });
}

void ProcWorkspace::arm(bool announce)
{
    m_rearmQueued = false;
    std::vector<Install> installs = findInstalls(m_folders);
    std::vector<std::unique_ptr<FileWatcher::Watch>> previous = std::move(m_watches);
    m_watches.clear();
    m_unwatched = false;

    const auto onFolder = [this](unsigned changes, const QString& name) {
        if (name.endsWith(QStringLiteral(".app")) ||
            (changes & (FileWatcher::gone | FileWatcher::lost)))
            rearmSoon();
    };
    const unsigned folderChanges =
        FileWatcher::entryAdded | FileWatcher::entryRemoved | FileWatcher::gone;
    QStringList folders;
    const auto addFolder = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    };
    for (const QString& folder : std::as_const(m_folders)) {
        // A link on the way to the folder is re-pointed or replaced without a word to the
        // folder it led to: watch the folder that holds the link for its name.
        for (const QString& link : linksOnTheWay(folder)) {
            watchPath(QFileInfo(link).path(), FileWatcher::entryAdded | FileWatcher::entryRemoved,
                      [this, name = QFileInfo(link).fileName()](unsigned changes,
                                                                const QString& entry) {
                          if (entry == name || (changes & (FileWatcher::gone | FileWatcher::lost)))
                              rearmSoon();
                      });
        }
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty()) {
            watchForCreation(folder);
            continue;
        }
        addFolder(canonical);
        // A linked install is replaced where its bundle lies, and its link dangles
        // meanwhile: watch the folder the link points into.
        const QFileInfoList links = QDir(canonical).entryInfoList(
            {QStringLiteral("*.app")},
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& link : links) {
            if (link.isSymLink())
                addFolder(QFileInfo(QFileInfo(link.symLinkTarget()).path()).canonicalFilePath());
        }
    }
    for (const Install& install : installs)
        addFolder(QFileInfo(install.bundle).path());
    for (const QString& folder : std::as_const(folders))
        watchPath(folder, folderChanges, onFolder);
    for (const Install& install : installs) {
        watchPath(install.bundle, FileWatcher::gone,
                  [this](unsigned, const QString&) { rearmSoon(); });
        if (install.executable.isEmpty()) {
            // Still being copied in, perhaps.
            if (!install.expectedExecutable.isEmpty())
                watchForCreation(install.expectedExecutable);
            continue;
        }
        // An update that writes a new executable over the old one unlinks the old file
        // (a change of its links) while a running app may keep it from being deleted.
        watchPath(install.executable,
                  FileWatcher::opened | FileWatcher::changed | FileWatcher::gone |
                      FileWatcher::closed,
                  [this](unsigned changes, const QString&) {
                      if (changes & (FileWatcher::changed | FileWatcher::gone | FileWatcher::lost))
                          rearmSoon();
                      if (changes & FileWatcher::lost)
                          launchSeen();
                      if (changes & FileWatcher::opened)
                          executableOpened();
                      if ((changes & FileWatcher::closed) && m_opensPending > 0)
                          --m_opensPending;
                  });
    }
    previous.clear(); // only now: the kernel keeps what both old and new ask for throughout
    m_vanishedRearms = m_vanished ? m_vanishedRearms + 1 : 0;
    m_vanished = false;

    std::vector<Install> old = std::exchange(m_installs, std::move(installs));
    if (m_unwatched && !m_poll)
        startPolling();
    else if (!m_unwatched && m_poll)
        m_clock.runSoon([this, alive = QPointer<QObject>(&m_context)] {
            if (alive && !m_unwatched)
                m_poll.reset();
        });

    if (!announce || !m_started)
        return;
    QStringList changedIDs;
    for (const Install& install : m_installs) {
        const auto before = std::find_if(
            old.begin(), old.end(), [&](const Install& i) { return i.bundle == install.bundle; });
        if (before == old.end() || !sameInstall(*before, install))
            changedIDs.append(install.bundleID);
    }
    for (const Install& install : old) {
        if (std::none_of(m_installs.begin(), m_installs.end(),
                         [&](const Install& i) { return i.bundle == install.bundle; }))
            changedIDs.append(install.bundleID);
    }
    if (changedIDs.isEmpty())
        return;
    // A launch may have come between the change and the new watch.
    launchSeen();
    changedIDs.removeDuplicates();
    for (const QString& id : std::as_const(changedIDs)) {
        if (!m_started)
            return;
        deliver({AppEvent::Kind::installChanged, {0, id}});
    }
}

void ProcWorkspace::rearmSoon()
{
    // Events come in batches; arm once after the batch.
    if (m_rearmQueued)
        return;
    m_rearmQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            if (m_started && m_rearmQueued)
                arm(true);
        },
        Qt::QueuedConnection);
}

void ProcWorkspace::launchSeen()
{
    m_confirmForced = true;
    m_confirmStep = 0;
    confirmLaunches();
}

void ProcWorkspace::executableOpened()
{
    // Looked into once the batch of events is handled: a reader (cat, md5sum, a backup)
    // opens the file and closes it again, while a program that runs it keeps it open.
    ++m_opensPending;
    m_confirmStep = 0;
    m_confirm.start(0);
}

void ProcWorkspace::confirmLaunches()
{
    if (!m_started)
        return;
    lookAtRunning();
    const bool last = m_confirmStep >= int(std::size(confirmDelays));
    if (!m_confirmForced && m_opensPending == 0) {
        endConfirming(); // all closed again: nothing ran it
        return;
    }
    if (m_confirmForced || last)
        lookAtAll(true);
    else
        lookAtNew();
    if (!m_started)
        return;
    if (last)
        endConfirming();
    else
        m_confirm.start(confirmDelays[m_confirmStep++]);
}

void ProcWorkspace::lookAtNew()
{
    std::vector<int> current = listProcesses();
    for (int pid : current) {
        if (contains(m_known, pid))
            continue;
        look(pid, true);
        if (!m_started)
            return;
    }
    m_lastListing = std::move(current);
}

void ProcWorkspace::endConfirming()
{
    m_confirm.stop();
    m_confirmForced = false;
    // A program holds its file open until it ends; its close must not count later.
    m_opensPending = 0;
    if (!m_lastListing.empty())
        m_known = std::move(m_lastListing);
    m_lastListing.clear();
}

void ProcWorkspace::startPolling()
{
    // Every process is looked at once more; those already watched are passed over.
    m_settled.clear();
    m_young.clear();
    m_poll = m_clock.scheduleRepeating(pollInterval, [this] {
        if (m_unwatched)
            arm(true); // new installs of folders that cannot be watched
        scan();
    });
}

void ProcWorkspace::scan()
{
    lookAtRunning();
    ++m_procScans;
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
        if (!m_started)
            return;
    }
    m_settled = std::move(settled);
    m_young = std::move(young);
}

const ProcWorkspace::Install*
ProcWorkspace::installOfExecutable(const QString& executablePath) const
{
    for (const Install& install : m_installs) {
        if (!install.executable.isEmpty() && install.executable == executablePath)
            return &install;
    }
    return nullptr;
}

void ProcWorkspace::look(int pid, bool announce)
{
    for (const auto& [pidfd, watch] : m_watched) {
        if (watch->app.pid == pid)
            return;
    }
    const std::optional<QString> exe = executableOf(pid);
    const Install* install = exe ? installOfExecutable(*exe) : nullptr;
    if (!install)
        return;
    const std::optional<ProcessStat> stat = statOf(pid);
    if (!stat)
        return;
    // A helper started by the app (or by another helper) runs the same executable.
    const std::optional<QString> parentExe = executableOf(stat->parent);
    if (parentExe && isInside(*parentExe, install->bundle))
        return;
    // Open the pidfd first, then check the process again: the pidfd then surely refers to
    // the process that was looked at, even if the id is reused meanwhile.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0)
        return;
    if (executableOf(pid) != exe) {
        ::close(pidfd);
        return;
    }
    auto watch = std::make_unique<Watch>();
    watch->pidfd = pidfd;
    watch->app = {pid, install->bundleID};
    watch->bundle = install->bundle;
    watch->startTime = stat->startTime;
    watch->notifier = std::make_unique<QSocketNotifier>(qintptr(pidfd), QSocketNotifier::Read);
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this, pidfd] { quitNoticed(pidfd); });
    const RunningApp app = watch->app;
    m_watched.emplace(pidfd, std::move(watch));
    if (announce || stat->startTime >= m_announceFrom)
        deliver({AppEvent::Kind::launched, app});
}

QList<RunningApp> ProcWorkspace::runningApplications(const QString& bundleID) const
{
    std::vector<std::pair<unsigned long long, int>> found;
    if (m_started) {
        // The answer needs what ran before anybody watched.
        const_cast<ProcWorkspace*>(this)->lookAtRunning();
        const auto install = std::find_if(m_installs.begin(), m_installs.end(),
                                          [&](const Install& i) { return i.bundleID == bundleID; });
        if (install == m_installs.end())
            return {};
        for (const auto& [pidfd, watch] : m_watched) {
            // Ended, though the quit is not handled yet.
            if (watch->bundle == install->bundle && !hasEnded(pidfd))
                found.emplace_back(watch->startTime, watch->app.pid);
        }
        std::sort(found.begin(), found.end());
    } else {
        const std::vector<Install> installs = findInstalls(m_folders);
        const auto install = std::find_if(installs.begin(), installs.end(),
                                          [&](const Install& i) { return i.bundleID == bundleID; });
        if (install == installs.end())
            return {};
        found = mainProcessesOf(*install);
    }
    QList<RunningApp> apps;
    for (const auto& [start, pid] : found)
        apps.append({pid, bundleID});
    return apps;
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
    // An app that relaunches itself starts its successor and leaves: the successor, a
    // helper of the app until now, has lost its parent and is the app from here on.
    if (m_started)
        lookAtAll(true);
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
        log(QStringLiteral("Cannot bring ") + app.bundleID +
            QStringLiteral(" to the front on this desktop"));
}

void ProcWorkspace::openApplication(const QString& bundlePath, const QString& activationToken)
{
    const QString name = QFileInfo(bundlePath).completeBaseName();
    const auto info =
        readPropertyListDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    const QVariant value = info ? info->value(QStringLiteral("CFBundleExecutable")) : QVariant();
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
        log(QStringLiteral("Cannot open ") + name +
            QStringLiteral(": its Info.plist names no CFBundleExecutable"));
        return;
    }
    const QString executable = value.toString();
    if (!isPlainExecutableName(executable)) {
        log(QStringLiteral("Cannot open ") + name + QStringLiteral(": CFBundleExecutable \u201c") +
            executable + QStringLiteral("\u201d is not a plain file name in Contents/MacOS"));
        return;
    }
    QByteArray file =
        QFile::encodeName(bundlePath + QStringLiteral("/Contents/MacOS/") + executable);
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
    posix_spawnattr_setflags(
        &attributes, short(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    // A token serves one launch: the one given here, never one Tarvel was started with.
    static constexpr std::string_view tokenName = "XDG_ACTIVATION_TOKEN=";
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string_view(*variable).starts_with(tokenName))
            environment.push_back(*variable);
    }
    QByteArray token;
    if (!activationToken.isEmpty()) {
        token = QByteArray(tokenName.data(), qsizetype(tokenName.size())) + activationToken.toUtf8();
        environment.push_back(token.data());
    }
    environment.push_back(nullptr);
    pid_t pid = 0;
    // glibc reports a failed exec here too.
    const int failure =
        ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        log(QStringLiteral("Opening ") + name + QStringLiteral(" failed: ") + errorText(failure));
        return;
    }
    // The child is ours until it ends; reap it then, so that no zombie is left. If Tarvel
    // ends first, the application carries on in its own session.
    const int pidfd = pidfdOpen(int(pid));
    if (pidfd < 0) {
        // No descriptor to wait on (the limit of open files, an old kernel): a thread
        // waits for this one child instead.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return;
    }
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
