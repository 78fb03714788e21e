#pragma once

#include "platform/FileWatcher.h"
#include "platform/Workspace.h"
#include "platform/linux/AppInstalls.h"
#include "platform/linux/AppSpawn.h"
#include "platform/linux/LaunchConfirmation.h"
#include "platform/linux/WatchPlan.h"

#include <QObject>
#include <QStringList>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace tarvel {

class Clock;
class RepeatingTimer;

/// The workspace on Linux. An application is the main process of an install (see
/// `AppInstalls.h`): a process running the bundle's `CFBundleExecutable` that is none of
/// its helpers.
///
/// While somebody observes, launches are noticed as the kernel opens an install's main
/// executable and keeps it open, then confirmed in /proc; quits through a pidfd per
/// application. A main process whose parent has gone (an app that relaunched itself) is
/// the app; a helper that outlives the app is not. The folders and the installs are
/// watched too, so that a new, updated or removed install is re-armed at once and
/// announced as `installChanged`. What cannot be watched is made up for by polling /proc
/// once a second.
class ProcWorkspace final : public Workspace, public RunningApps
{
public:
    ProcWorkspace(Clock& clock, FileWatcher& watcher, QStringList applicationFolders);
    ~ProcWorkspace() override;
    ProcWorkspace(const ProcWorkspace&) = delete;
    ProcWorkspace& operator=(const ProcWorkspace&) = delete;

    Token addObserver(AppEvent::Kind kind, Observer observer) override;
    void removeObserver(Token token) override;
    void terminate(const RunningApp& app) override;
    void forceTerminate(const RunningApp& app) override;
    void activate(const RunningApp& app) override;
    void openApplication(const QString& bundlePath, const QString& activationToken) override;

    /// The main processes of the first install with this identifier, first started first.
    /// While observed, from what is watched already; otherwise read from /proc.
    QList<RunningApp> runningApplications(const QString& bundleID) const override;

    /// One poll of /proc, as the fallback runs it: looks at the processes not seen before
    /// and announces the applications among them.
    void scan();
    /// Whether /proc is being polled because something could not be watched.
    bool isPolling() const { return m_poll != nullptr; }
    /// Application processes whose quit is being waited for.
    int watchedCount() const { return int(m_watched.size()); }
    /// Launched children not yet reaped.
    int childCount() const { return m_children.count(); }
    /// Full readings of /proc so far, the fallback's polls included.
    int procScans() const { return m_procScans; }

private:
    struct Watch;
    void start();
    void stop();
    void arm(bool announce);
    void watch(const WatchTarget& target);
    void rearmSoon();
    void lookAtRunning();
    bool lookAtAll(bool announce);
    bool lookAtNew();
    void settleListing();
    void startPolling();
    void look(int pid, bool announce);
    void quitNoticed(int pidfd);
    void signal(const RunningApp& app, int signalNumber);
    void deliver(const AppEvent& event);
    bool watchPath(const QString& path, unsigned changes, FileWatcher::Handler handler);
    const AppInstall* installOfExecutable(const QString& executablePath) const;

    Clock& m_clock;
    FileWatcher& m_watcher;
    QStringList m_folders;
    QObject m_context;
    bool m_started = false;
    std::vector<AppInstall> m_installs; // in search order
    std::vector<std::unique_ptr<FileWatcher::Watch>> m_watches;
    bool m_unwatched = false; // something could not be watched in the last arming
    bool m_fallbackLogged = false;
    bool m_vanished = false;   // a path went while it was being watched
    int m_vanishedRearms = 0;  // arms in a row that found a path gone
    bool m_rearmQueued = false;
    LaunchConfirmation m_confirmation;
    std::vector<int> m_known;       // sorted; listed at the last full look or after confirming
    std::vector<int> m_lastListing; // of the last look at new processes
    bool m_initialLookPending = false;
    unsigned long long m_startTick = 0;             // when the watches were first set
    unsigned long long m_announceFrom = ULLONG_MAX; // processes started since are launches
    int m_procScans = 0;
    std::unique_ptr<RepeatingTimer> m_poll;
    std::vector<int> m_settled;                       // sorted; seen in two polls or more
    std::vector<int> m_young;                         // sorted; first seen in the last poll
    std::map<int, std::unique_ptr<Watch>> m_watched;  // by pidfd
    LaunchedChildren m_children;
    struct Registration
    {
        Token token;
        AppEvent::Kind kind;
        Observer observer;
    };
    std::vector<Registration> m_observers;
    Token m_nextToken = 1;
};

} // namespace tarvel
