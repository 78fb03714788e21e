#include "Patcher.h"

#include "platform/Clock.h"
#include "platform/RunningApps.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace tarvel {

namespace {
// Between asking an app to quit and forcing it.
constexpr auto restartGracePeriod = std::chrono::seconds(10);
} // namespace

// Keeping the patch in place over time: a Qobuz update brings a page without the loader,
// so every Qobuz launch and quit, every change of a Qobuz install, and every minute,
// patches again.
void Patcher::startWatching()
{
    QPointer<Patcher> weak(this);
    auto handler = [weak](const AppEvent& event) {
        if (weak)
            weak->appLaunchedOrQuit(event);
    };
    m_workspaceObservers.push_back(m_platform.workspace->addObserver(AppEvent::Kind::launched, handler));
    m_workspaceObservers.push_back(m_platform.workspace->addObserver(AppEvent::Kind::terminated, handler));
    m_workspaceObservers.push_back(
        m_platform.workspace->addObserver(AppEvent::Kind::installChanged, [weak](const AppEvent& event) {
            // An update that replaced the bundle brings its page without the loader.
            if (weak && qobuzBundleIDs.contains(event.app.bundleID))
                weak->refresh();
        }));
    timer = m_platform.clock->scheduleRepeating(std::chrono::seconds(60), [weak] {
        if (weak)
            weak->refresh();
    });
}

void Patcher::appLaunchedOrQuit(const AppEvent& event)
{
    const QString& id = event.app.bundleID;
    if (id.isEmpty() || !qobuzBundleIDs.contains(id) || event.kind == AppEvent::Kind::installChanged)
        return;
    if (event.kind == AppEvent::Kind::launched) {
        refresh();
        return;
    }
    // The next launch loads the patched page.
    patchedWhileRunning.remove(id);
    if (pendingRelaunch.remove(id)) {
        const auto it = std::find_if(apps.begin(), apps.end(),
                                     [&id](const QobuzApp& app) { return app.bundleID == id; });
        if (it != apps.end())
            openInstall(*it);
    }
    refresh();
}

void Patcher::restart(const QobuzApp& app)
{
    const QList<RunningApp> running = m_platform.runningApps->runningApplications(app.bundleID);
    if (running.isEmpty()) {
        openInstall(app);
        return;
    }
    pendingRelaunch.insert(app.bundleID);
    m_platform.workspace->terminate(running.first());
    QPointer<Patcher> weak(this);
    m_platform.clock->runAfter(restartGracePeriod, [weak, app] {
        if (weak)
            weak->finishRestart(app);
    });
}

void Patcher::finishRestart(const QobuzApp& app)
{
    if (!pendingRelaunch.contains(app.bundleID))
        return; // it quit in time and the quit handler reopened it
    const QList<RunningApp> running = m_platform.runningApps->runningApplications(app.bundleID);
    if (!running.isEmpty()) {
        // Still pending: its quit reopens it.
        m_platform.workspace->forceTerminate(running.first());
        return;
    }
    // Gone, but its quit has not been handled.
    pendingRelaunch.remove(app.bundleID);
    openInstall(app);
}

void Patcher::openInstall(const QobuzApp& app, const QString& activationToken)
{
    m_platform.workspace->openApplication(app.url, activationToken);
}

} // namespace tarvel
