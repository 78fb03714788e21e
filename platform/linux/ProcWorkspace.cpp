#include "ProcWorkspace.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/linux/ProcProcesses.h"
#include "platform/workspace/X11Activation.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>

namespace tarvel {

namespace {

constexpr auto pollInterval = std::chrono::seconds(1);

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

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

/// Whether `pid`, running the main executable of `install`, is the app; its start time then.
std::optional<unsigned long long> mainProcessStart(const AppInstall& install, int pid)
{
    const std::optional<ProcessStat> stat = statOf(pid);
    if (!stat)
        return std::nullopt;
    const ProcessLineage lineage{argumentsOf(pid), executableOf(stat->parent),
                                 argumentsOf(stat->parent)};
    if (!isApplicationProcess(install.bundle, lineage))
        return std::nullopt;
    return stat->startTime;
}

/// The main processes of `install` among the running processes, with their start times.
std::vector<std::pair<unsigned long long, int>> mainProcessesOf(const AppInstall& install)
{
    std::vector<std::pair<unsigned long long, int>> found;
    if (install.executable.isEmpty())
        return found;
    for (int pid : listProcesses()) {
        if (executableOf(pid) != install.executable)
            continue;
        if (const auto start = mainProcessStart(install, pid))
            found.emplace_back(*start, pid);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

struct ProcWorkspace::Watch
{
    int pidfd = -1;
    RunningApp app;
    QString bundle;
    unsigned long long startTime = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

ProcWorkspace::ProcWorkspace(Clock& clock, FileWatcher& watcher, QStringList applicationFolders)
    : m_clock(clock), m_watcher(watcher), m_folders(std::move(applicationFolders)),
      m_confirmation({.all =
                          [this] {
                              lookAtRunning();
                              return m_started && lookAtAll(true);
                          },
                      .fresh =
                          [this] {
                              lookAtRunning();
                              return m_started && lookAtNew();
                          },
                      .done = [this] { settleListing(); }})
{
}

ProcWorkspace::~ProcWorkspace()
{
    stop();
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

bool ProcWorkspace::lookAtAll(bool announce)
{
    ++m_procScans;
    std::vector<int> current = listProcesses();
    for (int pid : current) {
        look(pid, announce);
        if (!m_started)
            return false; // the last observer left while hearing of a launch
    }
    m_known = std::move(current);
    m_lastListing.clear();
    return true;
}

bool ProcWorkspace::lookAtNew()
{
    std::vector<int> current = listProcesses();
    for (int pid : current) {
        if (contains(m_known, pid))
            continue;
        look(pid, true);
        if (!m_started)
            return false;
    }
    m_lastListing = std::move(current);
    return true;
}

void ProcWorkspace::settleListing()
{
    if (!m_lastListing.empty())
        m_known = std::move(m_lastListing);
    m_lastListing.clear();
}

void ProcWorkspace::stop()
{
    m_started = false;
    m_initialLookPending = false;
    m_poll.reset();
    m_confirmation.stop();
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

void ProcWorkspace::watch(const WatchTarget& target)
{
    using Kind = WatchTarget::Kind;
    const auto entryNamed = [this, name = target.name](unsigned changes, const QString& entry) {
        if (entry == name || (changes & (FileWatcher::gone | FileWatcher::lost)))
            rearmSoon();
    };
    switch (target.kind) {
    case Kind::linkHolder:
        watchPath(target.path, FileWatcher::entryAdded | FileWatcher::entryRemoved, entryNamed);
        break;
    case Kind::arrival:
        watchPath(target.path, FileWatcher::entryAdded, entryNamed);
        break;
    case Kind::folder:
        watchPath(target.path,
                  FileWatcher::entryAdded | FileWatcher::entryRemoved | FileWatcher::gone,
                  [this](unsigned changes, const QString& name) {
                      if (name.endsWith(QStringLiteral(".app")) ||
                          (changes & (FileWatcher::gone | FileWatcher::lost)))
                          rearmSoon();
                  });
        break;
    case Kind::bundle:
        watchPath(target.path, FileWatcher::gone,
                  [this](unsigned, const QString&) { rearmSoon(); });
        break;
    case Kind::executable:
        // An update that writes a new executable over the old one unlinks the old file
        // (a change of its links) while a running app may keep it from being deleted.
        watchPath(target.path,
                  FileWatcher::opened | FileWatcher::changed | FileWatcher::gone |
                      FileWatcher::closed,
                  [this](unsigned changes, const QString&) {
                      if (changes & (FileWatcher::changed | FileWatcher::gone | FileWatcher::lost))
                          rearmSoon();
                      if (changes & FileWatcher::lost)
                          m_confirmation.force();
                      if (changes & FileWatcher::opened)
                          m_confirmation.opened();
                      if (changes & FileWatcher::closed)
                          m_confirmation.closed();
                  });
        break;
    }
}

void ProcWorkspace::arm(bool announce)
{
    m_rearmQueued = false;
    std::vector<AppInstall> installs = findInstalls(m_folders);
    std::vector<ApplicationFolder> folders;
    for (const QString& folder : std::as_const(m_folders))
        folders.push_back(lookAtFolder(folder));
    std::vector<std::unique_ptr<FileWatcher::Watch>> previous = std::move(m_watches);
    m_watches.clear();
    m_unwatched = false;
    for (const WatchTarget& target : watchTargets(folders, installs, isFolder))
        watch(target);
    previous.clear(); // only now: the kernel keeps what both old and new ask for throughout
    m_vanishedRearms = m_vanished ? m_vanishedRearms + 1 : 0;
    m_vanished = false;

    const std::vector<AppInstall> old = std::exchange(m_installs, std::move(installs));
    if (m_unwatched && !m_poll)
        startPolling();
    else if (!m_unwatched && m_poll)
        m_clock.runSoon([this, alive = QPointer<QObject>(&m_context)] {
            if (alive && !m_unwatched)
                m_poll.reset();
        });

    if (!announce || !m_started)
        return;
    const QStringList changedIDs = changedInstalls(old, m_installs);
    if (changedIDs.isEmpty())
        return;
    // A launch may have come between the change and the new watch.
    m_confirmation.force();
    for (const QString& id : changedIDs) {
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

const AppInstall* ProcWorkspace::installOfExecutable(const QString& executablePath) const
{
    for (const AppInstall& install : m_installs) {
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
    const AppInstall* install = exe ? installOfExecutable(*exe) : nullptr;
    if (!install)
        return;
    const std::optional<unsigned long long> startTime = mainProcessStart(*install, pid);
    if (!startTime)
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
    watch->startTime = *startTime;
    watch->notifier = std::make_unique<QSocketNotifier>(qintptr(pidfd), QSocketNotifier::Read);
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this, pidfd] { quitNoticed(pidfd); });
    const RunningApp app = watch->app;
    m_watched.emplace(pidfd, std::move(watch));
    if (announce || *startTime >= m_announceFrom)
        deliver({AppEvent::Kind::launched, app});
}

QList<RunningApp> ProcWorkspace::runningApplications(const QString& bundleID) const
{
    std::vector<std::pair<unsigned long long, int>> found;
    if (m_started) {
        // The answer needs what ran before anybody watched.
        const_cast<ProcWorkspace*>(this)->lookAtRunning();
        const auto install = std::find_if(m_installs.begin(), m_installs.end(),
                                          [&](const AppInstall& i) { return i.bundleID == bundleID; });
        if (install == m_installs.end())
            return {};
        for (const auto& [pidfd, watch] : m_watched) {
            // Ended, though the quit is not handled yet.
            if (watch->bundle == install->bundle && !hasEnded(pidfd))
                found.emplace_back(watch->startTime, watch->app.pid);
        }
        std::sort(found.begin(), found.end());
    } else {
        const std::vector<AppInstall> installs = findInstalls(m_folders);
        const auto install = std::find_if(installs.begin(), installs.end(),
                                          [&](const AppInstall& i) { return i.bundleID == bundleID; });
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
    retireNotifier(std::move(watch->notifier), pidfd);
    // A process id is reused eventually; the next process with it must be looked at.
    erase(m_settled, watch->app.pid);
    erase(m_young, watch->app.pid);
    deliver({AppEvent::Kind::terminated, watch->app});
    // An app that relaunches itself starts its successor and leaves: the successor, a
    // part of the app until now, has lost its parent and is the app from here on.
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
    if (const pid_t pid = spawnApplication(bundlePath, activationToken))
        m_children.adopt(pid);
}

} // namespace tarvel
