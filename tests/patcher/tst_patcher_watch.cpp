// Keeping the patch in place: launches, quits, install changes and the minute timer
// refresh; restarting Qobuz. The handler's rules run against the workspace double; the
// restart table and the update run against real processes and folders on the Linux
// workspace, timed by the test's clock.
#include "harness/TestMain.h"
#include "harness/Processes.h"
#include "harness/QobuzFixture.h"
#include "harness/TestPlatform.h"
#include "patcher/Patcher.h"
#include "platform/linux/ProcProcesses.h"
#include "platform/linux/ProcWorkspace.h"

#include <QDir>
#include <QProcess>
#include <csignal>
#include <unistd.h>

using namespace tarvel;
using namespace tarvel::test;
using namespace std::chrono_literals;

namespace {

// The identifier the real-process tests expect in running-app records and in the patcher's sets.
// They install with makeInstall's default identifier, so this constant has to stay equal to that
// default.
const QString release = QStringLiteral("com.qobuz.desktop");

// Reads the page from disk on each call instead of asking patcher.statuses, so a test can tell a
// page that was really rewritten from a status that merely says so.
bool pageIsPatched(const QobuzApp& app)
{
    return isPatched(QString::fromUtf8(readBytes(pagePath(app))));
}

/// The Linux workspace, with the calls the patcher makes counted.
class CountingWorkspace final : public Workspace {
public:
    CountingWorkspace(Clock& clock, FileWatcher& watcher, const QString& folder) : real(clock, watcher, {folder}) {}
    Token addObserver(AppEvent::Kind kind, Observer observer) override
    {
        return real.addObserver(kind, std::move(observer));
    }
    void removeObserver(Token token) override { real.removeObserver(token); }
    // Recorded before it is passed on, with the whole RunningApp, so a test can check which pid
    // the patcher chose as soon as restart returns.
    void terminate(const RunningApp& app) override
    {
        terminated.append(app);
        real.terminate(app);
    }
    void forceTerminate(const RunningApp& app) override
    {
        forceTerminated.append(app);
        real.forceTerminate(app);
    }
    void activate(const RunningApp& app) override { real.activate(app); }
    // Counts what goes through this wrapper. startInstance calls real.openApplication directly, so
    // instances a test starts itself stay out of the count, and opens == 1 means that the patcher
    // reopened the app once.
    void openApplication(const QString& bundlePath, const QString& activationToken) override
    {
        ++opens;
        real.openApplication(bundlePath, activationToken);
    }

    // Public so that the fixture can hand it out as the running-apps source and tests can start
    // apps or query processes without touching the counters.
    ProcWorkspace real;
    QList<RunningApp> terminated;
    QList<RunningApp> forceTerminated;
    int opens = 0;
};

/// A test platform whose running applications and workspace are the real ones.
struct RealProcesses {
    // The platform is taken from the double first, then two of its pointers are redirected to the
    // real workspace; clock, watcher and notifications stay the test's own. Those pointers lead
    // into this object, so it must stay in place while a Patcher uses it. The install is made here
    // because a Patcher built afterwards patches what it finds on construction.
    RealProcesses() : workspace(t.clock, t.watcher, t.home.applications())
    {
        platform = t.platform();
        platform.runningApps = &workspace.real;
        platform.workspace = &workspace;
        app = makeInstall({.folder = t.home.applications(), .executable = fakeAppPath()});
    }
    // Tests declare their Patcher after this fixture, so it is already destroyed here and cannot
    // reopen what is being killed. Waiting for the child count to reach zero lets the workspace
    // collect its children while it still exists.
    ~RealProcesses()
    {
        killInstances(app.url);
        waitUntil([this] { return workspace.real.childCount() == 0; });
    }
    /// Starts one more instance and waits until the workspace has noticed it.
    pid_t startInstance()
    {
        // The new pid is found by difference: with {100} before and {100, 101} after, 101 is
        // returned. If nothing new shows up the result stays 0, which the callers' checks for a
        // pid above 0 catch.
        const QList<pid_t> before = processesInsideBundle(app.url);
        workspace.real.openApplication(app.url, {});
        pid_t started = 0;
        for (pid_t pid : processesInsideBundle(app.url)) {
            if (!before.contains(pid))
                started = pid;
        }
        // Without this wait a restart called straight afterwards could find no running app and
        // take the branch that merely opens it.
        waitUntil([&] { return workspace.real.runningApplications(release).contains(RunningApp{started, release}); });
        return started;
    }
    QList<pid_t> instances() const { return processesInsideBundle(app.url); }

    // Order matters: workspace is built from t's clock, watcher and home, so t has to be
    // constructed before it and destroyed after it.
    TestPlatform t;
    CountingWorkspace workspace;
    Platform platform;
    QobuzApp app;
};

} // namespace

class PatcherWatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registersBeforeTheFirstRefresh()
    {
        TestPlatform t;
        {
            Patcher patcher(t.platform());
            // Checked straight after construction, before any event can be delivered. The count
            // must fall back to zero below, or a later event would call into a destroyed patcher.
            QCOMPARE(t.running.observerCount(), 3);
        }
        // Gone with the patcher, which cannot be called any more.
        QCOMPARE(t.running.observerCount(), 0);
    }

    void otherApplicationsTriggerNothing_data()
    {
        QTest::addColumn<QString>("bundleID");
        // Each row is an identifier that must not match. The last differs from the real one by a
        // single capital letter, so the comparison has to be case-sensitive.
        QTest::addRow("another app") << QStringLiteral("com.example.player");
        QTest::addRow("no identifier") << QString();
        QTest::addRow("identifier differing in case") << QStringLiteral("com.Qobuz.desktop");
    }

    void otherApplicationsTriggerNothing()
    {
        QFETCH(QString, bundleID);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // Both sets are seeded by hand so that a wrong match shows: a quit taken for Qobuz's would
        // empty them and reopen the app. The page is made unpatched below for the same reason,
        // since any refresh would patch it again.
        patcher.patchedWhileRunning.insert(app.bundleID);
        patcher.pendingRelaunch.insert(app.bundleID);
        NotificationCounter changes(t.notifications, notifications::patcherDidChange);
        writeBytes(pagePath(app), samplePage().toUtf8());
        t.running.launch({42, bundleID});
        t.running.quit({42, bundleID});
        QCOMPARE(changes.count, 0);
        QVERIFY(!pageIsPatched(app));
        QCOMPARE(patcher.patchedWhileRunning, QSet<QString>{app.bundleID});
        QCOMPARE(patcher.pendingRelaunch, QSet<QString>{app.bundleID});
        QVERIFY(t.running.opened.isEmpty());
    }

    void updateIsPatchedAgain_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addRow("launch") << QStringLiteral("launch");
        QTest::addRow("quit") << QStringLiteral("quit");
        QTest::addRow("minute") << QStringLiteral("minute");
    }

    void updateIsPatchedAgain()
    {
        QFETCH(QString, trigger);
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        const RunningApp qobuz{300, app.bundleID};
        // The quit case needs the app running before the patcher is built, so that its quit is
        // that of a known instance.
        if (trigger == QStringLiteral("quit"))
            t.running.running[app.bundleID] = {qobuz};
        Patcher patcher(t.platform());
        // In the quit case the first patch happened while the app ran and left its identifier
        // here. Clearing the set gives the three cases the same start, so what is in it later
        // comes from the trigger alone.
        patcher.patchedWhileRunning.clear();
        NotificationCounter changes(t.notifications, notifications::patcherDidChange, &patcher);
        // The update brings a whole new bundle with a page without the loader.
        QDir(app.url).removeRecursively();
        // Same folder and default name, so the new bundle lands at the old path and app still
        // describes it.
        makeInstall({.folder = t.home.applications()});
        // One second short of the minute timer. The page is still unpatched here, so in the launch
        // and quit cases the event does the patching; the minute case adds the missing second, 59
        // + 1 = 60.
        t.clock.advance(59s);
        QVERIFY(!pageIsPatched(app));
        if (trigger == QStringLiteral("launch")) {
            t.running.launch(qobuz);
            // Patched while it runs: it shows the old page until restarted.
            QCOMPARE(patcher.patchedWhileRunning, QSet<QString>{app.bundleID});
        } else if (trigger == QStringLiteral("quit")) {
            t.running.quit(qobuz);
            QVERIFY(patcher.patchedWhileRunning.isEmpty());
        } else {
            t.clock.advance(1s);
        }
        QVERIFY(pageIsPatched(app));
        QCOMPARE(changes.count, 1);
        QCOMPARE(patcher.statuses.at(app.bundleID), Patcher::Status::patched());
        QVERIFY(t.running.opened.isEmpty());
    }

    void unrequestedQuitOnlyForgetsAndRefreshes()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // Listed as running before the patcher exists, so its very first refresh already patches
        // under a running app.
        t.running.running[app.bundleID] = {{7, app.bundleID}};
        Patcher patcher(t.platform());
        QCOMPARE(patcher.patchedWhileRunning, QSet<QString>{app.bundleID});
        NotificationCounter changes(t.notifications, notifications::patcherDidChange, &patcher);
        t.running.quit({7, app.bundleID});
        QVERIFY(patcher.patchedWhileRunning.isEmpty());
        QVERIFY(t.running.opened.isEmpty());
        QCOMPARE(changes.count, 1);
    }

    void autoPatchOffStillRefreshesButOnlyReports()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        // Besides restoring the page, this stops later refreshes from patching it again. The
        // counter is created afterwards, so its three notifications are the launch, the quit and
        // the minute.
        patcher.unpatchAll();
        NotificationCounter changes(t.notifications, notifications::patcherDidChange, &patcher);
        t.running.launch({9, app.bundleID});
        t.running.quit({9, app.bundleID});
        t.clock.advance(60s);
        QCOMPARE(changes.count, 3);
        QVERIFY(!pageIsPatched(app));
        QCOMPARE(patcher.statuses.at(app.bundleID), Patcher::Status::unpatched());
    }

    void restartOfAnAppThatIsNotRunningOpensIt()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        Patcher patcher(t.platform());
        patcher.restart(app);
        QCOMPARE(t.running.opened, QStringList{app.url});
        QVERIFY(patcher.pendingRelaunch.isEmpty());
        QVERIFY(t.running.terminated.isEmpty());
        // Nothing is scheduled either: the follow-up belongs to a restart that had to ask a
        // running app to quit.
        QCOMPARE(t.clock.pendingCount(), 0);
    }

    void followUpOfAGonePatcherDoesNothing()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        t.running.running[app.bundleID] = {{5, app.bundleID}};
        {
            Patcher patcher(t.platform());
            patcher.restart(app);
            QCOMPARE(t.running.terminated, (QList<RunningApp>{{5, app.bundleID}}));
        }
        // Ten seconds is when the follow-up would be due. The patcher died with its scope above,
        // so the follow-up must neither force a quit nor open anything.
        t.clock.advance(10s);
        QVERIFY(t.running.forceTerminated.isEmpty());
        QVERIFY(t.running.opened.isEmpty());
    }

    void quitReopensTheFirstInstallOfItsIdentifier()
    {
        TestPlatform t;
        const QobuzApp app = makeInstall({.folder = t.home.applications()});
        // A second bundle with the same identifier further down the search is not used.
        t.locator = FolderAppLocator({t.home.applications(), t.home.path() + QStringLiteral("/more")});
        makeInstall({.folder = t.home.path() + QStringLiteral("/more")});
        t.running.running[app.bundleID] = {{5, app.bundleID}};
        Patcher patcher(t.platform());
        patcher.restart(app);
        t.running.quit({5, app.bundleID});
        QCOMPARE(t.running.opened, QStringList{app.url});
        // The app gone from disk meanwhile: nothing to reopen, and nothing fails.
        t.running.running[app.bundleID] = {{6, app.bundleID}};
        patcher.restart(app);
        patcher.apps.clear();
        t.running.quit({6, app.bundleID});
        // Still the one entry from the first quit. The pending mark is dropped even though nothing
        // could be opened, so it cannot trigger a reopening at some later quit.
        QCOMPARE(t.running.opened.size(), 1);
        QVERIFY(patcher.pendingRelaunch.isEmpty());
    }

    // The restart table, with real processes.

    void restartQuitInTime()
    {
        RealProcesses r;
        Patcher patcher(r.platform);
        const pid_t first = r.startInstance();
        QVERIFY(first > 0);
        patcher.restart(r.app);
        // Checked without handling events in between: restart asks the app to quit and marks it
        // pending before it returns, and the reopening waits for the quit event.
        QCOMPARE(r.workspace.terminated, (QList<RunningApp>{{first, release}}));
        QCOMPARE(patcher.pendingRelaunch, QSet<QString>{release});
        // The quit handler reopens it.
        QVERIFY(waitUntil([&] { return r.workspace.opens == 1; }));
        QVERIFY(patcher.pendingRelaunch.isEmpty());
        QVERIFY(!isAlive(first));
        const QList<pid_t> reopened = r.instances();
        QCOMPARE(reopened.size(), 1);
        // The follow-up finds nothing to do.
        r.t.clock.advance(10s);
        QVERIFY(r.workspace.forceTerminated.isEmpty());
        QCOMPARE(r.workspace.opens, 1);
        // The same pid as before the follow-up, so the reopened instance was not mistaken for the
        // old one that failed to quit.
        QCOMPARE(r.instances(), reopened);
    }

    void restartOfAnAppIgnoringTerminate()
    {
        RealProcesses r;
        // The fake app looks for this marker in its own bundle, so it has to exist before the
        // instance starts.
        writeBytes(r.app.url + QStringLiteral("/Contents/MacOS/ignore-sigterm"), {});
        Patcher patcher(r.platform);
        const pid_t first = r.startInstance();
        // Until the new process has set its signal handling, SIGTERM would still end it and the
        // test would take the ordinary quit path instead.
        QVERIFY(waitUntil([&] { return ignoresSignal(first, SIGTERM); }));
        patcher.restart(r.app);
        QTest::qWait(50);
        QVERIFY(isAlive(first));
        QCOMPARE(r.workspace.opens, 0);
        // The follow-up is due after ten seconds: nothing is forced at 9, and the force comes at 9
        // + 1.
        r.t.clock.advance(9s);
        QVERIFY(r.workspace.forceTerminated.isEmpty());
        r.t.clock.advance(1s);
        QCOMPARE(r.workspace.forceTerminated, (QList<RunningApp>{{first, release}}));
        // Still pending: the quit handler reopens it.
        QCOMPARE(patcher.pendingRelaunch, QSet<QString>{release});
        QVERIFY(waitUntil([&] { return r.workspace.opens == 1; }));
        QVERIFY(patcher.pendingRelaunch.isEmpty());
        QVERIFY(!isAlive(first));
        QCOMPARE(r.instances().size(), 1);
    }

    void restartOfAnAppGoneUnnoticed()
    {
        RealProcesses r;
        Patcher patcher(r.platform);
        const pid_t first = r.startInstance();
        patcher.restart(r.app);
        // It ends, but no event is handled, so its quit is not noticed. Ended, not only out
        // of its bundle: a process lets go of its executable early in its exit, which takes
        // long under the sanitizers, and is running until that is through.
        for (int i = 0; i < 2500 && (!r.instances().isEmpty() || isAlive(first)); ++i)
            ::usleep(2000);
        QVERIFY(r.instances().isEmpty());
        QVERIFY(!isAlive(first));
        QCOMPARE(patcher.pendingRelaunch, QSet<QString>{release});
        r.t.clock.advance(10s);
        QVERIFY(r.workspace.forceTerminated.isEmpty());
        QCOMPARE(r.workspace.opens, 1);
        QVERIFY(patcher.pendingRelaunch.isEmpty());
        // The late quit then reopens nothing more.
        int quits = 0;
        const auto token = r.workspace.addObserver(AppEvent::Kind::terminated, [&](const AppEvent& e) {
            if (e.app.pid == first)
                ++quits;
        });
        QVERIFY(waitUntil([&] { return quits == 1; }));
        QCOMPARE(r.workspace.opens, 1);
        QCOMPARE(r.instances().size(), 1);
        r.workspace.removeObserver(token);
    }

    void restartOfTwoInstancesQuitsOnlyTheFirst()
    {
        RealProcesses r;
        Patcher patcher(r.platform);
        const pid_t first = r.startInstance();
        // Start times are counted in clock ticks: let the second start a few ticks later.
        QTest::qWait(30);
        const pid_t second = r.startInstance();
        QCOMPARE(r.instances(), (QList<pid_t>{first, second}));
        patcher.restart(r.app);
        QCOMPARE(r.workspace.terminated, (QList<RunningApp>{{first, release}}));
        QVERIFY(waitUntil([&] { return r.workspace.opens == 1; }));
        QVERIFY(!isAlive(first));
        QVERIFY(isAlive(second));
        // The untouched second instance plus the reopened one: another running copy does not keep
        // the app from being reopened.
        QCOMPARE(r.instances().size(), 2);
    }

    void launchOfQobuzPatchesWhileRunning()
    {
        RealProcesses r;
        Patcher patcher(r.platform);
        NotificationCounter changes(r.t.notifications, notifications::patcherDidChange, &patcher);
        writeBytes(pagePath(r.app), samplePage().toUtf8());
        // Outside any bundle, and in another app's bundle: no refresh.
        const QobuzApp other = makeInstall({.folder = r.t.home.applications(), .name = QStringLiteral("Other"),
                                            .bundleID = QStringLiteral("com.example.other"),
                                            .executable = fakeAppPath()});
        r.workspace.real.openApplication(other.url, {});
        QProcess plain;
        plain.start(fakeAppPath(), {});
        QVERIFY(plain.waitForStarted());
        // Waiting until the other app is listed shows that the workspace did notice its launch, so
        // the zero count below means the launch was ignored, not missed.
        QVERIFY(waitUntil([&] { return !r.workspace.real.runningApplications(QStringLiteral("com.example.other")).isEmpty(); }));
        killInstances(other.url);
        plain.kill();
        QVERIFY(plain.waitForFinished());
        QVERIFY(waitUntil([&] { return r.workspace.real.childCount() == 0; }));
        // Gives late events a moment to arrive before checking that nothing was refreshed.
        QTest::qWait(20);
        QCOMPARE(changes.count, 0);
        QVERIFY(!pageIsPatched(r.app));

        // Noticed as it starts, without the clock.
        const pid_t qobuz = r.startInstance();
        QVERIFY(qobuz > 0);
        QVERIFY(waitUntil([&] { return changes.count == 1; }));
        QVERIFY(pageIsPatched(r.app));
        QCOMPARE(patcher.patchedWhileRunning, QSet<QString>{release});
        ::kill(qobuz, SIGKILL);
        // The second change comes from the quit. Since no restart was requested, the handler just
        // forgets the app and refreshes.
        QVERIFY(waitUntil([&] { return changes.count == 2; }));
        QVERIFY(patcher.patchedWhileRunning.isEmpty());
    }

    void updateThatReplacesTheBundleIsPatchedAtOnce()
    {
        RealProcesses r;
        Patcher patcher(r.platform);
        QVERIFY(pageIsPatched(r.app));
        NotificationCounter changes(r.t.notifications, notifications::patcherDidChange, &patcher);
        // The new version is unpacked aside and moved in, the old one moved out.
        const QobuzApp update = makeInstall({.folder = r.t.home.path() + QStringLiteral("/Staging"),
                                             .executable = fakeAppPath()});
        QVERIFY(QDir().rename(r.app.url, r.t.home.path() + QStringLiteral("/Old.app")));
        QVERIFY(QDir().rename(update.url, r.app.url));
        QVERIFY(waitUntil([&] { return pageIsPatched(r.app); }));
        // The swap takes two renames, and how many refreshes they cause is left open. The launch
        // below is therefore measured from the count reached so far.
        QVERIFY(changes.count >= 1);
        // The clock was never advanced, so that timer cannot have patched the page; the folder
        // change did.
        QCOMPARE(r.t.clock.repeatingCount(), 1); // the minute's refresh only
        // Its launch is noticed too.
        const int before = changes.count;
        const pid_t qobuz = r.startInstance();
        QVERIFY(qobuz > 0);
        QVERIFY(waitUntil([&] { return changes.count == before + 1; }));
    }
};

TARVEL_TEST_MAIN(PatcherWatchTest)
#include "tst_patcher_watch.moc"
